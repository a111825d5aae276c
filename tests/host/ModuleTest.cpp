// The plug-in through its loaded module, as the host reaches it: identity and
// effect types, the host controls EffectInit makes, automation by both routes,
// the master bypass, the state chunk (bytes, restore across instances,
// compare) and the chunks the library refuses.
#include "HostModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <random>
#include <vector>

namespace {

// Packs four characters with the first in the top byte, so Code("ABCD") is 0x41424344.
constexpr uint32_t Code(const char (&c)[5])
{
  return (uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) | (uint32_t(uint8_t(c[2])) << 8) |
         uint32_t(uint8_t(c[3]));
}

// The library's linear conversions, written out here as the host relies on them.
double ControlToPlain(int32_t v, double min, double max)
{
  // Maps the whole int32 range linearly onto min..max, so INT32_MIN gives min and INT32_MAX gives
  // max.
  return min + ((v + 2147483648.0) / 4294967295.0) * (max - min);
}
int32_t PlainToControl(double x, double min, double max)
{
  // The inverse, rounded to the nearest control value. For example, Tone 0 over -10..10 gives
  // floor(2147483647.5 - 2147483648 + 0.5) = 0, and Drive 1 over 1..7 gives INT32_MIN.
  return static_cast<int32_t>(std::floor(((x - min) / (max - min)) * 4294967295.0 - 2147483648.0 + 0.5));
}

// defaultControl is PlainToControl of def. For example, Lowpass at its maximum of 22000 gives
// INT32_MAX, and Output 1 over 0..2 gives 0.
struct Range {
  const char* name;
  double min, max, def;
  int32_t defaultControl;
};
const Range kParams[] = {
    {"Highpass", 20.0, 1000.0, 20.0, INT32_MIN},
    {"Lowpass", 1000.0, 22000.0, 22000.0, INT32_MAX},
    {"Tone", -10.0, 10.0, 0.0, 0},
    {"Drive", 1.0, 7.0, 1.0, INT32_MIN},
    {"Output", 0.0, 2.0, 1.0, 0},
};
// The same four-character code the effect types report as their plug-in ID.
constexpr uint32_t kChunkID = Code("ZQKV");

class ModuleTest : public ::testing::Test {
protected:
  HostModule mModule;
  std::vector<ZqInstance*> mInstances;

  void Load(bool tokenService = false, int32_t quantum = 0)
  {
    HostModule::Options o;
    o.tokenService = tokenService;
    o.quantum = quantum;
    std::string error;
    ASSERT_TRUE(mModule.Load(ZQ_MODULE_PATH, o, &error)) << error;
  }
  void SetUp() override { Load(); }
  void TearDown() override
  {
    // The IsLoaded check covers tests that unload the module before deleting their instances.
    for (ZqInstance* i : mInstances)
      if (mModule.IsLoaded()) mModule.R()->DeleteInstance(i);
    mInstances.clear();
  }
  const ZqHostLibRoutines* R() { return mModule.R(); }

  ZqInstance* New(int32_t type, int32_t rate = 44100)
  {
    ZqInstance* inst = nullptr;
    // Every instance is kept in mInstances so TearDown deletes it, even when the test fails early.
    EXPECT_EQ(R()->NewInstance(type, rate, &inst), 0);
    mInstances.push_back(inst);
    return inst;
  }

  std::vector<unsigned char> Save(ZqInstance* inst)
  {
    int32_t size = 0;
    // The size is asked for first and then exactly that many bytes are fetched.
    EXPECT_EQ(R()->GetChunkSize(inst, kChunkID, &size), 0);
    std::vector<unsigned char> chunk(static_cast<size_t>(size));
    EXPECT_EQ(R()->GetChunk(inst, kChunkID, chunk.data(), size), 0);
    return chunk;
  }

  static std::vector<double> Body(const std::vector<unsigned char>& chunk)
  {
    // The parameters follow a 56-byte header as doubles, so a 96-byte chunk holds (96 - 56) / 8 =
    // 5 of them.
    std::vector<double> v((chunk.size() - 56) / 8);
    std::memcpy(v.data(), chunk.data() + 56, v.size() * 8);
    return v;
  }

