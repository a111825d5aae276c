// PNG load and save on libpng. libpng reports errors by longjmp, so the
// code between setjmp and the end of decoding keeps everything it must free
// in a state record reached through a pointer, and holds no C++ object with
// a destructor.
#include "PIX_PNG.h"

#include <png.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

namespace {

// libpng keeps ancillary chunks it is told to; none of them matter here, and
// this bounds what a hostile file can make it allocate.
constexpr png_alloc_size_t kChunkMemoryLimit = 8u << 20;

struct ReadState {
  // Source: a file or a memory block.
  std::FILE* file = nullptr;
  const uint8_t* data = nullptr;
  std::size_t size = 0, pos = 0;
  // Stop after the header and its checks (no pixels).
  bool headerOnly = false;
  // Results to free on failure.
  PIX_MemBitmap* bitmap = nullptr;
  png_bytep* rows = nullptr;
  PIX_PNGInfo* info = nullptr;
};

void SetError(PIX_PNGInfo* info, const char* text)
{
  if (!info) return;
  std::snprintf(info->error, sizeof(info->error), "%s", text ? text : "error");
}

void OnError(png_structp png, png_const_charp message)
{
  auto* state = static_cast<ReadState*>(png_get_error_ptr(png));
  if (state && state->info && !state->info->error[0]) SetError(state->info, message);
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void ReadMemory(png_structp png, png_bytep out, png_size_t count)
{
  auto* state = static_cast<ReadState*>(png_get_io_ptr(png));
  if (count > state->size - state->pos) png_error(png, "truncated data");
  std::memcpy(out, state->data + state->pos, count);
  state->pos += count;
}

void ReadFile(png_structp png, png_bytep out, png_size_t count)
{
  auto* state = static_cast<ReadState*>(png_get_io_ptr(png));
  if (std::fread(out, 1, count, state->file) != count) png_error(png, "truncated data");
}

// Decodes into state->bitmap; true on success. On failure whatever was
// allocated stays in *state for the caller to free.
bool Decode(png_structp png, png_infop pngInfo, ReadState* state)
{
  if (setjmp(png_jmpbuf(png))) return false;

  png_set_user_limits(png, PIX_PNG_MAX_SIDE, PIX_PNG_MAX_SIDE);
  png_set_chunk_malloc_max(png, kChunkMemoryLimit);
  png_set_chunk_cache_max(png, 128);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);

  png_read_info(png, pngInfo);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colorType = 0, interlace = 0;
  png_get_IHDR(png, pngInfo, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
  const bool hasTrns = png_get_valid(png, pngInfo, PNG_INFO_tRNS) != 0;
  if (PIX_PNGInfo* info = state->info) {
    info->width = (int)width;
    info->height = (int)height;
    info->bitDepth = depth;
    info->colorType = colorType;
    info->interlaced = interlace != PNG_INTERLACE_NONE;
    info->hasTransparency = hasTrns;
  }
  if (width == 0 || height == 0 || width > (png_uint_32)PIX_PNG_MAX_SIDE ||
      height > (png_uint_32)PIX_PNG_MAX_SIDE || (std::size_t)width * height > PIX_PNG_MAX_PIXELS)
    png_error(png, "image too large");
  if (state->headerOnly) return true;

  // Everything to 8-bit alpha, red, green, blue (the kit's byte order).
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (hasTrns) png_set_tRNS_to_alpha(png);
  if (depth == 16) png_set_scale_16(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  if ((colorType & PNG_COLOR_MASK_ALPHA) || hasTrns) png_set_swap_alpha(png);
  else png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
  png_set_interlace_handling(png);
  png_read_update_info(png, pngInfo);
  if (png_get_rowbytes(png, pngInfo) != (png_size_t)width * 4 || png_get_bit_depth(png, pngInfo) != 8 ||
      png_get_channels(png, pngInfo) != 4)
    png_error(png, "unsupported pixel layout");

  state->bitmap = new (std::nothrow) PIX_MemBitmap((int)width, (int)height, 1);
  if (!state->bitmap || !state->bitmap->getBits()) png_error(png, "out of memory");
  state->rows = static_cast<png_bytep*>(png_malloc_warn(png, sizeof(png_bytep) * height));
  if (!state->rows) png_error(png, "out of memory");
  for (png_uint_32 y = 0; y < height; ++y)
    state->rows[y] = reinterpret_cast<png_bytep>(state->bitmap->getRow((int)y));
  png_read_image(png, state->rows);
  // The image must be whole, up to its end chunk.
  png_read_end(png, nullptr);
  return true;
}

// Decodes (or only reads the header of) the state's source; true on success,
// the bitmap then in state->bitmap unless headerOnly.
bool Run(ReadState* state)
{
  if (state->info) *state->info = PIX_PNGInfo();
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, state, OnError, OnWarning);
  if (!png) {
    SetError(state->info, "out of memory");
    return false;
  }
  png_infop pngInfo = png_create_info_struct(png);
  if (!pngInfo) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    SetError(state->info, "out of memory");
    return false;
  }
  if (state->file) png_set_read_fn(png, state, ReadFile);
  else png_set_read_fn(png, state, ReadMemory);

  const bool ok = Decode(png, pngInfo, state);
  if (state->rows) png_free(png, state->rows);
  state->rows = nullptr;
  png_destroy_read_struct(&png, &pngInfo, nullptr);
  if (ok) return true;
  delete state->bitmap;
  state->bitmap = nullptr;
  if (state->info && !state->info->error[0]) SetError(state->info, "decode error");
  return false;
}

PIX_MemBitmap* Load(ReadState* state) { return Run(state) ? state->bitmap : nullptr; }

uint32_t Get32(const uint8_t* p)
{
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// What a decode would refuse that needs no decoding to see: a chunk cut
// short or over the format's length limit, a critical chunk's CRC wrong, no
// end chunk. libpng only warns about an ancillary chunk's CRC, so that is
// left alone. The signature and header were checked before.
const char* ChunkError(const uint8_t* data, std::size_t size)
{
  for (std::size_t at = 8;;) {
    if (size - at < 12) return "truncated data";
    const uint32_t length = Get32(data + at);
    if (length > 0x7FFFFFFFu) return "chunk length out of range";
    if (length > size - at - 12) return "truncated data";
    const uint8_t* type = data + at + 4;
    const bool critical = (type[0] & 0x20) == 0;
    if (critical && (uint32_t)crc32(0, type, (uInt)length + 4) != Get32(type + 4 + length))
      return "CRC error";
    if (std::memcmp(type, "IEND", 4) == 0) return nullptr;
    at += 12 + (std::size_t)length;
  }
}

// The header's size when it is over the limits, told before libpng, whose
// own limit check reports only "Invalid IHDR data". Sizes libpng itself
// refuses (0, or beyond 2^31 - 1) are left to it.
bool HeaderTooLarge(const uint8_t* data, std::size_t size, PIX_PNGInfo* info)
{
  if (size < 24 || std::memcmp(data + 12, "IHDR", 4) != 0) return false;
  const uint32_t width = Get32(data + 16), height = Get32(data + 20);
  if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) return false;
  if (width <= (uint32_t)PIX_PNG_MAX_SIDE && height <= (uint32_t)PIX_PNG_MAX_SIDE &&
      (std::size_t)width * height <= PIX_PNG_MAX_PIXELS)
    return false;
  if (info) {
    info->width = (int)width;
    info->height = (int)height;
    std::snprintf(info->error, sizeof(info->error), "image too large (%u x %u)", (unsigned)width,
                  (unsigned)height);
  }
  return true;
}

// Larger files are refused before reading: far beyond any image within the
// pixel limit, stored uncompressed at 16 bits a channel.
constexpr long kMaxFileBytes = 1L << 30;

struct WriteState {
  std::FILE* file = nullptr;
  std::vector<uint8_t>* out = nullptr;
  bool failed = false;
  png_bytep row = nullptr;
};

void WriteError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void WriteData(png_structp png, png_bytep data, png_size_t count)
{
  auto* state = static_cast<WriteState*>(png_get_io_ptr(png));
  if (state->file) {
    if (std::fwrite(data, 1, count, state->file) != count) png_error(png, "write failed");
  } else {
    state->out->insert(state->out->end(), data, data + count);
  }
}

void FlushData(png_structp png)
{
  auto* state = static_cast<WriteState*>(png_get_io_ptr(png));
  if (state->file && std::fflush(state->file) != 0) png_error(png, "write failed");
}

bool Encode(png_structp png, png_infop pngInfo, WriteState* state, const PIX_IBitmap* bitmap)
{
  if (setjmp(png_jmpbuf(png))) return false;
  const int width = bitmap->getWidth(), height = bitmap->getHeight();
  png_set_IHDR(png, pngInfo, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, pngInfo);
  state->row = static_cast<png_bytep>(png_malloc(png, (png_alloc_size_t)width * 4));
  for (int y = 0; y < height; ++y) {
    const PIX_Pixel* src = bitmap->getRow(y);
    png_bytep out = state->row;
    for (int x = 0; x < width; ++x) {
      const PIX_Pixel p = src[x];
      out[4 * x + 0] = (png_byte)PIX_Red(p);
      out[4 * x + 1] = (png_byte)PIX_Green(p);
      out[4 * x + 2] = (png_byte)PIX_Blue(p);
      out[4 * x + 3] = (png_byte)PIX_Alpha(p);
    }
    png_write_row(png, state->row);
  }
  png_write_end(png, nullptr);
  return true;
}

bool Save(WriteState* state, const PIX_IBitmap* bitmap)
{
  if (!bitmap || !bitmap->getBits() || bitmap->getWidth() <= 0 || bitmap->getHeight() <= 0) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, state, WriteError, OnWarning);
  if (!png) return false;
  png_infop pngInfo = png_create_info_struct(png);
  if (!pngInfo) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  png_set_write_fn(png, state, WriteData, FlushData);
  const bool ok = Encode(png, pngInfo, state, bitmap);
  if (state->row) png_free(png, state->row);
  state->row = nullptr;
  png_destroy_write_struct(&png, &pngInfo);
  return ok;
}

