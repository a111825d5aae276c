// The state chunk in process: enumeration, save, restore (with the bounds a
// chunk from outside needs), compare, and a restore before the host controls
// exist.
#include "RtasTestPlug.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Every chunk call in this file uses this ID. MakeChunk also writes it into the fourth and sixth
// header words, at byte offsets 12 and 20.
constexpr uint32_t kID = FourCC("ZQKV");

// A chunk of exactly the bytes given: header then the values as doubles.
std::vector<unsigned char> MakeChunk(const std::vector<double>& values, int32_t sizeField = -1)
{
  // The header takes 56 bytes and the doubles start at offset 56. Five values give 56 + 40 = 96
  // bytes, the size Enumeration expects from GetChunkSize.
  std::vector<unsigned char> bytes(56 + 8 * values.size(), 0);
  // A sizeField of -1 makes the size field match the real byte count. A nonnegative one lets a
  // test write a size that disagrees with the data, such as 40 or 104 for a 96-byte chunk.
  const int32_t size = sizeField >= 0 ? sizeField : static_cast<int32_t>(bytes.size());
  // Six 32-bit words fill the first 24 bytes, and the rest of the header stays zero.
  const uint32_t header[] = {static_cast<uint32_t>(size), 1, FourCC("VLMR"), kID, FourCC("CEN2"), kID};
  std::memcpy(bytes.data(), header, sizeof header);
  // The copy is skipped for an empty body, so memcpy never gets the data pointer of an empty
  // vector.
  if (!values.empty()) std::memcpy(bytes.data() + 56, values.data(), 8 * values.size());
  return bytes;
}

// MakeChunk treats any negative sizeField as "use the real size". This helper therefore writes the
// size afterwards, which lets a negative size reach the chunk.
std::vector<unsigned char> MakeChunkWithSize(const std::vector<double>& values, int32_t size)
{
  std::vector<unsigned char> bytes = MakeChunk(values);
  std::memcpy(bytes.data(), &size, 4);
  return bytes;
}

// The returned pointer aliases the vector's storage, so the vector must outlive every use of it.
const SFicPlugInChunk* AsChunk(const std::vector<unsigned char>& bytes)
{
  return reinterpret_cast<const SFicPlugInChunk*>(bytes.data());
}

// Reads the parameters in index order, so two calls can be compared to show that a refused restore
// changed nothing.
std::vector<double> Values(IFxRTAS* plug)
{
  std::vector<double> v;
  for (int i = 0; i < plug->GetNParams(); ++i) v.push_back(plug->GetParamAtIdx(i)->GetValue());
  return v;
}

class ChunkTest : public ::testing::Test {
protected:
  ScopedHost mHost;
  // Five double parameters that start at 5 over a range of 0..10, as the save and restore
  // expectations below show.
  TestProcess mProcess{RtasTestPlug::Doubles(5)};

  // Initialize builds the host controls. ChunkBeforeInit skips it to test a restore with no
  // controls.
  void SetUp() override { mProcess.Initialize(); }
  // By default the whole buffer is offered. A nonnegative available value claims a different byte
  // count, for example 40 bytes for a 56-byte chunk.
  int32_t Set(const std::vector<unsigned char>& bytes, int32_t available = -1)
  {
    return mProcess.SetChunk(kID, AsChunk(bytes),
                             available >= 0 ? available : static_cast<int32_t>(bytes.size()));
  }
};

TEST_F(ChunkTest, Enumeration)
{
  int32_t n = 0;
  EXPECT_EQ(mProcess.GetNumChunks(&n), ZqNoErr);
  EXPECT_EQ(n, 1);
  uint32_t id = 0;
  // Chunk indices start at 1, so 1 is the only valid index for the single chunk. The loop below
  // shows that 0, 2 and -1 are refused.
  EXPECT_EQ(mProcess.GetIndexedChunkID(1, &id), ZqNoErr);
  EXPECT_EQ(id, kID);
  for (int32_t bad : {0, 2, -1}) {
    id = 42;
    EXPECT_EQ(mProcess.GetIndexedChunkID(bad, &id), ZqChunkRangeErr);
    // The output is left untouched on error, so the sentinel 42 survives. Size 7 does the same
    // below.
    EXPECT_EQ(id, 42u);
  }
  int32_t size = 7;
  EXPECT_EQ(mProcess.GetChunkSize(kID, &size), ZqNoErr);
  EXPECT_EQ(size, 96);
  size = 7;
  EXPECT_EQ(mProcess.GetChunkSize(FourCC("elck"), &size), ZqChunkRangeErr);
  EXPECT_EQ(size, 7);
}

