#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"
#include "platform/forms/Control.h"
#include "platform/forms/Display.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Region.h"
#include "platform/graphics/Surface.h"

namespace korvenel {

class TForm;
class TFormBindings;

// What a form needs of the application that owns it. The application implements it and forms
// see no more of it, so that the application depends on its forms and not they on it.
class TFormHost {
 public:
  virtual ~TFormHost() = default;

  // The display the form's window is on.
  virtual TDisplay& Display() = 0;
  // The application's name and its icon (none when null), which its windows show.
  virtual const std::string& AppTitle() const = 0;
  virtual const TIconImage* AppIcon() const = 0;
  // Form asks to be closed; closing the main form ends the program.
  virtual void CloseForm(TForm& Form) = 0;
  // Form is being destroyed; the host lets go of it.
  virtual void FormDestroyed(TForm& Form) = 0;
};

// A window with controls on it. The form owns its surface, the pixels of its client area:
// a paint fills it with the form's colour and paints the controls; the display is only
// given the rectangles that changed.
//
// The form is its window's accessible model: node 0 the window, a frame named by its caption,
// then its controls that have a role.
class TForm : public TComponent, public TControlParent, public TAccessibleModel {
 public:
  // Owner is the application, which the form reaches as its host.
  explicit TForm(TComponent* Owner);
  ~TForm() override;

  std::string Caption;
  int32_t ClientWidth = 0;
  int32_t ClientHeight = 0;
  TColor Color = clBtnFace;
  TFont Font;
  // The density the layout was designed at and the text height it was designed with.
  int32_t PixelsPerInch = 96;
  int32_t TextHeight = 13;
  TNotifyEvent OnCreate;

  // Makes the form's components from a layout text and sets its own properties and
  // theirs; Bindings names the form's class, fields and handlers. Called once, from the form
  // class's constructor. Throws TLayoutError, naming the line, for a layout that does not
  // fit the form.
  void LoadLayout(std::string_view Text, const TFormBindings& Bindings);

  // Creates the window, hidden, and runs OnCreate. Called once, by the application.
  virtual void AfterConstruction();
  void Show();
  // Asks the form to close; closing the main form ends the program.
  void Close();

  // Paints the whole client area and puts it on the screen before returning.
  void Repaint();
  // Records Area (client coordinates) as damaged: the next PresentChanges paints it.
  void Invalidate(const TRect& Area) override;
  // Paints what is damaged, its rectangles together: the background in each, then, in
  // creation order, only the controls that touch one of them, each painted once, clipped to
  // them. Then puts every area drawn since the last call on the screen at once.
  void PresentChanges();

  TSurface& Surface() override { return FSurface; }
  // The form's text is drawn by its display's font engine.
  TFontEngine& Fonts() override { return FHost.Display().Fonts(); }
  const std::vector<TControl*>& Controls() const { return FControls; }
  // The controls take the form's font and colour.
  const TFont& ControlFont() const override { return Font; }
  TColor ControlColor() const override { return Color; }

  // The control with the keyboard focus, or none: then the form itself has it.
  TControl* ActiveControl() const override { return FActiveControl; }
  void SetActiveControl(TControl* Control) override;
  bool Active() const override { return FActive; }
  bool FocusCuesShown() const override { return FHost.Display().FocusCuesShown(); }

  void HandleEvent(const TDisplayEvent& Event);

  int32_t AccessibleCount() const override;
  TAccessibleNode AccessibleNode(int32_t Index) const override;
  // The control of node Index (1 and on), or none.
  TControl* AccessibleControl(int32_t Index) const;

 protected:
  // Gives the layout its final size for the screen, before the window is made: the font
  // follows the screen's density (that of a real screen nearest to it, LayoutDensity), then
  // the client area and every control follow the height of the text in that font; labels
  // take the size of their captions.
  virtual void FitToScreen();

 private:
  // For TControl::SetParent, which reaches them through TControlParent.
  void InsertControl(TControl* Control) override;
  void RemoveControl(TControl* Control) override;
  void AccessibleChanged(TControl* Control, TAccessibleChange Change) override;
  int32_t AccessibleIndex(const TControl* Control) const;
  void PaintAll();
  void PaintAreas(const TRegion& Areas);
  void MouseEvent(const TDisplayEvent& Event);
  void KeyEvent(const TDisplayEvent& Event);
  void SetActive(bool Active);
  TControl* ControlAt(TPoint Point) const;
  void FocusNext();

  TFormHost& FHost;
  TSurface FSurface;
  // What must be painted before the next present; empty when nothing is.
  TRegion FDamage;
  std::vector<TControl*> FControls;
  TControl* FActiveControl = nullptr;
  TControl* FMouseCapture = nullptr;
  bool FWindowMade = false;
  bool FVisible = false;
  bool FActive = false;
};

}  // namespace korvenel
