// The plug-in object: construction, editor attachment, changes from the
// editor, presets, defaults and the plug-in lock.
#include "IGraphics.h"
#include "TestPlug.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

// These three doubles are set up so their defaults are mid-range for B and C. A value of 510 puts
// A mid-range too.
class ThreeParamPlug : public TestPlug {
public:
  explicit ThreeParamPlug(int nPresets = 0) : TestPlug(3, "1-1 2-2", nPresets)
  {
    GetParamAtIdx(0)->InitDouble("A", 20.0, 20.0, 1000.0, 0.1);
    GetParamAtIdx(1)->InitDouble("B", 0.0, -10.0, 10.0, 0.1);
    GetParamAtIdx(2)->InitDouble("C", 1.0, 0.0, 2.0, 0.1);
  }
};

}  // namespace

TEST(IFxBase, FreshObjectState)
{
  ThreeParamPlug plug(4);
  EXPECT_EQ(plug.GetNParams(), 3);
  EXPECT_EQ(plug.GetNPresets(), 4);
  EXPECT_EQ(plug.GetSampleRate(), 44100.0);
  // The block size stays 0 until SetBlockSize is called.
  EXPECT_EQ(plug.GetBlockSize(), 0);
  EXPECT_EQ(plug.GetHost(), -1);
  EXPECT_EQ(plug.GetAPI(), kAPIRTAS);
  EXPECT_EQ(plug.GetGraphics(), nullptr);
  // Indices outside 0 to 2 give null instead of an entry past the end.
  EXPECT_EQ(plug.GetParamAtIdx(3), nullptr);
  EXPECT_EQ(plug.GetParamAtIdx(-1), nullptr);
  EXPECT_FALSE(plug.IsInChannelConnected(0));
  EXPECT_STREQ(plug.GetEffectName(), "Test");

  plug.SetSampleRate(96000.0);
  EXPECT_EQ(plug.GetSampleRate(), 96000.0);
}

TEST(IFxBase, DefaultsOfTheSmallHooks)
{
  ThreeParamPlug plug;
  // The buffer starts with text so the test can show that MidiNoteName empties it even though it
  // returns false.
  char name[8] = "xxxxxxx";
  EXPECT_FALSE(plug.MidiNoteName(60, name));
  EXPECT_STREQ(name, "");
  EXPECT_FALSE(plug.IsRenderingOffline());
  EXPECT_FALSE(plug.HostRequestingAboutBox());
  EXPECT_FALSE(plug.SendSysEx(nullptr));
  // TestPlug's SendMidiMsg returns false, so this shows ProcessMidiMsg returns what SendMidiMsg
  // returns.
  EXPECT_FALSE(plug.ProcessMidiMsg(nullptr)) << "passed on to SendMidiMsg";
}

TEST(IFxBase, PruneRemovesEveryPresetNeverInitialized)
{
  ThreeParamPlug plug(5);
  // None of the five presets was initialized, so pruning removes all of them.
  plug.PruneUninitializedPresets();
  EXPECT_EQ(plug.GetNPresets(), 0);
}

TEST(IFxBase, AttachGraphicsPushesNormalizedValuesThenPreparesTheSurface)
{
  ThreeParamPlug plug;
  // 510 in A's range 20 to 1000 normalizes to (510 - 20) / 980 = 0.5. The defaults of B (0 in
  // -10..10) and C (1 in 0..2) are also 0.5, which gives the expected row.
  plug.GetParamAtIdx(0)->SetValue(510.0);
  auto* editor = new IGraphics();
  plug.AttachGraphics(editor);
  ASSERT_EQ(plug.GetGraphics(), editor);
  ASSERT_EQ(editor->mParamCalls.size(), 3u);
  EXPECT_EQ(editor->mParamCallsBeforePrepDraw, 3) << "values arrive before the first draw is prepared";
  EXPECT_EQ(editor->mPrepDrawCount, 1);
  const double expected[] = {0.5, 0.5, 0.5};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(editor->mParamCalls[static_cast<size_t>(i)].paramIdx, i);
    EXPECT_DOUBLE_EQ(editor->mParamCalls[static_cast<size_t>(i)].value, expected[i]);
    EXPECT_TRUE(editor->mParamCalls[static_cast<size_t>(i)].normalized);
  }

  // RedrawParamControls adds one call per parameter, for a total of six, and sends plain values
  // rather than normalized ones.
  plug.RedrawParamControls();
  ASSERT_EQ(editor->mParamCalls.size(), 6u);
  EXPECT_EQ(editor->mParamCalls[3].value, 510.0) << "redraw sends plain values";
  EXPECT_FALSE(editor->mParamCalls[3].normalized);
}

TEST(IFxBase, AttachGraphicsOfNullChangesNothingAndTakesNoLock)
{
  ThreeParamPlug plug;
  std::atomic<bool> returned{false};
  // The lock is held on this thread while another thread attaches null. If that call waited for
  // the lock, join would never return.
  plug.Lock().Enter();
  std::thread other([&] {
    plug.AttachGraphics(nullptr);
    returned = true;
  });
  other.join();
  plug.Lock().Leave();
  EXPECT_TRUE(returned);
  EXPECT_EQ(plug.GetGraphics(), nullptr);
}