  std::vector<double> Params(ZqInstance* inst) { return Body(Save(inst)); }

  // Equal within each control's 32-bit quantum: a restore leaves every
  // parameter at its host control's value.
  static void ExpectQuantumEqual(const std::vector<double>& a, const std::vector<double>& b)
  {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
      EXPECT_NEAR(a[i], b[i], 2.0 * (kParams[i].max - kParams[i].min) / 4294967295.0) << kParams[i].name;
  }

  int32_t Changes(ZqInstance* inst)
  {
    // Stays -1 if GetNumChanges leaves it unwritten.
    int32_t n = -1;
    R()->GetNumChanges(inst, &n);
    return n;
  }

  // Renders one block; inputs and outputs hold the instance's channel count.
  void Render(ZqInstance* inst, const std::vector<std::vector<float>>& in,
              std::vector<std::vector<float>>& out)
  {
    std::vector<const float*> ip;
    std::vector<float*> op;
    // Outputs are sized to match the inputs, and the frame count is taken from the first channel.
    out.assign(in.size(), std::vector<float>(in[0].size()));
    for (size_t c = 0; c < in.size(); ++c) {
      ip.push_back(in[c].data());
      op.push_back(out[c].data());
    }
    ASSERT_EQ(R()->RenderAudio(inst, ip.data(), op.data(), static_cast<int32_t>(in[0].size())), 0);
  }

