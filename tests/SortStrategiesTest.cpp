#include "sorting/SortStrategies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "platform/core/SharedInt32.h"
#include "sorting/SortData.h"

namespace korvenel {
namespace {

// One exchange report as a strategy makes it.
struct TSwap {
  int32_t FirstValue;
  int32_t SecondValue;
  int32_t FirstIndex;
  int32_t SecondIndex;
  bool operator==(const TSwap&) const = default;
};

std::ostream& operator<<(std::ostream& Out, const TSwap& Swap) {
  return Out << "(" << Swap.FirstValue << ", " << Swap.SecondValue << ", " << Swap.FirstIndex
             << ", " << Swap.SecondIndex << ")";
}

constexpr size_t NoStop = std::numeric_limits<size_t>::max();

// A host that records every report and checks it against the array it watches: when a
// report is made, its exchange has been made, and nothing else has changed: the array is the
// data it started from with every reported exchange replayed, and the values reported are
// the ones the two indices held before the exchange. The stop flag is set once StopAfter
// exchanges have been reported (0: set from the start).
template <class TElement>
class TRecordingHost {
 public:
  TRecordingHost(std::span<const TElement> Values, size_t StopAfter)
      : FValues(Values), FReplayed(Values.begin(), Values.end()), FStopAfter(StopAfter) {}

  void ReportSwap(int32_t FirstValue, int32_t SecondValue, int32_t FirstIndex,
                  int32_t SecondIndex) {
    const TSwap Swap{FirstValue, SecondValue, FirstIndex, SecondIndex};
    FSwaps.push_back(Swap);
    if (!InRange(FirstIndex) || !InRange(SecondIndex)) {
      ADD_FAILURE() << "report " << Swap << " outside an array of " << FValues.size();
      return;
    }
    EXPECT_EQ(FirstValue, FReplayed[FirstIndex]) << "report " << Swap;
    EXPECT_EQ(SecondValue, FReplayed[SecondIndex]) << "report " << Swap;
    std::swap(FReplayed[FirstIndex], FReplayed[SecondIndex]);
    for (size_t I = 0; I < FValues.size(); ++I)
      if (ValueAt(static_cast<int32_t>(I)) != FReplayed[I]) {
        ADD_FAILURE() << "report " << Swap << ": element " << I << " is "
                      << ValueAt(static_cast<int32_t>(I)) << ", not " << FReplayed[I];
        break;
      }
  }

  bool Terminated() const {
    FTestedAfter.push_back(FSwaps.size());
    if (!FSwaps.empty()) {
      const TSwap& Last = FSwaps.back();
      EXPECT_EQ(ValueAt(Last.FirstIndex), Last.SecondValue) << "flag read before " << Last;
      EXPECT_EQ(ValueAt(Last.SecondIndex), Last.FirstValue) << "flag read before " << Last;
    }
    return FSwaps.size() >= FStopAfter;
  }

  const std::vector<TSwap>& Swaps() const { return FSwaps; }
  // For each read of the stop flag, how many exchanges had been reported by then.
  const std::vector<size_t>& TestedAfter() const { return FTestedAfter; }

 private:
  bool InRange(int32_t Index) const {
    return Index >= 0 && static_cast<size_t>(Index) < FValues.size();
  }
  int32_t ValueAt(int32_t Index) const { return static_cast<int32_t>(FValues[Index]); }

  std::span<const TElement> FValues;
  std::vector<int32_t> FReplayed;
  size_t FStopAfter;
  std::vector<TSwap> FSwaps;
  mutable std::vector<size_t> FTestedAfter;
};

// An indexable view of an array whose elements count every comparison made on them, so the
// strategies can be measured without being changed.
template <class TElement>
class TCountingValues {
 public:
  class TElementRef {
   public:
    TElementRef(TElement& Element, int64_t& Comparisons)
        : FElement(Element), FComparisons(Comparisons) {}
    TElementRef(const TElementRef&) = default;

