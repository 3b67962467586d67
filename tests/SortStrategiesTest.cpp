/*
 * Runs the bubble, selection and quick sorts on known and random arrays and checks each exchange
 * they report, the final order, the number of comparisons and the reads of the stop flag. A run
 * goes through RunCounted, which wraps one array twice: a recording host watches it while a
 * counting view hands its elements to the strategy. Both wrappers refer to the same live array,
 * and the host must be built before the sort starts because it copies the starting values. What
 * they gathered comes back as a TRun, which the tests compare with a written table, with a replay
 * of the reports or with the leading part of a longer run.
 */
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
  // Both values are the ones held before the exchange, so (8, 7, 0, 1) means that index 0 held 8
  // and now holds 7.
  int32_t FirstValue;
  int32_t SecondValue;
  int32_t FirstIndex;
  int32_t SecondIndex;
  // Member-wise equality lets EXPECT_EQ compare whole lists of reports, including their order.
  bool operator==(const TSwap&) const = default;
};

std::ostream& operator<<(std::ostream& Out, const TSwap& Swap) {
  return Out << "(" << Swap.FirstValue << ", " << Swap.SecondValue << ", " << Swap.FirstIndex
             << ", " << Swap.SecondIndex << ")";
}

// A count of exchanges that no recorded list can reach, so the stop flag stays clear for the whole
// run.
constexpr size_t NoStop = std::numeric_limits<size_t>::max();

// A host that records every report and checks it against the array it watches: when a
// report is made, its exchange has been made, and nothing else has changed: the array is the
// data it started from with every reported exchange replayed, and the values reported are
// the ones the two indices held before the exchange. The stop flag is set once StopAfter
// exchanges have been reported (0: set from the start).
template <class TElement>
class TRecordingHost {
 public:
  // FValues is a view of the live array, which must outlive the host, while FReplayed is a copy of
  // the values as they stand now. Building the host after the sort has begun would give the replay
  // a wrong starting point.
  TRecordingHost(std::span<const TElement> Values, size_t StopAfter)
      : FValues(Values), FReplayed(Values.begin(), Values.end()), FStopAfter(StopAfter) {}

  void ReportSwap(int32_t FirstValue, int32_t SecondValue, int32_t FirstIndex,
                  int32_t SecondIndex) {
    const TSwap swap{FirstValue, SecondValue, FirstIndex, SecondIndex};
    // Recorded before the range check, so a report with a bad index still appears in Swaps() and
    // counts towards StopAfter.
    FSwaps.push_back(swap);
    if (!InRange(FirstIndex) || !InRange(SecondIndex)) {
      ADD_FAILURE() << "report " << swap << " outside an array of " << FValues.size();
      return;
    }
    // FReplayed is still one exchange behind the live array here, so it can tell what the two
    // indices held before. With 8, 7, 6 and the report (8, 7, 0, 1), both values match; the replay
    // then becomes 7, 8, 6, and the live array must already look like that.
    EXPECT_EQ(FirstValue, FReplayed[FirstIndex]) << "report " << swap;
    EXPECT_EQ(SecondValue, FReplayed[SecondIndex]) << "report " << swap;
    std::swap(FReplayed[FirstIndex], FReplayed[SecondIndex]);
    // The whole array is compared, not just the two reported places, so a stray write elsewhere
    // shows up at the next report.
    for (size_t i = 0; i < FValues.size(); ++i)
      if (ValueAt(static_cast<int32_t>(i)) != FReplayed[i]) {
        ADD_FAILURE() << "report " << swap << ": element " << i << " is "
                      << ValueAt(static_cast<int32_t>(i)) << ", not " << FReplayed[i];
        // One difference per report is enough; a single misplaced element would otherwise repeat
        // in a long list of failures.
        break;
      }
  }

