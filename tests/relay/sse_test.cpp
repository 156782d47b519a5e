// Line rules of the live stream: parse_sse_lines and the byte-fed parser.
#include <gtest/gtest.h>

#include "relay/sse.h"
#include "support/log_capture.h"
#include "support/measure.h"
#include "util/json_fast.h"

namespace ostrel::feed {
namespace {

// Joins each event as type=data into one string, so a whole sequence is compared in one check.
std::string summary(const std::vector<FeedEvent>& events) {
    std::string out;
    for (const auto& e : events) out += e.type + "=" + e.data.dump() + ";";
    return out;
}

struct LinesCase {
    const char* name;
    std::vector<std::string> lines;
    const char* expected;
};

class ParseSseLines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(ParseSseLines, GivesTheEventsOfTheLineRules) {
    EXPECT_EQ(summary(parse_sse_lines(GetParam().lines)), GetParam().expected);
}

// Only "event: " and "data: " with the blank count. Each data line is one event at once, then the
// name falls back to "message"; a blank line keeps it. An empty or unparsable data line gives no
// event and keeps the name. Any JSON value is accepted. Only news, quote, version and notice keep
// their exact name; other names become "message", except update_ready, whose data is dropped.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseSseLines,
    ::testing::Values(
        LinesCase{"news", {"event: news", R"(data: {"hash":"a"})"}, R"(news={"hash":"a"};)"},
        LinesCase{"no_event_name_is_message", {"data: 1"}, "message=1;"},
        LinesCase{"broken_json_keeps_name",
                  {"event: news", R"(data: {"hash": )", R"(data: {"hash":"b"})"},
                  R"(news={"hash":"b"};)"},
        LinesCase{"name_resets_after_data", {"event: quote", "data: 1", "data: 2"}, "quote=1;message=2;"},
        LinesCase{"empty_line_keeps_name", {"event: quote", "", R"(data: {"ts":"x"})"}, R"(quote={"ts":"x"};)"},
        LinesCase{"each_data_line_is_an_event", {"event: news", "data: 1", "event: news", "data: 2"}, "news=1;news=2;"},
        LinesCase{"update_ready_never_handed_on",
                  {"event: update_ready", R"(data: {"new_path":"x"})", "data: 3"},
                  "message=3;"},
        LinesCase{"comment_skipped", {": keep-alive", "data: 4"}, "message=4;"},
        LinesCase{"id_ignored", {"id: 2026-01-01T00:00:00Z", "data: 5"}, "message=5;"},
        LinesCase{"fields_need_the_blank", {"event:news", "data:6", "data: 7"}, "message=7;"},
        LinesCase{"other_fields_ignored", {"retry: 100", "Data: 1", "data: 8"}, "message=8;"},
        LinesCase{"event_name_trimmed", {"event:   notice  ", "data: {}"}, "notice={};"},
        LinesCase{"data_value_any_json",
                  {R"(data: "texto")", "data: [1,2]", "data: null"},
                  R"(message="texto";message=[1,2];message=null;)"},
        LinesCase{"empty_data_is_not_json", {"event: news", "data: ", "data: 9"}, "news=9;"},
        LinesCase{"utf8_kept", {"event: news", R"(data: {"m":"Petróleo sobe"})"}, R"(news={"m":"Petróleo sobe"};)"},
        // Only the four kinds a relay sends keep their name; the client's own kinds
        // cannot be injected from the stream.
        LinesCase{"relay_kinds_kept",
                  {"event: news", "data: 1", "event: quote", "data: 2", "event: version", "data: 3", "event: notice",
                   "data: 4"},
                  "news=1;quote=2;version=3;notice=4;"},
        LinesCase{"client_kinds_become_message",
                  {"event: update_info", R"(data: {"remote_version":"9"})", "event: token_expired", "data: 1",
                   "event: news_boot", "data: 2", "event: boot_done", "data: 3", "event: status", "data: 4"},
                  R"(message={"remote_version":"9"};message=1;message=2;message=3;message=4;)"},
        LinesCase{"names_compared_exactly",
                  {"event: NEWS", "data: 1", "event: news_", "data: 2", "event: quote\tx", "data: 3"},
                  "message=1;message=2;message=3;"}),
    [](const auto& info) { return std::string(info.param.name); });

// Events go to one list and the id values seen to the other, in arrival order.
struct Collected {
    std::vector<FeedEvent> events;
    std::vector<std::string> ids;
};

// Slices the bytes into pieces of the given size, the last possibly shorter; finish hands on a
// final line with no ending, as the trailing "data: 42" shows.
Collected feed_in_pieces(const std::string& bytes, size_t piece) {
    Collected c;
    SseParser parser([&c](FeedEvent e) { c.events.push_back(std::move(e)); },
                     [&c](std::string id) { c.ids.push_back(std::move(id)); });
    for (size_t i = 0; i < bytes.size(); i += piece) parser.feed(std::string_view(bytes).substr(i, piece));
    parser.finish();
    return c;
}

// CRLF, a lone CR and a lone LF each end a line; id values go to the id callback trimmed, so "
// abc  " arrives as "abc".
TEST(SseParser, AllLineEndingsAndEverySplitGiveTheSameEvents) {
    const std::string stream =
        "id: 2026-12-15T10:00:00.000Z\r\nevent: news\r\ndata: {\"manchete\":\"Dólar sobe\"}\r\n\r\n"
        ": keep-alive\rid:  abc  \revent: quote\rdata: {\"cotacao_t0\":1.5}\r\r"
        "event: notice\ndata: {\"notices\":[]}\n\ndata: 42";
    auto whole = feed_in_pieces(stream, stream.size());
    EXPECT_EQ(summary(whole.events),
              R"(news={"manchete":"Dólar sobe"};quote={"cotacao_t0":1.5};notice={"notices":[]};message=42;)");
    EXPECT_EQ(whole.ids, (std::vector<std::string>{"2026-12-15T10:00:00.000Z", "abc"}));
    // Pieces of 1 to 11 bytes cut the CRLF pairs and the two-byte letters in many places, and
    // every split must match the whole-stream result.
    for (size_t piece = 1; piece < 12; ++piece) {
        auto split = feed_in_pieces(stream, piece);
        EXPECT_EQ(summary(split.events), summary(whole.events)) << "piece " << piece;
        EXPECT_EQ(split.ids, whole.ids) << "piece " << piece;
    }
}

TEST(SseParser, CrlfSplitBetweenReadsIsOneLineEnding) {
    Collected c;
    SseParser parser([&c](FeedEvent e) { c.events.push_back(std::move(e)); });
    parser.feed("event: news\r");
    parser.feed("\ndata: 1\r");
    parser.feed("\n");
    // Events are checked only after the last feed, whichever of the CR or LF hands the lines on.
    EXPECT_EQ(summary(c.events), "news=1;");
}

TEST(SseParser, ALineIsHandedOnOnlyWhenItsEndingArrives) {
    Collected c;
    SseParser parser([&c](FeedEvent e) { c.events.push_back(std::move(e)); });
    std::string line = "data: {\"m\":\"Petróleo\"}";
    // The cut falls after the first byte of the two-byte letter, and the half line must wait for
    // its ending before it is parsed.
    size_t cut = line.find("ó") + 1;  // inside the two bytes of "ó"
    parser.feed(line.substr(0, cut));
    EXPECT_TRUE(c.events.empty());
    parser.feed(line.substr(cut) + "\n");
    ASSERT_EQ(c.events.size(), 1u);
    EXPECT_EQ(c.events[0].data["m"], "Petróleo");
}

TEST(SseParser, ResetForgetsThePartialLineAndTheEventName) {
    Collected c;
    SseParser parser([&c](FeedEvent e) { c.events.push_back(std::move(e)); });
    parser.feed("event: news\ndata: {\"trunc");
    // reset drops the buffered half line and the "news" name, so the next data line comes out as
    // "message".
    parser.reset();
    parser.feed("data: 1\n");
    EXPECT_EQ(summary(c.events), "message=1;");
}

// A line at the cap is read; one byte more and it is dropped, whole or in pieces.
TEST(SseParser, LinesUpToTheCapAreReadAndLongerOnesDropped) {
    ostrel::testing::LogCapture log;
    // Builds a data line of exactly length bytes: the 7-byte prefix, x's, and the closing quote.
    auto data_line = [](size_t length) {
        std::string prefix = "data: \"";
        return prefix + std::string(length - prefix.size() - 1, 'x') + "\"";
    };
    const std::string at_cap = data_line(MAX_LINE_BYTES);
    const std::string over_cap = data_line(MAX_LINE_BYTES + 1);
    // 64 KiB pieces feed the long lines in slices, and pieces twice the cap feed each one nearly
    // whole.
    for (size_t piece : {size_t{1} << 16, MAX_LINE_BYTES * 2}) {
        auto c = feed_in_pieces(at_cap + "\n" + over_cap + "\ndata: 2\n" + over_cap + "\n", piece);
        ASSERT_EQ(c.events.size(), 2u) << "piece " << piece;
        // The decoded string is the cap less 8: the 6 bytes of "data: " and the two quotes.
        EXPECT_EQ(c.events[0].data.get<std::string>().size(), MAX_LINE_BYTES - 8);
        EXPECT_EQ(c.events[1].data, 2);
    }
    // parse_sse_lines drops an over-cap line as well.
    EXPECT_EQ(summary(parse_sse_lines({over_cap, "data: 3"})), "message=3;");
    EXPECT_TRUE(
        log.has("WARNING | ostrel.client.feed | linha do stream acima de 4194304 bytes descartada (4194305 bytes)"));
}

// A line nested too deep to walk is dropped with one log line, and the stream goes on.
TEST(SseParser, ALineNestedDeeperThanTheBoundIsDroppedAndLogged) {
    ostrel::testing::LogCapture log;
    // 150000 levels make a 300000-byte line, well under the line cap, so only the depth bound
    // drops it; a line at exactly MAX_JSON_DEPTH levels is still parsed.
    const size_t levels = 150'000;  // a 300 KB line
    const std::string deep = "data: " + std::string(levels, '[') + std::string(levels, ']');
    const std::string at_bound = std::string(MAX_JSON_DEPTH, '[') + std::string(MAX_JSON_DEPTH, ']');
    auto c = feed_in_pieces("event: news\n" + deep + "\ndata: " + at_bound + "\n", 4096);
    ASSERT_EQ(c.events.size(), 1u);
    EXPECT_EQ(c.events[0].type, "news");  // a dropped line keeps the name, as any malformed one
    EXPECT_EQ(c.events[0].data.dump(), at_bound);
    const std::string text = log.text();
    const std::string line = "linha do stream com mais de 64 níveis de aninhamento descartada";
    EXPECT_NE(text.find(line), std::string::npos) << text;
    EXPECT_EQ(text.find(line), text.rfind(line)) << "one line per record";
}

// A line that never ends must not be held whole: once past the cap, its bytes are dropped as they
// arrive.
TEST(SseParser, AHundredMebibyteLineWithoutAnEndingKeepsMemoryFlat) {
    ostrel::testing::LogCapture log;
    Collected c;
    SseParser parser([&c](FeedEvent e) { c.events.push_back(std::move(e)); });
    const std::string chunk(size_t{1} << 16, 'x');
    parser.feed("data: \"");
    // Resident memory is sampled here so that only growth during the 1600 chunks of 64 KiB is
    // measured.
    const long before = ostrel::testing::resident_kib();
    size_t most_buffered = 0;
    for (size_t fed = 0; fed < (size_t{100} << 20); fed += chunk.size()) {
        parser.feed(chunk);
        most_buffered = std::max(most_buffered, parser.buffered_bytes());
    }
    // Twice the cap bounds the buffer while a too-long line is being skipped.
    EXPECT_LE(most_buffered, 2 * MAX_LINE_BYTES);
    EXPECT_LT(parser.buffered_bytes(), 64u);  // what an empty string holds
    EXPECT_LT(ostrel::testing::resident_kib() - before, 32 * 1024);
    // The quote and newline end the skipped line, whose logged size is 7 + 104857600 + 1 =
    // 104857608 bytes, and the stream goes on with the next line.
    parser.feed("\"\ndata: 1\n");
    EXPECT_EQ(summary(c.events), "message=1;");
    EXPECT_TRUE(log.has("linha do stream acima de 4194304 bytes descartada (104857608 bytes)"));
}

}  // namespace
}  // namespace ostrel::feed
