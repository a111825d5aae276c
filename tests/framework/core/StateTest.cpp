// Serialized parameter state: save, restore (also from short or bad data) and
// comparison with the current values.
#include "TestPlug.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// The effect's parameter table: Highpass, Lowpass, Tone, Drive, Output.
class FiveParamPlug : public TestPlug {
public:
  // The defaults serialize as 20, 22000, 0, 1, 1. Each later test compares against these.
  FiveParamPlug() : TestPlug(5)
  {
    GetParamAtIdx(0)->InitDouble("Highpass", 20.0, 20.0, 1000.0, 0.1);
    GetParamAtIdx(1)->InitDouble("Lowpass", 22000.0, 1000.0, 22000.0, 0.1);
    GetParamAtIdx(2)->InitDouble("Tone", 0.0, -10.0, 10.0, 0.1);
    GetParamAtIdx(3)->InitDouble("Drive", 1.0, 1.0, 7.0, 0.1);
    GetParamAtIdx(4)->InitDouble("Output", 1.0, 0.0, 2.0, 0.1);
  }
  std::vector<double> Values() const
  {
    std::vector<double> v;
    for (int i = 0; i < GetNParams(); ++i) v.push_back(GetParamAtIdx(i)->GetValue());
    return v;
  }
  std::vector<int> ParamChanges() const
  {
    std::vector<int> idx;
    for (const auto& e : mEvents)
      if (e.what == "OnParamChange") idx.push_back(e.idx);
    return idx;
  }
};

// Each value is appended as an 8-byte double. A truncateTo value of 0 or more cuts the chunk to
// that many bytes, to make short or broken data.
ByteChunk ChunkOf(const std::vector<double>& values, int truncateTo = -1)
{
  ByteChunk c;
  for (double v : values) c.AppendValue(v);
  if (truncateTo >= 0) c.SetSize(truncateTo);
  return c;
}

}  // namespace

TEST(ByteChunk, ReadsBackWhatWasAppendedAndRefusesShortReads)
{
  ByteChunk c;
  EXPECT_EQ(c.GetData(), nullptr);
  // AppendValue returns the new size: 8 after the double, then 12 after the int32.
  EXPECT_EQ(c.AppendValue(1.5), 8);
  EXPECT_EQ(c.AppendValue(int32_t{7}), 12);
  double d = 0.0;
  int32_t i = 0;
  EXPECT_EQ(c.ReadValue(&d, 0), 8);
  EXPECT_EQ(d, 1.5);
  EXPECT_EQ(c.ReadValue(&i, 8), 12);
  EXPECT_EQ(i, 7);
  d = -1.0;
  // ReadValue returns the offset after the value, or -1 when the value would not fit. A double at
  // 8 needs bytes up to 16, but only 12 exist. A start of INT_MAX must fail too, without its end
  // offset wrapping around.
  EXPECT_EQ(c.ReadValue(&d, 8), -1);
  EXPECT_EQ(c.ReadValue(&d, -4), -1);
  EXPECT_EQ(c.ReadValue(&d, std::numeric_limits<int>::max()), -1);
  EXPECT_EQ(d, -1.0) << "a failed read leaves the value untouched";
}

TEST(ParameterState, AFreshObjectSerializesItsValuesInIndexOrder)
{
  FiveParamPlug plug;
  ByteChunk c;
  ASSERT_TRUE(plug.SerializeState(&c));
  // Five doubles make 40 bytes. They are stored in native byte order, as memcmp against a double
  // array shows.
  ASSERT_EQ(c.GetSize(), 40);
  const double expected[] = {20, 22000, 0, 1, 1};
  EXPECT_EQ(std::memcmp(c.GetData(), expected, sizeof expected), 0);

  TestPlug none(0);
  ByteChunk empty;
  // With no parameters, serializing succeeds and writes nothing.
  EXPECT_TRUE(none.SerializeParams(&empty));
  EXPECT_EQ(empty.GetSize(), 0);
}

