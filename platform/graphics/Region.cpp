#include "platform/graphics/Region.h"

#include <algorithm>
#include <cstddef>

namespace korvenel {

namespace {

// Whether A and B, which do not overlap, make one rectangle together: of one height and side
// by side, or of one width and one on top of the other.
bool MakeOneRect(const TRect& A, const TRect& B) {
  if (A.Top == B.Top && A.Bottom == B.Bottom) return A.Right == B.Left || B.Right == A.Left;
  if (A.Left == B.Left && A.Right == B.Right) return A.Bottom == B.Top || B.Bottom == A.Top;
  return false;
}

// Whether Inner, not empty, lies inside Outer.
bool Inside(const TRect& Inner, const TRect& Outer) {
  return Inner.Left >= Outer.Left && Inner.Top >= Outer.Top && Inner.Right <= Outer.Right &&
         Inner.Bottom <= Outer.Bottom;
}

// Calls Part with each piece of Rect outside Hole, which overlaps it: the bands above and below
// Hole, as wide as Rect, then the pieces left and right of Hole on its rows; up to four.
template <typename TPart>
void ForEachPieceOutside(const TRect& Rect, const TRect& Hole, TPart&& Part) {
  const TRect common = Rect.Intersect(Hole);
  const TRect pieces[] = {{Rect.Left, Rect.Top, Rect.Right, common.Top},
                          {Rect.Left, common.Bottom, Rect.Right, Rect.Bottom},
                          {Rect.Left, common.Top, common.Left, common.Bottom},
                          {common.Right, common.Top, Rect.Right, common.Bottom}};
  for (const TRect& piece : pieces)
    if (!piece.IsEmpty()) Part(piece);
}

}  // namespace

void TRegion::Add(const TRect& Rect) {
  if (Rect.IsEmpty()) return;
  Insert(Rect);
  if (FRects.size() > MaxRects) FRects.assign(1, Bounds());
}

void TRegion::Add(const TRegion& Other) {
  for (const TRect& rect : Other.FRects)
    Add(rect);
}

// What Rect covers whole goes, Rect taking its place. The first rectangle that overlaps Rect
// keeps what they share, and each piece of Rect outside it is inserted in turn, against the
// rest. No list of pieces is made: a bar drawn over a shorter or a longer one, as an exchange
// does, costs a look at each rectangle held.
void TRegion::Insert(const TRect& Rect) {
  std::erase_if(FRects, [&](const TRect& Held) { return Inside(Held, Rect); });
  for (size_t i = 0; i < FRects.size(); ++i) {
    const TRect held = FRects[i];
    if (held.Intersect(Rect).IsEmpty()) continue;
    if (Inside(Rect, held)) return;
    ForEachPieceOutside(Rect, held, [this](const TRect& Piece) { Insert(Piece); });
    return;
  }
  Join(Rect);
}

// A joined rectangle may make one with another in turn (a gap filled between two rows).
void TRegion::Join(TRect Rect) {
  for (size_t i = 0; i < FRects.size();) {
    if (!MakeOneRect(FRects[i], Rect)) {
      ++i;
      continue;
    }
    Rect = Rect.Union(FRects[i]);
    FRects.erase(FRects.begin() + static_cast<std::ptrdiff_t>(i));
    i = 0;
  }
  FRects.push_back(Rect);
}

void TRegion::Subtract(const TRect& Hole) {
  if (!Intersects(Hole)) return;
  std::vector<TRect> kept;
  for (const TRect& rect : FRects) {
    if (rect.Intersect(Hole).IsEmpty())
      kept.push_back(rect);
    else
      ForEachPieceOutside(rect, Hole, [&](const TRect& Piece) { kept.push_back(Piece); });
  }
  FRects.swap(kept);
}

void TRegion::Intersect(const TRect& Clip) {
  for (TRect& rect : FRects)
    rect = rect.Intersect(Clip);
  std::erase_if(FRects, [](const TRect& Rect) { return Rect.IsEmpty(); });
}

// Where the rectangles of two sets cross is apart from where any other two cross, since the
// rectangles of each set are apart. A set of one rectangle, as a whole paint's, is a clip in
// place.
void TRegion::Intersect(const TRegion& Other) {
  if (Other.FRects.size() == 1) {
    Intersect(Other.FRects[0]);
    return;
  }
  std::vector<TRect> common;
  for (const TRect& rect : FRects)
    for (const TRect& other : Other.FRects)
      if (const TRect both = rect.Intersect(other); !both.IsEmpty()) common.push_back(both);
  FRects.swap(common);
}

bool TRegion::Contains(TPoint Point) const {
  return std::any_of(FRects.begin(), FRects.end(),
                     [&](const TRect& Rect) { return Rect.Contains(Point); });
}

bool TRegion::Intersects(const TRect& Rect) const {
  return std::any_of(FRects.begin(), FRects.end(),
                     [&](const TRect& Held) { return !Held.Intersect(Rect).IsEmpty(); });
}

TRect TRegion::Bounds() const {
  TRect all;
  for (const TRect& rect : FRects)
    all = all.Union(rect);
  return all;
}

TRegion TRegion::Take() {
  TRegion taken;
  taken.FRects.swap(FRects);
  return taken;
}

}  // namespace korvenel
