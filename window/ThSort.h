#pragma once

#include <cstdint>

#include "platform/forms/Bevel.h"
#include "platform/forms/Button.h"
#include "platform/forms/Form.h"
#include "platform/forms/FormBindings.h"
#include "platform/forms/Label.h"
#include "platform/forms/PaintBox.h"
#include "sorting/SortData.h"

namespace korvenel {

// The program's window: three framed panels, one per sort, and the Start button.
class TThreadSortForm : public TForm {
 public:
  explicit TThreadSortForm(TComponent* Owner);

  // The components made from the window's layout text.
  TButton* StartBtn = nullptr;
  TPaintBox* BubbleSortBox = nullptr;
  TPaintBox* SelectionSortBox = nullptr;
  TPaintBox* QuickSortBox = nullptr;
  TLabel* Label1 = nullptr;
  TBevel* Bevel1 = nullptr;
  TBevel* Bevel2 = nullptr;
  TBevel* Bevel3 = nullptr;
  TLabel* Label2 = nullptr;
  TLabel* Label3 = nullptr;

  void FormCreate(TObject* Sender);
  void BubbleSortBoxPaint(TObject* Sender);
  void SelectionSortBoxPaint(TObject* Sender);
  void QuickSortBoxPaint(TObject* Sender);
  void StartBtnClick(TObject* Sender);

  // Makes and shows a fresh data set, unless the arrays hold one that no run has sorted.
  void PrepareArrays();
  // Draws Values[0..High] as red bars on the panel.
  void DrawBars(TPaintBox* PaintBox, const TSortData& Values, int32_t High);

  // Workers of the current run that have not yet ended.
  int32_t RunningCount() const { return FRunningCount; }

 private:
  static const TFormBindings& Bindings();
  void SortDone(TObject* Sender);

  int32_t FRunningCount = 0;
};

extern TThreadSortForm* ThreadSortForm;

// The three panels' arrays, for the whole run of the program. Each is written only by its
// own worker during a run and read by paints at any time.
extern TSortData BubbleData;
extern TSortData SelectionData;
extern TSortData QuickData;
// The arrays hold a fresh data set that no run has sorted yet.
extern bool DataReady;

}  // namespace korvenel
