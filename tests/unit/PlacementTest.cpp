// Where the window opens: bounds that leave the window within the user's
// reach are kept exactly; any others are brought onto the nearest monitor's
// work area, at a usable size. One table of cases per monitor layout.

#include "ui/Placement.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <vector>

namespace dide::ui {

void PrintTo(const Bounds& b, std::ostream* out) {
  *out << b.left << ", " << b.top << ", " << b.width << " x " << b.height;
}

namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

struct Case {
  const char* what;
  Bounds wanted;
  Bounds expected;
};

void ExpectAll(const std::vector<Bounds>& areas, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bounds got = ReachableBounds(c.wanted, areas);
    EXPECT_EQ(got, c.expected);
    EXPECT_TRUE(IsReachable(got, areas));
    // The rule settles at once: what it gives is kept the next time.
    EXPECT_EQ(ReachableBounds(got, areas), got);
  }
}

TEST(PlacementTest, OneMonitor) {
  const std::vector<Bounds> screen{{0, 0, 1280, 800}};
  ExpectAll(
      screen,
      {
          {"the defaults", {50, 50, 320, 240}, {50, 50, 320, 240}},
          {"the whole work area", {0, 0, 1280, 800}, {0, 0, 1280, 800}},
          {"maximised with its borders outside", {-8, -8, 1296, 816}, {-8, -8, 1296, 816}},
          {"exactly the usable size", {0, 0, 200, 120}, {0, 0, 200, 120}},
          {"off the right", {5000, 100, 400, 300}, {880, 100, 400, 300}},
          {"off the left", {-5000, 100, 400, 300}, {0, 100, 400, 300}},
          {"off the top", {100, -5000, 400, 300}, {100, 0, 400, 300}},
          {"off the bottom", {100, 5000, 400, 300}, {100, 500, 400, 300}},
          {"title bar just above the screen", {100, -30, 400, 300}, {100, 0, 400, 300}},
          {"close button past the right edge", {1000, 100, 400, 300}, {880, 100, 400, 300}},
          {"zero size", {0, 0, 0, 0}, {0, 0, 200, 120}},
          {"negative sizes", {100, 100, -5, -300}, {100, 100, 200, 120}},
          {"narrower than usable", {10, 10, 199, 500}, {10, 10, 200, 500}},
          {"taller than the screen", {100, 100, 400, 2000}, {100, 0, 400, 800}},
          {"99999999 everywhere", {99999999, 99999999, 99999999, 99999999}, {0, 0, 1280, 800}},
          {"99999999 in size only", {50, 50, 99999999, 99999999}, {0, 0, 1280, 800}},
          {"the largest values", {kMax, kMax, kMax, kMax}, {0, 0, 1280, 800}},
          {"the smallest values", {kMin, kMin, kMin, kMin}, {0, 0, 200, 120}},
      });
}

// A primary monitor with a panel along its bottom, and a larger one to its
// right whose top is level with it.
TEST(PlacementTest, TwoMonitors) {
  const std::vector<Bounds> areas{{0, 0, 1280, 770}, {1280, 0, 1920, 1080}};
  ExpectAll(
      areas,
      {
          {"across both", {1000, 100, 600, 300}, {1000, 100, 600, 300}},
          {"on the second", {2000, 500, 400, 300}, {2000, 500, 400, 300}},
          {"larger than the first, on the second", {1300, 0, 1900, 1000}, {1300, 0, 1900, 1000}},
          {"off the second's right", {9000, 500, 400, 300}, {2800, 500, 400, 300}},
          {"below the first, nearer to it", {100, 900, 400, 300}, {100, 470, 400, 300}},
          {"a corner where no monitor is", {1000, 600, 600, 300}, {1280, 600, 600, 300}},
          {"behind the first's panel", {100, 600, 400, 300}, {100, 470, 400, 300}},
          {"too large for either", {-100, -100, 5000, 3000}, {1280, 0, 1920, 1080}},
      });
}

TEST(PlacementTest, MonitorLeftOfThePrimary) {
  const std::vector<Bounds> areas{{0, 0, 1920, 1080}, {-1280, 200, 1280, 800}};
  ExpectAll(areas, {
                       {"on the left monitor", {-500, 300, 400, 300}, {-500, 300, 400, 300}},
                       {"far to the left", {-90000, 300, 400, 300}, {-1280, 300, 400, 300}},
                       {"above the left monitor, off every screen",
                        {-900, -500, 400, 300},
                        {-900, 200, 400, 300}},
                   });
}

TEST(PlacementTest, WithoutMonitorsBoundsStayAsTheyAre) {
  const std::vector<Bounds> none;
  const Bounds odd{99999999, -5, 0, kMin};
  EXPECT_TRUE(IsReachable(odd, none));
  EXPECT_EQ(ReachableBounds(odd, none), odd);
  // A monitor without a size shows nothing either.
  const std::vector<Bounds> empty{{0, 0, 0, 0}};
  EXPECT_FALSE(IsReachable(odd, empty));
  EXPECT_EQ(ReachableBounds(odd, empty), odd);
}

}  // namespace
}  // namespace dide::ui