    operator int32_t() const { return static_cast<int32_t>(FElement); }
    TElementRef& operator=(int32_t Value) {
      FElement = Value;
      return *this;
    }
    TElementRef& operator=(const TElementRef& Other) { return *this = static_cast<int32_t>(Other); }

    friend std::strong_ordering operator<=>(const TElementRef& Left, const TElementRef& Right) {
      ++Left.FComparisons;
      return static_cast<int32_t>(Left) <=> static_cast<int32_t>(Right);
    }
    friend std::strong_ordering operator<=>(const TElementRef& Left, int32_t Right) {
      ++Left.FComparisons;
      return static_cast<int32_t>(Left) <=> Right;
    }
    friend bool operator==(const TElementRef& Left, const TElementRef& Right) {
      ++Left.FComparisons;
      return static_cast<int32_t>(Left) == static_cast<int32_t>(Right);
    }
    friend bool operator==(const TElementRef& Left, int32_t Right) {
      ++Left.FComparisons;
      return static_cast<int32_t>(Left) == Right;
    }

   private:
    TElement& FElement;
    int64_t& FComparisons;
  };

  explicit TCountingValues(std::span<TElement> Values) : FValues(Values) {}

  TElementRef operator[](int32_t Index) {
    EXPECT_TRUE(Index >= 0 && static_cast<size_t>(Index) < FValues.size())
        << "index " << Index << " outside an array of " << FValues.size();
    return TElementRef(FValues[Index], FComparisons);
  }
  int64_t Comparisons() const { return FComparisons; }

