// A session as every command starts it, through the loaded module: the saved
// state first, the settings on top of it and the bypass last, whether or not
// the host has a token service that echoes the restore back later; and a
// --set value that is not a plain number, refused with its plain form.
#include "HostArgs.h"
#include "HostError.h"
#include "HostModule.h"
#include "PlugInstance.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int32_t kTone = ZqFirstParamControl + 2, kDrive = ZqFirstParamControl + 3;

void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes)
{
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  EXPECT_EQ(std::fclose(f), 0);
}

TEST(PlugInstance, TheSettingsAndTheBypassLandOnTopOfTheRestoredState)
{
  const zqtest::TempFolder folder("zq-session");
  ASSERT_TRUE(folder.Made());
  const std::string saved = folder.Path() + "/saved.chunk";
  for (const bool tokenService : {false, true}) {
    SCOPED_TRACE(tokenService ? "with a token service" : "without a token service");
    HostModule module;
    HostModule::Options o;
    o.tokenService = tokenService;
    std::string error;
    ASSERT_TRUE(module.Load(ZQ_MODULE_PATH, o, &error)) << error;
    {
      Instance first(module, 1, 44100);
      CommandOptions make;
      make.sets = {"Drive=2", "Tone=-3"};
      first.StartSession(make);
      WriteFile(saved, first.SaveState());
    }
    Instance inst(module, 1, 44100);
    CommandOptions start;
    start.stateIn = saved;
    start.sets = {"Drive=4"};
    start.bypass = true;
    inst.StartSession(start);
    // What the host would deliver later must not undo any of it.
    module.DeliverTokens(inst.Get());
    EXPECT_EQ(module.NumPendingTokens(), 0u);

    const auto control = [&](int32_t index) {
      int32_t v = 0;
      EXPECT_EQ(inst.R()->GetControlValue(inst.Get(), index, &v), ZqNoErr);
      return v;
    };
    const auto controlOf = [&](int32_t index, double plain) {
      int32_t v = 0;
      EXPECT_EQ(inst.R()->ContinuousToControl(inst.Get(), index, plain, &v), ZqNoErr);
      return v;
    };
    EXPECT_EQ(control(kDrive), controlOf(kDrive, 4.0));
    EXPECT_EQ(control(kTone), controlOf(kTone, -3.0));
    EXPECT_EQ(control(ZqMasterBypassControl), controlOf(ZqMasterBypassControl, 1.0));
  }
}

// info writes Drive's range as x1 .. x7 and Highpass's in Hz; --set takes
// the number alone, and says so with the user's number where it can.
TEST(PlugInstance, AValueThatIsNotAPlainNumberIsRefusedWithItsPlainForm)
{
  HostModule module;
  std::string error;
  ASSERT_TRUE(module.Load(ZQ_MODULE_PATH, HostModule::Options(), &error)) << error;
  const std::pair<const char*, const char*> cases[] = {
      {"Drive=x4", "--set Drive wants a plain number, as Drive=4 (its unit, x, left out), not 'x4'"},
      {"drive=X 2.5", "--set drive wants a plain number, as drive=2.5 (its unit, x, left out), not 'X 2.5'"},
      {"Highpass=100Hz",
       "--set Highpass wants a plain number, as Highpass=100 (its unit, Hz, left out), not "
       "'100Hz'"},
      {"Tone=-3 dB", "--set Tone wants a plain number, as Tone=-3 (its unit, dB, left out), not '-3 dB'"},
      // Nothing to take from the text: the range's low end shows the form.
      {"Drive=0x4", "--set Drive wants a plain number, as Drive=1 (its unit, x, left out), not '0x4'"},
      {"Lowpass=1e4",
       "--set Lowpass wants a plain number, as Lowpass=1000 (its unit, Hz, left out), not '1e4'"},
      {"Output=inf", "--set Output wants a plain number, as Output=0 (its unit, x, left out), not 'inf'"},
      {"Drive=x", "--set Drive wants a plain number, as Drive=1 (its unit, x, left out), not 'x'"},
      {"Drive=", "--set Drive wants a plain number, as Drive=1 (its unit, x, left out), not ''"},
  };
  for (const auto& [set, says] : cases) {
    Instance inst(module, 0, 44100);
    CommandOptions options;
    options.sets = {set};
    try {
      inst.StartSession(options);
      ADD_FAILURE() << set << " accepted";
    } catch (const Failure& f) {
      EXPECT_EQ(f.mCode, kExitUsage) << set;
      EXPECT_EQ(f.mMessage, says);
    }
  }
}

}  // namespace
