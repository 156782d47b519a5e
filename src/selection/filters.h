#pragma once
// The filter language: saved sentences of required, excluded and alternative terms
// that decide which news items are shown. Pure functions; nothing here fails: a sentence
// off the grammar yields fewer terms or none, and `check` tells what is off.
//
// A sentence is words separated by white space. Side by side, terms are all required
// ("AND", "E" and "&&" may be written and are skipped); "OR", "OU" or "||" separate
// alternatives; a leading "-" or "!" excludes a term; "double quotes" make a phrase
// (a sign touching the opening quote excludes it); "*" inside a term matches any run
// of characters within one line. Letter case is ignored, accents are not.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "relay/records.h"
#include "util/json.h"

namespace ostrel::filters {

// One saved filter: a record {"name": text, "sentence": text, "active": boolean}.
using FilterRule = Json;

// A test of one term against an item's haystack.
class TermMatcher {
  public:
    // nullopt for a term that is empty once trimmed.
    static std::optional<TermMatcher> from_term(std::string_view term);

    bool matches(std::string_view haystack) const;
    // The same against a haystack already passed through unicode::to_lower.
    bool matches_lowered(std::string_view lowered_haystack) const;

    bool is_wildcard() const { return wildcard_; }
    // Lower-cased: the whole term, or the literal pieces between the "*"s.
    const std::vector<std::string>& pieces() const { return pieces_; }

  private:
    TermMatcher(std::vector<std::string> pieces, bool wildcard) : pieces_(std::move(pieces)), wildcard_(wildcard) {}
    bool wildcard_in_line(std::string_view line) const;

    std::vector<std::string> pieces_;
    bool wildcard_;
};

// One alternative of a sentence: every `pos` term must be found, no `neg` term may be.
struct FilterGroup {
    std::vector<TermMatcher> pos;
    std::vector<TermMatcher> neg;

    bool matches_lowered(std::string_view lowered_haystack) const;
};

// Alternatives of a sentence, in order; groups without any term are dropped.
std::vector<FilterGroup> parse(std::string_view sentence);

// What keeps a sentence from reading as the user most likely meant it, as the message
// key of the reason: a double quote left open ("filters.error.quote"), an OR or AND
// without a term on one side ("filters.error.operator"), a "-" or "!" standing alone
// ("filters.error.sign"), or no term at all ("filters.error.no_terms"); the first one
// found from the left. nullopt for a sound sentence and for a blank one.
std::optional<std::string> check(std::string_view sentence);

// Whether some alternative of the sentence matches the item; a sentence without
// terms matches nothing.
bool matches_sentence(const feed::NewsItem& item, std::string_view sentence);

// Whether the item passes the saved filters: true with no active filter, else true
// when at least one active filter's sentence matches.
bool matches(const feed::NewsItem& item, const Json& filters);

// The entry is a record with a true `active`.
bool is_active_rule(const Json& rule);

// At least one entry is a record with a true `active`.
bool is_active(const Json& filters);

// The stored value cleaned into a list of FilterRule: entries whose `name` and
// `sentence` are text, with exactly the three keys; anything else becomes [].
Json sanitize(const Json& stored);

// Module internal, exposed for tests.
// Headline, summary and analysis in the active language, source, tickers and tags,
// joined by two blanks.
std::string _haystack(const feed::NewsItem& item);

}  // namespace ostrel::filters
