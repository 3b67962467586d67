#include "platform/core/Random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "sorting/SortData.h"

namespace korvenel {
namespace {

std::vector<int32_t> Draw(int32_t Range, size_t Count) {
  std::vector<int32_t> values(Count);
  for (int32_t& value : values)
    value = Random(Range);
  return values;
}

// Every value below the limit turns up about equally often and nothing outside it does.
TEST(RandomTest, DataValuesCoverTheWholeRangeEvenly) {
  Randomize();
  constexpr int32_t perValue = 200;
  std::vector<int32_t> counts(SortValueLimit, 0);
  for (int32_t value : Draw(SortValueLimit, SortValueLimit * perValue)) {
    ASSERT_GE(value, 0);
    ASSERT_LT(value, SortValueLimit);
    ++counts[value];
  }
  // Each count is binomial with mean 200 and deviation about 14; these bounds lie more than
  // seven deviations out, so only a skewed generator falls outside them.
  for (int32_t value = 0; value < SortValueLimit; ++value) {
    EXPECT_GT(counts[value], perValue / 2) << "value " << value;
    EXPECT_LT(counts[value], perValue * 3 / 2) << "value " << value;
  }
}

TEST(RandomTest, StaysBelowEveryRange) {
  Randomize();
  for (int32_t range : {1, 2, 3, 7, SortValueLimit, std::numeric_limits<int32_t>::max()}) {
    SCOPED_TRACE(testing::Message() << "range " << range);
    for (int32_t value : Draw(range, 1000)) {
      ASSERT_GE(value, 0);
      ASSERT_LT(value, range);
    }
  }
}

TEST(RandomTest, EmptyRangeGivesZero) {
  Randomize();
  for (int32_t range : {0, -1, -170, std::numeric_limits<int32_t>::min()}) {
    EXPECT_EQ(Random(range), 0) << "range " << range;
  }
}

// Two data sets made one right after the other must differ: the seed has to change faster
// than data sets can be asked for.
TEST(RandomTest, ReseedingGivesAFreshSequence) {
  Randomize();
  const std::vector<int32_t> first = Draw(SortValueLimit, SortDataCount);
  Randomize();
  const std::vector<int32_t> second = Draw(SortValueLimit, SortDataCount);
  EXPECT_NE(first, second);
}

}  // namespace
}  // namespace korvenel