 private:
  std::span<TElement> FValues;
  int64_t FComparisons = 0;
};

enum class TStrategy { Bubble, Selection, Quick };

std::string StrategyName(TStrategy Strategy) {
  switch (Strategy) {
    case TStrategy::Bubble:
      return "Bubble";
    case TStrategy::Selection:
      return "Selection";
    case TStrategy::Quick:
      return "Quick";
  }
  return "Unknown";
}

template <class THost, class TValues>
void Sort(TStrategy Strategy, THost& Host, TValues& A, int32_t High) {
  switch (Strategy) {
    case TStrategy::Bubble:
      BubbleSortValues(Host, A, High);
      break;
    case TStrategy::Selection:
      SelectionSortValues(Host, A, High);
      break;
    case TStrategy::Quick:
      QuickSortValues(Host, A, High);
      break;
  }
}

template <class TElement>
std::vector<int32_t> ToInts(std::span<const TElement> Values) {
  return std::vector<int32_t>(Values.begin(), Values.end());
}

struct TRun {
  std::vector<TSwap> Swaps;
  std::vector<size_t> TestedAfter;
  int64_t Comparisons;
  std::vector<int32_t> Final;
};

// Sorts Values in place through the counting view, watched by a recording host.
template <class TElement>
TRun RunCounted(TStrategy Strategy, std::span<TElement> Values, size_t StopAfter = NoStop) {
  TRecordingHost<TElement> Host(Values, StopAfter);
  TCountingValues<TElement> A(Values);
  Sort(Strategy, Host, A, static_cast<int32_t>(Values.size()) - 1);
  return {Host.Swaps(), Host.TestedAfter(), A.Comparisons(),
          ToInts(std::span<const TElement>(Values))};
}

// Sorts a program array as the workers do: the strategy indexes the array itself.
TRun RunOnSortData(TStrategy Strategy, TSortData& Data) {
  TRecordingHost<TSharedInt32> Host(Data, NoStop);
  Sort(Strategy, Host, Data, SortDataCount - 1);
  return {Host.Swaps(), Host.TestedAfter(), -1, ToInts(std::span<const TSharedInt32>(Data))};
}

std::vector<int32_t> Replay(std::vector<int32_t> Values, const std::vector<TSwap>& Swaps) {
  for (const TSwap& Swap : Swaps)
    std::swap(Values[Swap.FirstIndex], Values[Swap.SecondIndex]);
  return Values;
}

std::vector<size_t> OneToN(size_t N) {
  std::vector<size_t> Counts(N);
  for (size_t I = 0; I < N; ++I)
    Counts[I] = I + 1;
  return Counts;
}

int64_t Inversions(const std::vector<int32_t>& Values) {
  int64_t Count = 0;
  for (size_t I = 0; I < Values.size(); ++I)
    for (size_t J = I + 1; J < Values.size(); ++J)
      Count += Values[I] > Values[J] ? 1 : 0;
  return Count;
}

bool TestsStopFlag(TStrategy Strategy) {
  return Strategy != TStrategy::Quick;
}

// ---------------------------------------------------------------------------------------------
// Small arrays with every report known in advance.

struct TExactCase {
  std::string Name;
  TStrategy Strategy;
  std::vector<int32_t> Data;
  bool StopSet;
  std::vector<TSwap> Expected;
  std::vector<int32_t> Final;
  int64_t Comparisons;  // -1 where the count is not fixed
};

std::ostream& operator<<(std::ostream& Out, const TExactCase& Case) {
  return Out << Case.Name;
}

const std::vector<int32_t> ReverseEight{8, 7, 6, 5, 4, 3, 2, 1};
const std::vector<int32_t> AscendingEight{1, 2, 3, 4, 5, 6, 7, 8};
const std::vector<int32_t> FiveEqual{5, 5, 5, 5, 5};

const std::vector<TExactCase> ExactCases{
    {"BubbleReverseEight",
     TStrategy::Bubble,
     ReverseEight,
     false,
     {{8, 7, 0, 1}, {8, 6, 1, 2}, {8, 5, 2, 3}, {8, 4, 3, 4}, {8, 3, 4, 5}, {8, 2, 5, 6},
      {8, 1, 6, 7}, {7, 6, 0, 1}, {7, 5, 1, 2}, {7, 4, 2, 3}, {7, 3, 3, 4}, {7, 2, 4, 5},
      {7, 1, 5, 6}, {6, 5, 0, 1}, {6, 4, 1, 2}, {6, 3, 2, 3}, {6, 2, 3, 4}, {6, 1, 4, 5},
      {5, 4, 0, 1}, {5, 3, 1, 2}, {5, 2, 2, 3}, {5, 1, 3, 4}, {4, 3, 0, 1}, {4, 2, 1, 2},
      {4, 1, 2, 3}, {3, 2, 0, 1}, {3, 1, 1, 2}, {2, 1, 0, 1}},
     AscendingEight,
     56},
    {"SelectionReverseEight",
     TStrategy::Selection,
     ReverseEight,
     false,
     {{8, 1, 0, 7}, {7, 2, 1, 6}, {6, 3, 2, 5}, {5, 4, 3, 4}},
     AscendingEight,
     28},
    {"QuickReverseEight",
     TStrategy::Quick,
     ReverseEight,
     false,
     {{8, 1, 0, 7},
      {7, 2, 1, 6},
      {6, 3, 2, 5},
      {5, 4, 3, 4},
      {2, 2, 1, 1},
      {3, 3, 2, 2},
      {6, 6, 5, 5},
      {7, 7, 6, 6}},
     AscendingEight,
     -1},
    {"BubbleFiveEqual", TStrategy::Bubble, FiveEqual, false, {}, FiveEqual, 20},
    {"SelectionFiveEqual", TStrategy::Selection, FiveEqual, false, {}, FiveEqual, 10},
    {"QuickFiveEqual",
     TStrategy::Quick,
     FiveEqual,
     false,
     {{5, 5, 0, 4}, {5, 5, 1, 3}, {5, 5, 2, 2}, {5, 5, 0, 1}, {5, 5, 3, 4}},
     FiveEqual,
     -1},
    {"BubbleAscendingEight", TStrategy::Bubble, AscendingEight, false, {}, AscendingEight, 56},
    {"SelectionAscendingEight",
     TStrategy::Selection,
     AscendingEight,
     false,
     {},
     AscendingEight,
     28},
    {"QuickAscendingEight",
     TStrategy::Quick,
     AscendingEight,
     false,
     {{4, 4, 3, 3}, {2, 2, 1, 1}, {6, 6, 5, 5}, {7, 7, 6, 6}},
     AscendingEight,
     -1},
    {"BubbleSingle", TStrategy::Bubble, {42}, false, {}, {42}, 0},
    {"SelectionSingle", TStrategy::Selection, {42}, false, {}, {42}, 0},
    {"QuickSingle", TStrategy::Quick, {42}, false, {{42, 42, 0, 0}}, {42}, -1},
    {"BubbleTwo", TStrategy::Bubble, {2, 1}, false, {{2, 1, 0, 1}}, {1, 2}, 2},
    {"SelectionTwo", TStrategy::Selection, {2, 1}, false, {{2, 1, 0, 1}}, {1, 2}, 1},
    {"QuickTwo", TStrategy::Quick, {2, 1}, false, {{2, 1, 0, 1}}, {1, 2}, -1},
    {"BubbleStopsAfterFirstExchange",
     TStrategy::Bubble,
     ReverseEight,
     true,
     {{8, 7, 0, 1}},
     {7, 8, 6, 5, 4, 3, 2, 1},
     1},
    {"SelectionStopsAfterFirstExchange",
     TStrategy::Selection,
     ReverseEight,
     true,
     {{8, 1, 0, 7}},
     {1, 7, 6, 5, 4, 3, 2, 8},
     1},
    {"BubbleStopUnreadWithoutExchange",
     TStrategy::Bubble,
     AscendingEight,
     true,
     {},
     AscendingEight,
     56},
    {"SelectionStopUnreadWithoutExchange",
     TStrategy::Selection,
     AscendingEight,
     true,
     {},
     AscendingEight,
     28},
};

class ExactReportsTest : public testing::TestWithParam<TExactCase> {};

TEST_P(ExactReportsTest, MakesExactlyTheseReports) {
  const TExactCase& Case = GetParam();
  std::vector<int32_t> Values = Case.Data;
  const TRun Run = RunCounted(Case.Strategy, std::span<int32_t>(Values), Case.StopSet ? 0 : NoStop);

  EXPECT_EQ(Run.Swaps, Case.Expected);
  EXPECT_EQ(Run.Final, Case.Final);
  if (Case.Comparisons >= 0) {
    EXPECT_EQ(Run.Comparisons, Case.Comparisons);
  }
  // The flag is read once after each exchange and nowhere else.
  if (TestsStopFlag(Case.Strategy)) {
    EXPECT_EQ(Run.TestedAfter, OneToN(Run.Swaps.size()));
  }
}

INSTANTIATE_TEST_SUITE_P(SmallArrays, ExactReportsTest, testing::ValuesIn(ExactCases),
                         [](const testing::TestParamInfo<TExactCase>& Info) {
                           return Info.param.Name;
                         });

// ---------------------------------------------------------------------------------------------
// Random data: properties every run must have.

// Checks the shape of one report of Strategy, given the one before it (null for the first).
testing::AssertionResult ReportIsSound(TStrategy Strategy, const TSwap* Previous,
                                       const TSwap& Swap) {
  if (Strategy == TStrategy::Quick) {
    // Both scans stop at the pivot value, so the left value is never below the right one.
    if (Swap.FirstIndex > Swap.SecondIndex || Swap.FirstValue < Swap.SecondValue) {
      return testing::AssertionFailure() << Swap << " exchanges an ordered pair";
    }
  } else if (Swap.FirstIndex >= Swap.SecondIndex || Swap.FirstValue <= Swap.SecondValue) {
    return testing::AssertionFailure() << Swap << " is not a strictly misordered pair";
  }
  if (Strategy == TStrategy::Bubble && Swap.SecondIndex != Swap.FirstIndex + 1) {
    return testing::AssertionFailure() << Swap << " is not a pair of neighbours";
  }
  // The exchanges for one position come in one scan from the end towards it.
  if (Strategy == TStrategy::Selection && Previous != nullptr &&
      (Swap.FirstIndex < Previous->FirstIndex ||
       (Swap.FirstIndex == Previous->FirstIndex && Swap.SecondIndex >= Previous->SecondIndex))) {
    return testing::AssertionFailure() << Swap << " does not follow " << *Previous;
  }
  return testing::AssertionSuccess();
}

// Checks what holds for any run of Strategy over Original ending with Run.
void ExpectSoundRun(TStrategy Strategy, const std::vector<int32_t>& Original, const TRun& Run) {
  std::vector<int32_t> Sorted = Original;
  std::sort(Sorted.begin(), Sorted.end());
  EXPECT_EQ(Run.Final, Sorted) << "not sorted, or the values changed";
  EXPECT_EQ(Replay(Original, Run.Swaps), Run.Final) << "an exchange was made without a report";
  for (size_t K = 0; K < Run.Swaps.size(); ++K) {
    const TSwap* Previous = K > 0 ? &Run.Swaps[K - 1] : nullptr;
    EXPECT_TRUE(ReportIsSound(Strategy, Previous, Run.Swaps[K])) << "report " << K;
  }
  if (TestsStopFlag(Strategy)) {
    EXPECT_EQ(Run.TestedAfter, OneToN(Run.Swaps.size()));
  }
  if (Strategy == TStrategy::Bubble) {
    EXPECT_EQ(static_cast<int64_t>(Run.Swaps.size()), Inversions(Original));
  }
}

// Comparisons the full passes make on N elements; the quick sort has no fixed count.
int64_t FixedComparisons(TStrategy Strategy, int64_t N) {
  if (Strategy == TStrategy::Bubble) return N * (N > 0 ? N - 1 : 0);
  if (Strategy == TStrategy::Selection) return N * (N > 0 ? N - 1 : 0) / 2;
  return -1;
}

struct TValueRange {
  int32_t Low;
  int32_t High;
};

std::vector<int32_t> RandomValues(size_t Count, TValueRange Range, uint32_t Seed) {
  std::mt19937 Engine(Seed);
  std::uniform_int_distribution<int32_t> Draw(Range.Low, Range.High);
  std::vector<int32_t> Values(Count);
  for (int32_t& Value : Values)
    Value = Draw(Engine);
  return Values;
}

class RandomDataTest : public testing::TestWithParam<TStrategy> {};

TEST_P(RandomDataTest, SortsEverySizeAndReportsFaithfully) {
  const TStrategy Strategy = GetParam();
  const std::vector<size_t> Sizes{0, 1, 2, 3, 4, 5, 7, 8, 13, 16, 31, 64, 100, 115, 116, 200};
  // Few distinct values give many equal elements; the full range catches any comparison
  // that is not signed 32-bit.
  const std::vector<TValueRange> Ranges{
      {0, 1},
      {0, 4},
      {0, SortValueLimit - 1},
      {-50, 50},
      {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}};
  for (size_t Size : Sizes) {
    for (const TValueRange& Range : Ranges) {
      for (uint32_t Seed = 1; Seed <= 4; ++Seed) {
        SCOPED_TRACE(testing::Message() << "size " << Size << ", values " << Range.Low << ".."
                                        << Range.High << ", seed " << Seed);
        const std::vector<int32_t> Original = RandomValues(Size, Range, Seed);
        std::vector<int32_t> Values = Original;
        const TRun Run = RunCounted(Strategy, std::span<int32_t>(Values));
        ExpectSoundRun(Strategy, Original, Run);
        const int64_t Expected = FixedComparisons(Strategy, static_cast<int64_t>(Size));
        if (Expected >= 0) {
          EXPECT_EQ(Run.Comparisons, Expected);
        }
      }
    }
  }
}

TEST_P(RandomDataTest, SortsProgramArrays) {
  const TStrategy Strategy = GetParam();
  // Random data sets as the program makes them, and the orders that make the most or the
  // fewest exchanges.
  std::vector<std::vector<int32_t>> DataSets;
  for (uint32_t Seed = 1; Seed <= 6; ++Seed)
    DataSets.push_back(RandomValues(SortDataCount, {0, SortValueLimit - 1}, Seed));
  std::vector<int32_t> Ascending(SortDataCount);
  for (int32_t I = 0; I < SortDataCount; ++I)
    Ascending[I] = I;
  DataSets.push_back(Ascending);
  DataSets.push_back(std::vector<int32_t>(Ascending.rbegin(), Ascending.rend()));
  DataSets.push_back(std::vector<int32_t>(SortDataCount, 0));

  for (size_t Set = 0; Set < DataSets.size(); ++Set) {
    SCOPED_TRACE(testing::Message() << "data set " << Set);
    const std::vector<int32_t>& Original = DataSets[Set];
    TSortData Counted;
    std::copy(Original.begin(), Original.end(), Counted.begin());
    TSortData Direct = Counted;

    const TRun Run = RunCounted(Strategy, std::span<TSharedInt32>(Counted));
    ExpectSoundRun(Strategy, Original, Run);
    if (Strategy == TStrategy::Bubble) {
      EXPECT_EQ(Run.Comparisons, 13110);
    }
    if (Strategy == TStrategy::Selection) {
      EXPECT_EQ(Run.Comparisons, 6555);
    }

    // Indexing the array itself must give the very same run.
    const TRun DirectRun = RunOnSortData(Strategy, Direct);
    EXPECT_EQ(DirectRun.Swaps, Run.Swaps);
    EXPECT_EQ(DirectRun.Final, Run.Final);
  }
}

INSTANTIATE_TEST_SUITE_P(AllStrategies, RandomDataTest,
                         testing::Values(TStrategy::Bubble, TStrategy::Selection, TStrategy::Quick),
                         [](const testing::TestParamInfo<TStrategy>& Info) {
                           return StrategyName(Info.param);
                         });

// ---------------------------------------------------------------------------------------------
// The stop flag in the middle of a run.

class StopFlagTest : public testing::TestWithParam<TStrategy> {};

// With the flag set after the K-th exchange the sort makes exactly the first K reports of
// the unstopped run, makes those exchanges and touches nothing else.
TEST_P(StopFlagTest, StopsRightAfterTheExchangeThatSawTheFlag) {
  const TStrategy Strategy = GetParam();
  for (uint32_t Seed = 1; Seed <= 3; ++Seed) {
    const std::vector<int32_t> Original =
        RandomValues(SortDataCount, {0, SortValueLimit - 1}, Seed);
    TSortData Full;
    std::copy(Original.begin(), Original.end(), Full.begin());
    const TRun FullRun = RunCounted(Strategy, std::span<TSharedInt32>(Full));

    for (size_t StopAfter : {size_t{1}, size_t{2}, size_t{17}, size_t{500}}) {
      SCOPED_TRACE(testing::Message() << "seed " << Seed << ", stop after " << StopAfter);
      ASSERT_GT(FullRun.Swaps.size(), StopAfter);
      TSortData Data;
      std::copy(Original.begin(), Original.end(), Data.begin());
      const TRun Run = RunCounted(Strategy, std::span<TSharedInt32>(Data), StopAfter);

      const std::vector<TSwap> Prefix(FullRun.Swaps.begin(), FullRun.Swaps.begin() + StopAfter);
      EXPECT_EQ(Run.Swaps, Prefix);
      EXPECT_EQ(Run.Final, Replay(Original, Prefix));
      EXPECT_EQ(Run.TestedAfter, OneToN(StopAfter));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(StoppableStrategies, StopFlagTest,
                         testing::Values(TStrategy::Bubble, TStrategy::Selection),
                         [](const testing::TestParamInfo<TStrategy>& Info) {
                           return StrategyName(Info.param);
                         });

}  // namespace
}  // namespace korvenel