TEST(ParameterState, RestoreSetsClampedValuesAndReactsToEveryParameter)
{
  FiveParamPlug plug;
  ByteChunk c = ChunkOf({500, 5000, -2.5, 7, 3.5});
  EXPECT_EQ(plug.UnserializeState(&c, 0), 40);
  // 3.5 is clamped to Output's maximum of 2. OnParamChange runs once per parameter, in index
  // order.
  EXPECT_EQ(plug.Values(), (std::vector<double>{500, 5000, -2.5, 7, 2}));
  EXPECT_EQ(plug.ParamChanges(), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(ParameterState, ShortDataRestoresWhatIsThereAndKeepsTheRest)
{
  const std::vector<double> stored = {500, 5000, -2.5, 3, 0.5};
  const struct {
    int bytes;
    int result;
    std::vector<double> values;
  } cases[] = {
      {48, 40, {500, 5000, -2.5, 3, 0.5}},  // extra bytes are ignored
      {40, 40, {500, 5000, -2.5, 3, 0.5}},
      {20, -1, {500, 5000, 3, 1, 1}},  // two and a half values: Tone keeps its value
      {8, -1, {500, 22000, 3, 1, 1}},  // Lowpass keeps 22000 rather than dropping to 1000
      {7, -1, {20, 22000, 3, 1, 1}},
      {0, -1, {20, 22000, 3, 1, 1}},
  };
  for (const auto& c : cases) {
    FiveParamPlug plug;
    plug.GetParamAtIdx(2)->SetValue(3.0);
    std::vector<double> padded = stored;
    // A sixth value pads the chunk so the 48-byte case has bytes past the five values.
    padded.push_back(99.0);
    ByteChunk chunk = ChunkOf(padded, c.bytes);
    // Values are restored in order until the next one would read past the end. For 20 bytes, two
    // values are read and Tone's 4 bytes fall short, so the result is -1. Every parameter still
    // gets OnParamChange, even those not read.
    EXPECT_EQ(plug.UnserializeParams(&chunk, 0), c.result) << c.bytes << " bytes";
    EXPECT_EQ(plug.Values(), c.values) << c.bytes << " bytes";
    EXPECT_EQ(plug.ParamChanges(), (std::vector<int>{0, 1, 2, 3, 4})) << c.bytes << " bytes";
  }
}

TEST(ParameterState, NonFiniteStoredValuesLeaveTheirParameterUnchanged)
{
  FiveParamPlug plug;
  const double inf = std::numeric_limits<double>::infinity();
  ByteChunk c = ChunkOf({std::nan(""), inf, -inf, 4, std::nan("1")});
  // NaN and ±infinity are skipped but still consumed, so Drive at the fourth slot is set to 4.
  EXPECT_EQ(plug.UnserializeParams(&c, 0), 40);
  EXPECT_EQ(plug.Values(), (std::vector<double>{20, 22000, 0, 4, 1}));
  EXPECT_EQ(plug.ParamChanges().size(), 5u);
}

TEST(ParameterState, ANegativeStartReadsNothingButStillReacts)
{
  FiveParamPlug plug;
  ByteChunk c = ChunkOf({500, 5000, -2.5, 3, 0.5});
  // A negative start is returned as is, and no value is read. Every parameter still reacts.
  EXPECT_EQ(plug.UnserializeParams(&c, -3), -3);
  EXPECT_EQ(plug.Values(), (std::vector<double>{20, 22000, 0, 1, 1}));
  EXPECT_EQ(plug.ParamChanges().size(), 5u);
  EXPECT_EQ(plug.UnserializeParams(nullptr, 0), -1) << "no chunk reads as no data";
}

TEST(ParameterState, RestoreRunsInsideThePlugLock)
{
  struct LockCheckingPlug : FiveParamPlug {
    bool mHeldEveryTime = true;
    void OnParamChange(int idx) override
    {
      // Records whether the calling thread held the lock at every OnParamChange during the
      // restore.
      mHeldEveryTime &= Lock().IsHeldByCaller();
      FiveParamPlug::OnParamChange(idx);
    }
  } plug;
  ByteChunk c = ChunkOf({500, 5000, -2.5, 3, 0.5});
  plug.UnserializeParams(&c, 0);
  EXPECT_TRUE(plug.mHeldEveryTime);
  // After the restore returns, the lock is released.
  EXPECT_FALSE(plug.Lock().IsHeldByCaller());
}

TEST(ParameterState, CompareStateMatchesInSinglePrecisionWithinTolerance)
{
  FiveParamPlug plug;
  ByteChunk c;
  plug.SerializeParams(&c);
  EXPECT_TRUE(plug.CompareState(c.GetData(), 0, c.GetSize()));

  plug.GetParamAtIdx(3)->SetValue(1.01);
  // Values are compared after conversion to float, with a tolerance of 1e-5. 1.01 is far outside
  // it, while 1 + 4e-6 falls within.
  EXPECT_FALSE(plug.CompareState(c.GetData(), 0, c.GetSize()));
  plug.GetParamAtIdx(3)->SetValue(1.0 + 4e-6);
  EXPECT_TRUE(plug.CompareState(c.GetData(), 0, c.GetSize())) << "below 1e-05 after conversion";
  plug.GetParamAtIdx(3)->SetValue(1.0);

  // Floats near 22000 are spaced 2⁻⁹ apart, about 0.002, so 21999.997 stays visibly different from
  // 22000.
  plug.GetParamAtIdx(1)->SetValue(21999.997);
  EXPECT_FALSE(plug.CompareState(c.GetData(), 0, c.GetSize()))
      << "at 22000 one float step exceeds the tolerance";
  plug.GetParamAtIdx(1)->SetValue(22000.0);

  ByteChunk nan = ChunkOf({std::nan(""), 22000, 0, 1, 1});
  EXPECT_FALSE(plug.CompareState(nan.GetData(), 0, nan.GetSize())) << "a NaN never matches";
}

TEST(ParameterState, CompareStateNeverReadsPastTheData)
{
  FiveParamPlug plug;
  ByteChunk c = ChunkOf({0, 20, 22000, 0, 1, 1});
  // The start counts doubles, not bytes. Start 1 skips the leading 0 and compares the next 40
  // bytes.
  EXPECT_TRUE(plug.CompareState(c.GetData(), 1, c.GetSize())) << "the start counts doubles";
  // One byte short, a start of 2 leaving 32 bytes, a negative start, null data, and a start of
  // INT_MAX all fail without reading outside the buffer.
  EXPECT_FALSE(plug.CompareState(c.GetData(), 1, c.GetSize() - 1));
  EXPECT_FALSE(plug.CompareState(c.GetData(), 2, c.GetSize()));
  EXPECT_FALSE(plug.CompareState(c.GetData(), -1, c.GetSize()));
  EXPECT_FALSE(plug.CompareState(nullptr, 0, 0));
  EXPECT_FALSE(plug.CompareState(c.GetData(), std::numeric_limits<int>::max(), c.GetSize()));

  // Data at the very end of a heap block: AddressSanitizer sees any overread.
  std::vector<unsigned char> exact(39);
  // The 39 bytes copied are one short of five doubles, and the vector ends right after them.
  std::memcpy(exact.data(), c.GetData() + 8, 39);
  EXPECT_FALSE(plug.CompareState(exact.data(), 0, 39));

  TestPlug none(0);
  // With no parameters there is nothing to compare, so even null data matches.
  EXPECT_TRUE(none.CompareState(nullptr, 0, 0)) << "nothing to compare";
}
