/*
 * Checks that read_dismissals reads four dismissal fields from a configuration object, with empty
 * values for missing keys or a non-object.
 */
#include "banners/dismissals.h"

#include <gtest/gtest.h>

namespace ostrel::banners {
namespace {

TEST(DismissalsTest, ReadFromTheConfiguration) {
    const Json stored = {{"dismissed_version", "2.2.0"},
                         {"dismissed_notice_ids", Json::array({7, "7", nullptr})},
                         {"dismissed_holiday", "2026-07-03"},
                         {"dismissed_weekend", "2026-07-04"}};
    EXPECT_EQ(read_dismissals(stored),
              (Dismissals{"2.2.0", Json::array({7, "7", nullptr}), "2026-07-03", "2026-07-04"}));
    EXPECT_EQ(read_dismissals(Json::object()), Dismissals{});
    EXPECT_EQ(read_dismissals(Json("x")), Dismissals{});
    // A null text becomes empty, a non-list id field becomes an empty list, and a number is turned
    // into its text.
    const Json edited = {{"dismissed_version", nullptr}, {"dismissed_notice_ids", "7"}, {"dismissed_holiday", 3}};
    EXPECT_EQ(read_dismissals(edited), (Dismissals{"", Json::array(), "3", ""}));
}

}  // namespace
}  // namespace ostrel::banners
