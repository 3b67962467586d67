/*
 * Runs a sort on a worker thread and passes each exchange through member fields to a drawing step
 * on the main thread.
 */
#include "sorting/SortThds.h"

namespace korvenel {

void DrawBar(TCanvas* Canvas, int32_t Index, int32_t Length) {
  const int32_t y = 2 * Index + 1;
  Canvas->Polyline({{0, y}, {Length, y}});
}

TSortThread::TSortThread(TPaintBox* PaintBox, std::span<TSharedInt32> Values,
                         const TThreadStartGate& Gate)
    : TThread(Gate),
      FPaintBox(PaintBox),
      FData(Values.data()),
      FCount(static_cast<int32_t>(Values.size())) {
  FreeOnTerminate = true;
}

void TSortThread::Execute() {
  // An empty array gives High = -1, on which all three strategies return without touching an
  // element.
  SortValues(FData, FCount - 1);
}

void TSortThread::ReportSwap(int32_t FirstValue, int32_t SecondValue, int32_t FirstIndex,
                             int32_t SecondIndex) {
  FFirstValue = FirstValue;
  FSecondValue = SecondValue;
  FFirstIndex = FirstIndex;
  FSecondIndex = SecondIndex;
  // The wait keeps the worker from overwriting the four fields while DrawSwap reads them.
  Synchronize([this] { DrawSwap(); });
}

void TSortThread::DrawSwap() {
  TCanvas* canvas = FPaintBox->Canvas();
  // Erasing must come first: when 9 and 4 change places, clearing 9 pixels afterwards would wipe
  // the new 4-pixel bar.
  canvas->Pen.Color = clBtnFace;
  DrawBar(canvas, FFirstIndex, FFirstValue);
  DrawBar(canvas, FSecondIndex, FSecondValue);
  canvas->Pen.Color = clRed;
  DrawBar(canvas, FFirstIndex, FSecondValue);
  DrawBar(canvas, FSecondIndex, FFirstValue);
}

}  // namespace korvenel
