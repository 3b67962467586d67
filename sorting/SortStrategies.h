#pragma once

#include <cstdint>

namespace korvenel {

// The three sorting strategies. Each sorts A[0..High] in place into ascending order and
// reports every exchange to its host, with the values from before it, as soon as it is made.
// A host offers two operations:
//
//   void ReportSwap(int32_t FirstValue, int32_t SecondValue, int32_t FirstIndex,
//                   int32_t SecondIndex);   // returns once the exchange has been shown
//   bool Terminated() const;                // the stop flag
//
// The sort workers are the hosts in the program; tests drive the same code with a recording
// host and no thread. A is anything indexable whose elements compare and assign as int32_t.

// Exchanges positions I and J, then reports the exchange with the values they held before.
// The array changes first so that whatever a reader draws from it meanwhile, the old or the
// new value of a row, the report's drawing (erase the old bar, draw the new one) leaves the
// row showing exactly its new value.
template <class THost, class TValues>
void ExchangeValues(THost& Host, TValues& A, int32_t I, int32_t J) {
  const int32_t first = A[I];
  const int32_t second = A[J];
  A[I] = second;
  A[J] = first;
  Host.ReportSwap(first, second, I, J);
}

// High + 1 full passes over all neighbouring pairs, with no early finish.
template <class THost, class TValues>
void BubbleSortValues(THost& Host, TValues& A, int32_t High) {
  if (High < 0) return;
  for (int32_t pass = 0; pass <= High; ++pass) {
    for (int32_t J = 0; J < High; ++J) {
      if (A[J] > A[J + 1]) {
        ExchangeValues(Host, A, J, J + 1);
        if (Host.Terminated()) return;
      }
    }
  }
}

// Scans from the end towards I + 1 and exchanges every element smaller than the current
// A[I] into position I at once; no index of the minimum is kept.
template <class THost, class TValues>
void SelectionSortValues(THost& Host, TValues& A, int32_t High) {
  for (int32_t I = 0; I < High; ++I) {
    for (int32_t J = High; J > I; --J) {
      if (A[I] > A[J]) {
        ExchangeValues(Host, A, I, J);
        if (Host.Terminated()) return;
      }
    }
  }
}

// Hoare partitioning around the value of the middle element. Both scans stop on elements
// equal to the pivot, so those are exchanged too, and an element meeting itself (Lo = Hi)
// is exchanged with itself; every such exchange is reported. The left part is finished
// before the right part is begun. The quick sort has no stop point.
template <class THost, class TValues>
void QuickSortRange(THost& Host, TValues& A, int32_t Lo0, int32_t Hi0) {
  int32_t Lo = Lo0;
  int32_t Hi = Hi0;
  const int32_t Pivot = A[(Lo0 + Hi0) / 2];
  do {
    while (A[Lo] < Pivot)
      ++Lo;
    while (A[Hi] > Pivot)
      --Hi;
    if (Lo <= Hi) {
      ExchangeValues(Host, A, Lo, Hi);
      ++Lo;
      --Hi;
    }
  } while (Lo <= Hi);
  if (Hi > Lo0) QuickSortRange(Host, A, Lo0, Hi);
  if (Lo < Hi0) QuickSortRange(Host, A, Lo, Hi0);
}

template <class THost, class TValues>
void QuickSortValues(THost& Host, TValues& A, int32_t High) {
  // An empty array has no middle element to take the pivot from.
  if (High < 0) return;
  QuickSortRange(Host, A, 0, High);
}

}  // namespace korvenel