TEST_F(ChunkTest, SaveWritesSizeAndBody)
{
  mProcess.UpdateControlValue(ZqControlOfParam(2), INT32_MAX);  // P2 := 10
  // The 0xEE fill shows which bytes GetChunk writes: the size field and the body, not the rest of
  // the header.
  std::vector<unsigned char> buf(96, 0xEE);
  auto* chunk = reinterpret_cast<SFicPlugInChunk*>(buf.data());
  EXPECT_EQ(mProcess.GetChunk(kID, chunk), ZqNoErr);
  EXPECT_EQ(chunk->fSize, 96);
  double body[5];
  std::memcpy(body, buf.data() + 56, sizeof body);
  // The control value INT32_MAX moved P2 to the top of its 0..10 range. The other parameters keep
  // their default of 5.
  EXPECT_EQ(std::vector<double>(body, body + 5), (std::vector<double>{5, 5, 10, 5, 5}));
  EXPECT_EQ(buf[4], 0xEE);  // the other header fields are the library's
  EXPECT_EQ(mProcess.GetChunk(FourCC("elck"), chunk), ZqChunkRangeErr);
}

TEST_F(ChunkTest, RestorePushesEveryControlAndCountsAChange)
{
  RtasTestPlug* plug = mProcess.Plug();
  // The record is cleared so that only the reactions caused by the restore are counted.
  plug->mParamChanges.clear();
  const int32_t changes = mProcess.GetNumChanges();
  EXPECT_EQ(Set(MakeChunk({1.0, 2.0, 3.0, 4.0, 9.99})), ZqNoErr);
  for (int i = 0; i < 5; ++i) {
    const double x = plug->GetParamAtIdx(i)->GetValue();
    const double wanted[] = {1.0, 2.0, 3.0, 4.0, 9.99};
    EXPECT_NEAR(x, wanted[i], 1e-8);
    // Each control must match the restored value converted over the parameter's 0..10 range.
    EXPECT_EQ(mProcess.GetControl(ZqControlOfParam(i))->GetValue(),
              DoubleToLongControl(wanted[i], 0.0, 10.0));
  }
  // Five reactions from the restore, five more as each control comes back.
  EXPECT_EQ(plug->mParamChanges.size(), 10u);
  // One change per control update plus one for the restore.
  EXPECT_EQ(mProcess.GetNumChanges(), changes + 6);
}

TEST_F(ChunkTest, ShortBodyRestoresWhatIsThere)
{
  // Only two values are stored, so only P0 and P1 change. The others keep the default 5.0.
  EXPECT_EQ(Set(MakeChunk({1.5, 2.5})), ZqNoErr);
  const std::vector<double> v = Values(mProcess.Plug());
  EXPECT_NEAR(v[0], 1.5, 1e-8);
  EXPECT_NEAR(v[1], 2.5, 1e-8);
  EXPECT_NEAR(v[2], 5.0, 1e-8);
  EXPECT_NEAR(v[4], 5.0, 1e-8);
}

TEST_F(ChunkTest, RefusesChunksWhoseSizeDoesNotFitTheData)
{
  const std::vector<double> before = Values(mProcess.Plug());
  const int32_t changes = mProcess.GetNumChanges();
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
    int32_t available;
  };
  // Each case is refused: a size of 40 under the 56-byte header, a negative size, 104 against 96
  // bytes passed, a huge size against 72 bytes, and 40 available bytes for a 56-byte chunk.
  const Case cases[] = {
      {"size field below the header", MakeChunk({1, 1, 1, 1, 1}, 40), -1},
      {"size field negative", MakeChunkWithSize({1, 1, 1, 1, 1}, -8), -1},
      {"size field beyond the data", MakeChunk({1, 1, 1, 1, 1}, 96 + 8), -1},
      {"huge size field", MakeChunk({1, 1}, 0x7FFFFFF0), -1},
      {"data shorter than a header", MakeChunk({}), 40},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Set(c.bytes, c.available), ZqChunkRangeErr) << c.what;
    // A refused chunk must leave every parameter as it was.
    EXPECT_EQ(Values(mProcess.Plug()), before) << c.what;
  }
  EXPECT_EQ(mProcess.SetChunk(FourCC("elck"), AsChunk(MakeChunk({1, 1, 1, 1, 1})), 96), ZqChunkRangeErr);
  // No refused chunk, including the one with a foreign ID, counts a change.
  EXPECT_EQ(mProcess.GetNumChanges(), changes);
}

