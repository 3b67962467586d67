// The rectangle set that serves as exposed area, clip, damage and a surface's changes, against
// a map of its pixels: what it covers, that its rectangles never overlap, how it joins them
// and where it gives up and becomes its bounds.

#include <gtest/gtest.h>

#include <array>
#include <bitset>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/graphics/Region.h"
#include "platform/graphics/Surface.h"

namespace korvenel {
namespace {

// Every case lies inside this square.
constexpr int32_t Side = 128;
const TRect Grid{0, 0, Side, Side};

// The pixels of the grid that an area covers.
class TPixelMap {
 public:
  void Set(const TRect& Rect, bool On) {
    const TRect inside = Rect.Intersect(Grid);
    for (int32_t y = inside.Top; y < inside.Bottom; ++y)
      for (int32_t x = inside.Left; x < inside.Right; ++x)
        FBits[Index(x, y)] = On;
  }
  void Keep(const TPixelMap& Other) { FBits &= Other.FBits; }
  bool Get(int32_t X, int32_t Y) const { return FBits[Index(X, Y)]; }
  bool Any(const TRect& Rect) const {
    const TRect inside = Rect.Intersect(Grid);
    for (int32_t y = inside.Top; y < inside.Bottom; ++y)
      for (int32_t x = inside.Left; x < inside.Right; ++x)
        if (Get(x, y)) return true;
    return false;
  }
  TRect Bounds() const {
    TRect all;
    for (int32_t y = 0; y < Side; ++y)
      for (int32_t x = 0; x < Side; ++x)
        if (Get(x, y)) all = all.Union(RectOfSize(x, y, 1, 1));
    return all;
  }
  friend bool operator==(const TPixelMap&, const TPixelMap&) = default;