  // Logs the number of reports at each read of the flag, which is why FTestedAfter is mutable in a
  // const method. A read before the first exchange logs 0, and two reads after the same exchange
  // log the same number twice; both differ from the 1, 2, 3 that the tests expect.
  bool Terminated() const {
    FTestedAfter.push_back(FSwaps.size());
    if (!FSwaps.empty()) {
      const TSwap& last = FSwaps.back();
      // The last exchange must still stand when the flag is read, so each index now holds the
      // other's old value.
      EXPECT_EQ(ValueAt(last.FirstIndex), last.SecondValue) << "flag read before " << last;
      EXPECT_EQ(ValueAt(last.SecondIndex), last.FirstValue) << "flag read before " << last;
    }
    return FSwaps.size() >= FStopAfter;
  }

  const std::vector<TSwap>& Swaps() const { return FSwaps; }
  // For each read of the stop flag, how many exchanges had been reported by then.
  const std::vector<size_t>& TestedAfter() const { return FTestedAfter; }

 private:
  bool InRange(int32_t Index) const {
    // The sign is tested first, so that a negative index is not cast to a huge unsigned number.
    return Index >= 0 && static_cast<size_t>(Index) < FValues.size();
  }
  // The cast gives plain and shared elements the same int32_t form, so one host serves both kinds
  // of array.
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
  // Stands in for an element reference. Reading goes through the conversion to int32_t and is not
  // counted; comparing goes through the operators below and is. Once a strategy has copied an
  // element into an int32_t, comparing that copy with another plain integer is not counted either.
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
    // Copies the value into the element referred to, as assignment between real references does.
    // The reference members rule out a default assignment, and A[I] = A[J] needs this one.
    TElementRef& operator=(const TElementRef& Other) { return *this = static_cast<int32_t>(Other); }

    // The language derives <, >, <= and >= from this operator, also with the integer on the left
    // for the overload below. Without these overloads the conversion to int32_t would let the
    // built-in comparisons run uncounted.
    friend std::strong_ordering operator<=>(const TElementRef& Left, const TElementRef& Right) {
      // Only the left side's counter is raised, so comparing two elements of one view counts once.
      // The counter is a reference member, so it can change through a const operand.
      ++Left.FComparisons;
      return static_cast<int32_t>(Left) <=> static_cast<int32_t>(Right);
    }
    friend std::strong_ordering operator<=>(const TElementRef& Left, int32_t Right) {
      ++Left.FComparisons;
      return static_cast<int32_t>(Left) <=> Right;
    }
    // A hand-written <=> does not supply ==, so equality needs its own counted overloads; !=
    // follows from them.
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
  // Reached only for a value outside the enumerators.
  return "Unknown";
}

// High is the last index, not the element count, so an empty array is passed as -1. Being a
// template on the values, it takes both the counting view and a bare TSortData.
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
  // RunOnSortData sets this to -1, because no counting view takes part there.
  int64_t Comparisons;
  std::vector<int32_t> Final;
};

// Sorts Values in place through the counting view, watched by a recording host.
template <class TElement>
TRun RunCounted(TStrategy Strategy, std::span<TElement> Values, size_t StopAfter = NoStop) {
  TRecordingHost<TElement> host(Values, StopAfter);
  TCountingValues<TElement> a(Values);
  // The size is cast to a signed type before the subtraction, so an empty array gives -1 and not a
  // wrapped unsigned number.
  Sort(Strategy, host, a, static_cast<int32_t>(Values.size()) - 1);
  // The lists are copied out of the host, which ends with this function.
  return {host.Swaps(), host.TestedAfter(), a.Comparisons(),
          ToInts(std::span<const TElement>(Values))};
}

// Sorts a program array as the workers do: the strategy indexes the array itself.
TRun RunOnSortData(TStrategy Strategy, TSortData& Data) {
  TRecordingHost<TSharedInt32> host(Data, NoStop);
  Sort(Strategy, host, Data, SortDataCount - 1);
  return {host.Swaps(), host.TestedAfter(), -1, ToInts(std::span<const TSharedInt32>(Data))};
}

