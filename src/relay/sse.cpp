/*
 * Turns the bytes of a server-sent event stream into feed events. feed() cuts the incoming bytes
 * into lines at LF, CR or CRLF. It keeps an unfinished line in pending_ from one call to the next,
 * and it only counts the bytes of a line longer than MAX_LINE_BYTES. finish() applies a last line
 * that has no ending, and line() takes lines that are already split. Every complete line goes
 * through take(), which tracks the event name across lines, turns data lines into events and
 * reports id lines. reset() clears pending_, dropping_, after_cr_ and event_name_ between
 * connections.
 */
#include "relay/sse.h"

#include <cstring>

#include "storage/applog.h"
#include "util/json_fast.h"
#include "util/text.h"

namespace ostrel::feed {

namespace {

constexpr std::string_view UPDATE_READY = "update_ready";

// The kinds a relay sends on the stream. Every other kind is made by the client itself
// (the boot and gap loads, the status, the update checks), so a relay must not be able
// to inject it: under any other name a data line becomes the ignored "message" kind.
constexpr EventKind FROM_STREAM[] = {events::NEWS, events::QUOTE, events::VERSION, events::NOTICE};

// Maps any name outside FROM_STREAM to "message". For example, "boot_done" sent by a relay comes
// out as "message".
std::string stream_kind(std::string name) {
    for (const EventKind& kind : FROM_STREAM) {
        if (name == kind.name) return name;
    }
    return "message";
}

std::string_view after(std::string_view text, std::string_view prefix) { return text.substr(prefix.size()); }

}  // namespace

SseParser::SseParser(EventFn on_event, IdFn on_id) : on_event_(std::move(on_event)), on_id_(std::move(on_id)) {}

void SseParser::reset() {
    // Swapping with an empty string frees the capacity as well, which buffered_bytes() reports, so
    // a large earlier line stops holding memory.
    std::string().swap(pending_);
    dropping_ = 0;
    after_cr_ = false;
    event_name_ = "message";
}

void SseParser::feed(std::string_view bytes) {
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    // A CR that ended the previous read plus an LF that starts this one make a single ending, not
    // a second, empty line.
    if (p != end && after_cr_ && *p == '\n') ++p;  // the LF of a CRLF split across reads
    after_cr_ = false;
    while (p != end) {
        const char* stop = p;
        while (stop != end && *stop != '\n' && *stop != '\r') ++stop;
        if (stop == end) {
            keep(std::string_view(p, static_cast<size_t>(end - p)));
            return;
        }
        std::string_view part(p, static_cast<size_t>(stop - p));
        // Fast path: with nothing buffered and no overlong line in progress, the line goes to
        // take() straight from the input without being copied.
        if (pending_.empty() && dropping_ == 0 && part.size() <= MAX_LINE_BYTES) {
            take(part);
        } else {
            keep(part);
            if (dropping_ > 0) {
                drop_overlong();
            } else {
                // pending_ is moved out and then cleared so that it is empty again for the next
                // line, since a moved-from string has an unspecified value.
                std::string complete = std::move(pending_);
                pending_.clear();
                take(complete);
            }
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

// Keeps a part of the line in progress, or counts it when the line is too long.
void SseParser::keep(std::string_view part) {
    // pending_ never exceeds MAX_LINE_BYTES, so the subtraction cannot wrap. For example, with 10
    // bytes short of the limit buffered, a 20-byte part moves all 10+20 bytes to dropping_ and
    // frees the buffer.
    if (dropping_ == 0 && part.size() <= MAX_LINE_BYTES - pending_.size()) {
        pending_.append(part);
        return;
    }
    dropping_ += pending_.size() + part.size();
    std::string().swap(pending_);
}

void SseParser::drop_overlong() {
    applog::get("ostrel.client.feed")
        ->warn("linha do stream acima de {} bytes descartada ({} bytes)", MAX_LINE_BYTES, dropping_);
    dropping_ = 0;
}

void SseParser::finish() {
    if (dropping_ > 0) drop_overlong();
    if (!pending_.empty()) {
        std::string last = std::move(pending_);
        pending_.clear();
        take(last);
    }
    after_cr_ = false;
}

void SseParser::line(std::string_view text) {
    if (text.size() <= MAX_LINE_BYTES) {
        take(text);
    } else {
        // Unlike feed(), a line given whole can be logged and dropped at once.
        dropping_ = text.size();
        drop_overlong();
    }
}

void SseParser::take(std::string_view text) {
    if (text.empty()) return;
    // Checked before the ":" comment rule. parse_sse_lines passes no id callback, so its id lines
    // are simply ignored.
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
    JsonFault fault = JsonFault::none;
    auto value = parse_json_fast(after(text, "data: "), &fault);
    if (fault == JsonFault::too_deep) {
        applog::get("ostrel.client.feed")
            ->warn("linha do stream com mais de {} níveis de aninhamento descartada", MAX_JSON_DEPTH);
    } else if (fault == JsonFault::too_wide) {
        applog::get("ostrel.client.feed")
            ->warn("linha do stream inválida com objeto de mais de {} membros descartada", MAX_FALLBACK_MEMBERS);
    }
    // A line that is not JSON returns here, before the name is reset, so the next data line still
    // carries the pending event name.
    if (!value) return;
    // The name goes back to "message" before the update_ready check, so a consumed update_ready
    // also uses up its name.
    std::string name = std::move(event_name_);
    event_name_ = "message";
    if (name == UPDATE_READY) return;
    on_event_(make_event(stream_kind(std::move(name)), std::move(*value)));
}

std::vector<FeedEvent> parse_sse_lines(const std::vector<std::string>& lines) {
    std::vector<FeedEvent> events;
    SseParser parser([&events](FeedEvent event) { events.push_back(std::move(event)); });
    for (const auto& text : lines) parser.line(text);
    return events;
}

}  // namespace ostrel::feed
