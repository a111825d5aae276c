// Channel-I/O parsing and the processing frame between host floats and the
// effect's doubles.
#include "TestPlug.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

struct Pair {
  int in, out;
};

// Copies every parsed channel-I/O pair in index order, duplicates included, so a case can compare
// them with its expected list.
std::vector<Pair> PairsOf(const TestPlug& plug)
{
  std::vector<Pair> pairs;
  for (int i = 0; i < plug.GetNChannelIO(); ++i)
    pairs.push_back({plug.GetChannelIO(i)->mIn, plug.GetChannelIO(i)->mOut});
  return pairs;
}

// Host-side float buffers for one block.
struct HostBlock {
  // One float vector per channel: inputs start at zero and outputs at -99, so an untouched output
  // differs from one written with silence.
  std::vector<std::vector<float>> in, out;
  // Pointers into the vectors above, in the array form that the attach calls take.
  std::vector<float*> inPtrs, outPtrs;

  // For example, HostBlock(1, 2, 8) gives one zeroed 8-frame input and two 8-frame outputs holding
  // -99.
  HostBlock(int nIn, int nOut, int nFrames)
    : in(static_cast<size_t>(nIn), std::vector<float>(static_cast<size_t>(nFrames))),
      out(static_cast<size_t>(nOut), std::vector<float>(static_cast<size_t>(nFrames), -99.0f))
  {
    for (auto& b : in) inPtrs.push_back(b.data());
    for (auto& b : out) outPtrs.push_back(b.data());
  }
};

// The binding's order for one block: connections, lock, attach, process or bypass.
void RunBlock(TestPlug& plug, HostBlock& b, int nFrames, bool bypass, int nInConnected, int nOutConnected)
{
  // Channels below the connected count are marked connected and the rest, up to the plug's count,
  // unconnected. For example, 1 on a 2-2 plug connects input 0 and disconnects input 1. Outputs
  // are split the same way.
  plug.SetInputChannelConnections(0, nInConnected, true);
  plug.SetInputChannelConnections(nInConnected, plug.GetNInChannels(), false);
  plug.SetOutputChannelConnections(0, nOutConnected, true);
  plug.SetOutputChannelConnections(nOutConnected, plug.GetNOutChannels(), false);
  // The guard holds the plug's lock from attaching through processing and releases it when
  // RunBlock returns.
  KIT_Mutex::Guard lock(plug.Lock());
  plug.AttachInputBuffers(0, plug.GetNInChannels(), b.inPtrs.data(), nFrames);
  plug.AttachOutputBuffers(0, plug.GetNOutChannels(), b.outPtrs.data());
  if (bypass) plug.PassThroughBuffers(0.0f, nFrames);
  else plug.ProcessBuffers(0.0f, nFrames);
}

// An effect that doubles each input and remembers the frame counts it was given.
class DoublingPlug : public TestPlug {
public:
  using TestPlug::TestPlug;
  // Records n before writing, so an empty block still leaves an entry. Outputs past the input
  // count get 0.0.
  void ProcessDoubleReplacing(double** in, double** out, int n) override
  {
    mCalls.push_back(n);
    for (int c = 0; c < GetNOutChannels(); ++c)
      for (int i = 0; i < n; ++i) out[c][i] = c < GetNInChannels() ? 2.0 * in[c][i] : 0.0;
  }
  // One entry per effect call, in call order.
  std::vector<int> mCalls;
};

}  // namespace

TEST(ChannelIO, ParsesPairsAndSizesTheChannelObjects)
{
  // A leading blank or a double blank repeats a pair in the list without changing the channel
  // counts. Null text yields no pairs and zero channels.
  const struct {
    const char* text;
    std::vector<std::array<int, 2>> pairs;
    int nIn, nOut;
  } cases[] = {
      {"1-1 2-2", {{1, 1}, {2, 2}}, 2, 2},
      {"2-1", {{2, 1}}, 2, 1},
      {"1-2 2-1", {{1, 2}, {2, 1}}, 2, 2},
      {"1-1  2-2", {{1, 1}, {2, 2}, {2, 2}}, 2, 2},  // two blanks read the next pair twice
      {" 1-1", {{1, 1}, {1, 1}}, 1, 1},
      {"1-1x 2-2", {{1, 1}, {2, 2}}, 2, 2},  // text before the next blank is ignored
      {nullptr, {}, 0, 0},
  };
  for (const auto& c : cases) {
    TestPlug plug(0, c.text);
    const auto pairs = PairsOf(plug);
    // ASSERT ends this case on a count mismatch before the loop indexes past the shorter list. The
    // message names the text.
    ASSERT_EQ(pairs.size(), c.pairs.size()) << (c.text ? c.text : "(null)");
    for (size_t i = 0; i < pairs.size(); ++i) {
      EXPECT_EQ(pairs[i].in, c.pairs[i][0]);
      EXPECT_EQ(pairs[i].out, c.pairs[i][1]);
    }
    EXPECT_EQ(plug.GetNInChannels(), c.nIn);
    EXPECT_EQ(plug.GetNOutChannels(), c.nOut);
  }
}

