#pragma once
// The records that travel from the relay to the window. A QuoteItem is the JSON object
// the relay sent, kept whole; a NewsItem keeps it whole too, beside the fields the client
// decides on, read once by the readers below when the item is made.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"

namespace ostrel::feed {

using QuoteItem = Json;

// A language-neutral status from the stream thread: a message key and its values.
struct StatusMessage {
    std::string key;
    Json vars;  // object of placeholder values, or null when there are none
};

// The kind of a queue event, by the name it travels under (the relay's event names stay
// as they are on the wire). The client names kinds only through the constants below, so a
// misspelt kind fails to compile.
struct EventKind {
    constexpr explicit EventKind(std::string_view kind_name) : name(kind_name) {}
    std::string_view name;
};

namespace events {
inline constexpr EventKind NEWS{"news"};
inline constexpr EventKind NEWS_BOOT{"news_boot"};
inline constexpr EventKind BOOT_DONE{"boot_done"};
inline constexpr EventKind QUOTE{"quote"};
inline constexpr EventKind STATUS{"status"};
inline constexpr EventKind TOKEN_EXPIRED{"token_expired"};
inline constexpr EventKind NOTICE{"notice"};
inline constexpr EventKind VERSION{"version"};
}  // namespace events

// One entry of the event queue.
struct FeedEvent {
    std::string type;
    Json data;                         // null when the kind carries no payload
    std::optional<StatusMessage> msg;  // only in events of kind STATUS

    bool is(EventKind kind) const { return type == kind.name; }
};

// The readers of a news record's fields, each with its defaults.

// The item's hash as received ("" when absent or not text).
std::string news_hash(const Json& item);
// The hash with surrounding blanks removed, as used in article and share addresses.
std::string news_hash_trimmed(const Json& item);

// "negativo", "positivo" or "neutro": the item's sentiment compared without regard to
// case; any other word, or none, is "neutro".
std::string sentiment_of(const Json& item);

// Reads a whole number the way impact scores are read: a JSON number (fractions
// truncated toward zero), or text holding a base-10 whole number; absent, null and
// empty text give 0; anything else gives nullopt.
std::optional<long long> whole_number_of(const Json& value);

// The item's impact; a value that does not read as a whole number counts as 0.
int impact_of(const Json& item);

// The item's topic tag ids: a list of strings, or one comma-separated string (blanks
// around each id removed, empty ids dropped). Any other type gives no tags.
std::vector<std::string> tags_of(const Json& item);

// A news record and its fields read once (by the readers above). Made from any JSON value:
// one that is not an object is kept as it is, with every field at its default.
struct NewsItem {
    NewsItem() = default;
    NewsItem(Json record);  // NOLINT(google-explicit-constructor): every record reads the same way

    Json raw;                       // as the relay sent it: what the journal writes
    std::string hash;               // news_hash
    std::string hash_trimmed;       // news_hash_trimmed
    std::string sentiment;          // sentiment_of
    int impact = 0;                 // impact_of
    std::vector<std::string> tags;  // tags_of

    bool is_record() const { return raw.is_object(); }
};

// FeedEvent helpers. The stream names the kinds it forwards from the wire by their text.
FeedEvent make_event(EventKind kind, Json data = nullptr);
FeedEvent make_event(std::string type, Json data = nullptr);
FeedEvent make_status_event(StatusMessage msg);

}  // namespace ostrel::feed
