/*
 * Reads the fields of a relay news record leniently: a missing or wrongly typed field falls back
 * to a default (empty hash, "neutro", impact 0, no tags) rather than failing. NewsItem derives
 * every field once from the record it keeps.
 */
#include "relay/records.h"

#include <cmath>
#include <utility>

#include "util/text.h"
#include "util/unicode.h"

namespace ostrel::feed {

std::string news_hash(const Json& item) {
    if (!item.is_object()) return "";
    auto it = item.find("hash");
    return it != item.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string news_hash_trimmed(const Json& item) { return std::string(unicode::trim(news_hash(item))); }

std::string sentiment_of(const Json& item) {
    std::string word = unicode::to_lower(field_text(item, "sentimento"));
    if (word == "negativo" || word == "positivo") return word;
    return "neutro";
}

std::optional<long long> whole_number_of(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return 0;
        case Json::value_t::boolean: return value.get<bool>() ? 1 : 0;
        case Json::value_t::number_integer: return value.get<long long>();
        case Json::value_t::number_unsigned: return static_cast<long long>(value.get<unsigned long long>());
        case Json::value_t::number_float: {
            double d = value.get<double>();
            if (!std::isfinite(d) || std::fabs(d) > 9.0e18) return std::nullopt;
            return static_cast<long long>(std::trunc(d));
        }
        case Json::value_t::string: {
            const auto& text = value.get_ref<const std::string&>();
            if (text.empty()) return 0;
            return parse_whole_number(text);
        }
        default: return std::nullopt;
    }
}

// Clamps to ±1,000,000, so "2500000" gives 1000000. A value that is missing or not a number gives
// 0.
int impact_of(const Json& item) {
    if (!item.is_object()) return 0;
    auto it = item.find("impacto");
    if (it == item.end()) return 0;
    auto n = whole_number_of(*it);
    if (!n) return 0;
    if (*n > 1'000'000) return 1'000'000;
    if (*n < -1'000'000) return -1'000'000;
    return static_cast<int>(*n);
}

// An array keeps only its string elements, untrimmed. A string is split on commas, each piece
// trimmed and empty pieces dropped, so " a, ,b," gives ["a", "b"].
std::vector<std::string> tags_of(const Json& item) {
    std::vector<std::string> tags;
    if (!item.is_object()) return tags;
    auto it = item.find("tags");
    if (it == item.end()) return tags;
    if (it->is_array()) {
        for (const auto& tag : *it) {
            if (tag.is_string()) tags.push_back(tag.get<std::string>());
        }
    } else if (it->is_string()) {
        std::string_view rest = it->get_ref<const std::string&>();
        while (true) {
            size_t comma = rest.find(',');
            std::string_view id = unicode::trim(rest.substr(0, comma));
            if (!id.empty()) tags.emplace_back(id);
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    }
    return tags;
}

// The initialisers read `raw` and then `hash`, so those members must be declared before the ones
// derived from them.
NewsItem::NewsItem(Json record)
    : raw(std::move(record)),
      hash(news_hash(raw)),
      hash_trimmed(unicode::trim(hash)),
      sentiment(sentiment_of(raw)),
      impact(impact_of(raw)),
      tags(tags_of(raw)) {}

FeedEvent make_event(std::string type, Json data) { return FeedEvent{std::move(type), std::move(data), std::nullopt}; }

FeedEvent make_event(EventKind kind, Json data) { return make_event(std::string(kind.name), std::move(data)); }

// A status event carries no data (null); its message travels in the third field.
FeedEvent make_status_event(StatusMessage msg) {
    return FeedEvent{std::string(events::STATUS.name), nullptr, std::move(msg)};
}

}  // namespace ostrel::feed
