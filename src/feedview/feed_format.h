#pragma once
// Texts that the feed and the search results draw the same way: the local time of a
// relay time stamp, the meta line and the shortened web link. Pure.
#include <string>
#include <string_view>

#include "util/iso_time.h"
#include "util/json.h"

namespace ostrel {

// A relay time stamp as local "YYYY-MM-DD HH:MM" (UTC when it names no offset; an empty
// `offset_of` means the machine's zone). Text that does not read as a time shows its
// first 16 characters with every "T" among them as a blank; absent or empty gives "".
std::string _fmt_ts_local(const Json& ts, const iso_time::OffsetFn& offset_of = {});

}  // namespace ostrel

namespace ostrel::feedview {

// Links longer than LINK_SHOWN_MAX characters show their first LINK_CUT and "…".
inline constexpr std::size_t LINK_SHOWN_MAX = 60;
inline constexpr std::size_t LINK_CUT = 57;

std::string link_display_text(std::string_view link);

// "LABEL  [impact]  time".
std::string meta_text(std::string_view label, long long impact, std::string_view time);

// The item's sentiment as the search results show it: lower-cased, "neutro" when
// absent or empty, unknown words kept.
std::string raw_sentiment(const Json& item);



}  // namespace ostrel::feedview