// Works on its own copy, so the caller's starting data stays as it was. The indices are used
// unchecked and must lie inside the array.
std::vector<int32_t> Replay(std::vector<int32_t> Values, const std::vector<TSwap>& Swaps) {
  for (const TSwap& swap : Swaps)
    std::swap(Values[swap.FirstIndex], Values[swap.SecondIndex]);
  return Values;
}

// The log of flag reads that is expected when the flag is read once after each exchange: three
// exchanges give 1, 2, 3, and none give an empty list.
std::vector<size_t> OneToN(size_t N) {
  std::vector<size_t> counts(N);
  for (size_t i = 0; i < N; ++i)
    counts[i] = i + 1;
  return counts;
}

// Counts the pairs in which a larger value stands before a smaller one; equal values do not count.
// Exchanging two misordered neighbours removes exactly one such pair, so this is the number of
// exchanges a bubble sort makes. Eight values in reverse order have 8 * 7 / 2 = 28.
int64_t Inversions(const std::vector<int32_t>& Values) {
  int64_t count = 0;
  for (size_t i = 0; i < Values.size(); ++i)
    for (size_t j = i + 1; j < Values.size(); ++j)
      count += Values[i] > Values[j] ? 1 : 0;
  return count;
}

// False for the quick sort, so its reads of the flag are not compared with OneToN.
bool TestsStopFlag(TStrategy Strategy) {
  return Strategy != TStrategy::Quick;
}

// ---------------------------------------------------------------------------------------------
// Small arrays with every report known in advance.

struct TExactCase {
  std::string Name;
  TStrategy Strategy;
  std::vector<int32_t> Data;
  // True sets the flag from the start, so a run ends at the first read, which comes after the
  // first exchange.
  bool StopSet;
  std::vector<TSwap> Expected;
  std::vector<int32_t> Final;
  int64_t Comparisons;  // -1 where the count is not fixed
};

std::ostream& operator<<(std::ostream& Out, const TExactCase& Case) {
  return Out << Case.Name;
}

// These arrays must be defined before ExactCases, which copies them during start-up; objects in
// one source file are initialised in the order of their definitions.
const std::vector<int32_t> ReverseEight{8, 7, 6, 5, 4, 3, 2, 1};
const std::vector<int32_t> AscendingEight{1, 2, 3, 4, 5, 6, 7, 8};
const std::vector<int32_t> FiveEqual{5, 5, 5, 5, 5};

// The counts show how the passes run. Bubble sort on eight elements compares all 7 neighbouring
// pairs in 8 passes, 56 in all, even on ordered data; selection sort makes 7 + 6 + ... + 1 = 28.
// In QuickReverseEight the first four exchanges already put the array in order, and the other four
// exchange an element with itself, which the quick sort reports too. The last two rows have the
// flag set but make no exchange, so the flag goes unread and the full count remains.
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
  const TExactCase& row = GetParam();
  // The run sorts in place and the table row is const, so it needs a copy.
  std::vector<int32_t> values = row.Data;
  const TRun run = RunCounted(row.Strategy, std::span<int32_t>(values), row.StopSet ? 0 : NoStop);

  EXPECT_EQ(run.Swaps, row.Expected);
  EXPECT_EQ(run.Final, row.Final);
  if (row.Comparisons >= 0) {
    EXPECT_EQ(run.Comparisons, row.Comparisons);
  }
  // The flag is read once after each exchange and nowhere else.
  if (TestsStopFlag(row.Strategy)) {
    EXPECT_EQ(run.TestedAfter, OneToN(run.Swaps.size()));
  }
}

INSTANTIATE_TEST_SUITE_P(SmallArrays, ExactReportsTest, testing::ValuesIn(ExactCases),
                         [](const testing::TestParamInfo<TExactCase>& Info) {
                           // The name becomes part of the test's name, so each row needs a unique
                           // one made of letters and digits.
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
      // Equal indices and equal values pass this check: (2, 2, 1, 1) is a sound quick sort report,
      // while the other two strategies must not make it.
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
    // Positions are settled from left to right. After (8, 1, 0, 7), a report for index 1 may
    // follow, or one for index 0 with a second index below 7, but not one that goes back.
    return testing::AssertionFailure() << Swap << " does not follow " << *Previous;
  }
  return testing::AssertionSuccess();
}

