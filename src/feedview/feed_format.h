#pragma once
// Texts that the feed and the search results draw the same way: the local time of a
// relay time stamp, the sentiment label, the meta line and the shortened web link. Pure.
#include <string>
#include <string_view>

#include "util/iso_time.h"
#include "util/json.h"

namespace ostrel {

// A relay time stamp as local "YYYY-MM-DD HH:MM" (UTC when it names no offset; an empty
// `offset_of` means the machine's zone). Text that does not read as a time shows its
// first 16 characters with every "T" among them as a blank; absent or empty gives "".
std::string _fmt_ts_local(const Json& ts, const iso_time::OffsetFn& offset_of = {});

// The translated sentiment label in capitals; a sentiment the catalogue does not know
// shows as itself, and an empty one as neutral.
std::string _sent_label(std::string_view sentimento);

}  // namespace ostrel

namespace ostrel::feedview {

// Links longer than LINK_SHOWN_MAX characters show their first LINK_CUT and "…".
inline constexpr std::size_t LINK_SHOWN_MAX = 60;
inline constexpr std::size_t LINK_CUT = 57;

std::string link_display_text(std::string_view link);

// Whether the link starts with "http://" or "https://", in any letter case.
bool is_web_link(std::string_view link);

// "LABEL  [impact]  time".
std::string meta_text(std::string_view label, long long impact, std::string_view time);

// The item's sentiment as the search results show it: lower-cased, "neutro" when
// absent or empty, unknown words kept.
std::string raw_sentiment(const Json& item);

// Simple upper-case mapping of every code point.
std::string to_upper(std::string_view text);

}  // namespace ostrel::feedview
