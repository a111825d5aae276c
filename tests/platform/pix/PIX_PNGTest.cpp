/*
 * Checks the PNG loader against fixtures written with libpng's own encoder, covering each colour
 * type, bit depth and interlace, including tRNS transparency. Make computes each fixture's raw
 * samples and, alongside them, the ARGB pixels a loader must return; Encode packs the samples into
 * a PNG byte stream. ExpectPixels then compares both the eager loads and the images opened for
 * later decoding against those pixels. Damaged derives corrupted variants of one good 16 by 16
 * image, and its onlyDecodingSees flag separates faults an open must refuse at once from those
 * found only at the first decode. Further tests cover paths that are FIFOs, folders, truncated or
 * missing files, and snapshot round trips through PIX_WritePNG and PIX_WritePNGToMemory.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "PIX_PNG.h"
#include "PixTestUtil.h"
#include "support/TempFolder.h"

namespace {

// A PNG fixture written with libpng's write side: samples per pixel in the
// file's own layout and depth, and the pixels a loader must produce.
struct Fixture {
  // colorType is a PNG_COLOR_TYPE_* value and depth the bits per sample, both passed unchanged to
  // png_set_IHDR.
  int width = 0, height = 0, colorType = 0, depth = 8;
  bool interlaced = false;
  std::vector<png_color> palette;
  std::vector<png_byte> paletteAlpha;  // tRNS for palettes
  bool greyOrRgbKey = false;           // tRNS with one colour key
  png_color_16 key{};
  std::vector<std::vector<int>> samples;  // [y][x * channels + c]
  std::vector<ARGB> expected;             // [y * width + x]
};

// libpng's write callback: each piece of encoder output is appended to the vector that Encode
// registered as the io pointer.
void WriteToVector(png_structp png, png_bytep data, png_size_t n)
{
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

std::vector<uint8_t> Encode(const Fixture& f)
{
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<std::vector<png_byte>> rows;
  // libpng reports a write error by jumping back here; the structs are freed and an empty vector
  // is returned, which callers catch with ASSERT_FALSE(good.empty()).
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    ADD_FAILURE() << "fixture could not be written";
    return {};
  }
  png_set_write_fn(png, &out, WriteToVector, nullptr);
  png_set_IHDR(png, info, f.width, f.height, f.depth, f.colorType,
               f.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!f.palette.empty()) png_set_PLTE(png, info, f.palette.data(), (int)f.palette.size());
  if (!f.paletteAlpha.empty())
    png_set_tRNS(png, info, f.paletteAlpha.data(), (int)f.paletteAlpha.size(), nullptr);
  // One key serves both grey and RGB images, since libpng reads only the fields that match the
  // colour type; the const_cast exists because png_set_tRNS takes a non-const pointer.
  if (f.greyOrRgbKey) png_set_tRNS(png, info, nullptr, 0, const_cast<png_color_16*>(&f.key));
  png_write_info(png, info);
  // Pack the samples by hand: sub-byte depths MSB first, 16 bits big-endian.
  for (const auto& line : f.samples) {
    // The row holds line.size() * depth bits rounded up to whole bytes, plus one spare zero byte;
    // for 1-bit grey, 7 wide, that is (7 + 7) / 8 + 1 = 2 bytes.
    std::vector<png_byte> row((line.size() * f.depth + 7) / 8 + 1, 0);
    for (size_t i = 0; i < line.size(); ++i) {
      const int v = line[i];
      if (f.depth == 16) {
        row[2 * i] = (png_byte)(v >> 8);
        row[2 * i + 1] = (png_byte)v;
      } else if (f.depth == 8) {
        row[i] = (png_byte)v;
      } else {
        const size_t bit = i * f.depth;
        // Sub-byte samples fill each byte from its high bits down: at depth 2, sample 5 starts at
        // bit 10, so it goes into byte 1 shifted by 8 - 2 - 2 = 4.
        row[bit / 8] |= (png_byte)(v << (8 - f.depth - bit % 8));
      }
    }
    rows.push_back(row);
  }
  std::vector<png_bytep> pointers;
  for (auto& r : rows) pointers.push_back(r.data());
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Samples per pixel for each colour type; a palette pixel stores one index.
int Channels(int colorType)
{
  switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
      return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    case PNG_COLOR_TYPE_RGB:
      return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return 4;
    default:
      return 1;  // palette index
  }
}

// 16-bit samples sit within 100 of k*257, so scaling to 8 bits gives k.
int Wide(int k, int x, int y) { return k * 257 + ((x * 37 + y * 11) % 201) - 100; }

// The samples and the expected ARGB values are written together, pixel by pixel, so the two always
// describe the same image; the default size is 7 by 5.
Fixture Make(int colorType, int depth, bool interlaced, int w = 7, int h = 5)
{
  Fixture f;
  f.width = w;
  f.height = h;
  f.colorType = colorType;
  f.depth = depth;
  f.interlaced = interlaced;
  const int ch = Channels(colorType);
  // The largest sample value at this depth, e.g. 3 at depth 2. It sizes the palette (maxV + 1
  // entries) and scales low-depth grey.
  const int maxV = (1 << depth) - 1;
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    // For depth 8, i * 40 + 3 goes beyond 255; the png_byte cast wraps it, and the expected pixel
    // is read from the stored entry, so the wrapped value is the one checked.
    for (int i = 0; i <= maxV; ++i)
      f.palette.push_back({(png_byte)(i * 40 + 3), (png_byte)(250 - i * 30), (png_byte)(i * 7)});
  }
  f.samples.assign(h, std::vector<int>(w * ch));
  f.expected.resize(w * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int* s = &f.samples[y][x * ch];
      ARGB& e = f.expected[y * w + x];
      // 8-bit values that differ by channel and position.
      const int r8 = (x * 31 + y * 17 + 5) % 250 + 3, g8 = (x * 13 + y * 29 + 9) % 250 + 3;
      const int b8 = (x * 7 + y * 43 + 1) % 250 + 3, a8 = (x * 53 + y * 19) % 256;
      if (colorType == PNG_COLOR_TYPE_PALETTE) {
        // Indices cycle through every palette entry, so each entry appears in a large enough
        // image.
        const int idx = (x + 2 * y) % (maxV + 1);
        s[0] = idx;
        const png_color& p = f.palette[idx];
        e = {255, p.red, p.green, p.blue};
      } else if (depth == 16) {
        // Alpha is kept in 1..254, so Wide's ±100 noise stays within 16 bits: 1 * 257 - 100 = 157
        // and 254 * 257 + 100 = 65378. Adding c to x gives each channel different noise.
        const int v[4] = {r8, g8, b8, a8 % 254 + 1};
        for (int c = 0; c < ch; ++c) s[c] = Wide(v[c], x + c, y);
        // Grey and grey+alpha use v[0] as the grey level, and for grey+alpha v[1] as alpha.
        if (ch <= 2) e = {ch == 2 ? v[1] : 255, v[0], v[0], v[0]};
        else e = {ch == 4 ? v[3] : 255, v[0], v[1], v[2]};
      } else if (depth < 8) {  // grey only
        // Grey below 8 bits is expected to scale linearly to 0..255: at depth 2, sample 2 gives 2
        // * 255 / 3 = 170.
        const int v = (x + 3 * y) % (maxV + 1);
        s[0] = v;
        const int g = v * 255 / maxV;
        e = {255, g, g, g};
      } else {
        // For grey+alpha the second sample is a8, so the stored alpha and the expected alpha
        // agree.
        const int v[4] = {r8, ch == 2 ? a8 : g8, b8, a8};
        for (int c = 0; c < ch; ++c) s[c] = v[c];
        if (ch == 1) e = {255, r8, r8, r8};
        else if (ch == 2) e = {a8, r8, r8, r8};
        else e = {ch == 4 ? a8 : 255, r8, g8, b8};
      }
    }
  }
  return f;
}

// The size checks ASSERT, so a missing or wrongly sized bitmap ends this helper before any pixel
// is read; only the first three pixel mismatches are reported, which keeps a broken decode's
// output short.
void ExpectPixels(const PIX_IBitmap* b, const Fixture& f, const std::string& what)
{
  ASSERT_NE(b, nullptr) << what;
  ASSERT_EQ(b->getWidth(), f.width) << what;
  ASSERT_EQ(b->getHeight(), f.height) << what;
  int mismatches = 0;
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x)
      if (!(Unpack(b->getPixel(x, y)) == f.expected[y * f.width + x]) && ++mismatches <= 3)
        ADD_FAILURE() << what << " at " << x << "," << y << ": got " << Unpack(b->getPixel(x, y)) << " want "
                      << f.expected[y * f.width + x];
}

// Each case builds its fixture in a function, so some cases can take Make's result and adjust its
// transparency and expected alpha.
struct KindCase {
  const char* what;
  std::function<Fixture()> make;
};

TEST(PixPNG, LoadsEveryKindExpandedToTheKitFormat)
{
  const KindCase cases[] = {
      {"RGBA 8", [] { return Make(PNG_COLOR_TYPE_RGB_ALPHA, 8, false); }},
      {"RGB 8, no alpha", [] { return Make(PNG_COLOR_TYPE_RGB, 8, false); }},
      {"grey 8", [] { return Make(PNG_COLOR_TYPE_GRAY, 8, false); }},
      {"grey+alpha 8", [] { return Make(PNG_COLOR_TYPE_GRAY_ALPHA, 8, false); }},
      {"grey 1", [] { return Make(PNG_COLOR_TYPE_GRAY, 1, false); }},
      {"grey 2", [] { return Make(PNG_COLOR_TYPE_GRAY, 2, false); }},
      {"grey 4", [] { return Make(PNG_COLOR_TYPE_GRAY, 4, false); }},
      {"palette 8", [] { return Make(PNG_COLOR_TYPE_PALETTE, 8, false, 9, 6); }},
      {"palette 2", [] { return Make(PNG_COLOR_TYPE_PALETTE, 2, false); }},
      {"RGBA 16", [] { return Make(PNG_COLOR_TYPE_RGB_ALPHA, 16, false); }},
      {"RGB 16", [] { return Make(PNG_COLOR_TYPE_RGB, 16, false); }},
      {"grey 16", [] { return Make(PNG_COLOR_TYPE_GRAY, 16, false); }},
      {"grey+alpha 16", [] { return Make(PNG_COLOR_TYPE_GRAY_ALPHA, 16, false); }},
      {"interlaced RGBA 8", [] { return Make(PNG_COLOR_TYPE_RGB_ALPHA, 8, true, 11, 9); }},
      {"interlaced RGB 16", [] { return Make(PNG_COLOR_TYPE_RGB, 16, true, 11, 9); }},
      {"interlaced palette 4", [] { return Make(PNG_COLOR_TYPE_PALETTE, 4, true, 11, 9); }},
      {"interlaced grey 1, one pixel", [] { return Make(PNG_COLOR_TYPE_GRAY, 1, true, 1, 1); }},
      {"palette with transparency",
       [] {
         Fixture f = Make(PNG_COLOR_TYPE_PALETTE, 4, false);
         // A 4-bit palette has 16 entries; only the first four get a tRNS alpha.
         f.paletteAlpha = {0, 128, 255, 7};  // entries beyond stay opaque
         for (int y = 0; y < f.height; ++y)
           for (int x = 0; x < f.width; ++x) {
             const int idx = f.samples[y][x];
             f.expected[y * f.width + x].a = idx < 4 ? f.paletteAlpha[idx] : 255;
           }
         return f;
       }},
      {"grey with a transparent key",
       [] {
         Fixture f = Make(PNG_COLOR_TYPE_GRAY, 8, false);
         f.greyOrRgbKey = true;
         // The key is the grey sample at row 1, column 2. That pixel and every other pixel with
         // the same value become transparent.
         f.key.gray = (png_uint_16)f.samples[1][2];
         for (int i = 0; i < f.width * f.height; ++i)
           if (f.samples[i / f.width][i % f.width] == f.key.gray) f.expected[i].a = 0;
         return f;
       }},
      {"RGB with a transparent key",
       [] {
         Fixture f = Make(PNG_COLOR_TYPE_RGB, 8, false);
         f.greyOrRgbKey = true;
         // Column offset 3 * 3 is pixel x = 3 of row 2, whose three samples become the RGB key.
         const int* s = &f.samples[2][3 * 3];
         f.key.red = (png_uint_16)s[0];
         f.key.green = (png_uint_16)s[1];
         f.key.blue = (png_uint_16)s[2];
         for (int y = 0; y < f.height; ++y)
           for (int x = 0; x < f.width; ++x) {
             const int* p = &f.samples[y][x * 3];
             if (p[0] == f.key.red && p[1] == f.key.green && p[2] == f.key.blue)
               f.expected[y * f.width + x].a = 0;
           }
         return f;
       }},
  };
  for (const KindCase& c : cases) {
    const Fixture f = c.make();
    const std::vector<uint8_t> data = Encode(f);
    PIX_PNGInfo info;
    // The same info is checked after the eager load and again after the open, so it must report
    // the header and an empty error on success.
    PIX_MemBitmap* b = PIX_LoadPNGFromMemory(data.data(), data.size(), &info);
    EXPECT_STREQ(info.error, "") << c.what;
    EXPECT_EQ(info.colorType, f.colorType) << c.what;
    EXPECT_EQ(info.bitDepth, f.depth) << c.what;
    EXPECT_EQ(info.interlaced, f.interlaced) << c.what;
    ExpectPixels(b, f, c.what);
    delete b;

    // Opened for decoding on first use: the header's size at once, the same
    // pixels when asked.
    std::unique_ptr<PIX_PNGImage> opened(PIX_OpenPNGBytes(std::vector<uint8_t>(data), &info));
    ASSERT_NE(opened, nullptr) << c.what << ": " << info.error;
    EXPECT_EQ(info.colorType, f.colorType) << c.what;
    EXPECT_EQ(opened->getWidth(), f.width) << c.what;
    EXPECT_EQ(opened->getRowSpan(), f.width) << c.what;
    EXPECT_FALSE(opened->IsDecoded()) << c.what;
    ExpectPixels(opened.get(), f, std::string(c.what) + ", opened");
    EXPECT_TRUE(opened->IsDecoded()) << c.what;
  }
}

TEST(PixPNG, LoadsFromAFile)
{
  const Fixture f = Make(PNG_COLOR_TYPE_RGB_ALPHA, 8, false);
  const std::vector<uint8_t> data = Encode(f);
  const zqtest::TempFolder dir("zq-pix");
  ASSERT_TRUE(dir.Made());
  const std::string path = dir.Path("file.png");
  std::FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fwrite(data.data(), 1, data.size(), out);
  std::fclose(out);
  PIX_MemBitmap* b = PIX_LoadPNG(path.c_str(), nullptr);
  ExpectPixels(b, f, "file");
  delete b;
  std::unique_ptr<PIX_IBitmap> opened(PIX_OpenPNG(path.c_str(), nullptr));
  ExpectPixels(opened.get(), f, "file, opened");
  // The same file cut short.
  ASSERT_EQ(truncate(path.c_str(), (off_t)data.size() - 20), 0);
  EXPECT_EQ(PIX_LoadPNG(path.c_str(), nullptr), nullptr);
  EXPECT_EQ(PIX_OpenPNG(path.c_str(), nullptr), nullptr);
  // Once the file is gone, both entry points must still return null and also fill info.error.
  std::remove(path.c_str());
  PIX_PNGInfo info;
  EXPECT_EQ(PIX_LoadPNG(path.c_str(), &info), nullptr);
  EXPECT_STRNE(info.error, "");
  EXPECT_EQ(PIX_OpenPNG(path.c_str(), &info), nullptr);
  EXPECT_STRNE(info.error, "");
  EXPECT_EQ(PIX_LoadPNG(nullptr, nullptr), nullptr);
  EXPECT_EQ(PIX_LoadPNG("", nullptr), nullptr);
  EXPECT_EQ(PIX_OpenPNG(nullptr, nullptr), nullptr);
  EXPECT_EQ(PIX_OpenPNG("", nullptr), nullptr);
  EXPECT_EQ(PIX_OpenPNG("/", nullptr), nullptr);  // a folder
}

// What is not a regular file is refused, not waited on: a FIFO nobody
// writes to would hang a blocking open for good.
TEST(PixPNG, WhatIsNotARegularFileIsRefusedWithoutWaiting)
{
  const zqtest::TempFolder dir("zq-pix");
  ASSERT_TRUE(dir.Made());
  const std::string fifo = dir.Path("fifo.png");
  // Nobody writes to this FIFO, so a blocking open of it for reading would never return.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  struct Case {
    const char* what;
    std::string path;
  };
  const Case cases[] = {{"a FIFO", fifo}, {"a folder", dir.Path()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The loads run on another thread, so a hung open shows as a timeout instead of stopping the
    // whole test run.
    auto attempt = std::async(std::launch::async, [&c] {
      PIX_PNGInfo loaded, opened;
      std::unique_ptr<PIX_MemBitmap> bitmap(PIX_LoadPNG(c.path.c_str(), &loaded));
      std::unique_ptr<PIX_PNGImage> image(PIX_OpenPNG(c.path.c_str(), &opened));
      return std::string(bitmap || image ? "an image" : "no image") + ", " + loaded.error + ", " +
             opened.error;
    });
    if (attempt.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
      ADD_FAILURE() << "waited on " << c.path;
      // A writer releases a blocked open, so the test can end.
      for (;;) {
        // A non-blocking write open of a FIFO succeeds only while a reader is waiting, and it
        // releases that reader; the loop retries every 100 ms until the stuck attempt returns.
        const int writer = open(c.path.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) close(writer);
        if (attempt.wait_for(std::chrono::milliseconds(100)) == std::future_status::ready) break;
      }
    }
    // Each path must produce no image, and both entry points must give the same error text.
    EXPECT_EQ(attempt.get(), "no image, not a regular file, not a regular file");
  }
}

// zlib's crc32 starting from 0, the checksum a PNG chunk carries over its type and data.
uint32_t Crc(const uint8_t* p, size_t n) { return (uint32_t)crc32(0, p, (uInt)n); }

// Writes v as four big-endian bytes, the byte order of all PNG integers.
void Put32(std::vector<uint8_t>& d, size_t at, uint32_t v)
{
  d[at] = (uint8_t)(v >> 24);
  d[at + 1] = (uint8_t)(v >> 16);
  d[at + 2] = (uint8_t)(v >> 8);
  d[at + 3] = (uint8_t)v;
}

// Rewrites the IHDR's width and height and fixes its CRC, so only the
// dimensions are wrong.
std::vector<uint8_t> WithSize(std::vector<uint8_t> d, uint32_t w, uint32_t h)
{
  // After the 8-byte signature, the IHDR chunk has its length at 8, its type at 12, width at 16
  // and height at 20. Its CRC at 29 covers 17 bytes: the 4-byte type and 13 bytes of data.
  Put32(d, 16, w);
  Put32(d, 20, h);
  Put32(d, 29, Crc(&d[12], 17));
  return d;
}

// Walks the chunks from just after the signature, skipping 12 + length bytes each; it returns npos
// when the type never appears.
size_t FindChunk(const std::vector<uint8_t>& d, const char* type)
{
  for (size_t at = 8; at + 8 <= d.size();) {
    const uint32_t len = (uint32_t)d[at] << 24 | d[at + 1] << 16 | d[at + 2] << 8 | d[at + 3];
    if (std::memcmp(&d[at + 4], type, 4) == 0) return at;
    at += 12 + len;
  }
  return std::string::npos;
}

struct Bad {
  const char* what;
  std::vector<uint8_t> data;
  bool onlyDecodingSees = false;  // chunks whole, compressed stream broken
};

// A good 16 by 16 image damaged in every way a load must refuse.
std::vector<Bad> Damaged(const std::vector<uint8_t>& good)
{
  std::vector<Bad> bad;
  {
    auto d = good;
    d[1] = 'Q';
    bad.push_back({"bad signature", d});
  }
  {
    auto d = good;
    // Byte 18 falls inside the width field (16..19), so only the IHDR CRC check can catch the
    // change.
    d[18] ^= 0x40;  // width changed, CRC not
    bad.push_back({"IHDR CRC wrong", d});
  }
  const size_t idat = FindChunk(good, "IDAT");
  const uint32_t len =
      (uint32_t)good[idat] << 24 | good[idat + 1] << 16 | good[idat + 2] << 8 | good[idat + 3];
  {
    auto d = good;
    // Starting at idat + 10 skips the 2-byte zlib header; every third data byte is changed, and
    // the CRC is recomputed so that the chunk layer passes and only inflating finds the damage.
    for (size_t i = idat + 10; i < idat + 8 + len; i += 3) d[i] ^= 0x5A;
    Put32(d, idat + 8 + len, Crc(&d[idat + 4], len + 4));
    bad.push_back({"compressed data scrambled, CRC right", d, true});
  }
  {
    auto d = good;
    // The CRC is left alone here, so the chunk check already refuses the image, even at open.
    d[idat + 8 + len / 2] ^= 0x01;
    bad.push_back({"one bit of the compressed data flipped", d});
  }
  {
    auto d = good;
    const size_t end = FindChunk(d, "IEND");
    // IEND carries no data, so end + 8 is the first byte of its CRC.
    d[end + 8] ^= 0x01;
    bad.push_back({"end chunk CRC wrong", d});
  }
  bad.push_back({"absurd width", WithSize(good, 1000000, 16)});
  bad.push_back({"absurd height", WithSize(good, 16, 0x7FFFFFFF)});
  // Each side alone is within the limit; only the total pixel count is too large.
  bad.push_back({"too many pixels in all", WithSize(good, PIX_PNG_MAX_SIDE, PIX_PNG_MAX_SIDE)});
  bad.push_back({"zero width", WithSize(good, 0, 16)});
  // The header is valid but the data holds rows for only 16 of the 17 lines, which only decoding
  // finds.
  bad.push_back({"claims more rows than it has", WithSize(good, 16, 17), true});
  bad.push_back({"not a PNG", std::vector<uint8_t>(200, 0x42)});
  {
    auto d = good;
    // The stream is cut just where IEND would start.
    d.resize(FindChunk(d, "IEND"));
    bad.push_back({"no end chunk", d});
  }
  return bad;
}

TEST(PixPNG, RefusesCorruptDataWithoutCrashing)
{
  const std::vector<uint8_t> good = Encode(Make(PNG_COLOR_TYPE_RGB_ALPHA, 8, false, 16, 16));
  ASSERT_FALSE(good.empty());

  // Every truncation, down to nothing.
  for (size_t n = 0; n < good.size(); ++n)
    EXPECT_EQ(PIX_LoadPNGFromMemory(good.data(), n, nullptr), nullptr) << "cut at " << n;

  for (const Bad& b : Damaged(good)) {
    PIX_PNGInfo info;
    EXPECT_EQ(PIX_LoadPNGFromMemory(b.data.data(), b.data.size(), &info), nullptr) << b.what;
    EXPECT_STRNE(info.error, "") << b.what;
  }
  // A null pointer with a nonzero size must be refused rather than read.
  EXPECT_EQ(PIX_LoadPNGFromMemory(nullptr, 100, nullptr), nullptr);
}

TEST(PixPNG, OpeningRefusesWhatNeedsNoDecodingToSee)
{
  const std::vector<uint8_t> good = Encode(Make(PNG_COLOR_TYPE_RGB_ALPHA, 8, false, 16, 16));
  ASSERT_FALSE(good.empty());

  // Every prefix is missing at least the last byte of IEND, and the open must refuse each one
  // before any decoding.
  for (size_t n = 0; n < good.size(); ++n)
    EXPECT_EQ(PIX_OpenPNGBytes(std::vector<uint8_t>(good.begin(), good.begin() + n), nullptr), nullptr)
        << "cut at " << n;

  for (const Bad& b : Damaged(good)) {
    PIX_PNGInfo info;
    std::unique_ptr<PIX_PNGImage> opened(PIX_OpenPNGBytes(std::vector<uint8_t>(b.data), &info));
    if (!b.onlyDecodingSees) {
      EXPECT_EQ(opened, nullptr) << b.what;
      EXPECT_STRNE(info.error, "") << b.what;
      continue;
    }
    // Refused when first used: no pixels, so the image draws nothing, and
    // the image can say why.
    ASSERT_NE(opened, nullptr) << b.what;
    // Before first use DecodeError is empty; the getBits call triggers the decode that fails,
    // which sets the error and marks the image decoded.
    EXPECT_STREQ(opened->DecodeError(), "") << b.what;
    EXPECT_EQ(opened->getBits(), nullptr) << b.what;
    EXPECT_EQ(opened->getPixel(0, 0), 0u) << b.what;
    EXPECT_TRUE(opened->IsDecoded()) << b.what;
    EXPECT_STRNE(opened->DecodeError(), "") << b.what;
  }

  // A size over the limits is named as such, not as libpng's "Invalid IHDR
  // data", whichever side is over.
  const std::pair<uint32_t, uint32_t> sizes[] = {
      {100000, 100000}, {PIX_PNG_MAX_SIDE + 1, 1}, {1, PIX_PNG_MAX_SIDE + 1}, {PIX_PNG_MAX_SIDE, 1025}};
  // The error must name both sides in decimal, for example "image too large (100000 x 100000)".
  for (const auto& [w, h] : sizes) {
    PIX_PNGInfo info;
    EXPECT_EQ(PIX_OpenPNGBytes(WithSize(good, w, h), &info), nullptr);
    EXPECT_EQ(std::string(info.error),
              "image too large (" + std::to_string(w) + " x " + std::to_string(h) + ")");
  }

  // libpng only warns about an ancillary chunk's CRC: both forms keep the image.
  std::vector<uint8_t> d = good;
  // A tEXt chunk with keyword "k", a NUL separator and value "v", which is 3 data bytes as its
  // length field says.
  const uint8_t text[] = {'t', 'E', 'X', 't', 'k', 0, 'v'};
  std::vector<uint8_t> chunk = {0, 0, 0, 3};
  chunk.insert(chunk.end(), text, text + sizeof text);
  chunk.insert(chunk.end(), {0, 0, 0, 0});  // wrong CRC
  // Inserted in front of IDAT, where an ancillary chunk can stand, so the two loads must both keep
  // the image and agree byte for byte.
  d.insert(d.begin() + (long)FindChunk(d, "IDAT"), chunk.begin(), chunk.end());
  std::unique_ptr<PIX_MemBitmap> loaded(PIX_LoadPNGFromMemory(d.data(), d.size(), nullptr));
  ASSERT_NE(loaded, nullptr);
  std::unique_ptr<PIX_PNGImage> opened(PIX_OpenPNGBytes(std::move(d), nullptr));
  ASSERT_NE(opened, nullptr);
  ASSERT_NE(opened->getBits(), nullptr);
  EXPECT_STREQ(opened->DecodeError(), "");
  EXPECT_EQ(std::memcmp(opened->getBits(), loaded->getBits(), 16 * 16 * 4), 0);
  // An empty byte vector must be refused.
  EXPECT_EQ(PIX_OpenPNGBytes({}, nullptr), nullptr);
}

TEST(PixPNG, SnapshotRoundTripKeepsEveryPixel)
{
  PIX_SysBitmap surface(13, 7);  // row span 16: padding must not leak in
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 13; ++x)
      surface.setPixel(x, y, PIX_MakePixel((x * 20 + y) % 256, x * 19, y * 36, (x * y * 7) % 256));
  const zqtest::TempFolder dir("zq-pix");
  ASSERT_TRUE(dir.Made());
  const std::string path = dir.Path("snapshot.png");
  ASSERT_TRUE(PIX_WritePNG(path.c_str(), &surface));
  PIX_MemBitmap* back = PIX_LoadPNG(path.c_str(), nullptr);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->getWidth(), 13);
  ASSERT_EQ(back->getHeight(), 7);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 13; ++x) EXPECT_EQ(back->getPixel(x, y), surface.getPixel(x, y));
  delete back;

  std::vector<uint8_t> mem;
  ASSERT_TRUE(PIX_WritePNGToMemory(&surface, mem));
  PIX_MemBitmap* fromMem = PIX_LoadPNGFromMemory(mem.data(), mem.size(), nullptr);
  ASSERT_NE(fromMem, nullptr);
  // (12, 6) is the last pixel, the one farthest into the padded rows.
  EXPECT_EQ(fromMem->getPixel(12, 6), surface.getPixel(12, 6));
  delete fromMem;
}

TEST(PixPNG, SnapshotFailuresAreReported)
{
  const zqtest::TempFolder dir("zq-pix");
  ASSERT_TRUE(dir.Made());
  PIX_MemBitmap empty(0, 0), real(2, 2);
  std::vector<uint8_t> mem{1, 2, 3};
  EXPECT_FALSE(PIX_WritePNGToMemory(&empty, mem));
  // A failed write must clear the output, which was {1, 2, 3} before the call.
  EXPECT_TRUE(mem.empty());
  EXPECT_FALSE(PIX_WritePNGToMemory(nullptr, mem));
  EXPECT_FALSE(PIX_WritePNG(dir.Path("none.png").c_str(), nullptr));
  // The parent folder does not exist, so the file cannot be created.
  EXPECT_FALSE(PIX_WritePNG("/nonexistent-folder/zq/x.png", &real));
  EXPECT_FALSE(PIX_WritePNG(nullptr, &real));
}

}  // namespace