 private:
  static size_t Index(int32_t X, int32_t Y) { return static_cast<size_t>(Y) * Side + X; }
  std::bitset<Side * Side> FBits;
};

// The pixels the set's rectangles cover, failing where two of them cover one pixel or a
// rectangle is empty or leaves the grid.
::testing::AssertionResult CoverOf(const TRegion& Region, TPixelMap& Cover) {
  std::vector<int> owners(Side * Side, 0);
  for (const TRect& rect : Region.Rects()) {
    if (rect.IsEmpty()) return ::testing::AssertionFailure() << "an empty rectangle is kept";
    if (rect.Intersect(Grid) != rect) return ::testing::AssertionFailure() << "off the grid";
    for (int32_t y = rect.Top; y < rect.Bottom; ++y)
      for (int32_t x = rect.Left; x < rect.Right; ++x)
        if (++owners[static_cast<size_t>(y) * Side + x] > 1)
          return ::testing::AssertionFailure() << "two rectangles hold " << x << "," << y;
    Cover.Set(rect, true);
  }
  return ::testing::AssertionSuccess();
}

// Region covers exactly Expected, each pixel once, and says so through every query.
void ExpectCovers(const TRegion& Region, const TPixelMap& Expected,
                  const std::vector<TRect>& Probes) {
  TPixelMap cover;
  ASSERT_TRUE(CoverOf(Region, cover));
  EXPECT_TRUE(cover == Expected) << "the area covered differs";
  EXPECT_EQ(Region.Bounds(), Expected.Bounds());
  EXPECT_EQ(Region.IsEmpty(), Expected.Bounds().IsEmpty());
  for (int32_t y = 0; y < Side; y += 3)
    for (int32_t x = 0; x < Side; x += 3)
      ASSERT_EQ(Region.Contains({x, y}), Expected.Get(x, y)) << x << "," << y;
  for (const TRect& probe : Probes)
    EXPECT_EQ(Region.Intersects(probe), Expected.Any(probe));
}

enum class TOp { Add, Subtract, Clip, ClipToSet };

// One operation: Add, Subtract and Clip apply each rectangle in turn; ClipToSet intersects with
// the set that adding all of them makes.
struct TStep {
  TOp Op;
  std::vector<TRect> Rects;
};

void Apply(const TStep& Step, TRegion& Region, TPixelMap& Model) {
  switch (Step.Op) {
    case TOp::Add:
      for (const TRect& rect : Step.Rects) {
        Region.Add(rect);
        Model.Set(rect, true);
      }
      break;
    case TOp::Subtract:
      for (const TRect& rect : Step.Rects) {
        Region.Subtract(rect);
        Model.Set(rect, false);
      }
      break;
    case TOp::Clip:
      for (const TRect& rect : Step.Rects) {
        Region.Intersect(rect);
        TPixelMap inside;
        inside.Set(rect, true);
        Model.Keep(inside);
      }
      break;
    case TOp::ClipToSet: {
      TRegion other;
      TPixelMap inside;
      for (const TRect& rect : Step.Rects) {
        other.Add(rect);
        inside.Set(rect, true);
      }
      Region.Intersect(other);
      Model.Keep(inside);
      break;
    }
  }
}

// Each case gives the rectangles exactly as the set keeps them, in order: where it joins two
// is what is painted and sent, a rectangle for each. The area is checked pixel by pixel too.
TEST(RegionTest, KeepsItsAreaAsRectanglesApart) {
  const TRect cell{10, 10, 20, 20};
  const auto add = [](std::vector<TRect> Rects) { return TStep{TOp::Add, std::move(Rects)}; };
  const auto holeInCell = [&](const TRect& Hole) {
    return std::vector<TStep>{add({cell}), {TOp::Subtract, {Hole}}};
  };
  const struct {
    const char* Name;
    std::vector<TStep> Steps;
    std::vector<TRect> Kept;
  } cases[] = {
      // Adding: joined where two make one rectangle, kept apart otherwise.
      {"rows of a bar, one under the other",
       {add({{0, 0, 10, 1}, {0, 1, 10, 2}})},
       {{0, 0, 10, 2}}},
      {"side by side on one row", {add({{0, 5, 4, 6}, {4, 5, 9, 6}})}, {{0, 5, 9, 6}}},
      {"one inside the other", {add({{2, 2, 5, 5}, {0, 0, 10, 10}})}, {{0, 0, 10, 10}}},
      {"one inside one held", {add({{0, 0, 10, 10}, {2, 2, 5, 5}})}, {{0, 0, 10, 10}}},
      {"the same twice", {add({{1, 1, 3, 3}, {1, 1, 3, 3}})}, {{1, 1, 3, 3}}},
      {"overlapping along their length", {add({{0, 0, 10, 4}, {0, 2, 10, 6}})}, {{0, 0, 10, 6}}},
      {"a bar over a longer one, as an exchange erases and draws",
       {add({{0, 3, 9, 4}, {0, 3, 5, 4}})},
       {{0, 3, 9, 4}}},
      {"a bar over a shorter one", {add({{0, 3, 5, 4}, {0, 3, 9, 4}})}, {{0, 3, 9, 4}}},
      {"the rows of an exchange",
       {add({{0, 3, 9, 4}, {0, 7, 5, 8}})},
       {{0, 3, 9, 4}, {0, 7, 5, 8}}},
      {"an L, as an uncover leaves it",
       {add({{20, 10, 120, 40}, {20, 40, 50, 90}})},
       {{20, 10, 120, 40}, {20, 40, 50, 90}}},
      {"rows of different widths",
       {add({{0, 0, 10, 1}, {0, 1, 4, 2}})},
       {{0, 0, 10, 1}, {0, 1, 4, 2}}},
      {"touching at a corner", {add({{0, 0, 5, 5}, {5, 5, 9, 9}})}, {{0, 0, 5, 5}, {5, 5, 9, 9}}},
      {"a cross: the second's arms outside the first",
       {add({{0, 4, 10, 6}, {4, 0, 6, 10}})},
       {{0, 4, 10, 6}, {4, 0, 6, 4}, {4, 6, 6, 10}}},
      {"overlapping at a corner: only what is new is added",
       {add({{0, 0, 10, 10}, {5, 5, 15, 15}})},
       {{0, 0, 10, 10}, {5, 10, 15, 15}, {10, 5, 15, 10}}},
      {"a gap filled: all three one rectangle",
       {add({{0, 0, 10, 1}, {0, 2, 10, 3}, {0, 1, 10, 2}})},
       {{0, 0, 10, 3}}},
      {"a bridge over two: its pieces join both",
       {add({{0, 0, 4, 4}, {6, 0, 10, 4}, {2, 0, 8, 4}})},
       {{0, 0, 10, 4}}},
      {"one covering two", {add({{0, 0, 4, 4}, {6, 6, 9, 9}, {0, 0, 10, 10}})}, {{0, 0, 10, 10}}},
      {"nothing", {add({{4, 4, 4, 9}, {5, 5, 1, 1}})}, {}},
      // Subtracting a hole from the cell, for every way the two can overlap.
      {"hole apart", holeInCell({30, 30, 40, 40}), {cell}},
      {"hole touching an edge", holeInCell({20, 10, 30, 20}), {cell}},
      {"hole covering it", holeInCell({5, 5, 25, 25}), {}},
      {"hole in the middle",
       holeInCell({13, 13, 17, 17}),
       {{10, 10, 20, 13}, {10, 17, 20, 20}, {10, 13, 13, 17}, {17, 13, 20, 17}}},
      {"hole over the top edge", holeInCell({5, 5, 25, 13}), {{10, 13, 20, 20}}},
      {"hole over the bottom edge", holeInCell({5, 17, 25, 25}), {{10, 10, 20, 17}}},
      {"hole over the left edge", holeInCell({5, 5, 13, 25}), {{13, 10, 20, 20}}},
      {"hole over the right edge", holeInCell({17, 5, 25, 25}), {{10, 10, 17, 20}}},
      {"hole over a corner", holeInCell({15, 15, 25, 25}), {{10, 10, 20, 15}, {10, 15, 15, 20}}},
      {"hole across, left to right",
       holeInCell({5, 13, 25, 17}),
       {{10, 10, 20, 13}, {10, 17, 20, 20}}},
      {"hole across, top to bottom",
       holeInCell({13, 5, 17, 25}),
       {{10, 10, 13, 20}, {17, 10, 20, 20}}},
      {"hole as a notch in one side",
       holeInCell({15, 13, 25, 17}),
       {{10, 10, 20, 13}, {10, 17, 20, 20}, {10, 13, 15, 17}}},
      {"hole across two rectangles",
       {add({{0, 0, 10, 4}, {0, 8, 10, 12}}), {TOp::Subtract, {{4, 2, 6, 10}}}},
       {{0, 0, 10, 2},
        {0, 2, 4, 4},
        {6, 2, 10, 4},
        {0, 10, 10, 12},
        {0, 8, 4, 10},
        {6, 8, 10, 10}}},
      // Clipping, to a rectangle or to another set.
      {"clipped to a rectangle over two",
       {add({{0, 0, 10, 10}, {20, 0, 30, 10}}), {TOp::Clip, {{5, 5, 25, 8}}}},
       {{5, 5, 10, 8}, {20, 5, 25, 8}}},
      {"clipped to a rectangle apart", {add({cell}), {TOp::Clip, {{30, 30, 40, 40}}}}, {}},
      {"clipped to a set of overlapping rectangles",
       {add({{0, 0, 10, 10}}), {TOp::ClipToSet, {{5, 0, 15, 3}, {0, 6, 3, 20}, {1, 7, 8, 8}}}},
       {{5, 0, 10, 3}, {0, 6, 3, 10}, {3, 7, 8, 8}}},
      {"a set clipped to a set",
       {add({{0, 0, 4, 20}, {10, 0, 14, 20}}), {TOp::ClipToSet, {{0, 2, 20, 4}, {2, 10, 12, 12}}}},
       {{0, 2, 4, 4}, {2, 10, 4, 12}, {10, 2, 14, 4}, {10, 10, 12, 12}}},
      // The room: a rectangle that joins one takes none, and past the room the set is its
      // bounds.
      {"full, and one more that joins",
       {add({{0, 0, 2, 1},
             {3, 0, 5, 1},
             {6, 0, 8, 1},
             {9, 0, 11, 1},
             {12, 0, 14, 1},
             {15, 0, 17, 1},
             {18, 0, 20, 1},
             {21, 0, 23, 1},
             {21, 1, 23, 2}})},
       {{0, 0, 2, 1},
        {3, 0, 5, 1},
        {6, 0, 8, 1},
        {9, 0, 11, 1},
        {12, 0, 14, 1},
        {15, 0, 17, 1},
        {18, 0, 20, 1},
        {21, 0, 23, 2}}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.Name);
    TRegion region;
    TPixelMap model;
    std::vector<TRect> probes;
    for (const TStep& step : test.Steps) {
      Apply(step, region, model);
      probes.insert(probes.end(), step.Rects.begin(), step.Rects.end());
    }
    EXPECT_EQ(region.Rects(), test.Kept);
    ExpectCovers(region, model, probes);
  }
  static_assert(TRegion::MaxRects == 8, "the case of the full set holds eight");
}

// Past its room a set becomes its bounds: more is painted, never less. Taking it empties it,
// and a set made of one rectangle is that rectangle.
TEST(RegionTest, PastItsRoomASetIsItsBounds) {
  TRegion region;
  for (int32_t i = 0; i < TRegion::MaxRects; ++i)
    region.Add(RectOfSize(3 * i, 2 * i, 2, 1));
  EXPECT_EQ(region.Rects().size(), static_cast<size_t>(TRegion::MaxRects));
  region.Add({50, 40, 51, 41});
  EXPECT_EQ(region.Rects(), (std::vector<TRect>{{0, 0, 51, 41}}));
  const TRegion taken = region.Take();
  EXPECT_EQ(taken.Rects(), (std::vector<TRect>{{0, 0, 51, 41}}));
  EXPECT_TRUE(region.IsEmpty());
  EXPECT_EQ(region.Bounds(), TRect{});
  EXPECT_EQ(TRegion({4, 5, 6, 7}).Rects(), (std::vector<TRect>{{4, 5, 6, 7}}));
  EXPECT_TRUE(TRegion({4, 5, 4, 7}).IsEmpty());
}

// Long seeded series of every operation against the pixel map: the rectangles never overlap
// and cover exactly the map, except where the room ran out, where the set is then the bounds
// of all it was asked to hold.
TEST(RegionTest, SeriesOfOperationsKeepTheAreaExact) {
  std::mt19937 random(20270104);
  const auto coordinate = [&] { return static_cast<int32_t>(random() % Side); };
  const auto anyRect = [&] {
    const int32_t x = coordinate(), y = coordinate();
    return TRect{x, y, x + 1 + static_cast<int32_t>(random() % 40),
                 y + 1 + static_cast<int32_t>(random() % 40)}
        .Intersect(Grid);
  };
  int capped = 0;
  for (int series = 0; series < 40; ++series) {
    TRegion region;
    TPixelMap model;
    for (int step = 0; step < 30; ++step) {
      const std::string where = std::to_string(series) + "/" + std::to_string(step);
      const TRect rect = anyRect();
      const unsigned op = random() % 8;
      if (op < 5) {
        model.Set(rect, true);
        region.Add(rect);
        TPixelMap cover;
        ASSERT_TRUE(CoverOf(region, cover)) << where;
        if (!(cover == model)) {
          ASSERT_EQ(region.Rects(), (std::vector<TRect>{model.Bounds()})) << where;
          model = cover;
          ++capped;
        }
      } else {
        Apply({op == 5   ? TOp::Subtract
               : op == 6 ? TOp::Clip
                         : TOp::ClipToSet,
               op == 7 ? std::vector<TRect>{rect, anyRect()} : std::vector<TRect>{rect}},
              region, model);
      }
      ASSERT_NO_FATAL_FAILURE(ExpectCovers(region, model, {rect})) << where;
    }
  }
  EXPECT_GT(capped, 0) << "the series never filled a set";
}

// A surface's changes are such a set: a fill is clipped to the surface, and a resize makes
// the whole surface changed.
TEST(RegionTest, ASurfaceKeepsItsChangesAsASet) {
  TSurface surface;
  surface.Resize(100, 100, 0);
  EXPECT_EQ(surface.Dirty().Rects(), (std::vector<TRect>{{0, 0, 100, 100}}));
  surface.Dirty().Clear();
  surface.Fill({0, 0, 10, 1}, 1);
  surface.Fill({0, 1, 10, 2}, 1);  // touches the first
  EXPECT_EQ(surface.Dirty().Take().Rects(), (std::vector<TRect>{{0, 0, 10, 2}}));
  surface.Fill({-5, -5, 200, 1}, 1);
  EXPECT_EQ(surface.Dirty().Take().Rects(), (std::vector<TRect>{{0, 0, 100, 1}}));
  surface.Fill({200, 0, 300, 10}, 1);
  EXPECT_TRUE(surface.Dirty().IsEmpty());
}

}  // namespace
}  // namespace korvenel