TEST(IFxBase, WithoutParametersAttachOnlyPreparesTheSurface)
{
  TestPlug plug(0);
  auto* editor = new IGraphics();
  plug.AttachGraphics(editor);
  EXPECT_TRUE(editor->mParamCalls.empty());
  EXPECT_EQ(editor->mPrepDrawCount, 1);
}

TEST(IFxBase, DestructionDeletesTheEditorBeforeAnythingElse)
{
  // Notes how many parameters the plug still holds when the editor goes.
  struct WatchingEditor : IGraphics {
    const IFxBase* mPlug;
    int* mParamsLeft;
    WatchingEditor(const IFxBase* plug, int* paramsLeft, std::vector<std::string>* log)
      : IGraphics(log), mPlug(plug), mParamsLeft(paramsLeft)
    {
    }
    ~WatchingEditor() override { *mParamsLeft = mPlug->GetNParams(); }
  };
  struct LoggingPlug : ThreeParamPlug {
    std::vector<std::string>* mLog;
    explicit LoggingPlug(std::vector<std::string>* l) : mLog(l) {}
    ~LoggingPlug() override { mLog->push_back("effect deleted"); }
  };
  std::vector<std::string> log;
  int paramsLeft = -1;
  auto* plug = new LoggingPlug(&log);
  plug->AttachGraphics(new WatchingEditor(plug, &paramsLeft, &log));
  delete plug;
  // The order shows the base destructor deletes the editor only after the derived body has run.
  // paramsLeft being 3 shows this happens before any parameter goes.
  EXPECT_EQ(log, (std::vector<std::string>{"effect deleted", "editor deleted"}));
  EXPECT_EQ(paramsLeft, 3) << "no parameter was deleted before the editor";
}

TEST(IFxBase, ASecondEditorReplacesAndDeletesTheFirst)
{
  std::vector<std::string> firstLog, secondLog;
  {
    ThreeParamPlug plug;
    auto* first = new IGraphics(&firstLog);
    plug.AttachGraphics(first);
    // Attaching the same pointer again deletes nothing. A different editor deletes the old one and
    // receives its own three value pushes.
    plug.AttachGraphics(first);
    EXPECT_TRUE(firstLog.empty()) << "attaching the same editor again keeps it";
    auto* second = new IGraphics(&secondLog);
    plug.AttachGraphics(second);
    EXPECT_EQ(firstLog, std::vector<std::string>{"editor deleted"});
    EXPECT_EQ(plug.GetGraphics(), second);
    EXPECT_EQ(second->mParamCalls.size(), 3u);
    EXPECT_TRUE(secondLog.empty());
  }
  // When the plug leaves scope, it deletes the editor it holds last.
  EXPECT_EQ(secondLog, std::vector<std::string>{"editor deleted"});
  EXPECT_EQ(firstLog.size(), 1u);
}

TEST(IFxBase, AnEffectNameLongerThanItsFieldIsCut)
{
  const std::string longName(300, 'z');
  TestPlug plug(0, "1-1", 0, 0, longName.c_str());
  // The name field keeps 127 characters plus the terminator.
  EXPECT_EQ(std::string(plug.GetEffectName()), std::string(127, 'z'));
}

TEST(IFxBase, AnEditorChangeSetsTheValueThenInformsTheHostThenReacts)
{
  ThreeParamPlug plug;
  // Normalized 0.25 in C's range 0..2 sets 0.5. The host is told 0.25 while C already holds 0.5,
  // and then OnParamChange sees 0.5. No Begin or End event is recorded.
  plug.SetParameterFromGUI(2, 0.25);
  ASSERT_EQ(plug.mEvents.size(), 2u);
  EXPECT_EQ(plug.mEvents[0].what, "Inform");
  EXPECT_EQ(plug.mEvents[0].value, 0.25);
  EXPECT_EQ(plug.mInformValue, 0.5) << "the parameter already held its new value";
  EXPECT_EQ(plug.mEvents[1].what, "OnParamChange");
  EXPECT_EQ(plug.mEvents[1].idx, 2);
  EXPECT_EQ(plug.mEvents[1].value, 0.5);
}

TEST(IFxBase, AnEditorChangeForAParameterThatDoesNotExistDoesNothing)
{
  ThreeParamPlug plug;
  // Indices outside the parameter table record no event at all.
  plug.SetParameterFromGUI(3, 0.5);
  plug.SetParameterFromGUI(-1, 0.5);
  EXPECT_TRUE(plug.mEvents.empty());
}

TEST(IFxBase, DefaultHooksWaitForTheLockOnlyOnOtherThreads)
{
  ThreeParamPlug plug;
  KIT_Mutex& lock = plug.Lock();
  lock.Enter();
  // The lock is re-entrant for its owner, so these calls return at once. Qualifying the calls with
  // IFxBase:: bypasses TestPlug's overrides, so no events are recorded.
  plug.IFxBase::Reset();  // nested on the owner: returns at once
  plug.IFxBase::OnParamChange(0);
  plug.IFxBase::OnActivate(true);

  std::atomic<int> done{0};
  std::thread other([&] {
    plug.IFxBase::Reset();
    plug.IFxBase::OnParamChange(1);
    plug.IFxBase::OnActivate(false);
    done = 3;
  });
  // done is set only after all three calls, so a value of 0 after 50 ms shows the other thread is
  // still waiting on the lock.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(done.load(), 0) << "another thread waits while the block or change runs";
  lock.Leave();
  other.join();
  EXPECT_EQ(done.load(), 3);
}
