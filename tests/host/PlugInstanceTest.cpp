// A session as every command starts it, through the loaded module: the saved
// state first, the settings on top of it and the bypass last, whether or not
// the host has a token service that echoes the restore back later.
#include "HostArgs.h"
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

}  // namespace
