#include "platform/web/WebDisplay.h"
#include "platform/web/WebPage.h"

namespace korvenel {

namespace {

TPageNode PageNodeOf(TAccessibleRole Role) {
  switch (Role) {
    case TAccessibleRole::Label:
      return TPageNode::Text;
    case TAccessibleRole::Image:
      return TPageNode::Image;
    case TAccessibleRole::PushButton:
      return TPageNode::Button;
    case TAccessibleRole::None:
    case TAccessibleRole::Window:
      break;
  }
  return TPageNode::Other;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The accessible model as the page's elements
// ---------------------------------------------------------------------------------------------

// The elements go before the model: a model that is set again is shown from nothing.
void TWebDisplay::SetAccessibleModel(TAccessibleModel* Model) {
  if (FAccessible && FWindowExists) KorvenelPageNodesClear();
  FAccessible = Model;
  if (!FAccessible || !FWindowExists) return;
  const int32_t count = FAccessible->AccessibleCount();
  for (int32_t index = 0; index < count; ++index)
    ShowNode(index);
}

// The window's active state is the page's own: its element has the keyboard or not.
void TWebDisplay::AccessibleChanged(int32_t Index, TAccessibleChange Change) {
  if (!FAccessible || !FWindowExists || Change == TAccessibleChange::Active) return;
  ShowNode(Index);
}

void TWebDisplay::ShowNode(int32_t Index) {
  const TAccessibleNode node = FAccessible->AccessibleNode(Index);
  const int32_t states =
      (node.States.Enabled ? PageNodeEnabled : 0) | (node.States.Focused ? PageNodeFocused : 0);
  KorvenelPageNode(Index, static_cast<int32_t>(PageNodeOf(node.Role)), node.Name.c_str(),
                   node.Description.c_str(), node.Bounds.Left, node.Bounds.Top, node.Bounds.Width(),
                   node.Bounds.Height(), states);
}

}  // namespace korvenel
