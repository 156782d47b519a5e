// The zoom's rules: the step from any value onto the next multiple of the step, the
// bounds at both ends, and what a stored value reads as.
#include <gtest/gtest.h>

#include "feedview/zoom.h"

namespace zoom = ostrel::feedview::zoom;
using ostrel::Json;
using zoom::Step;

namespace {

// A starting percent, a step direction, and the percent zoom::next must give.
struct StepCase {
    int from;
    Step step;
    int to;
};

class ZoomStepTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(ZoomStepTest, GoesToTheNextStepWithinTheBounds) {
    EXPECT_EQ(zoom::next(GetParam().from, GetParam().step), GetParam().to);
}

// Steps are multiples of 10 between 70 and 200. An off-grid value moves onto the next multiple in
// the step's direction: 105 goes IN to 110 and OUT to 100, not 115 and 95. A value outside the
// bounds is clamped first and then stepped: 500 becomes 200 and then 190, and 10 becomes 70 and
// then 80. RESET gives 100 from anywhere.
INSTANTIATE_TEST_SUITE_P(Steps, ZoomStepTest,
                         ::testing::Values(StepCase{100, Step::IN, 110}, StepCase{100, Step::OUT, 90},
                                           StepCase{190, Step::IN, 200}, StepCase{200, Step::IN, 200},
                                           StepCase{80, Step::OUT, 70}, StepCase{70, Step::OUT, 70},
                                           // between two steps: onto the next one either way
                                           StepCase{105, Step::IN, 110}, StepCase{105, Step::OUT, 100},
                                           StepCase{71, Step::OUT, 70}, StepCase{199, Step::IN, 200},
                                           // out of bounds: from the nearest bound
                                           StepCase{500, Step::OUT, 190}, StepCase{10, Step::IN, 80},
                                           StepCase{150, Step::RESET, 100}, StepCase{70, Step::RESET, 100}));

// Both bounds are inclusive: 70 and 200 pass unchanged.
TEST(ZoomClamp, KeepsTheBounds) {
    EXPECT_EQ(zoom::clamp(69), zoom::MIN_PERCENT);
    EXPECT_EQ(zoom::clamp(70), 70);
    EXPECT_EQ(zoom::clamp(200), 200);
    EXPECT_EQ(zoom::clamp(201), zoom::MAX_PERCENT);
}

struct StoredCase {
    const char* json;
    int percent;
};

class ZoomStoredTest : public ::testing::TestWithParam<StoredCase> {};

TEST_P(ZoomStoredTest, ReadsOnlyAWholeNumberWithinTheBounds) {
    EXPECT_EQ(zoom::from_stored(Json::parse(GetParam().json)), GetParam().percent) << GetParam().json;
}

// from_stored takes a number only when its value is whole and within 70–200, so "120.0" reads as
// 120 but 120.5 does not. Anything else falls back to 100 rather than being clamped: 69 gives 100,
// not 70. That includes out-of-range, huge or exponent values, strings, booleans, arrays and
// objects.
INSTANTIATE_TEST_SUITE_P(Values, ZoomStoredTest,
                         ::testing::Values(StoredCase{"100", 100}, StoredCase{"70", 70}, StoredCase{"200", 200},
                                           StoredCase{"135", 135}, StoredCase{"120.0", 120}, StoredCase{"69", 100},
                                           StoredCase{"201", 100}, StoredCase{"-120", 100},
                                           StoredCase{"18446744073709551615", 100}, StoredCase{"1e300", 100},
                                           StoredCase{"120.5", 100}, StoredCase{"\"120\"", 100},
                                           StoredCase{"null", 100}, StoredCase{"true", 100}, StoredCase{"[120]", 100},
                                           StoredCase{"{\"zoom\": 120}", 100}));

}  // namespace
