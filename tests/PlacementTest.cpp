// Where the window goes: the monitor it is shown on, the part of it that panels leave free, and
// the position centred on the monitor with its top-left corner in that part, on the layouts
// that desktops have.

#include "platform/forms/Placement.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace korvenel {

void PrintTo(const TRect& Area, std::ostream* Out) {
  *Out << Area.Width() << "x" << Area.Height() << "+" << Area.Left << "+" << Area.Top;
}

void PrintTo(const TPoint& Point, std::ostream* Out) {
  *Out << Point.X << "," << Point.Y;
}

namespace {

// Two 1024 by 768 monitors side by side, and a 1920 by 1080 one beside a portrait one.
const TRect left = RectOfSize(0, 0, 1024, 768);
const TRect right = RectOfSize(1024, 0, 1024, 768);
const TRect wide = RectOfSize(0, 0, 1920, 1080);
const TRect portrait = RectOfSize(1920, 0, 1080, 1920);
const TRect screen = RectOfSize(0, 0, 2048, 768);

// ---------------------------------------------------------------------------------------------
// The monitor
// ---------------------------------------------------------------------------------------------

struct TMonitorCase {
  std::string Name;
  std::vector<TMonitor> Monitors;
  TPoint Pointer;
  TRect Chosen;
};

void PrintTo(const TMonitorCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

class ChosenMonitorTest : public ::testing::TestWithParam<TMonitorCase> {};

TEST_P(ChosenMonitorTest, IsThePrimaryElseThePointersElseTheFirst) {
  const TMonitorCase& c = GetParam();
  EXPECT_EQ(ChosenMonitor(c.Monitors, c.Pointer, screen), c.Chosen);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ChosenMonitorTest,
    ::testing::Values(
        TMonitorCase{"NoMonitorsListed", {}, {1500, 300}, screen},
        TMonitorCase{"OneMonitor", {{left, false}}, {1500, 300}, left},
        TMonitorCase{"PrimaryOnTheLeft", {{left, true}, {right, false}}, {1500, 300}, left},
        TMonitorCase{"PrimaryOnTheRight", {{left, false}, {right, true}}, {10, 10}, right},
        TMonitorCase{"PrimaryListedSecond", {{right, false}, {left, true}}, {1500, 300}, left},
        TMonitorCase{"NonePrimaryPointerLeft", {{left, false}, {right, false}}, {1023, 767}, left},
        TMonitorCase{"NonePrimaryPointerRight", {{left, false}, {right, false}}, {1024, 0}, right},
        TMonitorCase{"NonePrimaryPointerOnPortrait",
                     {{wide, false}, {portrait, false}},
                     {2000, 1500},
                     portrait},
        // Below the landscape monitor, where no monitor shows the pointer.
        TMonitorCase{
            "NonePrimaryPointerOnNone", {{portrait, false}, {wide, false}}, {1000, 1500}, portrait},
        TMonitorCase{
            "NonePrimaryPointerOffTheScreen", {{right, false}, {left, false}}, {-1, -1}, right},
        // Mirrored monitors overlap; the first listed that holds the pointer counts.
        TMonitorCase{"OverlappingMonitors", {{wide, false}, {left, false}}, {100, 100}, wide}),
    [](const ::testing::TestParamInfo<TMonitorCase>& Info) { return Info.param.Name; });

// ---------------------------------------------------------------------------------------------
// The work area
// ---------------------------------------------------------------------------------------------

struct TWorkAreaCase {
  std::string Name;
  TRect Monitor;
  std::optional<TRect> WorkArea;
  TRect Usable;
};

void PrintTo(const TWorkAreaCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

class WorkAreaTest : public ::testing::TestWithParam<TWorkAreaCase> {};

TEST_P(WorkAreaTest, IsTheWindowManagersAreaCutToTheMonitor) {
  const TWorkAreaCase& c = GetParam();
  EXPECT_EQ(WorkAreaOn(c.Monitor, c.WorkArea), c.Usable);
}

INSTANTIATE_TEST_SUITE_P(
    Areas, WorkAreaTest,
    ::testing::Values(
        TWorkAreaCase{"NoneAtAll", right, std::nullopt, right},
        TWorkAreaCase{"WholeMonitor", left, left, left},
        // One work area for both monitors, less a bar along the bottom of the screen.
        TWorkAreaCase{"SpansBothMonitorsLeft", left, RectOfSize(0, 0, 2048, 748),
                      RectOfSize(0, 0, 1024, 748)},
        TWorkAreaCase{"SpansBothMonitorsRight", right, RectOfSize(0, 0, 2048, 748),
                      RectOfSize(1024, 0, 1024, 748)},
        TWorkAreaCase{"PanelAtTheTopAndLeft", left, RectOfSize(48, 30, 976, 738),
                      RectOfSize(48, 30, 976, 738)},
        TWorkAreaCase{"SpansALargerScreen", wide, RectOfSize(0, 26, 3000, 1894),
                      RectOfSize(0, 26, 1920, 1054)},
        // A work area of another monitor alone leaves nothing of this one: all of it counts.
        TWorkAreaCase{"OnAnotherMonitorOnly", right, RectOfSize(0, 0, 1024, 740), right},
        TWorkAreaCase{"Empty", left, TRect{}, left}),
    [](const ::testing::TestParamInfo<TWorkAreaCase>& Info) { return Info.param.Name; });

// ---------------------------------------------------------------------------------------------
// The position
// ---------------------------------------------------------------------------------------------

struct TOriginCase {
  std::string Name;
  TRect Area;
  TSize Window;
  TPoint Origin;
};

void PrintTo(const TOriginCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

class CenteredOriginTest : public ::testing::TestWithParam<TOriginCase> {};

TEST_P(CenteredOriginTest, CentresInTheAreaAndKeepsTheTopLeftInIt) {
  const TOriginCase& c = GetParam();
  const TPoint origin = CenteredOrigin(c.Area, c.Window);
  EXPECT_EQ(origin, c.Origin);
  EXPECT_TRUE(c.Area.Contains(origin)) << "the top-left corner is off the area";
}

INSTANTIATE_TEST_SUITE_P(
    Windows, CenteredOriginTest,
    ::testing::Values(
        TOriginCase{"OnTheOnlyScreen", left, {564, 316}, {230, 226}},
        TOriginCase{"OnTheRightMonitor", right, {564, 316}, {1254, 226}},
        TOriginCase{"OddLeftoversRoundDown", left, {563, 315}, {230, 226}},
        TOriginCase{"InAWorkAreaBelowAPanel", RectOfSize(0, 30, 1024, 738), {564, 316}, {230, 241}},
        TOriginCase{"OnTheWideMonitor", wide, {564, 316}, {678, 382}},
        TOriginCase{"FitsExactly", right, {1024, 768}, {1024, 0}},
        // At 192 pixels an inch the window is wider than a 1024 by 748 work area.
        TOriginCase{"WiderThanTheArea", RectOfSize(0, 0, 1024, 748), {1083, 588}, {0, 80}},
        TOriginCase{"TallerThanTheArea", RectOfSize(1024, 20, 1024, 748), {400, 900}, {1336, 20}},
        TOriginCase{"LargerBothWays", RectOfSize(1920, 0, 1080, 1920), {1200, 2000}, {1920, 0}}),
    [](const ::testing::TestParamInfo<TOriginCase>& Info) { return Info.param.Name; });

// A monitor with bars on it: the window is centred on the whole monitor, bars included; its
// top-left corner is held at the work area's edge where centring would put it left of or above
// the work area, as it does for a window larger than the monitor.
struct TWindowCase {
  std::string Name;
  TRect Monitor;
  TRect WorkArea;
  TSize Window;
  TPoint Origin;
};

void PrintTo(const TWindowCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

class WindowOriginTest : public ::testing::TestWithParam<TWindowCase> {};

TEST_P(WindowOriginTest, CentresOnTheMonitorAndKeepsTheTopLeftInTheWorkArea) {
  const TWindowCase& c = GetParam();
  const TPoint origin = WindowOrigin({c.Monitor, c.WorkArea}, c.Window);
  EXPECT_EQ(origin, c.Origin);
  EXPECT_TRUE(c.WorkArea.Contains(origin)) << "the top-left corner is off the work area";
}

// A task bar of 26 pixels along the bottom of a 1280 by 1024 monitor, a panel of 30 along the
// top of a 1024 by 768 one, and one of 48 along its left edge.
const TRect big = RectOfSize(0, 0, 1280, 1024);
const TRect aboveTaskBar = RectOfSize(0, 0, 1280, 998);
const TRect belowPanel = RectOfSize(0, 30, 1024, 738);
const TRect besidePanel = RectOfSize(48, 0, 976, 768);

INSTANTIATE_TEST_SUITE_P(
    Desktops, WindowOriginTest,
    ::testing::Values(
        TWindowCase{"NoBars", left, left, {564, 316}, {230, 226}},
        TWindowCase{"TaskBarAtTheBottom", big, aboveTaskBar, {566, 318}, {357, 353}},
        TWindowCase{"PanelAtTheTop", left, belowPanel, {564, 316}, {230, 226}},
        TWindowCase{"PanelAtTheLeft", left, besidePanel, {564, 316}, {230, 226}},
        // The panel spans both monitors; the right one is the window's.
        TWindowCase{"PanelAtTheTopOfTheRightMonitor",
                    right,
                    RectOfSize(1024, 30, 1024, 738),
                    {564, 316},
                    {1254, 226}},
        // Centred, its top would be 14 pixels down, under the panel; 14 over the task bar is
        // still on the monitor.
        TWindowCase{"NearlyAsTallAsTheMonitorBelowAPanel", left, belowPanel, {564, 740}, {230, 30}},
        TWindowCase{"NearlyAsTallAsTheMonitorAboveATaskBar",
                    left,
                    RectOfSize(0, 0, 1024, 742),
                    {564, 740},
                    {230, 14}},
        TWindowCase{
            "NearlyAsWideAsTheMonitorBesideAPanel", left, besidePanel, {1000, 316}, {48, 226}},
        // Larger than the monitor: at the work area's edge along that axis, centred on the
        // monitor along the other.
        TWindowCase{"WiderThanTheMonitorAboveATaskBar",
                    left,
                    RectOfSize(0, 0, 1024, 742),
                    {1083, 588},
                    {0, 90}},
        TWindowCase{"TallerThanTheMonitorBelowAPanel", left, belowPanel, {400, 900}, {312, 30}},
        TWindowCase{"LargerBothWaysBesideAndBelowPanels",
                    left,
                    RectOfSize(48, 30, 976, 738),
                    {1100, 900},
                    {48, 30}}),
    [](const ::testing::TestParamInfo<TWindowCase>& Info) { return Info.param.Name; });

// The whole screen as an area is the old rule: centred, never above or left of the origin.
TEST(ScreenOriginTest, IsTheOriginOfTheWholeScreenAsAnArea) {
  EXPECT_EQ(CenteredOrigin(TSize{1024, 768}, TSize{564, 316}), (TPoint{230, 226}));
  EXPECT_EQ(CenteredOrigin(TSize{640, 300}, TSize{564, 316}), (TPoint{38, 0}));
}

}  // namespace
}  // namespace korvenel
