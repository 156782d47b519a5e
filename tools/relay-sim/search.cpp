/*
 * Answers a history search in three stages: the query is trimmed and folded, a time period is cut
 * out of the folded text, and what remains is split into terms. Each history item is then kept
 * only if its "ts" falls inside the period and every term matches it. A term matches a field's
 * folded text in one of two ways: as a quoted phrase found anywhere in the text, or as whole
 * words, which may contain '*' wildcards. The reply holds at most `limit` items but counts every
 * match.
 */
#include "search.h"

#include <algorithm>
#include <optional>
#include <regex>

#include "content.h"
#include "util/text.h"

namespace ostrel::sim {

namespace {

using std::chrono::hours;
using std::chrono::minutes;

// Relative periods are measured from `now`. Clock-hour ranges such as "16h as 21h" are read on the
// local day at UTC-3.
constexpr auto BRASILIA_OFFSET = hours(-3);

struct Period {
    TimePoint from;
    TimePoint to;
    std::string text;
};

struct Term {
    // Empty either when no prefix was given or when the prefix is not a known alias. In the second
    // case the whole "prefix:word" text becomes the term.
    std::string field;  // "" for any field
    std::string text;   // folded
    bool phrase = false;
};

std::string plural(long n, const char* one, const char* many) { return n == 1 ? one : many; }

// Finds and removes a period from the folded query.
Period take_period(std::string& q, TimePoint now) {
    // Both patterns are written without accents because the query is folded first. "últimas" and
    // "às" therefore arrive as "ultimas" and "as". The unit's first letter picks the length: h, m,
    // s or w, and anything else means days.
    static const std::regex relative(
        R"((?:\b(?:ultim[oa]s?|last|past)\s*)?\b(\d{1,4})\s*(horas?|hours?|hrs?|h|minutos?|minutes?|mins?|dias?|days?|d|semanas?|weeks?)\b)");
    static const std::regex range(
        R"((?:\b(?:de|from|entre)\s+)?\b(\d{1,2})\s*(h|am|pm)\s*(?:as|a|to|ate|-)\s*(\d{1,2})\s*(h|am|pm)?)");
    std::smatch m;
    // An hour range is tried before a relative period, so "de 16h as 21h" is never read as a
    // relative "16h".
    if (std::regex_search(q, m, range)) {
        auto hour_of = [](const std::string& n, const std::string& unit) {
            // Hours wrap at 24 ("25h" gives 1). "12am" gives 0, and "4pm" gives 16.
            int h = std::stoi(n) % 24;
            if (unit == "pm" && h < 12) h += 12;
            if (unit == "am" && h == 12) h = 0;
            return h;
        };
        int start = hour_of(m[1], m[2]);
        // With no unit after the second hour, the first hour's unit applies to it. So "4pm as 9"
        // means 16h to 21h.
        int end = hour_of(m[3], m[4].matched ? m[4].str() : m[2].str());
        auto local_now = now + BRASILIA_OFFSET;
        auto local_day = std::chrono::floor<std::chrono::days>(local_now);
        TimePoint from = local_day + hours(start) - BRASILIA_OFFSET;
        TimePoint to = local_day + hours(end) - BRASILIA_OFFSET;
        // A range that crosses midnight, such as "22h as 2h", ends on the next local day.
        if (to <= from) to += hours(24);
        // When the range has not started yet today, the previous day's range is used, so the
        // period always begins in the past.
        if (from > now) {
            from -= hours(24);
            to -= hours(24);
        }
        // The matched text is removed so that its words do not become search terms.
        q = m.prefix().str() + " " + m.suffix().str();
        return {from, to, std::to_string(start) + "h–" + std::to_string(end) + "h"};
    }
    if (std::regex_search(q, m, relative)) {
        long n = std::stol(m[1]);
        char unit = m[2].str()[0];
        std::string word = m[2].str();
        Period p{now, now, ""};
        if (unit == 'h') {
            p.from = now - hours(n);
            p.text = "últimas " + std::to_string(n) + "h";
        } else if (unit == 'm') {
            p.from = now - minutes(n);
            p.text = "últimos " + std::to_string(n) + " min";
        } else if (unit == 'w' || unit == 's') {
            p.from = now - hours(24 * 7 * n);
            p.text = "últimas " + std::to_string(n) + plural(n, " semana", " semanas");
        } else {
            p.from = now - hours(24 * n);
            p.text = "últimos " + std::to_string(n) + plural(n, " dia", " dias");
        }
        q = m.prefix().str() + " " + m.suffix().str();
        return p;
    }
    // With no period in the query, the search covers the last 24 hours.
    return {now - hours(24), now, "últimas 24h"};
}

std::string field_name(const std::string& prefix) {
    static const std::vector<std::pair<std::vector<std::string>, std::string>> names = {
        {{"titulo", "title", "manchete"}, "titulo"},
        {{"corpo", "body", "cuerpo", "texto", "text"}, "corpo"},
        {{"tag", "tags", "tema"}, "tag"},
        {{"fonte", "source", "fuente"}, "fonte"},
        {{"ativo", "asset", "activo", "ticker", "ativos"}, "ativo"},
    };
    for (const auto& [aliases, name] : names) {
        if (std::find(aliases.begin(), aliases.end(), prefix) != aliases.end()) return name;
    }
    return "";
}

std::vector<Term> parse_terms(const std::string& q) {
    std::vector<Term> terms;
    size_t i = 0;
    while (i < q.size()) {
        while (i < q.size() && (q[i] == ' ' || q[i] == '\t' || q[i] == ',')) ++i;
        if (i >= q.size()) break;
        Term term;
        size_t colon = q.find(':', i);
        size_t space = q.find_first_of(" \t", i);
        // A prefix counts only when the colon comes before the next blank and the token does not
        // start with a quote.
        if (colon != std::string::npos && colon < space && q[i] != '"') {
            term.field = field_name(q.substr(i, colon - i));
            if (!term.field.empty()) i = colon + 1;
        }
        if (i < q.size() && q[i] == '"') {
            size_t close = q.find('"', i + 1);
            // A quote with no closing quote takes the rest of the query as the phrase.
            term.text = q.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
            term.phrase = true;
            i = close == std::string::npos ? q.size() : close + 1;
        } else {
            size_t end = q.find_first_of(" \t", i);
            term.text = q.substr(i, end == std::string::npos ? std::string::npos : end - i);
            i = end == std::string::npos ? q.size() : end;
        }
        term.text = std::string(trim(term.text));
        // Bare "e", "and" and "y" are skipped, since every term must match anyway. Quoted or
        // prefixed, they stay as terms.
        bool connective =
            !term.phrase && term.field.empty() && (term.text == "e" || term.text == "and" || term.text == "y");
        if (!term.text.empty() && !connective) terms.push_back(term);
    }
    return terms;
}

std::vector<std::string> words_of(const std::string& folded) {
    std::vector<std::string> words;
    std::string word;
    for (char c : folded) {
        // Any byte with the high bit set counts as part of a word, so multibyte UTF-8 letters left
        // after folding stay inside words. '&' is kept as well: "s&p 500" gives "s&p" and "500".
        bool part = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '&' || (c & 0x80) != 0;
        if (part) {
            word += c;
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

// Matches greedily and backtracks to the last '*' seen. For example, "*coin" matches "bitcoin" and
// "space*" matches "spacex", while "space*" does not match "aerospace".
bool wildcard_match(const std::string& pattern, const std::string& word) {
    size_t p = 0, w = 0, star = std::string::npos, mark = 0;
    while (w < word.size()) {
        if (p < pattern.size() && pattern[p] == word[w]) {
            ++p;
            ++w;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = w;
        } else if (star != std::string::npos) {
            p = star + 1;
            w = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::string joined(const Json& item, std::initializer_list<const char*> fields) {
    std::string text;
    for (const char* base : fields) {
        // Joins the base field with its "_en" and "_es" versions. The separator keeps the words of
        // neighbouring fields apart.
        for (const char* suffix : {"", "_en", "_es"}) text += field_text(item, std::string(base) + suffix) + " \n ";
    }
    return text;
}

std::string haystack(const Json& item, const std::string& field) {
    if (field == "titulo") return fold(joined(item, {"manchete"}));
    if (field == "corpo") return fold(joined(item, {"resumo", "analise", "corpo"}));
    if (field == "fonte") return fold(field_text(item, "fonte"));
    if (field == "ativo") return fold(field_text(item, "ativos"));
    if (field == "tag") {
        std::string tags;
        if (item.contains("tags") && item["tags"].is_array()) {
            for (const auto& t : item["tags"]) tags += text_of(t) + " ";
        }
        return fold(tags);
    }
    // With no field prefix, the term is matched against the headline, summary, analysis, body,
    // source, assets and tags together.
    return fold(joined(item, {"manchete", "resumo", "analise", "corpo"}) + field_text(item, "fonte") + " " +
                field_text(item, "ativos") + " " + haystack(item, "tag"));
}

bool matches(const Json& item, const Term& term) {
    std::string text = haystack(item, term.field);
    // A phrase is a substring test on the folded text, so it can also match inside longer words.
    if (term.phrase) return text.find(term.text) != std::string::npos;
    auto words = words_of(text);
    for (const auto& pattern : words_of(term.text)) {
        bool found = std::any_of(words.begin(), words.end(), [&](const std::string& w) {
            // A term with '*' is matched as a whole against each word, so the loop checks it only
            // once. A plain term such as "petro-bras" splits into "petro" and "bras", and both
            // must appear as whole words.
            return term.text.find('*') != std::string::npos ? wildcard_match(term.text, w) : w == pattern;
        });
        if (!found) return false;
        if (term.text.find('*') != std::string::npos) break;
    }
    return true;
}

}  // namespace

Json search(const std::vector<Json>& history, const std::string& query, int limit, TimePoint now) {
    std::string shown(trim(query));
    std::string folded = fold(shown);
    Period period = take_period(folded, now);
    auto terms = parse_terms(folded);
    Json items = Json::array();
    long count = 0;
    // The history is read from its end, so the most recently appended items fill `items` first.
    for (auto it = history.rbegin(); it != history.rend(); ++it) {
        auto ts = parse_iso(field_text(*it, "ts"));
        // Items whose "ts" cannot be read are never counted. Both ends of the period are included.
        if (!ts || *ts < period.from || *ts > period.to) continue;
        bool all = std::all_of(terms.begin(), terms.end(), [&](const Term& t) { return matches(*it, t); });
        if (!all) continue;
        ++count;
        // After `limit` items are collected, matching continues only to keep `count` complete. A
        // zero or negative `limit` gives an empty list with a full count.
        if (static_cast<long>(items.size()) < limit) items.push_back(feed_item(*it));
    }
    return Json{{"items", items}, {"count", count}, {"period", period.text}, {"query", shown}};
}

}  // namespace ostrel::sim
