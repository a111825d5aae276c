// Prompts: the text entry and the popup menu of a list parameter, applying
// what the user typed or chose, and the popup-menu records.
#include "EditorFixture.h"
#include "RecordingPlug.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// AddItem with -1 appends, clamps an index below 0 to the front and one past the count to the end.
// Traced: a,b,c,end; "one" at 1 gives a,one,b,c,end; "first" at -5 goes to 0; "last" at 10 lands
// at 6 of 7, and GetItem outside 0..6 returns null.
TEST(PopupMenu, AddItemInsertsAtClampedIndex)
{
  IPopupMenu m;
  for (const char* t : {"a", "b", "c"}) m.AddItem(new IPopupMenuItem(t));
  m.AddItem(new IPopupMenuItem("end"), -1);
  EXPECT_STREQ(m.GetItem(3)->text.Get(), "end");
  m.AddItem(new IPopupMenuItem("one"), 1);
  EXPECT_STREQ(m.GetItem(1)->text.Get(), "one");
  EXPECT_STREQ(m.GetItem(2)->text.Get(), "b");
  m.AddItem(new IPopupMenuItem("first"), -5);
  EXPECT_STREQ(m.GetItem(0)->text.Get(), "first");
  m.AddItem(new IPopupMenuItem("last"), 10);
  EXPECT_EQ(m.ItemCount(), 7);
  EXPECT_STREQ(m.GetItem(6)->text.Get(), "last");
  EXPECT_EQ(m.GetItem(7), nullptr);
  EXPECT_EQ(m.GetItem(-1), nullptr);
}

// One plain parameter (0), one list parameter with three texts (1); the
// editor attached to the plug-in so controls reach it.
struct PromptFixture : testing::Test {
  // Two parameters, both first set up as plain 0..100 doubles; SetUp turns parameter 1 into a
  // list.
  RecordingPlug plug{2};
  // The fixture never deletes these pointers; SetUp hands the editor to the plug-in.
  IGraphicsHeadless* g = new IGraphicsHeadless(&plug, 100, 100);
  ProbeControl* plain = new ProbeControl(&plug, IRECT(10, 10, 51, 31), 0);
  ProbeControl* list = new ProbeControl(&plug, IRECT(60, 10, 90, 30), 1);
  IMouseMod right{false, true};

  void SetUp() override
  {
    IParam* p = plug.GetParamAtIdx(1);
    p->SetKind(ParamKindList);
    // Range 0..2 with step 1 gives three values, one for each display text set below.
    p->InitDouble("Mode", 0.0, 0.0, 2.0, 1.0);
    p->SetDisplayText(0, "Soft");
    p->SetDisplayText(1, "Hard");
    p->SetDisplayText(2, "Fuzz");
    g->AttachControl(plain);
    g->AttachControl(list);
    // Plain 25 of 0..100 is normalized 0.25, which the text entry shows as "25.00".
    plug.GetParamAtIdx(0)->SetValue(25.0);
    plug.AttachGraphics(g);  // the plug-in owns the editor from here
  }
};

// Prompts start disabled, so right-clicks over both controls open neither an entry nor a menu.
TEST_F(PromptFixture, DisabledPromptsDoNothing)
{
  g->OnMouseDown(20, 20, &right);
  g->OnMouseDown(70, 20, &right);
  EXPECT_FALSE(g->mTextEntryOpen);
  EXPECT_EQ(g->mMenuCount, 0);
}

TEST_F(PromptFixture, TextEntryOverAPlainParameter)
{
  plain->DisablePrompt(false);
  g->OnMouseDown(20, 20, &right);
  ASSERT_TRUE(g->mTextEntryOpen);
  EXPECT_EQ(g->mLastTextEntry.control, plain);
  EXPECT_EQ(g->mLastTextEntry.param, plug.GetParamAtIdx(0));
  EXPECT_EQ(g->mLastTextEntry.text, "25.00");
  // The control spans 10..51 by 10..31, so its integer centre is (30, 20); a 30 by 16 box around
  // it gives 15..45 by 12..28.
  EXPECT_EQ(g->mLastTextEntry.area, IRECT(15, 12, 45, 28));  // 30 x 16 around (30, 20)
  EXPECT_TRUE(plain->RedrawAfterClean());
}

