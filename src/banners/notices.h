#pragma once
// Operator notices: which of the relay's notices are shown now, and the countdown
// text to a notice's expiry. Pure functions; unreadable times count as absent.
#include <optional>
#include <string>
#include <string_view>

#include "util/iso_time.h"
#include "util/json.h"

namespace ostrel::notices {

// {"id"?, "text", "level", "link"?, "countdown"?, "starts_at"?, "expires_at"?}
using Notice = Json;

// The notices to display, in their given order: not dismissed (by `id`, compared by
// value and type; an absent id is null) and with starts_at <= now < expires_at, each
// unreadable bound open. `now` is `now_iso` read as a time, else `current`.
Json notices_to_show(const Json& notices, std::string_view now_iso, const Json& dismissed_ids,
                     iso_time::Instant current);
// The same with the real clock as `current`.
Json notices_to_show(const Json& notices, std::string_view now_iso, const Json& dismissed_ids);

// "publica em HH:MM:SS" (seconds rounded half to even) or the "publishing" text once
// the expiry is reached; "" when either time cannot be read.
std::string format_countdown(std::string_view expires_iso, std::string_view now_iso);
std::string format_countdown(std::string_view expires_iso, iso_time::Instant now);

// The notices of a payload ({"notices", "now"}); absent, null or not a list: none.
Json notice_list(const Json& payload);
// Whether a notice of the payload, shown or not, has a true `countdown`.
bool has_countdown(const Json& payload);
// A notice's identity for dismissal: its `id`, or null when absent.
Json notice_id(const Notice& notice);
// The dismissed ids with `id` added (a set kept as a list: an id already there, same
// value and type, is not added twice).
Json with_dismissed(Json dismissed_ids, const Json& id);

// "info", "warning" or "critical"; any other value is "info".
std::string level_of(const Notice& notice);

// Module internal, exposed for tests: a time read from a record value (text only).
std::optional<iso_time::Instant> _parse(const Json& value);

}  // namespace ostrel::notices
