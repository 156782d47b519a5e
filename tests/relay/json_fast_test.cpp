// The nesting bound of relay documents: at the bound a document reads as nlohmann reads
// it, one level deeper it is refused, whichever path (fast or fallback) meets it.
#include <gtest/gtest.h>

#include "relay/http.h"
#include "relay/json_fast.h"

namespace ostrel::feed {
namespace {

std::string arrays(int depth, std::string_view inner = "") {
    return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

std::string objects(int depth) {
    std::string out;
    for (int i = 0; i < depth; ++i) out += R"({"a":)";
    out += "1";
    for (int i = 0; i < depth; ++i) out += '}';
    return out;
}

struct DepthCase {
    const char* name;
    std::string text;
    JsonFault fault;
};

class NestingBound : public ::testing::TestWithParam<DepthCase> {};

TEST_P(NestingBound, RefusesDocumentsDeeperThanTheBound) {
    const DepthCase& c = GetParam();
    JsonFault fault = JsonFault::none;
    auto value = parse_json_fast(c.text, &fault);
    EXPECT_EQ(fault, c.fault);
    EXPECT_EQ(value.has_value(), c.fault == JsonFault::none);
    if (value) {
        EXPECT_EQ(*value, *parse_json(c.text));
    }
    EXPECT_EQ(nests_deeper(c.text), c.fault == JsonFault::too_deep);
}

// A string whose brackets would push the count over the bound, were they counted.
const std::string BRACKETS_IN_TEXT = "\"" + std::string(200, '[') + R"(\"[{\\")";

INSTANTIATE_TEST_SUITE_P(
    Table, NestingBound,
    ::testing::Values(
        DepthCase{"flat_scalar", "1", JsonFault::none},
        DepthCase{"arrays_at_bound", arrays(MAX_JSON_DEPTH), JsonFault::none},
        DepthCase{"arrays_over_bound", arrays(MAX_JSON_DEPTH + 1), JsonFault::too_deep},
        DepthCase{"objects_at_bound", objects(MAX_JSON_DEPTH), JsonFault::none},
        DepthCase{"objects_over_bound", objects(MAX_JSON_DEPTH + 1), JsonFault::too_deep},
        // The fallback path (a number the fast reader leaves to nlohmann) meets the bound too.
        DepthCase{"fallback_at_bound", arrays(MAX_JSON_DEPTH, "1e999999"), JsonFault::malformed},
        DepthCase{"fallback_over_bound", arrays(MAX_JSON_DEPTH + 1, "1e999999"), JsonFault::too_deep},
        DepthCase{"fallback_value_at_bound", arrays(MAX_JSON_DEPTH, "99999999999999999999999"), JsonFault::none},
        // A fallback that fails early (at the leading "x") still finds the depth.
        DepthCase{"fallback_early_failure_over_bound", "[x" + arrays(MAX_JSON_DEPTH) + "]", JsonFault::too_deep},
        DepthCase{"brackets_in_strings_not_counted", arrays(MAX_JSON_DEPTH, BRACKETS_IN_TEXT), JsonFault::none},
        DepthCase{"malformed_and_deep", std::string(100'000, '['), JsonFault::too_deep},
        DepthCase{"malformed_shallow", "[[1,]", JsonFault::malformed},
        DepthCase{"deep_after_siblings", "[" + arrays(3) + "," + arrays(MAX_JSON_DEPTH) + "]", JsonFault::too_deep}),
    [](const auto& info) { return std::string(info.param.name); });

// A boot or gap reply nested too deep is a protocol error, which its caller logs.
TEST(NestingBound, AReplyBodyNestedTooDeepIsAProtocolError) {
    http::Response deep{200, arrays(150'000)};
    try {
        http::parse_body(deep);
        FAIL() << "accepted";
    } catch (const http::ProtocolError& error) {
        EXPECT_STREQ(error.what(), "resposta com mais de 64 níveis de aninhamento");
    }
    EXPECT_EQ(http::parse_body(http::Response{200, arrays(MAX_JSON_DEPTH)}).dump(), arrays(MAX_JSON_DEPTH));
}

}  // namespace
}  // namespace ostrel::feed