// A trailing blank, an empty string and a word with no pair each make the constructor fail.
// EXPECT_DEATH matches the message as a regular expression against the child process's error
// output.
TEST(ChannelIODeathTest, AMalformedStringEndsTheProcessWithTheAssertion)
{
  const char* message = "framework/IFxBase:113: failed assertion `channelIOStrValid'";
  EXPECT_DEATH(TestPlug(0, "1-1 2-2 "), message);
  EXPECT_DEATH(TestPlug(0, ""), message);
  EXPECT_DEATH(TestPlug(0, "stereo"), message);
}

TEST(ProcessingFrame, UnconnectedInputsReadSilenceAndNeedNoHostPointer)
{
  DoublingPlug plug(0, "2-2");
  plug.SetBlockSize(8);
  // The plug has two inputs but the host gives one pointer. Unconnected input 1 reads silence, so
  // output 1 is 0 and output 0 is 2 × 0.25i, e.g. 1.5 at frame 3.
  HostBlock b(1, 2, 8);  // only one host input pointer for one connected input
  for (int i = 0; i < 8; ++i) b.in[0][static_cast<size_t>(i)] = 0.25f * static_cast<float>(i);
  RunBlock(plug, b, 8, false, 1, 2);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(b.out[0][static_cast<size_t>(i)], 0.5f * static_cast<float>(i));
    EXPECT_EQ(b.out[1][static_cast<size_t>(i)], 0.0f);
  }
}

TEST(ProcessingFrame, AnInputThatIsDisconnectedStopsFeedingItsLastBlock)
{
  DoublingPlug plug(0, "2-2");
  plug.SetBlockSize(4);
  HostBlock stereo(2, 2, 4);
  for (auto& ch : stereo.in) std::fill(ch.begin(), ch.end(), 0.75f);
  RunBlock(plug, stereo, 4, false, 2, 2);
  ASSERT_EQ(stereo.out[1][0], 1.5f);

  // The second block leaves input 1 unconnected, so output 1 must drop to 0 rather than repeat 2 ×
  // 0.75 = 1.5 from its old scratch.
  HostBlock mono(1, 2, 4);
  RunBlock(plug, mono, 4, false, 1, 2);
  for (float v : mono.out[1]) EXPECT_EQ(v, 0.0f) << "the second input was disconnected";
}

TEST(ProcessingFrame, AttachingARangeOfInputsLeavesTheOthersAlone)
{
  DoublingPlug plug(0, "2-2");
  plug.SetBlockSize(4);
  HostBlock full(2, 2, 4);
  std::fill(full.in[0].begin(), full.in[0].end(), 1.0f);
  RunBlock(plug, full, 4, false, 2, 2);
  // Overwriting the host buffer shows whether channel 0 later reads its copied 1.0 or the host
  // memory again.
  std::fill(full.in[0].begin(), full.in[0].end(), 9.0f);  // the host reuses its buffer

  // Twelve frames, so the same pointer also serves the 12-frame block below.
  std::vector<float> second(12, 3.0f);
  float* secondPtr = second.data();
  // Taken by hand because the attach and process steps are called directly here.
  KIT_Mutex::Guard lock(plug.Lock());
  plug.AttachInputBuffers(1, 1, &secondPtr, 4);
  // InData exposes the double scratch. Attaching only input 1 copies 3.0 into channel 1 and leaves
  // channel 0's 1.0 from the earlier block.
  EXPECT_EQ(plug.InData()[0][0], 1.0) << "input 0 lies outside the range";
  EXPECT_EQ(plug.InData()[1][0], 3.0);

  // Also in the later sub-blocks of a block longer than the block size.
  HostBlock longer(0, 2, 12);
  // At block size 4 these 12 frames run as three sub-blocks. Channel 0 must still hold 1.0 after
  // the last one.
  plug.AttachInputBuffers(1, 1, &secondPtr, 12);
  plug.AttachOutputBuffers(0, 2, longer.outPtrs.data());
  plug.ProcessBuffers(0.0f, 12);
  EXPECT_EQ(plug.InData()[0][0], 1.0);
  EXPECT_EQ(plug.InData()[1][0], 3.0);
}

