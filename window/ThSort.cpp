#include "window/ThSort.h"

#include <cstdio>
#include <exception>

#include "platform/core/EmbeddedFile.h"
#include "platform/core/Random.h"
#include "platform/core/UserMessages.h"
#include "platform/forms/Application.h"
#include "sorting/SortThds.h"

namespace korvenel {

KORVENEL_EMBEDDED_FILE(ThSortLayout)

TThreadSortForm* ThreadSortForm = nullptr;
TSortData BubbleData;
TSortData SelectionData;
TSortData QuickData;
bool DataReady = false;

const TFormBindings& TThreadSortForm::Bindings() {
  using T = TThreadSortForm;
  static const TFormBindings table =
      TFormBindings::For<T>("TThreadSortForm")
          .Field("StartBtn", &T::StartBtn)
          .Field("BubbleSortBox", &T::BubbleSortBox)
          .Field("SelectionSortBox", &T::SelectionSortBox)
          .Field("QuickSortBox", &T::QuickSortBox)
          .Field("Label1", &T::Label1)
          .Field("Bevel1", &T::Bevel1)
          .Field("Bevel2", &T::Bevel2)
          .Field("Bevel3", &T::Bevel3)
          .Field("Label2", &T::Label2)
          .Field("Label3", &T::Label3)
          .Handler("FormCreate", &T::FormCreate)
          .Handler("BubbleSortBoxPaint", &T::BubbleSortBoxPaint)
          .Handler("SelectionSortBoxPaint", &T::SelectionSortBoxPaint)
          .Handler("QuickSortBoxPaint", &T::QuickSortBoxPaint)
          .Handler("StartBtnClick", &T::StartBtnClick);
  return table;
}

TThreadSortForm::TThreadSortForm(TComponent* Owner) : TForm(Owner) {
  const auto bytes = ThSortLayoutBytes();
  LoadLayout({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, Bindings());
  // Each panel is named by the caption above it; its description says how far its sort is.
  BubbleSortBox->AccessibleLabel = Label1;
  SelectionSortBox->AccessibleLabel = Label2;
  QuickSortBox->AccessibleLabel = Label3;
}

void TThreadSortForm::FormCreate(TObject*) {
  PrepareArrays();
}

void TThreadSortForm::PrepareArrays() {
  if (DataReady) return;
  Randomize();
  for (int32_t i = 0; i < SortDataCount; ++i)
    BubbleData[i] = Random(SortValueLimit);
  SelectionData = BubbleData;
  QuickData = BubbleData;
  DataReady = true;
  for (TPaintBox* box : {BubbleSortBox, SelectionSortBox, QuickSortBox})
    box->SetAccessibleDescription("unsorted");
  Repaint();
}

// High is inclusive: 114 draws 115 bars, for indexes 0 to 114, so Values must hold at least High +
// 1 elements.
void TThreadSortForm::DrawBars(TPaintBox* PaintBox, const TSortData& Values, int32_t High) {
  TCanvas* canvas = PaintBox->Canvas();
  canvas->Pen.Color = clRed;
  for (int32_t i = 0; i <= High; ++i)
    DrawBar(canvas, i, Values[i]);
}

void TThreadSortForm::BubbleSortBoxPaint(TObject*) {
  DrawBars(BubbleSortBox, BubbleData, 114);
}

void TThreadSortForm::SelectionSortBoxPaint(TObject*) {
  DrawBars(SelectionSortBox, SelectionData, 114);
}

void TThreadSortForm::QuickSortBoxPaint(TObject*) {
  DrawBars(QuickSortBox, QuickData, 114);
}

void TThreadSortForm::StartBtnClick(TObject*) {
  PrepareArrays();
  FRunningCount = 3;
  const auto done = [this](TObject* Sender) { SortDone(Sender); };
  // Each worker is running from here on; its end cannot be reported before this handler
  // returns, so attaching the handler now is in time. A worker the system cannot start
  // leaves the run to those it did: the count holds only workers whose end will come.
  int32_t started = 0;
  try {
    TSortThread* worker = new TBubbleSort(BubbleSortBox, BubbleData);
    worker->OnTerminate = done;
    ++started;
    BubbleSortBox->SetAccessibleDescription("sorting");
    worker = new TSelectionSort(SelectionSortBox, SelectionData);
    worker->OnTerminate = done;
    ++started;
    SelectionSortBox->SetAccessibleDescription("sorting");
    worker = new TQuickSort(QuickSortBox, QuickData);
    worker->OnTerminate = done;
    ++started;
    QuickSortBox->SetAccessibleDescription("sorting");
  } catch (const std::exception& failure) {
    // The system refused a thread (std::system_error) or memory ran out (std::bad_alloc).
    FRunningCount = started;
    // Into a buffer of its own: memory may be what ran out.
    char line[256];
    std::snprintf(line, sizeof line, "cannot start a sort: %s", FailureText(failure).c_str());
    WriteUserMessage(line);
  }
  if (FRunningCount > 0) StartBtn->SetEnabled(false);
}

void TThreadSortForm::SortDone(TObject* Sender) {
  if (auto* worker = dynamic_cast<TSortThread*>(Sender))
    worker->PaintBox()->SetAccessibleDescription("sorted");
  --FRunningCount;
  if (FRunningCount == 0) {
    StartBtn->SetEnabled(true);
    DataReady = false;
  }
}

}  // namespace korvenel