TEST_F(ChunkTest, CompareGivesEqualUntilAValueMoves)
{
  std::vector<unsigned char> saved(96);
  ASSERT_EQ(mProcess.GetChunk(kID, reinterpret_cast<SFicPlugInChunk*>(saved.data())), ZqNoErr);
  // GetChunk leaves the sixth header word unwritten, so the test puts the chunk ID there. The
  // compare checks that word, as the next test shows with a foreign ID.
  std::memcpy(saved.data() + 20, &kID, 4);
  // 9 is a sentinel, so the checks prove the compare wrote the flag.
  unsigned char equal = 9;
  EXPECT_EQ(mProcess.CompareActiveChunk(AsChunk(saved), &equal, 96), ZqNoErr);
  EXPECT_EQ(equal, 1);

  IParam* p = mProcess.Plug()->GetParamAtIdx(3);
  // P3 moves from 5 to 5.01, and the saved body no longer matches the live state.
  p->SetValue(p->GetValue() + 0.01);
  EXPECT_EQ(mProcess.CompareActiveChunk(AsChunk(saved), &equal, 96), ZqNoErr);
  EXPECT_EQ(equal, 0);
}

TEST_F(ChunkTest, CompareRefusesOtherChunksAndNeverReadsPastTheBody)
{
  std::vector<unsigned char> chunk = MakeChunk({5, 5, 5, 5, 5});
  const uint32_t other = FourCC("elck");
  std::memcpy(chunk.data() + 20, &other, 4);
  unsigned char equal = 9;
  EXPECT_EQ(mProcess.CompareActiveChunk(AsChunk(chunk), &equal, 96), ZqChunkRangeErr);
  // The foreign ID is refused and the flag is left at its sentinel.
  EXPECT_EQ(equal, 9);

  // A body of one value, exactly as long as the data: unequal, nothing read beyond.
  std::vector<unsigned char> shortChunk = MakeChunk({5});
  // 64 bytes is the header plus one double. The live state has five values, so the compare gives
  // unequal without reading past byte 64.
  EXPECT_EQ(mProcess.CompareActiveChunk(AsChunk(shortChunk), &equal, 64), ZqNoErr);
  EXPECT_EQ(equal, 0);

  // A size field that claims more than the data holds.
  std::vector<unsigned char> lying = MakeChunk({5}, 96);
  // The sentinel is reset because the previous compare wrote 0.
  equal = 9;
  // The size field claims 96 bytes but only 64 are offered, so the chunk is refused.
  EXPECT_EQ(mProcess.CompareActiveChunk(AsChunk(lying), &equal, 64), ZqChunkRangeErr);
  EXPECT_EQ(equal, 9);
}

TEST(ChunkBeforeInit, RestoreChangesParametersWithoutControls)
{
  ScopedHost host;
  TestProcess p(RtasTestPlug::Doubles(5));
  ASSERT_EQ(p.GetNumControls(), 0);
  std::vector<unsigned char> chunk = MakeChunk({1, 2, 3, 4, 6});
  EXPECT_EQ(p.SetChunk(kID, AsChunk(chunk), 96), ZqNoErr);
  EXPECT_EQ(Values(p.Plug()), (std::vector<double>{1, 2, 3, 4, 6}));
  // Exactly one change is counted, the restore itself. There are no controls whose updates would
  // add more.
  EXPECT_EQ(p.GetNumChanges(), 1);
}

TEST(ChunkKinds, RestoreGivesDiscreteControlsTheTruncatedInteger)
{
  ScopedHost host;
  TestProcess p(RtasTestPlug::Mixed());
  p.Initialize();
  // Steps stored between two whole steps: its control gets the lower one.
  ASSERT_EQ(p.SetChunk(kID, AsChunk(MakeChunk({1.5, 5.75, 2.0})), 56 + 24), ZqNoErr);
  auto* steps = dynamic_cast<CPluginControl_Discrete*>(p.GetControl(ZqControlOfParam(1)));
  auto* mode = dynamic_cast<CPluginControl_Discrete*>(p.GetControl(ZqControlOfParam(2)));
  ASSERT_NE(steps, nullptr);
  ASSERT_NE(mode, nullptr);
  // The stored 5.75 becomes step 5. The mode value 2.0 is already whole.
  EXPECT_EQ(steps->GetValue(), steps->ConvertDiscreteToControl(5));
  EXPECT_EQ(mode->GetValue(), mode->ConvertDiscreteToControl(2));
  // The host control's echo leaves the parameter at the control's integer.
  const std::vector<double> v = Values(p.Plug());
  // The continuous parameter keeps the stored 1.5 with no quantizing.
  EXPECT_NEAR(v[0], 1.5, 1e-9);
  EXPECT_EQ(v[1], 5.0);
  EXPECT_EQ(v[2], 2.0);
}

}  // namespace
