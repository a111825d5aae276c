// The plug-in group: identity, effect types read from channel-I/O strings
// (with the table of two type IDs), category and stem codes, the instance
// creator and the view kind.
#include "IFxDigiView.h"
#include "IFxGroup.h"
#include "RtasTestPlug.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// The creator makes the effect through MakePlug; here it is the test plug-in,
// described as the effect is (TestPlugDescription.cpp), so the group shows
// what a host would see.
IFxRTAS* MakePlug() { return RtasTestPlug::Doubles(5); }

namespace {

struct TypeSummary {
  uint32_t id;
  int32_t in, out;
  bool operator==(const TypeSummary& o) const { return id == o.id && in == o.in && out == o.out; }
};

std::vector<TypeSummary> TypesOf(const char* channelIO)
{
  IFxGroup group;
  group.AddEffectTypesFor(channelIO, "Effect");
  std::vector<TypeSummary> out;
  for (int32_t i = 0; i < group.GetNumEffectTypes(); ++i) {
    const CEffectType* t = group.GetEffectType(i);
    out.push_back({t->GetTypeID(), t->GetInputStem(), t->GetOutputStem()});
  }
  return out;
}

const uint32_t kCEN1 = FourCC("CEN1");
const uint32_t kCEN2 = FourCC("CEN2");

TEST(EffectTypes, OnePerReadablePairUpToTheTable)
{
  struct Case {
    const char* channelIO;
    std::vector<TypeSummary> expected;
  };
  const Case cases[] = {
      {"1-1 2-2", {{kCEN1, 0, 0}, {kCEN2, 1, 1}}},
      {"1-1 2-2 ", {{kCEN1, 0, 0}, {kCEN2, 1, 1}}},   // trailing blank: an empty pair, skipped
      {"1-1 x 2-2", {{kCEN1, 0, 0}, {kCEN2, 1, 1}}},  // a word that is no pair uses up no ID
      {"", {}},
      {"9-9", {{kCEN1, -1, -1}}},
      {"6-6 7-7", {{kCEN1, 6, 6}, {kCEN2, 8, 8}}},
      {"1-1 2-2 4-4", {{kCEN1, 0, 0}, {kCEN2, 1, 1}}},  // a third pair has no ID: no type
      {"1-1  2-2", {{kCEN1, 0, 0}, {kCEN2, 1, 1}}},     // read twice; the second reading has no ID
  };
  for (const Case& c : cases) EXPECT_EQ(TypesOf(c.channelIO), c.expected) << '"' << c.channelIO << '"';
}

TEST(EffectTypes, CategoryAndStemCodes)
{
  EXPECT_EQ(IFxCategoryCode("Effect"), 8192);
  EXPECT_EQ(IFxCategoryCode("Reverb"), 8);
  EXPECT_EQ(IFxCategoryCode("reverb"), 8192);
  EXPECT_EQ(IFxCategoryCode("SoundField"), 512);
  EXPECT_EQ(IFxCategoryCode("None"), 0);
  const int32_t stems[] = {-1, 0, 1, 2, 3, 5, 6, 8, 12};
  for (int n = 0; n <= 8; ++n) EXPECT_EQ(IFxStemFormat(n), stems[n]) << n;
  EXPECT_EQ(IFxStemFormat(-1), -1);
  EXPECT_EQ(IFxStemFormat(9), -1);
}

TEST(Group, IdentityTypesAndViewKind)
{
  ScopedHost host;
  std::unique_ptr<CProcessGroupInterface> made(CProcessGroup::CreateProcessGroup());
  auto* group = dynamic_cast<IFxGroup*>(made.get());
  ASSERT_NE(group, nullptr);
  EXPECT_STREQ(group->GetManufacturerNames(), "Velmora\nVelmora\nZevi");
  EXPECT_EQ(group->GetManufacturerID(), FourCC("VLMR"));
  EXPECT_STREQ(group->GetPlugInNames(), "Zarquel\nZarq");
  EXPECT_EQ(group->GetVersion(), 1);
  EXPECT_EQ(group->GetGestalts(), std::vector<int32_t>{14});
  EXPECT_EQ(group->GetNumEffectTypes(), 0);

  CCustomView::ClearViewProcs();
  group->Initialize();
  ASSERT_EQ(group->GetNumEffectTypes(), 2);
  for (int32_t i = 0; i < 2; ++i) {
    const CEffectType* t = group->GetEffectType(i);
    EXPECT_EQ(t->GetPlugInID(), FourCC("ZQKV"));
    EXPECT_EQ(t->GetCategory(), 8192);
    EXPECT_STREQ(t->GetTypeNames(), "Zarquel\nZarq");
    EXPECT_EQ(t->GetSampleRateSupport(), 6);
    EXPECT_EQ(t->GetSideChainStem(), 0);
    EXPECT_EQ(t->GetGestalts(), (std::vector<int32_t>{8, 48, 55}));
    EXPECT_EQ(t->GetNumInputs(), i + 1);
    EXPECT_EQ(t->GetNumOutputs(), i + 1);
  }
  std::unique_ptr<CPlugInView> view(CCustomView::CreateView("IFxDigiView"));
  EXPECT_NE(dynamic_cast<IFxDigiView*>(view.get()), nullptr);

  // The creator makes a real-time process around the effect, block size set.
  std::unique_ptr<CEffectProcess> process(group->GetEffectType(1)->CreateProcess());
  auto* rtas = dynamic_cast<IFxProcessRTAS*>(process.get());
  ASSERT_NE(rtas, nullptr);
  EXPECT_EQ(rtas->GetChunkID(), FourCC("ZQKV"));
  ASSERT_NE(rtas->GetPlug(), nullptr);
  EXPECT_EQ(rtas->GetPlug()->GetBlockSize(), 32);
  EXPECT_EQ(rtas->GetPlug()->GetProcess(), rtas);
  CCustomView::ClearViewProcs();
}

}  // namespace
