// The nesting bound of relay documents: at the bound a document reads as nlohmann reads
// it, one level deeper it is refused, whichever path (fast or fallback) meets it. Wide
// objects: read in linear time, and bounded where nlohmann's parser would read them.
#include <gtest/gtest.h>

#include <cstdio>

#include "support/measure.h"

#include "net/http.h"
#include "util/json_fast.h"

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

// {"k0":1,"k1":1,...} with `members` members, the last one's value `last`; `open` and
// `pair` give the same bytes as an array of key, value, key, value...
std::string wide(size_t members, std::string_view last = "1", char open = '{', char pair = ':') {
    std::string out(1, open);
    for (size_t i = 0; i < members; ++i) {
        if (i > 0) out += ',';
        out += "\"k" + std::to_string(i) + "\"";
        out += pair;
        out += i + 1 == members ? std::string(last) : std::string("1");
    }
    out += open == '{' ? '}' : ']';
    return out;
}

// Median thread CPU time of three reads of `text`, in ms.
double read_cpu_ms(const std::string& text) {
    std::vector<double> runs;
    for (int i = 0; i < 3; ++i) {
        const double start = testing::thread_cpu_ms();
        EXPECT_TRUE(parse_json_fast(text).has_value());
        runs.push_back(testing::thread_cpu_ms() - start);
    }
    return testing::median(runs);
}

// 40,000 members cost about what an array of the same bytes costs: a look-up of each
// key among the members before it would cost hundreds of times more. CPU time of the
// thread, compared within this test, with a wide margin for a loaded machine.
TEST(WideObjects, ReadInLinearTime) {
    constexpr size_t MEMBERS = 40'000;
    const std::string object = wide(MEMBERS);
    const std::string array = wide(MEMBERS, "1", '[', ',');
    ASSERT_EQ(object.size(), array.size());
    auto value = parse_json_fast(object);
    ASSERT_TRUE(value && value->is_object());
    EXPECT_EQ(value->size(), MEMBERS);
    EXPECT_EQ(value->begin().key(), "k0");
    const double array_ms = read_cpu_ms(array);
    const double object_ms = read_cpu_ms(object);
    std::printf("%zu members: object %.1f ms, array of the same bytes %.1f ms (thread CPU)\n", MEMBERS, object_ms,
                array_ms);
    EXPECT_LT(object_ms, 30 * array_ms + 20) << "object " << object_ms << " ms, array " << array_ms << " ms";
}

// A repeated key keeps its first place and takes the last value, below and above the
// size from which members are indexed.
TEST(WideObjects, ARepeatedKeyKeepsItsPlaceAndTakesTheLastValue) {
    for (const size_t members : {size_t{3}, size_t{40}, size_t{5'000}}) {
        SCOPED_TRACE(members);
        std::string text = wide(members);
        text.back() = ',';
        text += R"("k1":2,"k0":3})";
        auto value = parse_json_fast(text);
        ASSERT_TRUE(value);
        EXPECT_EQ(*value, *parse_json(text));
        EXPECT_EQ(value->size(), members);
        EXPECT_EQ((*value)["k1"], 2);
        EXPECT_EQ(value->begin().key(), "k0");
        EXPECT_EQ(value->begin().value(), 3);
    }
}

// A document the fast path leaves to nlohmann's parser (here a number past 64 bits)
// is read there up to the member bound, and refused past it.
TEST(WideObjects, AWideObjectIsNotLeftToTheFallback) {
    const std::string big = "99999999999999999999999";
    const std::pair<std::string, JsonFault> cases[] = {
        {wide(MAX_FALLBACK_MEMBERS, big), JsonFault::none},
        {wide(MAX_FALLBACK_MEMBERS + 1, big), JsonFault::too_wide},
        {wide(40'000, big), JsonFault::too_wide},
        {"[" + wide(40'000, "1e999999") + "]", JsonFault::too_wide},
        {wide(40'000, "x"), JsonFault::too_wide},
        {"[" + std::string(5'000, ',') + "]", JsonFault::malformed},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text.substr(0, 40));
        JsonFault fault = JsonFault::none;
        auto value = parse_json_fast(text, &fault);
        EXPECT_EQ(fault, expected);
        EXPECT_EQ(value.has_value(), expected == JsonFault::none);
        if (value) {
            EXPECT_EQ(*value, *parse_json(text));
        }
    }
    try {
        http::parse_body(http::Response{200, wide(40'000, big)});
        FAIL() << "accepted";
    } catch (const http::ProtocolError& error) {
        EXPECT_STREQ(error.what(), "resposta inválida com objeto de mais de 1000 membros");
    }
}

}  // namespace
}  // namespace ostrel::feed
