#include "relay/sse.h"

#include <cstring>

#include "relay/json_fast.h"
#include "util/text.h"

namespace ostrel::feed {

namespace {

constexpr std::string_view UPDATE_READY = "update_ready";

std::string_view after(std::string_view text, std::string_view prefix) {
    return text.substr(prefix.size());
}

}  // namespace

SseParser::SseParser(EventFn on_event, IdFn on_id)
    : on_event_(std::move(on_event)), on_id_(std::move(on_id)) {}

void SseParser::reset() {
    pending_.clear();
    after_cr_ = false;
    event_name_ = "message";
}

void SseParser::feed(std::string_view bytes) {
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    if (p != end && after_cr_ && *p == '\n') ++p;  // the LF of a CRLF split across reads
    after_cr_ = false;
    while (p != end) {
        const char* stop = p;
        while (stop != end && *stop != '\n' && *stop != '\r') ++stop;
        if (stop == end) {
            pending_.append(p, end);
            return;
        }
        if (pending_.empty()) {
            take(std::string_view(p, static_cast<size_t>(stop - p)));
        } else {
            pending_.append(p, stop);
            std::string complete = std::move(pending_);
            pending_.clear();
            take(complete);
        }
        if (*stop == '\r') {
            if (stop + 1 == end) {
                after_cr_ = true;
                return;
            }
            if (stop[1] == '\n') ++stop;
        }
        p = stop + 1;
    }
}

void SseParser::finish() {
    if (!pending_.empty()) {
        std::string last = std::move(pending_);
        pending_.clear();
        take(last);
    }
    after_cr_ = false;
}

void SseParser::line(std::string_view text) { take(text); }

void SseParser::take(std::string_view text) {
    if (text.empty()) return;
    if (starts_with(text, "id: ")) {
        if (on_id_) on_id_(std::string(trim(after(text, "id: "))));
        return;
    }
    if (text.front() == ':') return;
    if (starts_with(text, "event: ")) {
        event_name_ = std::string(trim(after(text, "event: ")));
        return;
    }
    if (!starts_with(text, "data: ")) return;
    auto value = parse_json_fast(after(text, "data: "));
    if (!value) return;
    std::string name = std::move(event_name_);
    event_name_ = "message";
    if (name == UPDATE_READY) return;
    on_event_(make_event(std::move(name), std::move(*value)));
}

std::vector<FeedEvent> parse_sse_lines(const std::vector<std::string>& lines) {
    std::vector<FeedEvent> events;
    SseParser parser([&events](FeedEvent event) { events.push_back(std::move(event)); });
    for (const auto& text : lines) parser.line(text);
    return events;
}

}  // namespace ostrel::feed
