// Line rules of the live stream: the same bytes fed whole, fed in pieces cut at any
// byte, or split into lines first (parse_sse_lines) give the same events.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "relay/sse.h"

namespace {

using ostrel::feed::FeedEvent;
using ostrel::feed::SseParser;

struct Seen {
    std::vector<std::string> events;
    std::vector<std::string> ids;
};

std::string describe(const FeedEvent& e) { return e.type + "\n" + e.data.dump(); }

Seen feed(const std::string& bytes, const std::vector<size_t>& cuts) {
    Seen seen;
    SseParser parser([&seen](FeedEvent e) { seen.events.push_back(describe(e)); },
                     [&seen](std::string id) { seen.ids.push_back(std::move(id)); });
    size_t from = 0;
    for (size_t cut : cuts) {
        parser.feed(std::string_view(bytes).substr(from, cut - from));
        from = cut;
    }
    parser.feed(std::string_view(bytes).substr(from));
    parser.finish();
    return seen;
}

// Plain reference splitter: LF, CRLF and CR end a line; a last line without its
// ending counts too.
std::vector<std::string> lines_of(const std::string& bytes) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte chooses the cuts; the rest is the stream.
    unsigned step = data[0] % 7 + 1;
    std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    Seen whole = feed(bytes, {});
    std::vector<size_t> cuts;
    for (size_t at = step; at < bytes.size(); at += step + (at % 3)) cuts.push_back(at);
    Seen pieces = feed(bytes, cuts);
    if (pieces.events != whole.events || pieces.ids != whole.ids) std::abort();

    std::vector<size_t> every;
    for (size_t at = 1; at < bytes.size() && at < 4096; ++at) every.push_back(at);
    Seen bytewise = feed(bytes.substr(0, 4096), every);
    Seen whole_prefix = feed(bytes.substr(0, 4096), {});
    if (bytewise.events != whole_prefix.events || bytewise.ids != whole_prefix.ids) std::abort();

    std::vector<std::string> from_lines;
    for (const auto& e : ostrel::feed::parse_sse_lines(lines_of(bytes))) from_lines.push_back(describe(e));
    if (from_lines != whole.events) std::abort();
    return 0;
}