  static std::vector<std::vector<float>> Noise(int channels, int frames, unsigned seed)
  {
    // A fixed seed makes each block the same on every run, and different seeds give blocks that
    // differ from one another.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-0.8f, 0.8f);
    std::vector<std::vector<float>> v(static_cast<size_t>(channels),
                                      std::vector<float>(static_cast<size_t>(frames)));
    for (auto& ch : v)
      for (float& x : ch) x = d(rng);
    return v;
  }
};

TEST_F(ModuleTest, OnlyTheEntryPointIsVisible)
{
  // RTLD_NOLOAD returns a handle only because SetUp has already loaded the module. The dlclose
  // below balances the reference this call adds.
  void* handle = dlopen(ZQ_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr);
  EXPECT_NE(dlsym(handle, ZQ_HOSTLIB_ENTRY_NAME), nullptr);
  // Internal symbols, given by their mangled names, must not be reachable from outside.
  for (const char* hidden :
       {"_Z8MakePlugv", "_ZN13CProcessGroup18CreateProcessGroupEv", "_Z14NewProcessRTASv", "gProcessGroup"})
    EXPECT_EQ(dlsym(handle, hidden), nullptr) << hidden;
  dlclose(handle);
}

TEST_F(ModuleTest, IdentityAndEffectTypes)
{
  ZqPlugInInfo info;
  ASSERT_EQ(R()->GetPlugInInfo(&info), 0);
  EXPECT_STREQ(info.manufacturerNames, "Velmora\nVelmora\nZevi");
  EXPECT_EQ(info.manufacturerID, Code("VLMR"));
  EXPECT_STREQ(info.plugInNames, "Zarquel\nZarq");
  EXPECT_EQ(info.version, 1);
  ASSERT_EQ(info.numGestalts, 1);
  EXPECT_EQ(info.gestalts[0], 14);
  ASSERT_EQ(info.numEffectTypes, 2);
  const uint32_t ids[] = {Code("CEN1"), Code("CEN2")};
  // Type 0 has one input and one output and type 1 has two of each, with stems matching the type
  // index.
  for (int32_t t = 0; t < 2; ++t) {
    ZqEffectTypeInfo ti;
    ASSERT_EQ(R()->GetEffectTypeInfo(t, &ti), 0);
    EXPECT_EQ(ti.typeID, ids[t]);
    EXPECT_EQ(ti.plugInID, Code("ZQKV"));
    EXPECT_EQ(ti.category, 8192);
    EXPECT_EQ(ti.inputStem, t);
    EXPECT_EQ(ti.numInputs, t + 1);
    EXPECT_EQ(ti.numOutputs, t + 1);
    EXPECT_EQ(ti.sideChainStem, 0);
    EXPECT_EQ(ti.sampleRateSupport, 6);
    ASSERT_EQ(ti.numGestalts, 3);
    EXPECT_EQ(ti.gestalts[2], 55);
  }
  ZqEffectTypeInfo ti;
  // Only two types exist, so index 2 is refused.
  EXPECT_EQ(R()->GetEffectTypeInfo(2, &ti), ZqBadIndexErr);
}

TEST_F(ModuleTest, EffectInitMakesTheHostControlsOfBothTypes)
{
  for (int32_t type = 0; type < 2; ++type) {
    ZqInstance* inst = New(type, type ? 96000 : 44100);
    int32_t n = 0;
    ASSERT_EQ(R()->GetNumControls(inst, &n), 0);
    // Six controls: the master bypass and one for each of the five parameters.
    ASSERT_EQ(n, 6);
    ZqControlInfo c;
    ASSERT_EQ(R()->GetControlInfo(inst, ZqMasterBypassControl, &c), 0);
    EXPECT_EQ(c.id, Code("bypa"));
    EXPECT_STREQ(c.names, "Master Bypass\nMastrByp\nMByp\nByp");
    EXPECT_EQ(c.kind, ZqControlOnOff);
    EXPECT_EQ(c.defaultValue, INT32_MIN);
    EXPECT_EQ(c.automatable, 1);
    for (int i = 0; i < 5; ++i) {
      ASSERT_EQ(R()->GetControlInfo(inst, ZqControlOfParam(i), &c), 0);
      // Parameter control IDs are consecutive, starting at Code(" ld ").
      EXPECT_EQ(c.id, Code(" ld ") + static_cast<uint32_t>(i));
      EXPECT_STREQ(c.names, kParams[i].name);
      EXPECT_EQ(c.kind, ZqControlLinear);
      EXPECT_EQ(c.min, kParams[i].min);
      EXPECT_EQ(c.max, kParams[i].max);
      int32_t def = 1;
      EXPECT_EQ(R()->GetControlDefaultValue(inst, ZqControlOfParam(i), &def), 0);
      EXPECT_EQ(def, kParams[i].defaultControl) << kParams[i].name;
      EXPECT_EQ(c.value, def);
    }
    int16_t a = 9;
    // Controls 1 to 6 are automatable. Control 0 and ZqControlOfParam(5), which is past the last
    // parameter, are not.
    for (int32_t i = 1; i <= 6; ++i) {
      EXPECT_EQ(R()->IsControlAutomatable(inst, i, &a), 0);
      EXPECT_EQ(a, 1);
    }
    R()->IsControlAutomatable(inst, ZqControlOfParam(5), &a);
    EXPECT_EQ(a, 0);
    R()->IsControlAutomatable(inst, 0, &a);
    EXPECT_EQ(a, 0);
    int32_t delay = -1;
    EXPECT_EQ(R()->GetDelaySamples(inst, &delay), 0);
    EXPECT_EQ(delay, 0);
    EXPECT_EQ(R()->GetControlInfo(inst, ZqControlOfParam(5), &c), ZqBadIndexErr);
  }
}

TEST_F(ModuleTest, SavedChunkBytes)
{
  for (int32_t type = 0; type < 2; ++type) {
    const std::vector<unsigned char> chunk = Save(New(type));
    ASSERT_EQ(chunk.size(), 96u);
    auto word = [&](size_t at) {
      uint32_t w;
      std::memcpy(&w, chunk.data() + at, 4);
      return w;
    };
    // The first word holds the chunk's own total size, and byte 24 is zero.
    EXPECT_EQ(word(0), 96u);
    EXPECT_EQ(word(4), 1u);
    EXPECT_EQ(word(8), Code("VLMR"));
    EXPECT_EQ(word(12), Code("ZQKV"));
    EXPECT_EQ(word(16), type ? Code("CEN2") : Code("CEN1"));
    EXPECT_EQ(word(20), Code("ZQKV"));
    EXPECT_EQ(chunk[24], 0);
    // Native (little-endian) byte order on this machine: 'VLMR' is R M L V.
    EXPECT_EQ(chunk[8], 'R');
    EXPECT_EQ(chunk[11], 'V');
    // A fresh instance saves every parameter at its default.
    EXPECT_EQ(Body(chunk), (std::vector<double>{20.0, 22000.0, 0.0, 1.0, 1.0}));
  }
  int32_t n = 0;
  ZqInstance* inst = New(0);
  EXPECT_EQ(R()->GetNumChunks(inst, &n), 0);
  EXPECT_EQ(n, 1);
  uint32_t id = 0;
  // Chunk indexes start at 1, so 0 and 2 are both out of range.
  EXPECT_EQ(R()->GetIndexedChunkID(inst, 1, &id), 0);
  EXPECT_EQ(id, kChunkID);
  EXPECT_EQ(R()->GetIndexedChunkID(inst, 0, &id), ZqChunkRangeErr);
  EXPECT_EQ(R()->GetIndexedChunkID(inst, 2, &id), ZqChunkRangeErr);
  int32_t size = 0;
  EXPECT_EQ(R()->GetChunkSize(inst, Code("elck"), &size), ZqChunkRangeErr);
  std::vector<unsigned char> small(95);
  // A buffer one byte short of the chunk is refused rather than filled in part.
  EXPECT_EQ(R()->GetChunk(inst, kChunkID, small.data(), 95), ZqChunkRangeErr);
}

TEST_F(ModuleTest, HostAutomationSetsTheParameterAndTheSound)
{
  ZqInstance* inst = New(1);
  const auto in = Noise(2, 256, 1);
  std::vector<std::vector<float>> before, after;
  Render(inst, in, before);
  // The Drive value 5.0 is set as a host control, and the parameter must then equal that control's
  // plain value exactly.
  const int32_t drive = PlainToControl(5.0, 1.0, 7.0);
  EXPECT_EQ(R()->UpdateControlValue(inst, ZqControlOfParam(3), drive), 0);
  EXPECT_EQ(Params(inst)[3], ControlToPlain(drive, 1.0, 7.0));
  Render(inst, in, after);
  EXPECT_NE(before, after);
  // A control past the last parameter and control 0 are both refused.
  EXPECT_EQ(R()->UpdateControlValue(inst, ZqControlOfParam(5), 0), ZqBadIndexErr);
  EXPECT_EQ(R()->UpdateControlValue(inst, 0, 0), ZqBadIndexErr);
}

TEST_F(ModuleTest, RestoreReachesTheAlgorithmAtOnceWithoutTokenService)
{
  ZqInstance* inst = New(0);
  std::vector<unsigned char> chunk = Save(inst);
  const std::vector<double> wanted = {123.456789, 5432.1, -3.33333, 2.71828, 0.123456};
  // The five doubles replace the body after the 56-byte header.
  std::memcpy(chunk.data() + 56, wanted.data(), 40);
  const int32_t changes = Changes(inst);
  ASSERT_EQ(R()->SetChunk(inst, kChunkID, chunk.data(), 96), 0);
  // Every control came back through the host's update: the parameters hold
  // their controls' 32-bit quantisation.
  const std::vector<double> now = Params(inst);
  for (int i = 0; i < 5; ++i) {
    const int32_t v = PlainToControl(wanted[static_cast<size_t>(i)], kParams[i].min, kParams[i].max);
    // Without the token service, each parameter is set through its control, so it holds the
    // control's quantised value and not the exact double from the chunk.
    EXPECT_EQ(now[static_cast<size_t>(i)], ControlToPlain(v, kParams[i].min, kParams[i].max)) << i;
    int32_t cv = 0;
    R()->GetControlValue(inst, ZqControlOfParam(i), &cv);
    EXPECT_EQ(cv, v);
  }
  // The change count rises by six, and nothing is left queued for the host.
  EXPECT_EQ(Changes(inst), changes + 6);
  EXPECT_EQ(mModule.NumPendingTokens(), 0u);
}

TEST_F(ModuleTest, RestoreReachesTheAlgorithmLaterThroughTheTokenService)
{
  mModule.Unload();
  Load(true);
  ZqInstance* inst = New(1);
  std::vector<unsigned char> chunk = Save(inst);
  const std::vector<double> wanted = {123.456789, 5432.1, -3.33333, 2.71828, 0.123456};
  std::memcpy(chunk.data() + 56, wanted.data(), 40);
  const int32_t changes = Changes(inst);
  ASSERT_EQ(R()->SetChunk(inst, kChunkID, chunk.data(), 96), 0);
  // Restored exactly; the controls already hold the values sent to the host.
  EXPECT_EQ(Params(inst), wanted);
  EXPECT_EQ(Changes(inst), changes + 1);
  std::vector<HostModule::Token> tokens = mModule.TakeTokens();
  ASSERT_EQ(tokens.size(), 15u);  // touch, value, release per control
  uint32_t target = 0;
  R()->GetTokenTarget(inst, &target);
  for (size_t k = 0; k < tokens.size(); ++k) {
    EXPECT_EQ(tokens[k].target, target);
    EXPECT_EQ(tokens[k].selector, Code("SETV"));
    const uint32_t what[] = {Code("TUCH"), Code("CAVL"), Code("RLSE")};
    EXPECT_EQ(tokens[k].what, what[k % 3]);
    // Tokens come in threes per control, in parameter order. arg1 is that control's ID, Code(" ld
    // ") plus the parameter index.
    EXPECT_EQ(tokens[k].arg1, static_cast<int32_t>(Code(" ld ") + k / 3));
  }
  // The host delivers the values: now they reach the parameters, quantised.
  for (const HostModule::Token& t : tokens)
    if (t.what == Code("CAVL")) mModule.RecordToken(t);
  // Only the five value tokens are recorded and delivered. Each one then sets its parameter
  // through its control, which quantises it, and the change count reaches one plus five.
  EXPECT_EQ(mModule.DeliverTokens(inst), 5);
  const std::vector<double> now = Params(inst);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(now[static_cast<size_t>(i)],
              ControlToPlain(PlainToControl(wanted[static_cast<size_t>(i)], kParams[i].min, kParams[i].max),
                             kParams[i].min, kParams[i].max));
  EXPECT_EQ(Changes(inst), changes + 6);
  EXPECT_EQ(mModule.NumPendingTokens(), 0u);
}

// The host's hook hears of each token once it is queued, outside the
// recorder's lock (a hook that looks at the queue would otherwise deadlock).
TEST_F(ModuleTest, EachPostedTokenRingsTheHostsHookOnceQueued)
{
  mModule.Unload();
  Load(true);
  ZqInstance* inst = New(1);
  const std::vector<unsigned char> chunk = Save(inst);
  struct Heard {
    HostModule* module;
    std::vector<size_t> queued;
  } heard{&mModule, {}};
  mModule.SetTokenPosted(
      [](void* c) {
        auto* h = static_cast<Heard*>(c);
        h->queued.push_back(h->module->NumPendingTokens());
      },
      &heard);
  ASSERT_EQ(R()->SetChunk(inst, kChunkID, chunk.data(), 96), 0);
  ASSERT_EQ(heard.queued.size(), 15u);  // touch, value, release per control
  for (size_t k = 0; k < heard.queued.size(); ++k) EXPECT_EQ(heard.queued[k], k + 1);
  // With the hook cleared, no more calls are heard, but tokens still queue. Since none were taken,
  // the queue holds 15 plus 15 = 30.
  mModule.SetTokenPosted(nullptr, nullptr);
  ASSERT_EQ(R()->SetChunk(inst, kChunkID, chunk.data(), 96), 0);
  EXPECT_EQ(heard.queued.size(), 15u);
  EXPECT_EQ(mModule.NumPendingTokens(), 30u);
}

TEST_F(ModuleTest, BypassIsBitExactAndSwitchesBetweenBlocks)
{
  for (int32_t type = 0; type < 2; ++type) {
    ZqInstance* inst = New(type);
    // Each block has its own seed, so bypassed output can be compared bit for bit with its own
    // input.
    const auto a = Noise(type + 1, 300, 7), b = Noise(type + 1, 300, 8), c = Noise(type + 1, 300, 9);
    const std::vector<double> params = Params(inst);
    std::vector<std::vector<float>> out;
    Render(inst, a, out);
    EXPECT_NE(out, a);
    ASSERT_EQ(R()->UpdateControlValue(inst, ZqMasterBypassControl, INT32_MAX), 0);
    Render(inst, b, out);
    EXPECT_EQ(out, b);  // bit for bit
    ASSERT_EQ(R()->UpdateControlValue(inst, ZqMasterBypassControl, INT32_MIN), 0);
    Render(inst, c, out);
    EXPECT_NE(out, c);
    // Switching the bypass on and off leaves every parameter as it was.
    EXPECT_EQ(Params(inst), params);
  }
}

TEST_F(ModuleTest, ChunkRestoresAcrossInstancesAndCompares)
{
  ZqInstance* mono = New(0);
  ZqInstance* stereo = New(1, 48000);
  const int32_t settings[][2] = {{ZqControlOfParam(0), PlainToControl(250.0, 20, 1000)},
                                 {ZqControlOfParam(2), PlainToControl(-4.5, -10, 10)},
                                 {ZqControlOfParam(3), PlainToControl(6.0, 1, 7)}};
  for (const auto& s : settings) ASSERT_EQ(R()->UpdateControlValue(mono, s[0], s[1]), 0);
  const std::vector<unsigned char> fromMono = Save(mono);

  uint8_t equal = 9;
  // Before the restore, the two instances' chunks differ, so the result is 0.
  ASSERT_EQ(R()->CompareActiveChunk(stereo, fromMono.data(), 96, &equal), 0);
  EXPECT_EQ(equal, 0);
  const int32_t changes = Changes(stereo);
  ASSERT_EQ(R()->SetChunk(stereo, kChunkID, fromMono.data(), 96), 0);
  EXPECT_GT(Changes(stereo), changes);
  // Mono and stereo at different rates share a chunk. A restore brings parameters within one or
  // two quanta of the saved doubles, and after that the chunks compare equal.
  ExpectQuantumEqual(Params(stereo), Body(fromMono));
  ASSERT_EQ(R()->CompareActiveChunk(stereo, fromMono.data(), 96, &equal), 0);
  EXPECT_EQ(equal, 1);

  // And back: a stereo chunk into the mono instance.
  ASSERT_EQ(R()->UpdateControlValue(stereo, ZqControlOfParam(4), PlainToControl(1.5, 0, 2)), 0);
  const std::vector<unsigned char> fromStereo = Save(stereo);
  ASSERT_EQ(R()->SetChunk(mono, kChunkID, fromStereo.data(), 96), 0);
  ExpectQuantumEqual(Params(mono), Body(fromStereo));

  // One parameter moved by 0.01 after the save: no longer equal.
  int32_t v = 0;
  // A shift of 0.01 in Tone spans far more than one 32-bit quantum, so the chunks no longer
  // compare equal.
  ASSERT_EQ(R()->ContinuousToControl(mono, ZqControlOfParam(2), Body(fromStereo)[2] + 0.01, &v), 0);
  ASSERT_EQ(R()->UpdateControlValue(mono, ZqControlOfParam(2), v), 0);
  ASSERT_EQ(R()->CompareActiveChunk(mono, fromStereo.data(), 96, &equal), 0);
  EXPECT_EQ(equal, 0);
}

TEST_F(ModuleTest, ShortBodiesRestoreWhatIsThereAndCompareUnequal)
{
  ZqInstance* inst = New(1);
  std::vector<unsigned char> chunk = Save(inst);
  const double two[] = {500.0, 3000.0};
  std::memcpy(chunk.data() + 56, two, 16);
  // A body of two doubles: 56 + 16 = 72 bytes, with the size field in the first word changed to
  // match.
  const int32_t size = 72;
  std::memcpy(chunk.data(), &size, 4);
  chunk.resize(72);
  ASSERT_EQ(R()->SetChunk(inst, kChunkID, chunk.data(), 72), 0);
  const std::vector<double> now = Params(inst);
  // The tolerances follow the quantum. Highpass steps are 980 / 4294967295, about 2.3e-7, and
  // Lowpass steps are 21000 / 4294967295, about 4.9e-6. Drive is missing from the body and stays
  // at its default of 1.
  EXPECT_NEAR(now[0], 500.0, 1e-6);
  EXPECT_NEAR(now[1], 3000.0, 1e-5);
  EXPECT_EQ(now[3], 1.0);

  uint8_t equal = 9;
  ASSERT_EQ(R()->CompareActiveChunk(inst, chunk.data(), 72, &equal), 0);
  // A short body never compares equal, even just after it has been restored.
  EXPECT_EQ(equal, 0);
}

TEST_F(ModuleTest, ChunksTheLibraryRefuses)
{
  ZqInstance* inst = New(0);
  ASSERT_EQ(R()->UpdateControlValue(inst, ZqControlOfParam(3), PlainToControl(3.0, 1, 7)), 0);
  const std::vector<unsigned char> good = Save(inst);
  std::vector<unsigned char> other = good;
  const double x[] = {900.0, 1500.0, 7.0, 6.0, 0.5};
  std::memcpy(other.data() + 56, x, 40);

  auto with = [&](size_t at, uint32_t value) {
    std::vector<unsigned char> c = other;
    std::memcpy(c.data() + at, &value, 4);
    return c;
  };
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
    int32_t dataSize;
    uint32_t chunkID;
  };
  const Case cases[] = {
      {"size field below the header", with(0, 40), 96, kChunkID},
      {"size field beyond the data", with(0, 97), 96, kChunkID},
      {"size field far beyond the data", with(0, 0x7FFFFFFF), 96, kChunkID},
      {"data shorter than a header", other, 40, kChunkID},
      {"no data", other, 0, kChunkID},
      {"another manufacturer", with(8, Code("ACME")), 96, kChunkID},
      {"another product", with(12, Code("XXXX")), 96, kChunkID},
      {"another chunk asked for", other, 96, Code("elck")},
  };
  for (const Case& c : cases) {
    // Each refusal must leave the saved state exactly as good was.
    EXPECT_EQ(R()->SetChunk(inst, c.chunkID, c.bytes.data(), c.dataSize), ZqChunkRangeErr) << c.what;
    EXPECT_EQ(Save(inst), good) << c.what;
    uint8_t equal = 9;
    // CompareActiveChunk takes no chunk ID of its own, so for the wrong-ID case the ID is written
    // into the bytes at offset 20.
    const std::vector<unsigned char> forCompare = c.chunkID == kChunkID ? c.bytes : with(20, c.chunkID);
    EXPECT_EQ(R()->CompareActiveChunk(inst, forCompare.data(), c.dataSize, &equal), ZqChunkRangeErr)
        << c.what;
    // On refusal the output flag is left at its 9.
    EXPECT_EQ(equal, 9) << c.what;
  }
  // Type ID is not checked: a mono chunk marked stereo still restores.
  EXPECT_EQ(R()->SetChunk(inst, kChunkID, with(16, Code("CEN2")).data(), 96), 0);
}

TEST_F(ModuleTest, HostQuantumSetsTheBlockAndLongBlocksAreSplit)
{
  mModule.Unload();
  // A host quantum of 64 frames.
  Load(false, 64);
  ZqInstance* inst = New(1);
  const auto in = Noise(2, 1000, 3);
  std::vector<std::vector<float>> out;
  Render(inst, in, out);  // 1000 frames in pieces of at most 64
  for (const auto& ch : out)
    for (float v : ch) ASSERT_TRUE(std::isfinite(v));
  EXPECT_NE(out, in);
}

}  // namespace
