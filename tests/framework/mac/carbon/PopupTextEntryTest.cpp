// Popup menus and the one-line text entry of the editor in a Carbon window.
#include "IParam.h"
#include "IPopupMenu.h"
#include "framework/mac/MacFixture.h"

namespace {

// Added to injected y values, like the title bar rows the pixel checks use.
constexpr float kTitle = 22;

// Builds a menu on the heap from text and flag pairs, with the given number prefix. The caller
// owns it, as the tests show by holding it in unique_ptr.
IPopupMenu* Menu(std::initializer_list<std::pair<const char*, int>> items, int prefix = 0)
{
  IPopupMenu* m = new IPopupMenu();
  m->mNumberPrefix = prefix;
  for (auto [text, flags] : items) m->AddItem(new IPopupMenuItem(text, flags));
  return m;
}

// Every test here starts with the editor open in a new window at offsets (10, 20).
class PopupTest : public MacEditorTest {
protected:
  void SetUp() override
  {
    MacEditorTest::SetUp();
    mWindow = NewWindow();
    Open(mWindow, 10, 20);
  }
  // After each popup, no menu may remain listed or alive.
  void ExpectNoMenusLeft()
  {
    EXPECT_TRUE(MacMenuList().empty());
    EXPECT_EQ(MacCountLiveObjects().menus, 0);
  }
  WindowRef mWindow = nullptr;
};

TEST_F(PopupTest, ItemsAreNumberedByListPositionAndShownWithTheirFlags)
{
  // The prefix is the digit width of item numbers, zero-padded, and 0 shows no numbers. Numbers
  // follow list position, so the separator uses up number 2 while showing only "-".
  struct Case {
    int prefix;
    std::vector<std::string> lines;
  } cases[] = {
      {1, {"1: Low", "-", "3: High", "(4: Off)", "[x] 5: On", "# 6: Group"}},
      {2, {"01: Low", "-", "03: High", "(04: Off)", "[x] 05: On", "# 06: Group"}},
      {3, {"001: Low", "-", "003: High", "(004: Off)", "[x] 005: On", "# 006: Group"}},
      {0, {"Low", "-", "High", "(Off)", "[x] On", "# Group"}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<IPopupMenu> m(Menu({{"Low", 0},
                                        {"", MenuItemFlagSeparator},
                                        {"High", 0},
                                        {"Off", MenuItemFlagDisabled},
                                        {"On", MenuItemFlagChecked},
                                        {"Group", MenuItemFlagHeader}},
                                       c.prefix));
    IRECT rect(30, 40, 70, 60);
    EXPECT_EQ(mEditor->CreateIPopupMenu(m.get(), &rect), nullptr);  // no choice scripted
    EXPECT_EQ(MacLastPopUp().lines, c.lines) << c.prefix;
    // With no choice, the index stays at -1.
    EXPECT_EQ(m->mChosenIndex, -1);
    ExpectNoMenusLeft();
  }
  // Below the control's bottom edge, at its left edge, on screen.
  EXPECT_EQ(MacLastPopUp().left, 100 + 10 + 30);
  EXPECT_EQ(MacLastPopUp().top, 100 + 20 + 60 + 5);
}

TEST_F(PopupTest, TheChoiceIsReportedOnTheMenuItCameFrom)
{
  std::unique_ptr<IPopupMenu> sub(Menu({{"A", 0}, {"B", 0}}));
  std::unique_ptr<IPopupMenu> top(Menu({{"One", 0}, {"More", 0}, {"Off", MenuItemFlagDisabled}}));
  top->GetItem(1)->submenu = sub.get();
  IRECT rect(0, 0, 10, 10);
  // The path lists 1-based item positions to pick, through submenus: {2, 2} opens More and picks
  // B, index 1 in sub.
  struct Case {
    std::vector<int> path;
    IPopupMenu* expected;
    int index;
  } cases[] = {
      {{2, 2}, sub.get(), 1},
      {{1}, top.get(), 0},
      {{3}, nullptr, -1},  // disabled: cannot be chosen
      {{}, nullptr, -1},   // closed without a choice
  };
  for (const Case& c : cases) {
    // Both indexes are reset so that one case's choice cannot carry into the next.
    top->mChosenIndex = sub->mChosenIndex = -1;
    MacScriptPopUpChoice(c.path);
    IPopupMenu* chosen = mEditor->CreateIPopupMenu(top.get(), &rect);
    EXPECT_EQ(chosen, c.expected);
    if (chosen) {
      EXPECT_EQ(chosen->mChosenIndex, c.index);
    } else {
      // With no choice, neither menu records one, so both stay -1 and sum to -2.
      EXPECT_EQ(top->mChosenIndex + sub->mChosenIndex, -2);
    }
    ExpectNoMenusLeft();
  }
  // The submenu's items show indented under their parent, and the parent is marked with ">".
  EXPECT_EQ(MacLastPopUp().lines, (std::vector<std::string>{"One", "More >", "  A", "  B", "(Off)"}));
}

TEST_F(PopupTest, NoMenuIsShownForAnEmptyMenuOrWhenTheMenuCannotBeMade)
{
  IRECT rect(0, 0, 10, 10);
  IPopupMenu empty;
  // An empty menu shows nothing and returns nullptr.
  EXPECT_EQ(mEditor->CreateIPopupMenu(&empty, &rect), nullptr);
  std::unique_ptr<IPopupMenu> m(Menu({{"A", 0}}));
  // When menu creation fails, no popup shows and nullptr returns, even with a choice scripted.
  MacFailNextMenuCreation();
  MacScriptPopUpChoice({1});
  EXPECT_EQ(mEditor->CreateIPopupMenu(m.get(), &rect), nullptr);
  EXPECT_EQ(MacLastPopUp().count, 0);
  mEditor->CloseWindow();
  // With the window closed, the scripted choice is never offered.
  MacScriptPopUpChoice({1});
  EXPECT_EQ(mEditor->CreateIPopupMenu(m.get(), &rect), nullptr);  // nothing open
}

// A control that keeps what the text entry hands it.
class TextSink : public SpyControl {
public:
  using SpyControl::SpyControl;
  // Each committed text is appended. The list stays empty when an entry is cancelled.
  void TextFromTextEntry(const char* text) override { mTexts.push_back(text); }
  std::vector<std::string> mTexts;
};

// Adds a sink control at (100, 100, 180, 120) to receive entries; Enter opens the field over it.
class TextEntryTest : public PopupTest {
protected:
  void SetUp() override
  {
    PopupTest::SetUp();
    mSink = new TextSink(mPlug.get(), IRECT(100, 100, 180, 120), -1, kKnobColour, &mInput);
    mEditor->AttachControl(mSink);
  }
  void Enter(IParam* param, const char* text = "")
  {
    IRECT rect(100, 100, 180, 120);
    IText style;
    // The parameter's kind decides which characters the field keeps. The seven-unit length limit
    // holds even with nullptr.
    mEditor->CreateTextEntry(mSink, &style, &rect, text, param);
  }
  std::string FieldText()
  {
    ControlRef field = Carbon()->GetTextField();
    // Reads the field as UTF-8, or "<closed>" when no field is open.
    return field ? MacEditTextUtf8(field) : std::string("<closed>");
  }
  OSStatus Type(const std::string& keys)
  {
    OSStatus last = noErr;
    // Each character is sent with key code 0, and only the last key's status is returned.
    for (char c : keys) last = MacInjectKey(mWindow, c, 0);
    return last;
  }
  TextSink* mSink = nullptr;
};

TEST_F(TextEntryTest, ADecimalParameterTakesDigitsSignsAndPointUpToTheLimit)
{
  IParam* param = mPlug->GetParamAtIdx(0);
  ASSERT_EQ(param->Kind(), ParamKindDouble);
  Enter(param);
  ASSERT_NE(Carbon()->GetTextField(), nullptr);
  // "x" and "," are dropped, while minus, digits and the point are kept.
  Type("-1x,.5");
  EXPECT_EQ(FieldText(), "-1.5");
  Type("2345");
  EXPECT_EQ(FieldText(), "-1.5234");  // seven: the limit
  // A key refused for length is still consumed and answers noErr.
  EXPECT_EQ(Type("6"), noErr);
  EXPECT_EQ(FieldText(), "-1.5234");
  // Character 8 with key code 51.
  MacInjectKey(mWindow, 8, 51);  // backspace still works
  EXPECT_EQ(FieldText(), "-1.523");

  // Typing over a selection is measured after the replacement: with all
  // seven characters selected the next one replaces them.
  const ControlEditTextSelectionRec all{0, 7};
  // This refills the field to seven characters before everything is selected.
  Type("4");
  ASSERT_EQ(FieldText(), "-1.5234");
  SetControlData(Carbon()->GetTextField(), kControlEditTextPart, kControlEditTextSelectionTag, sizeof all,
                 &all);
  // With 0 to 7 selected, "4" replaces them all, so "2.5" then fits after it.
  Type("42.5");
  EXPECT_EQ(FieldText(), "42.5");
  // Typing into the field passes nothing to the host.
  EXPECT_TRUE(MacHostEvents().empty());

  EXPECT_EQ(MacInjectKey(mWindow, 13, 36), noErr);  // Return commits
  EXPECT_EQ(Carbon()->GetTextField(), nullptr);
  EXPECT_NEAR(mSink->GetValue(), param->GetNormalized(42.5), 1e-9);  // through the prompt's conversion
  // Committing restores the arrow cursor and sets the focus back to automatic.
  EXPECT_EQ(MacThemeCursor(), kThemeArrowCursor);
  EXPECT_EQ(GetUserFocusWindow(), kUserFocusAuto);
}

TEST_F(TextEntryTest, ListAndIntegerParametersRefuseThePoint)
{
  IParam* param = mPlug->GetParamAtIdx(1);
  for (EParamKind kind : {ParamKindList, ParamKindInt, ParamKindEnum}) {
    param->SetKind(kind);
    Enter(param);
    Type("+1.2");
    // List, integer and enum kinds drop the point but keep the sign and digits.
    EXPECT_EQ(FieldText(), "+12") << kind;
    // Each field is closed so that the next kind opens a new one.
    mEditor->ForceEndUserEdit();
  }
}

TEST_F(TextEntryTest, EscapeAndTabAreFilteredLikeAnyOtherCharacter)
{
  Enter(mPlug->GetParamAtIdx(0));
  EXPECT_EQ(MacInjectKey(mWindow, 27, 53), noErr);  // consumed for a number
  EXPECT_EQ(MacInjectKey(mWindow, 9, 48), noErr);
  // Neither Escape nor Tab ends the entry.
  EXPECT_NE(Carbon()->GetTextField(), nullptr);
  mEditor->ForceEndUserEdit();
  // A forced end hands no text to the sink.
  EXPECT_TRUE(mSink->mTexts.empty());

  Enter(nullptr);
  EXPECT_EQ(MacInjectKey(mWindow, 27, 53), eventNotHandledErr);  // left to the field, which passes it on
  EXPECT_NE(Carbon()->GetTextField(), nullptr);
}

TEST_F(TextEntryTest, LengthCountsUtf16UnitsNotBytes)
{
  Enter(nullptr, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");  // four e-acute, eight bytes
  ControlEditTextSelectionRec sel{-1, -1};
  GetControlData(Carbon()->GetTextField(), kControlEditTextPart, kControlEditTextSelectionTag, sizeof sel,
                 &sel, nullptr);
  EXPECT_EQ(sel.selStart, 0);
  // The selection counts UTF-16 units, so it ends at 4, not at the 8 bytes.
  EXPECT_EQ(sel.selEnd, 4);  // all of it selected
  const ControlEditTextSelectionRec end{4, 4};
  SetControlData(Carbon()->GetTextField(), kControlEditTextPart, kControlEditTextSelectionTag, sizeof end,
                 &end);
  // Seven units fill the limit: four e-acute plus "abc", and "d" is dropped.
  Type("abcd");
  EXPECT_EQ(FieldText(),
            "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
            "abc");
}

TEST_F(TextEntryTest, CommittedTextArrivesWholeHoweverLong)
{
  const std::string text =
      "Gr\xC3\xBC\xC3\x9F"
      "e aus K\xC3\xB6ln, eine lange Zeile \xE2\x82\xAC";
  Enter(nullptr, text.c_str());
  // Committing hands over the full text, multibyte characters included, in one call.
  Carbon()->EndUserInput(true);
  ASSERT_EQ(mSink->mTexts.size(), 1u);
  EXPECT_EQ(mSink->mTexts[0], text);
}

TEST_F(TextEntryTest, ClicksInTheFieldStayThereAndClicksElsewhereCommitFirst)
{
  Enter(nullptr, "abc");
  // The pane sits at content (0, 0) with offsets (10, 20): the field is at
  // window (100 + 0, 100 + 22) in content view coordinates.
  const float fieldX = 110, fieldY = kTitle + 110;
  // A press in the field is left unhandled for the field's own use and records no editor input.
  EXPECT_EQ(MacInjectMouse(mWindow, kEventMouseDown, fieldX, fieldY), eventNotHandledErr);
  EXPECT_NE(Carbon()->GetTextField(), nullptr);
  EXPECT_TRUE(mInput.empty());
  // The drag is handled but kept from the editor while the field is open.
  EXPECT_EQ(MacInjectMouse(mWindow, kEventMouseDragged, fieldX + 5, fieldY), noErr);
  EXPECT_TRUE(mInput.empty());  // no drag reaches the editor while the field is open

  // The press lands on the knob at pane (20, 20). It commits "abc" to the sink before the press
  // itself reaches the editor.
  MacInjectMouse(mWindow, kEventMouseDown, 10 + 20, kTitle + 20 + 20);  // on the knob
  EXPECT_EQ(Carbon()->GetTextField(), nullptr);
  EXPECT_EQ(mSink->mTexts, (std::vector<std::string>{"abc"}));
  EXPECT_EQ(Kinds(), (std::vector<std::string>{"down"}));
}

TEST_F(TextEntryTest, WheelDeactivationAndClosingCancelWithoutHandingOn)
{
  Enter(nullptr, "abc");
  // A wheel turn cancels the entry.
  MacInjectWheel(mWindow, 50, kTitle + 50, kEventMouseWheelAxisY, 1);
  EXPECT_EQ(Carbon()->GetTextField(), nullptr);

  Enter(nullptr, "abc");
  MacInjectDeactivate(mWindow, false);  // no window named: nothing cancelled
  EXPECT_NE(Carbon()->GetTextField(), nullptr);
  // With a window named, deactivation closes the field.
  MacInjectDeactivate(mWindow, true);
  EXPECT_EQ(Carbon()->GetTextField(), nullptr);

  Enter(nullptr, "abc");
  const int controlsOpen = MacCountLiveObjects().controls;
  mEditor->CloseWindow();
  // Closing removes two controls, the field and the pane, and the cancelled text never reaches the
  // sink.
  EXPECT_EQ(MacCountLiveObjects().controls, controlsOpen - 2);  // field and pane
  EXPECT_TRUE(mSink->mTexts.empty());
}

TEST_F(TextEntryTest, NoFieldOpensInANonCompositedWindowOrOverAnOpenOne)
{
  Enter(nullptr, "first");
  ControlRef first = Carbon()->GetTextField();
  Enter(nullptr, "second");
  // A second Enter while a field is open keeps the first field.
  EXPECT_EQ(Carbon()->GetTextField(), first);
  mEditor->ForceEndUserEdit();

  WindowRef plain = NewWindow(false);
  Open(plain);
  // In a non-composited window no field opens.
  Enter(nullptr, "x");
  EXPECT_EQ(Carbon()->GetTextField(), nullptr);
}

}  // namespace
