/*
 * Matches news items against filter sentences written by the user. parse() takes the quoted
 * phrases out of a sentence, splits the rest into words, and builds OR-separated groups; each
 * group holds terms that must appear and terms that must not. A TermMatcher compares lowercased
 * text by substring. With "*" wildcards, the pieces must appear in order within a single line.
 * matches() builds one lowercased haystack per item from several fields and accepts the item when
 * any active rule has a matching group. Parsed sentences are cached per thread. check() validates
 * a sentence for the editor and returns an error key.
 */
#include "selection/filters.h"

#include <memory>
#include <unordered_map>

#include "i18n/i18n.h"
#include "util/unicode.h"

namespace ostrel::filters {

namespace {

using Parsed = std::vector<FilterGroup>;

// Bytes of the line break that starts at `pos`, or 0 (see unicode::is_line_break).
size_t line_break_at(std::string_view text, size_t pos) {
    // Callers keep pos < size. Bytes 0x0A–0x0D are LF, VT, FF and CR; C2 85 is NEL in UTF-8, and
    // E2 80 A8/A9 are the line and paragraph separators.
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c >= 0x0A && c <= 0x0D) return 1;
    if (c == 0xC2 && pos + 1 < text.size() && static_cast<unsigned char>(text[pos + 1]) == 0x85) {
        return 2;
    }
    if (c == 0xE2 && pos + 2 < text.size() && static_cast<unsigned char>(text[pos + 1]) == 0x80) {
        const auto last = static_cast<unsigned char>(text[pos + 2]);
        if (last == 0xA8 || last == 0xA9) return 3;
    }
    return 0;
}

// `upper` must already be uppercase ASCII. Only a–z in `word` are folded, so "or", "Or" and "OR"
// all match "OR".
bool equals_ascii_nocase(std::string_view word, std::string_view upper) {
    if (word.size() != upper.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
        char c = word[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != upper[i]) return false;
    }
    return true;
}

bool is_or_word(std::string_view w) {
    return equals_ascii_nocase(w, "OR") || equals_ascii_nocase(w, "OU") || w == "||";
}

bool is_and_word(std::string_view w) {
    return equals_ascii_nocase(w, "AND") || equals_ascii_nocase(w, "E") || w == "&&";
}

// U+0000 followed by decimal digits: the form of the marker that stands for a quoted
// phrase. Typed by the user it stands for nothing and is skipped.
bool looks_like_phrase_marker(std::string_view w) {
    if (w.size() < 2 || w.front() != '\0') return false;
    for (char c : w.substr(1)) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// A word of the sentence after the quoted phrases were taken out: either plain text
// or a reference to one phrase.
struct Word {
    std::string_view text;
    int phrase = -1;
};

struct Phrase {
    std::string_view text;
    bool negated = false;
};

void append_words(std::vector<Word>& words, std::string_view segment) {
    for (auto w : unicode::split_ws(segment)) words.push_back(Word{w, -1});
}

// Takes out every quoted phrase (an optional "-"/"!" touching a double quote, one or
// more characters other than a double quote, a closing double quote), left to right,
// and cuts the rest into words.
std::vector<Word> tokenize(std::string_view s, std::vector<Phrase>& phrases) {
    std::vector<Word> words;
    size_t segment_start = 0;
    size_t i = 0;
    while (i < s.size()) {
        size_t open = std::string_view::npos;
        bool negated = false;
        // A sign counts only when it touches the opening quote. For example, `apple -"red fruit"
        // pie` gives the words apple, a negated phrase and pie.
        if ((s[i] == '-' || s[i] == '!') && i + 1 < s.size() && s[i + 1] == '"') {
            open = i + 1;
            negated = true;
        } else if (s[i] == '"') {
            open = i;
        }
        size_t close = open == std::string_view::npos ? open : s.find('"', open + 1);
        // A quote with no closing quote, or an empty `""`, is passed over character by character
        // and stays inside a plain word, where check() reports it.
        if (close == std::string_view::npos || close == open + 1) {
            ++i;
            continue;
        }
        append_words(words, s.substr(segment_start, i - segment_start));
        std::string_view inner = unicode::trim(s.substr(open + 1, close - open - 1));
        // A phrase that holds only spaces yields no word at all.
        if (!inner.empty()) {
            words.push_back(Word{{}, static_cast<int>(phrases.size())});
            phrases.push_back(Phrase{inner, negated});
        }
        i = close + 1;
        segment_start = i;
    }
    append_words(words, s.substr(segment_start));
    return words;
}

void add_term(std::vector<TermMatcher>& list, std::string_view term) {
    // A blank term, such as the rest of a lone "-", adds nothing.
    if (auto matcher = TermMatcher::from_term(term)) list.push_back(std::move(*matcher));
}

void close_group(Parsed& groups, FilterGroup& current) {
    // A group with no terms, such as one between two OR words, is never kept.
    if (!current.pos.empty() || !current.neg.empty()) groups.push_back(std::move(current));
    current = FilterGroup{};
}

// Parsed sentences, per thread: the filters are few and are tested against every
// item of a rebuild, so each sentence is parsed once instead of once per item.
std::shared_ptr<const Parsed> cached_parse(std::string_view sentence) {
    constexpr size_t CACHE_LIMIT = 128;
    thread_local std::unordered_map<std::string, std::shared_ptr<const Parsed>> cache;
    std::string key(sentence);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    // When full, the whole cache is cleared. Callers keep their shared_ptr, so a parse that is in
    // use survives the clear.
    if (cache.size() >= CACHE_LIMIT) cache.clear();
    auto parsed = std::make_shared<const Parsed>(parse(sentence));
    cache.emplace(std::move(key), parsed);
    return parsed;
}

bool sentence_matches_lowered(std::string_view sentence, std::string_view lowered_haystack) {
    auto groups = cached_parse(sentence);
    for (const auto& group : *groups) {
        if (group.matches_lowered(lowered_haystack)) return true;
    }
    return false;
}

std::string tags_text(const Json& item) {
    if (!item.is_object()) return "";
    auto it = item.find("tags");
    if (it == item.end()) return "";
    // Tags may come as one string or as an array. Array entries are joined with spaces, and
    // entries that are not strings are skipped.
    if (it->is_string()) return it->get<std::string>();
    std::string out;
    if (!it->is_array()) return out;
    bool first = true;
    for (const auto& tag : *it) {
        if (!tag.is_string()) continue;
        if (!first) out += ' ';
        out += tag.get_ref<const std::string&>();
        first = false;
    }
    return out;
}

}  // namespace

std::optional<TermMatcher> TermMatcher::from_term(std::string_view term) {
    term = unicode::trim(term);
    if (term.empty()) return std::nullopt;
    const std::string lowered = unicode::to_lower(term);
    // Without a "*", the single piece is the whole lowered term, matched as a plain substring.
    if (lowered.find('*') == std::string::npos) return TermMatcher({lowered}, false);
    // Empty pieces (leading, trailing or doubled "*") change nothing.
    std::vector<std::string> pieces;
    size_t start = 0;
    // For example, "foo*bar" gives pieces ["foo", "bar"], and "*" alone gives no pieces, so it
    // matches any text.
    while (start <= lowered.size()) {
        size_t star = lowered.find('*', start);
        if (star == std::string::npos) star = lowered.size();
        if (star > start) pieces.push_back(lowered.substr(start, star - start));
        start = star + 1;
    }
    return TermMatcher(std::move(pieces), true);
}

bool TermMatcher::matches(std::string_view haystack) const { return matches_lowered(unicode::to_lower(haystack)); }

// The pieces in order, each after the previous one: the leftmost occurrence of each
// piece leaves the most room for the rest.
bool TermMatcher::wildcard_in_line(std::string_view line) const {
    size_t pos = 0;
    for (const auto& piece : pieces_) {
        size_t found = line.find(piece, pos);
        if (found == std::string_view::npos) return false;
        pos = found + piece.size();
    }
    return true;
}

bool TermMatcher::matches_lowered(std::string_view hay) const {
    if (!wildcard_) return hay.find(pieces_.front()) != std::string_view::npos;
    // A line is part of the whole text, so failing on the whole fails on every line.
    if (!wildcard_in_line(hay)) return false;
    // A single piece cannot span a line break, so passing on the whole text is enough.
    if (pieces_.size() < 2) return true;
    size_t line_start = 0;
    // Each line is tested on its own. For example, "foo*bar" fails on "foo\nbar" even though the
    // whole text has both pieces in order.
    for (size_t pos = 0; pos < hay.size();) {
        size_t brk = line_break_at(hay, pos);
        if (brk == 0) {
            ++pos;
            continue;
        }
        if (wildcard_in_line(hay.substr(line_start, pos - line_start))) return true;
        pos += brk;
        line_start = pos;
    }
    return wildcard_in_line(hay.substr(line_start));
}

// Every positive term must be present and no negative one may be. A group with only negative terms
// matches any item that lacks them.
bool FilterGroup::matches_lowered(std::string_view hay) const {
    for (const auto& term : pos) {
        if (!term.matches_lowered(hay)) return false;
    }
    for (const auto& term : neg) {
        if (term.matches_lowered(hay)) return false;
    }
    return true;
}

std::vector<FilterGroup> parse(std::string_view sentence) {
    Parsed groups;
    std::vector<Phrase> phrases;
    const std::vector<Word> words = tokenize(unicode::trim(sentence), phrases);
    FilterGroup current;
    for (const Word& word : words) {
        if (word.phrase >= 0) {
            const Phrase& phrase = phrases[static_cast<size_t>(word.phrase)];
            add_term(phrase.negated ? current.neg : current.pos, phrase.text);
        } else if (is_or_word(word.text)) {
            close_group(groups, current);
        } else if (is_and_word(word.text) || looks_like_phrase_marker(word.text)) {
            // Adjacent terms are already ANDed, so AND words and phrase markers add nothing.
            continue;
        } else if (word.text.front() == '-' || word.text.front() == '!') {
            add_term(current.neg, word.text.substr(1));
        } else {
            add_term(current.pos, word.text);
        }
    }
    close_group(groups, current);
    return groups;
}

std::optional<std::string> check(std::string_view sentence) {
    const std::string_view text = unicode::trim(sentence);
    if (text.empty()) return std::nullopt;
    std::vector<Phrase> phrases;
    const std::vector<Word> words = tokenize(text, phrases);
    for (const Word& word : words) {
        // A double quote left in a plain word means a quote that was never closed.
        if (word.phrase < 0 && word.text.find('"') != std::string_view::npos) return "filters.error.quote";
    }
    // What came last: nothing yet, a term, or an operator that still waits for its term.
    enum class Last { start, term, op } last = Last::start;
    for (const Word& word : words) {
        if (word.phrase >= 0) {
            last = Last::term;
        } else if (is_or_word(word.text) || is_and_word(word.text)) {
            // An operator must follow a term. For example, "a OR OR b" and "OR a" both give
            // filters.error.operator.
            if (last != Last::term) return "filters.error.operator";
            last = Last::op;
        } else if (looks_like_phrase_marker(word.text)) {
            continue;
        } else if (word.text == "-" || word.text == "!") {
            return "filters.error.sign";
        } else {
            last = Last::term;
        }
    }
    if (last == Last::op) return "filters.error.operator";
    // Catches sentences that pass the grammar but leave no term, for example one made only of
    // phrase markers.
    if (parse(text).empty()) return "filters.error.no_terms";
    return std::nullopt;
}

std::string _haystack(const feed::NewsItem& item) {
    const Json& record = item.raw;
    std::string out = i18n::pick_field(record, "manchete");
    for (const std::string& part : {i18n::pick_field(record, "resumo"), i18n::pick_field(record, "analise"),
                                    field_text(record, "fonte"), field_text(record, "ativos"), tags_text(record)}) {
        // Fields are joined with two spaces, so a phrase with single spaces cannot match across
        // the border of two fields.
        out += "  ";
        out += part;
    }
    return out;
}

bool matches_sentence(const feed::NewsItem& item, std::string_view sentence) {
    auto groups = cached_parse(sentence);
    // A sentence with no terms matches nothing here, whereas matches() lets every item through
    // when no rule is active.
    if (groups->empty()) return false;
    const std::string hay = unicode::to_lower(_haystack(item));
    for (const auto& group : *groups) {
        if (group.matches_lowered(hay)) return true;
    }
    return false;
}

bool matches(const feed::NewsItem& item, const Json& filters) {
    // With no active rule, every item passes.
    if (!is_active(filters)) return true;
    // Built once per item rather than once per filter: the result is the same.
    const std::string hay = unicode::to_lower(_haystack(item));
    for (const auto& rule : filters) {
        if (!is_active_rule(rule)) continue;
        auto it = rule.find("sentence");
        // Rules whose sentence is missing or not a string are skipped. An empty sentence parses to
        // no groups and never matches.
        if (it == rule.end() || !it->is_string()) continue;
        if (sentence_matches_lowered(it->get_ref<const std::string&>(), hay)) return true;
    }
    return false;
}

bool is_active_rule(const Json& rule) {
    if (!rule.is_object()) return false;
    auto it = rule.find("active");
    return it != rule.end() && truthy(*it);
}

bool is_active(const Json& filters) {
    if (!filters.is_array()) return false;
    for (const auto& rule : filters) {
        if (is_active_rule(rule)) return true;
    }
    return false;
}

// Keeps only records with string name and sentence fields, forces active to a bool through
// is_active_rule, and drops every other key.
Json sanitize(const Json& stored) {
    Json out = Json::array();
    if (!stored.is_array()) return out;
    for (const auto& entry : stored) {
        if (!entry.is_object()) continue;
        auto name = entry.find("name");
        auto sentence = entry.find("sentence");
        if (name == entry.end() || !name->is_string()) continue;
        if (sentence == entry.end() || !sentence->is_string()) continue;
        Json rule = Json::object();
        rule["name"] = *name;
        rule["sentence"] = *sentence;
        rule["active"] = is_active_rule(entry);
        out.push_back(std::move(rule));
    }
    return out;
}

}  // namespace ostrel::filters