// A regular file opened for reading, or null with info's error set. Opened
// without blocking, so a FIFO or a device in an image's place is refused
// rather than waited on.
std::FILE* OpenRegular(const char* path, PIX_PNGInfo* info, struct stat* st)
{
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    SetError(info, "cannot open file");
    return nullptr;
  }
  const char* error = nullptr;
  if (fstat(fd, st) != 0) error = "cannot read file";
  else if (!S_ISREG(st->st_mode)) error = "not a regular file";
  std::FILE* file = error ? nullptr : fdopen(fd, "rb");
  if (!file) {
    close(fd);
    SetError(info, error ? error : "cannot open file");
  }
  return file;
}

}  // namespace

PIX_MemBitmap* PIX_LoadPNG(const char* path, PIX_PNGInfo* info)
{
  if (info) *info = PIX_PNGInfo();
  if (!path || !path[0]) {
    SetError(info, "no file name");
    return nullptr;
  }
  ReadState state;
  state.info = info;
  struct stat st;
  state.file = OpenRegular(path, info, &st);
  if (!state.file) return nullptr;
  PIX_MemBitmap* bitmap = Load(&state);
  std::fclose(state.file);
  return bitmap;
}

PIX_MemBitmap* PIX_LoadPNGFromMemory(const void* data, std::size_t size, PIX_PNGInfo* info)
{
  if (info) *info = PIX_PNGInfo();
  if (!data || size == 0) {
    SetError(info, "no data");
    return nullptr;
  }
  ReadState state;
  state.info = info;
  state.data = static_cast<const uint8_t*>(data);
  state.size = size;
  return Load(&state);
}