TEST(ProcessingFrame, BypassWithoutLatencyIsExactAndSilencesSurplusOutputs)
{
  TestPlug stereo(0, "2-2");
  stereo.SetBlockSize(16);
  HostBlock b(2, 2, 16);
  for (int i = 0; i < 16; ++i) {
    // Input 0 is (1 + i/16) × 2^-i, e.g. 1.125/4 = 0.28125 at frame 2. Input 1 is the negated next
    // float above i. Together they expose any loss in the float-double round trip.
    b.in[0][static_cast<size_t>(i)] = std::ldexp(1.0f + static_cast<float>(i) / 16.0f, -i);
    b.in[1][static_cast<size_t>(i)] = -std::nextafter(static_cast<float>(i), 100.0f);
  }
  RunBlock(stereo, b, 16, true, 2, 2);
  // Vector equality requires every sample to match exactly.
  EXPECT_EQ(b.out[0], b.in[0]);
  EXPECT_EQ(b.out[1], b.in[1]);

  TestPlug oneToTwo(0, "1-2");
  oneToTwo.SetBlockSize(16);
  HostBlock c(1, 2, 16);
  std::fill(c.in[0].begin(), c.in[0].end(), 0.5f);
  // One input, two outputs: bypass copies input 0 to output 0 and writes zeros over output 1's
  // -99.
  RunBlock(oneToTwo, c, 16, true, 1, 2);
  EXPECT_EQ(c.out[0], c.in[0]);
  for (float v : c.out[1]) EXPECT_EQ(v, 0.0f);
}

TEST(ProcessingFrame, BypassWithLatencyDelaysByExactlyTheLatencyAcrossBlocks)
{
  for (int delay : {1, 3, 7, 8}) {
    // Delay 8 exceeds the block size 5, so the impulse at frame 3 lands at 11, frame 1 of the
    // third block.
    TestPlug plug(0, "1-2", 0, delay);
    plug.SetBlockSize(5);
    std::vector<float> out0, out1;
    for (int block = 0; block < 4; ++block) {
      HostBlock b(1, 2, 5);
      // Only block 0 carries the impulse. Later blocks are fresh zeroed HostBlocks.
      if (block == 0) b.in[0][3] = 1.0f;  // the impulse at frame 3
      RunBlock(plug, b, 5, true, 1, 2);
      out0.insert(out0.end(), b.out[0].begin(), b.out[0].end());
      out1.insert(out1.end(), b.out[1].begin(), b.out[1].end());
    }
    for (size_t i = 0; i < out0.size(); ++i) {
      // Across the 20 collected frames the single 1.0 must sit at 3 + delay, e.g. frame 10 for
      // delay 7.
      EXPECT_EQ(out0[i], i == static_cast<size_t>(3 + delay) ? 1.0f : 0.0f)
          << "delay " << delay << " frame " << i;
      EXPECT_EQ(out1[i], 0.0f) << "an output without an input is silent with latency too";
    }
  }
}

TEST(ProcessingFrame, BypassSilencesOutputsWithoutAnInputAfterTheEffectWroteThem)
{
  // Writes to every output, so that output's scratch is not silent when the
  // bypass starts.
  class FillingPlug : public TestPlug {
  public:
    using TestPlug::TestPlug;
    void ProcessDoubleReplacing(double**, double** out, int n) override
    {
      for (int c = 0; c < GetNOutChannels(); ++c) std::fill(out[c], out[c] + n, 0.5);
    }
  };
  // Covers both the direct bypass and the delayed one.
  for (int latency : {0, 3}) {
    FillingPlug plug(0, "1-2", 0, latency);
    plug.SetBlockSize(8);
    HostBlock processed(1, 2, 8);
    RunBlock(plug, processed, 8, false, 1, 2);
    // Output 1 holds the effect's 0.5 before the bypass starts.
    ASSERT_EQ(processed.out[1][0], 0.5f);
    HostBlock bypassed(1, 2, 8);
    RunBlock(plug, bypassed, 8, true, 1, 2);
    for (float v : bypassed.out[1]) EXPECT_EQ(v, 0.0f) << "latency " << latency;
  }
}

TEST(ProcessingFrame, SetLatencyRestartsTheDelayLine)
{
  TestPlug plug(0, "1-1", 0, 2);
  plug.SetBlockSize(4);
  HostBlock b(1, 1, 4);
  std::fill(b.in[0].begin(), b.in[0].end(), 1.0f);
  // This block fills the delay line with ones at latency 2.
  RunBlock(plug, b, 4, true, 1, 1);
  plug.SetLatency(3);
  HostBlock c(1, 1, 4);
  // Had the ring kept those ones, they would show up in this block. Every frame must be 0.
  RunBlock(plug, c, 4, true, 1, 1);
  for (float v : c.out[0]) EXPECT_EQ(v, 0.0f) << "the ring was cleared";
  EXPECT_EQ(plug.GetLatency(), 3);
}

