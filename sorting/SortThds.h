#pragma once

#include <cstdint>
#include <span>

#include "platform/core/SharedInt32.h"
#include "platform/core/Thread.h"
#include "platform/forms/PaintBox.h"
#include "platform/graphics/Canvas.h"
#include "sorting/SortStrategies.h"

namespace korvenel {

// Draws the bar of element Index, Length pixels long, with the canvas's pen: row
// 2 * Index + 1 from x = 0 to x = Length - 1. Drawing it again in the background colour
// erases it.
void DrawBar(TCanvas* Canvas, int32_t Index, int32_t Length);

// A worker: a thread that sorts one array in place with one strategy and has every exchange
// drawn on its panel, on the main thread, before it goes on sorting. It starts at once and
// releases itself when it ends.
class TSortThread : public TThread {
 public:
  TSortThread(TPaintBox* PaintBox, std::span<TSharedInt32> Values,
              const TThreadStartGate& Gate = {});

  // Hands one exchange to the main thread to be drawn and returns once it is on the screen.
  void ReportSwap(int32_t FirstValue, int32_t SecondValue, int32_t FirstIndex, int32_t SecondIndex);
  using TThread::Terminated;
  // The panel it draws on.
  TPaintBox* PaintBox() const { return FPaintBox; }

 protected:
  void Execute() override;
  virtual void SortValues(TSharedInt32* A, int32_t High) = 0;

 private:
  void DrawSwap();

  TPaintBox* FPaintBox;
  TSharedInt32* FData;
  int32_t FCount;
  int32_t FFirstValue = 0;
  int32_t FSecondValue = 0;
  int32_t FFirstIndex = 0;
  int32_t FSecondIndex = 0;
};

class TBubbleSort : public TSortThread {
 public:
  using TSortThread::TSortThread;

 protected:
  void SortValues(TSharedInt32* A, int32_t High) override { BubbleSortValues(*this, A, High); }
};

class TSelectionSort : public TSortThread {
 public:
  using TSortThread::TSortThread;

 protected:
  void SortValues(TSharedInt32* A, int32_t High) override { SelectionSortValues(*this, A, High); }
};

class TQuickSort : public TSortThread {
 public:
  using TSortThread::TSortThread;

 protected:
  void SortValues(TSharedInt32* A, int32_t High) override { QuickSortValues(*this, A, High); }
};

}  // namespace korvenel
