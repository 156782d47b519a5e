// Where a saved window place opens among the screens present, and what a stored place
// reads as.
#include <gtest/gtest.h>

#include "app/window_geometry.h"

namespace wg = ostrel::window_geometry;
using ostrel::Json;
using wg::Rect;

namespace {

// Screens as x, y, width, height; the right monitor starts where the laptop ends, at x 1280.
const Rect LAPTOP{0, 0, 1280, 800};
const Rect RIGHT_MONITOR{1280, 0, 1920, 1080};
const Rect PANEL_ON_TOP{0, 32, 1280, 768};  // an available area below a top panel

// One row of the table: a saved place, the screens present, the primary screen's area, and where
// the window is expected to open.
struct PlaceCase {
    const char* what;
    Rect saved;
    std::vector<Rect> screens;
    Rect primary;
    Rect opens;
};

class PlaceTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceTest, OpensWhereItCanBeSeen) {
    const PlaceCase& c = GetParam();
    const Rect r = wg::place(c.saved, c.screens, c.primary);
    EXPECT_EQ(r, c.opens) << c.what << ": " << r.x << "," << r.y << " " << r.w << "x" << r.h;
}

// The centred rows follow from the primary: (1280 - 900) / 2 = 190 and (800 - 620) / 2 = 90, and
// below the panel y is 32 + (768 - 620) / 2 = 106. At -450, -310 the shown part is 450 x 310 =
// 139500, exactly a quarter of 900 x 620 = 558000, so the place stays; at -460, -320 only 440 x
// 300 = 132000 shows, so it is centred.
INSTANTIATE_TEST_SUITE_P(
    Screens, PlaceTest,
    ::testing::Values(
        PlaceCase{"whole on the screen", {100, 80, 900, 620}, {LAPTOP}, LAPTOP, {100, 80, 900, 620}},
        PlaceCase{"a quarter still shown", {-450, -310, 900, 620}, {LAPTOP}, LAPTOP, {-450, -310, 900, 620}},
        PlaceCase{"less than a quarter shown", {-460, -320, 900, 620}, {LAPTOP}, LAPTOP, {190, 90, 900, 620}},
        PlaceCase{
            "on the second screen", {2000, 100, 900, 620}, {LAPTOP, RIGHT_MONITOR}, LAPTOP, {2000, 100, 900, 620}},
        PlaceCase{"across both screens", {1000, 100, 900, 620}, {LAPTOP, RIGHT_MONITOR}, LAPTOP, {1000, 100, 900, 620}},
        PlaceCase{"the second screen is gone", {2000, 100, 900, 620}, {LAPTOP}, LAPTOP, {190, 90, 900, 620}},
        PlaceCase{"gone and larger than the primary", {2000, 0, 1900, 1000}, {LAPTOP}, LAPTOP, {0, 0, 1280, 800}},
        PlaceCase{"centred within the available area",
                  {5000, 5000, 900, 620},
                  {PANEL_ON_TOP},
                  PANEL_ON_TOP,
                  {190, 106, 900, 620}},
        PlaceCase{"no screen reported", {100, 80, 900, 620}, {}, LAPTOP, {190, 90, 900, 620}}));

// A stored place round-trips through to_json, and a missing maximized flag reads as false.
TEST(ParsePlace, ReadsAWholePlace) {
    const auto saved = wg::parse(Json::parse(R"({"x": -8, "y": 20, "w": 900, "h": 620, "maximized": true})"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, (wg::Saved{{-8, 20, 900, 620}, true}));
    EXPECT_EQ(wg::parse(wg::to_json(*saved)), saved);
    const auto plain = wg::parse(Json::parse(R"({"x": 1, "y": 2, "w": 3, "h": 4})"));
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->maximized);
}

class CorruptPlaceTest : public ::testing::TestWithParam<const char*> {};

// Each parameter is raw JSON text, and parse must give an empty result for it.
TEST_P(CorruptPlaceTest, IsNoPlace) { EXPECT_FALSE(wg::parse(Json::parse(GetParam()))) << GetParam(); }

// Refused: non-objects, a missing side, a zero or negative size, text or fractional coordinates, a
// non-boolean flag, and out-of-range numbers such as 1e12 and 2^64 - 1.
INSTANTIATE_TEST_SUITE_P(Values, CorruptPlaceTest,
                         ::testing::Values("null", "\"100,100,900,620\"", "[1, 2, 3, 4]", R"({"x": 1, "y": 2, "w": 3})",
                                           R"({"x": 1, "y": 2, "w": 0, "h": 4})",
                                           R"({"x": 1, "y": 2, "w": 3, "h": -4})",
                                           R"({"x": "1", "y": 2, "w": 3, "h": 4})",
                                           R"({"x": 1.5, "y": 2, "w": 3, "h": 4})",
                                           R"({"x": 1, "y": 2, "w": 3, "h": 4, "maximized": "yes"})",
                                           R"({"x": 1e12, "y": 2, "w": 3, "h": 4})",
                                           R"({"x": 1, "y": 2, "w": 18446744073709551615, "h": 4})"));

}  // namespace