TEST_F(PromptFixture, EnteredTextMustBeOneFiniteNumber)
{
  IParam* p = plug.GetParamAtIdx(0);
  struct Case {
    const char* text;
    double expected;  // plain value after; 25 = unchanged
  };
  // Surrounding spaces are allowed and in-range results are clamped (-5 to 0, 250 to 100).
  // Trailing junk, nan, infinities, overflow and empty or blank text leave 25.
  const Case cases[] = {
      {"12.5", 12.5}, {" 40 ", 40.0},  {"1e1", 10.0},     {"-5", 0.0},   {"250", 100.0},
      {"abc", 25.0},  {"", 25.0},      {"12.5abc", 25.0}, {"nan", 25.0}, {"inf", 25.0},
      {"-inf", 25.0}, {"1e999", 25.0}, {"  ", 25.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Both the parameter and the control are reset each case, so "unchanged" means 25 and 0.25.
    p->SetValue(25.0);
    plain->SetValueFromPlug(0.25);
    g->SetFromStringAfterPrompt(plain, p, c.text);
    EXPECT_NEAR(p->GetValue(), c.expected, 1e-9);
    EXPECT_NEAR(plain->GetValue(), c.expected / 100.0, 1e-9);
  }
  // Without a parameter the text is ignored and nothing moves.
  g->SetFromStringAfterPrompt(plain, nullptr, "50");  // no parameter: nothing
  EXPECT_NEAR(p->GetValue(), 25.0, 1e-9);
}

TEST_F(PromptFixture, NegatedDisplayAndListTexts)
{
  IParam* p = plug.GetParamAtIdx(0);
  // With the display negated, typed -12.5 is stored as 12.5.
  p->SetShowNegated(true);
  g->SetFromStringAfterPrompt(plain, p, "-12.5");
  EXPECT_NEAR(p->GetValue(), 12.5, 1e-9);

  IParam* mode = plug.GetParamAtIdx(1);
  g->SetFromStringAfterPrompt(list, mode, "Fuzz");
  EXPECT_DOUBLE_EQ(mode->GetValue(), 2.0);
  // A list matches typed text against its display texts ("Fuzz" is index 2), and unknown text
  // gives index 0.
  g->SetFromStringAfterPrompt(list, mode, "abc");  // a list falls back to its first value
  EXPECT_DOUBLE_EQ(mode->GetValue(), 0.0);
}

TEST_F(PromptFixture, PopupChoiceIsReadFromTheMenuChosenFrom)
{
  list->DisablePrompt(false);
  plug.GetParamAtIdx(1)->SetValue(1.0);
  IPopupMenu sub;
  // The index is read from the menu the answer returns, so "sub" with 2 wins over the shown menu's
  // 0.
  g->mMenuAnswer = [&](IPopupMenu* shown) -> IPopupMenu* {
    EXPECT_EQ(shown->ItemCount(), 3);
    EXPECT_STREQ(shown->GetItem(2)->text.Get(), "Fuzz");
    EXPECT_TRUE(shown->GetItem(1)->IsChecked());  // the current value
    EXPECT_FALSE(shown->GetItem(0)->IsChecked());
    shown->mChosenIndex = 0;  // the top menu says one thing...
    sub.mChosenIndex = 2;     // ...the submenu chosen from another
    return &sub;
  };
  g->OnMouseDown(70, 20, &right);
  EXPECT_EQ(g->mMenuCount, 1);
  EXPECT_DOUBLE_EQ(plug.GetParamAtIdx(1)->GetValue(), 2.0);
  // A list parameter gets a menu, never a text entry.
  EXPECT_EQ(g->mLastTextEntry.control, nullptr);
}

TEST_F(PromptFixture, PopupWithoutAChoiceChangesNothing)
{
  list->DisablePrompt(false);
  plug.GetParamAtIdx(1)->SetValue(1.0);
  list->SetValueFromPlug(0.5);
  // Returning the shown menu leaves its index at -1, and returning null means closed. Neither
  // changes the parameter or control or sends a GUI value.
  g->mMenuAnswer = [](IPopupMenu* shown) -> IPopupMenu* { return shown; };  // index stays -1
  g->OnMouseDown(70, 20, &right);
  g->mMenuAnswer = nullptr;  // closed: null
  g->OnMouseDown(70, 20, &right);
  EXPECT_EQ(g->mMenuCount, 2);
  EXPECT_DOUBLE_EQ(plug.GetParamAtIdx(1)->GetValue(), 1.0);
  EXPECT_DOUBLE_EQ(list->GetValue(), 0.5);
  EXPECT_TRUE(plug.GUIValues().empty());
}

// PromptUserInput needs a control, a parameter and a rectangle; without any of them it opens
// nothing.
TEST_F(PromptFixture, MissingPiecesDoNothing)
{
  IRECT r(0, 0, 5, 5);
  g->PromptUserInput(nullptr, plug.GetParamAtIdx(0), &r);
  g->PromptUserInput(plain, nullptr, &r);
  g->PromptUserInput(plain, plug.GetParamAtIdx(0), nullptr);
  EXPECT_FALSE(g->mTextEntryOpen);
  EXPECT_EQ(g->mMenuCount, 0);
}

}  // namespace
