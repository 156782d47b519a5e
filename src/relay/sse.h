#pragma once
// The line rules of the live feed stream, in one place: the stream thread feeds the
// bytes it reads, parse_sse_lines feeds ready-made lines.
//
// Lines end with LF, CRLF or CR (a CR at the end of one read and an LF at the start of
// the next are one ending). A line is handed on only when its ending has arrived, so a
// UTF-8 character split across reads is whole again. For each line, in this order:
// empty → skipped; "id: " → last event id; ":" → comment; "event: " → event name;
// "data: " → one JSON value, an event of the current name (then the name is
// "message" again; a line that is not JSON is skipped and the name stays); anything
// else is ignored. Events named "update_ready" are consumed and never handed on; only
// "news", "quote", "version" and "notice" keep their name, any other name is handed on
// as "message", the kind nothing handles.
// A line longer than MAX_LINE_BYTES is dropped up to its ending without being kept,
// and the log says how long it was.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "relay/records.h"

namespace ostrel::feed {

inline constexpr size_t MAX_LINE_BYTES = 4u << 20;

class SseParser {
  public:
    // Both are called on the thread that feeds the parser.
    using EventFn = std::function<void(FeedEvent event)>;
    using IdFn = std::function<void(std::string id)>;

    explicit SseParser(EventFn on_event, IdFn on_id = {});

    // Bytes as they arrive; complete lines are applied at once.
    void feed(std::string_view bytes);
    // The stream ended normally: a last line without its ending is applied too.
    void finish();
    // Applies the rules to one line given without its ending.
    void line(std::string_view text);

    // Back to the start of a new connection: no partial line, event name "message".
    void reset();

    // Memory held for the line in progress.
    size_t buffered_bytes() const { return pending_.capacity(); }

  private:
    void take(std::string_view text);
    void keep(std::string_view part);
    void drop_overlong();

    EventFn on_event_;
    IdFn on_id_;
    std::string pending_;    // the current line's bytes so far
    bool after_cr_ = false;  // the last byte fed ended a line with CR
    size_t dropping_ = 0;    // bytes of an overlong line dropped so far (0: none)
    std::string event_name_ = "message";
};

// The events carried by `lines`, by the rules above; `id:` lines are ignored.
std::vector<FeedEvent> parse_sse_lines(const std::vector<std::string>& lines);

}  // namespace ostrel::feed
