#include "IParam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

TEST(IParam, FreshParameterHasTheDocumentedDefaults)
{
  IParam p;
  EXPECT_EQ(p.Kind(), ParamKindNone);
  EXPECT_EQ(p.GetValue(), 0.0);
  EXPECT_EQ(p.Min(), 0.0);
  EXPECT_EQ(p.Max(), 1.0);
  EXPECT_EQ(p.Step(), 1.0);
  EXPECT_EQ(p.Shape(), 1.0);
  EXPECT_EQ(p.Default(), 0.0);
  EXPECT_EQ(p.Decimals(), 0);
  EXPECT_STREQ(p.GetNameForHost(), "");
  EXPECT_STREQ(p.GetLabelForHost(), "");
  EXPECT_STREQ(p.Group(), "");
  EXPECT_TRUE(p.Automatable());
}