// Checks what holds for any run of Strategy over Original ending with Run.
void ExpectSoundRun(TStrategy Strategy, const std::vector<int32_t>& Original, const TRun& Run) {
  // Holds only for runs that reached their end; a stopped run is not sorted and is checked in
  // StopFlagTest instead.
  std::vector<int32_t> sorted = Original;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(Run.Final, sorted) << "not sorted, or the values changed";
  // The host looks at the array only when it is called, so an exchange made after the last call
  // would escape it. Replaying the reports against the final array catches that.
  EXPECT_EQ(Replay(Original, Run.Swaps), Run.Final) << "an exchange was made without a report";
  for (size_t k = 0; k < Run.Swaps.size(); ++k) {
    const TSwap* previous = k > 0 ? &Run.Swaps[k - 1] : nullptr;
    EXPECT_TRUE(ReportIsSound(Strategy, previous, Run.Swaps[k])) << "report " << k;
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
  // For 5 elements this gives 5 * 4 = 20 for bubble sort and the next line gives 10 for selection
  // sort, the same counts as in the table of exact cases.
  if (Strategy == TStrategy::Bubble) return N * (N > 0 ? N - 1 : 0);
  if (Strategy == TStrategy::Selection) return N * (N > 0 ? N - 1 : 0) / 2;
  return -1;
}

// Both ends are included, so the values below SortValueLimit are written as 0 to SortValueLimit -
// 1.
struct TValueRange {
  int32_t Low;
  int32_t High;
};

std::vector<int32_t> RandomValues(size_t Count, TValueRange Range, uint32_t Seed) {
  // A fixed seed makes a failure repeatable. The standard fixes the engine's output but not the
  // distribution's, so another library may draw other values, and no test should rely on
  // particular ones.
  std::mt19937 engine(Seed);
  std::uniform_int_distribution<int32_t> draw(Range.Low, Range.High);
  std::vector<int32_t> values(Count);
  for (int32_t& value : values)
    value = draw(engine);
  return values;
}

class RandomDataTest : public testing::TestWithParam<TStrategy> {};

TEST_P(RandomDataTest, SortsEverySizeAndReportsFaithfully) {
  const TStrategy strategy = GetParam();
  // Size 0 passes -1 as the last index, where any report would fail the host's range check. The 16
  // sizes, 5 ranges and 4 seeds make 320 runs for each strategy.
  const std::vector<size_t> sizes{0, 1, 2, 3, 4, 5, 7, 8, 13, 16, 31, 64, 100, 115, 116, 200};
  // Few distinct values give many equal elements; the full range catches any comparison
  // that is not signed 32-bit.
  const std::vector<TValueRange> ranges{
      {0, 1},
      {0, 4},
      {0, SortValueLimit - 1},
      {-50, 50},
      {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}};
  for (size_t size : sizes) {
    for (const TValueRange& range : ranges) {
      for (uint32_t seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(testing::Message() << "size " << size << ", values " << range.Low << ".."
                                        << range.High << ", seed " << seed);
        const std::vector<int32_t> original = RandomValues(size, range, seed);
        std::vector<int32_t> values = original;
        const TRun run = RunCounted(strategy, std::span<int32_t>(values));
        ExpectSoundRun(strategy, original, run);
        const int64_t expected = FixedComparisons(strategy, static_cast<int64_t>(size));
        if (expected >= 0) {
          EXPECT_EQ(run.Comparisons, expected);
        }
      }
    }
  }
}

TEST_P(RandomDataTest, SortsProgramArrays) {
  const TStrategy strategy = GetParam();
  // Random data sets as the program makes them, and the orders that make the most or the
  // fewest exchanges.
  std::vector<std::vector<int32_t>> dataSets;
  for (uint32_t seed = 1; seed <= 6; ++seed)
    dataSets.push_back(RandomValues(SortDataCount, {0, SortValueLimit - 1}, seed));
  std::vector<int32_t> ascending(SortDataCount);
  for (int32_t i = 0; i < SortDataCount; ++i)
    ascending[i] = i;
  // Sets 0 to 5 are random, 6 is ascending, 7 descending and 8 all equal; these are the numbers
  // the trace below prints.
  dataSets.push_back(ascending);
  dataSets.push_back(std::vector<int32_t>(ascending.rbegin(), ascending.rend()));
  dataSets.push_back(std::vector<int32_t>(SortDataCount, 0));

  for (size_t set = 0; set < dataSets.size(); ++set) {
    SCOPED_TRACE(testing::Message() << "data set " << set);
    const std::vector<int32_t>& original = dataSets[set];
    TSortData counted;
    std::copy(original.begin(), original.end(), counted.begin());
    // Copied before the first run, which sorts counted in place; both runs must start from the
    // same data.
    TSortData direct = counted;

    const TRun run = RunCounted(strategy, std::span<TSharedInt32>(counted));
    ExpectSoundRun(strategy, original, run);
    if (strategy == TStrategy::Bubble) {
      // 115 * 114, written out so that it does not depend on FixedComparisons. It changes if the
      // size of the program's array does.
      EXPECT_EQ(run.Comparisons, 13110);
    }
    if (strategy == TStrategy::Selection) {
      // Half of the bubble count: 114 + 113 + ... + 1.
      EXPECT_EQ(run.Comparisons, 6555);
    }

    // Indexing the array itself must give the very same run.
    const TRun directRun = RunOnSortData(strategy, direct);
    // Comparisons is left out, as the direct run does not count them. Equal reports show that the
    // counting view does not alter what the strategy does.
    EXPECT_EQ(directRun.Swaps, run.Swaps);
    EXPECT_EQ(directRun.Final, run.Final);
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
  const TStrategy strategy = GetParam();
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    const std::vector<int32_t> original =
        RandomValues(SortDataCount, {0, SortValueLimit - 1}, seed);
    TSortData full;
    std::copy(original.begin(), original.end(), full.begin());
    // The uninterrupted run supplies the reports that each stopped run below must begin with.
    const TRun fullRun = RunCounted(strategy, std::span<TSharedInt32>(full));

    for (size_t stopAfter : {size_t{1}, size_t{2}, size_t{17}, size_t{500}}) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << ", stop after " << stopAfter);
      // Keeps the prefix below inside the list of reports. It is strict so that a stop really cuts
      // the run short instead of meeting its natural end.
      ASSERT_GT(fullRun.Swaps.size(), stopAfter);
      TSortData data;
      std::copy(original.begin(), original.end(), data.begin());
      const TRun run = RunCounted(strategy, std::span<TSharedInt32>(data), stopAfter);

      const std::vector<TSwap> prefix(fullRun.Swaps.begin(), fullRun.Swaps.begin() + stopAfter);
      EXPECT_EQ(run.Swaps, prefix);
      // Replaying just the prefix gives the half-sorted array that must be left behind; one more
      // exchange, reported or not, would differ.
      EXPECT_EQ(run.Final, Replay(original, prefix));
      // With a stop after 2, the reads log 1 and 2. The second returns true, and a further read
      // would add an entry.
      EXPECT_EQ(run.TestedAfter, OneToN(stopAfter));
    }
  }
}

// The quick sort is left out, in line with TestsStopFlag.
INSTANTIATE_TEST_SUITE_P(StoppableStrategies, StopFlagTest,
                         testing::Values(TStrategy::Bubble, TStrategy::Selection),
                         [](const testing::TestParamInfo<TStrategy>& Info) {
                           return StrategyName(Info.param);
                         });

}  // namespace
}  // namespace korvenel