PIX_PNGImage::PIX_PNGImage(std::vector<uint8_t>&& bytes, int width, int height)
  : mWidth(width), mHeight(height), mBytes(std::move(bytes))
{
}

PIX_Pixel* PIX_PNGImage::Decoded() const
{
  std::call_once(mOnce, [this] {
    PIX_PNGInfo info;
    mPixels.reset(PIX_LoadPNGFromMemory(mBytes.data(), mBytes.size(), &info));
    std::memcpy(mError, info.error, sizeof mError);
    std::vector<uint8_t>().swap(mBytes);
    mDecoded.store(true, std::memory_order_release);
  });
  return mPixels ? mPixels->getBits() : nullptr;
}

PIX_PNGImage* PIX_OpenPNGBytes(std::vector<uint8_t>&& bytes, PIX_PNGInfo* info)
{
  if (info) *info = PIX_PNGInfo();
  if (bytes.empty()) {
    SetError(info, "no data");
    return nullptr;
  }
  ReadState state;
  state.info = info;
  state.data = bytes.data();
  state.size = bytes.size();
  state.headerOnly = true;
  PIX_PNGInfo found;
  if (!info) state.info = &found;
  if (png_sig_cmp(bytes.data(), 0, bytes.size() < 8 ? bytes.size() : 8) == 0 &&
      HeaderTooLarge(bytes.data(), bytes.size(), state.info))
    return nullptr;
  if (!Run(&state)) return nullptr;
  if (const char* error = ChunkError(bytes.data(), bytes.size())) {
    SetError(state.info, error);
    return nullptr;
  }
  const int width = state.info->width, height = state.info->height;
  return new (std::nothrow) PIX_PNGImage(std::move(bytes), width, height);
}

PIX_PNGImage* PIX_OpenPNG(const char* path, PIX_PNGInfo* info)
{
  if (info) *info = PIX_PNGInfo();
  if (!path || !path[0]) {
    SetError(info, "no file name");
    return nullptr;
  }
  struct stat st;
  std::FILE* file = OpenRegular(path, info, &st);
  if (!file) return nullptr;
  std::vector<uint8_t> bytes;
  const char* error = nullptr;
  if (st.st_size > kMaxFileBytes) error = "file too large";
  else {
    bytes.resize((std::size_t)st.st_size);
    if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) error = "truncated data";
  }
  std::fclose(file);
  if (error) {
    SetError(info, error);
    return nullptr;
  }
  return PIX_OpenPNGBytes(std::move(bytes), info);
}

bool PIX_WritePNG(const char* path, const PIX_IBitmap* bitmap)
{
  if (!path || !path[0] || !bitmap || !bitmap->getBits()) return false;
  WriteState state;
  state.file = std::fopen(path, "wb");
  if (!state.file) return false;
  bool ok = Save(&state, bitmap);
  if (std::fclose(state.file) != 0) ok = false;
  if (!ok) std::remove(path);
  return ok;
}

bool PIX_WritePNGToMemory(const PIX_IBitmap* bitmap, std::vector<uint8_t>& out)
{
  out.clear();
  WriteState state;
  state.out = &out;
  const bool ok = Save(&state, bitmap);
  if (!ok) out.clear();
  return ok;
}