TEST(ProcessingFrame, SetBlockSizeClearsOnlyWhenTheSizeChangesAndRepointsEveryChannel)
{
  TestPlug plug(0, "2-2");
  plug.SetBlockSize(4);
  HostBlock b(2, 2, 4);
  std::fill(b.in[0].begin(), b.in[0].end(), 1.0f);
  // Input 0's scratch keeps 1.0 at frame 3. Input 1 and output 1 stay unconnected.
  RunBlock(plug, b, 4, true, 1, 1);  // input 1 and output 1 unconnected
  plug.SetBlockSize(4);
  EXPECT_EQ(plug.InData()[0][3], 1.0) << "the same size leaves the contents alone";

  // The new size must give every channel, connected or not, non-null zeroed storage.
  plug.SetBlockSize(4096);  // storage moves
  for (int k = 0; k < 2; ++k) {
    ASSERT_NE(plug.InData()[k], nullptr);
    ASSERT_NE(plug.OutData()[k], nullptr);
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(plug.InData()[k][i], 0.0);
  }
  // A block on the unconnected channels reads and writes the new storage.
  HostBlock c(1, 1, 4096);
  // Checks only that a 4096-frame block runs through the new storage. Outputs are not inspected.
  RunBlock(plug, c, 4096, false, 1, 1);
}

TEST(ProcessingFrame, HostBlocksLongerThanTheBlockSizeRunInSubBlocks)
{
  DoublingPlug plug(0, "1-1 2-2");
  plug.SetBlockSize(64);
  // 202 frames at block size 64 make three full sub-blocks and a final 10, which mCalls must
  // record.
  const int n = 64 * 3 + 10;
  HostBlock b(2, 2, n);
  for (int i = 0; i < n; ++i) {
    b.in[0][static_cast<size_t>(i)] = static_cast<float>(i);
    b.in[1][static_cast<size_t>(i)] = -static_cast<float>(i);
  }
  RunBlock(plug, b, n, false, 2, 2);
  EXPECT_EQ(plug.mCalls, (std::vector<int>{64, 64, 64, 10}));
  for (int i = 0; i < n; ++i) {
    ASSERT_EQ(b.out[0][static_cast<size_t>(i)], 2.0f * static_cast<float>(i)) << i;
    ASSERT_EQ(b.out[1][static_cast<size_t>(i)], -2.0f * static_cast<float>(i)) << i;
  }

  HostBlock by(2, 2, n);
  by.in = b.in;
  // Bypass over the same 202 frames also crosses sub-block edges and must return the samples
  // unchanged.
  RunBlock(plug, by, n, true, 2, 2);
  EXPECT_EQ(by.out[0], by.in[0]);
  EXPECT_EQ(by.out[1], by.in[1]);
}

TEST(ProcessingFrame, WithoutScratchStorageALongBlockComesOutSilent)
{
  // With no scratch the effect is never called, and the output is overwritten with 0 instead of
  // keeping -99.
  DoublingPlug plug(0, "1-1");  // block size never set: 0
  HostBlock b(1, 1, 8);
  std::fill(b.in[0].begin(), b.in[0].end(), 1.0f);
  RunBlock(plug, b, 8, false, 1, 1);
  EXPECT_TRUE(plug.mCalls.empty());
  for (float v : b.out[0]) EXPECT_EQ(v, 0.0f);
}

TEST(ProcessingFrame, AnEmptyBlockCallsTheEffectAndWritesNothing)
{
  DoublingPlug plug(0, "1-1");
  plug.SetBlockSize(8);
  HostBlock b(1, 1, 8);
  // Zero frames still call the effect once with 0, and every output sample keeps -99.
  RunBlock(plug, b, 0, false, 1, 1);
  EXPECT_EQ(plug.mCalls, std::vector<int>{0});
  for (float v : b.out[0]) EXPECT_EQ(v, -99.0f);
}

TEST(ProcessingFrame, DefaultProcessingPassesInputsThroughAndZeroesTheRest)
{
  // Called directly, without attach or lock. The 9s in output 1 show that it is really zeroed.
  TestPlug plug(0, "1-2");
  double in0[3] = {1, 2, 3};
  double out0[3], out1[3] = {9, 9, 9};
  double* ins[] = {in0};
  double* outs[] = {out0, out1};
  plug.ProcessDoubleReplacing(ins, outs, 3);
  EXPECT_EQ(out0[2], 3.0);
  EXPECT_EQ(out1[0], 0.0);

  float fin[2] = {0.5f, -0.5f};
  float fout0[2], fout1[2] = {7, 7};
  float* fins[] = {fin};
  float* fouts[] = {fout0, fout1};
  // The float path behaves the same way. Output 1 starts at 7.
  plug.ProcessSingleReplacing(fins, fouts, 2);
  EXPECT_EQ(fout0[1], -0.5f);
  EXPECT_EQ(fout1[1], 0.0f);
}
