#include "platform/core/Random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "sorting/SortData.h"

namespace korvenel {
namespace {

std::vector<int32_t> Draw(int32_t Range, size_t Count) {
  std::vector<int32_t> Values(Count);
  for (int32_t& Value : Values)
    Value = Random(Range);
  return Values;
}

// Every value below the limit turns up about equally often and nothing outside it does.
TEST(RandomTest, DataValuesCoverTheWholeRangeEvenly) {
  Randomize();
  constexpr int32_t PerValue = 200;
  std::vector<int32_t> Counts(SortValueLimit, 0);
  for (int32_t Value : Draw(SortValueLimit, SortValueLimit * PerValue)) {
    ASSERT_GE(Value, 0);
    ASSERT_LT(Value, SortValueLimit);
    ++Counts[Value];
  }
  // Each count is binomial with mean 200 and deviation about 14; these bounds lie more than
  // seven deviations out, so only a skewed generator falls outside them.
  for (int32_t Value = 0; Value < SortValueLimit; ++Value) {
    EXPECT_GT(Counts[Value], PerValue / 2) << "value " << Value;
    EXPECT_LT(Counts[Value], PerValue * 3 / 2) << "value " << Value;
  }
}

TEST(RandomTest, StaysBelowEveryRange) {
  Randomize();
  for (int32_t Range : {1, 2, 3, 7, SortValueLimit, std::numeric_limits<int32_t>::max()}) {
    SCOPED_TRACE(testing::Message() << "range " << Range);
    for (int32_t Value : Draw(Range, 1000)) {
      ASSERT_GE(Value, 0);
      ASSERT_LT(Value, Range);
    }
  }
}

TEST(RandomTest, EmptyRangeGivesZero) {
  Randomize();
  for (int32_t Range : {0, -1, -170, std::numeric_limits<int32_t>::min()}) {
    EXPECT_EQ(Random(Range), 0) << "range " << Range;
  }
}

// Two data sets made one right after the other must differ: the seed has to change faster
// than data sets can be asked for.
TEST(RandomTest, ReseedingGivesAFreshSequence) {
  Randomize();
  const std::vector<int32_t> First = Draw(SortValueLimit, SortDataCount);
  Randomize();
  const std::vector<int32_t> Second = Draw(SortValueLimit, SortDataCount);
  EXPECT_NE(First, Second);
}

}  // namespace
}  // namespace korvenel
