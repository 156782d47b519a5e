/*
 * Parses JSON text into nlohmann ordered values with a hand-written recursive reader, and passes
 * any text the reader refuses to nlohmann's parser. Before that fallback, walk_structure scans the
 * text for nesting that is too deep and for an object of more than MAX_FALLBACK_MEMBERS members,
 * and such text is refused outright. The optional JsonFault reports which outcome occurred. Reader
 * keeps a byte cursor and passes a depth down each call. Each object gathers its members in
 * Members, which settles repeated keys, before the ordered object is built. Strings are checked
 * for well-formed UTF-8, and their escapes are decoded to UTF-8.
 */
#include "util/json_fast.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ostrel {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Length of the well-formed UTF-8 sequence at `p` (RFC 3629), or 0.
size_t utf8_length(const unsigned char* p, const unsigned char* end) {
    auto in = [](unsigned char c, unsigned char lo, unsigned char hi) { return c >= lo && c <= hi; };
    size_t left = static_cast<size_t>(end - p);
    unsigned char c = p[0];
    if (in(c, 0xC2, 0xDF)) return left >= 2 && in(p[1], 0x80, 0xBF) ? 2 : 0;
    if (in(c, 0xE0, 0xEF)) {
        if (left < 3 || !in(p[2], 0x80, 0xBF)) return 0;
        // An E0 lead needs a second byte of at least A0 and an ED lead one of at most 9F, which
        // refuses overlong forms and encoded surrogates.
        unsigned char lo = c == 0xE0 ? 0xA0 : 0x80;
        unsigned char hi = c == 0xED ? 0x9F : 0xBF;
        return in(p[1], lo, hi) ? 3 : 0;
    }
    if (in(c, 0xF0, 0xF4)) {
        if (left < 4 || !in(p[2], 0x80, 0xBF) || !in(p[3], 0x80, 0xBF)) return 0;
        // In the same way F0 needs at least 90 and F4 at most 8F, which keeps code points at or
        // below U+10FFFF.
        unsigned char lo = c == 0xF0 ? 0x90 : 0x80;
        unsigned char hi = c == 0xF4 ? 0x8F : 0xBF;
        return in(p[1], lo, hi) ? 4 : 0;
    }
    return 0;
}

// Callers pass at most U+10FFFF; U+00E9 takes the two-byte branch and gives C3 A9.
void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Recursive descent over the text; any surprise returns false and the caller hands
// the text to nlohmann's parser.
// An object's members in order of first appearance; a repeated key keeps its first
// place and takes the last value. Found by a scan while the object is small, by an index
// from then on, so an object of many members is read in linear time.
struct Members {
    // Below this size a key is found by a linear scan; once the list reaches it, every key so far
    // enters the index and later lookups use the index.
    static constexpr size_t SCANNED = 16;
    std::vector<std::pair<std::string, Json>> list;
    std::unordered_map<std::string, size_t> index;  // filled once the list reaches SCANNED

    // For {"a":1,"b":2,"a":3} the list ends as a:3 then b:2.
    void put(std::string key, Json value) {
        if (list.size() < SCANNED) {
            auto same = std::find_if(list.begin(), list.end(), [&](const auto& m) { return m.first == key; });
            if (same != list.end()) {
                same->second = std::move(value);
                return;
            }
            list.emplace_back(std::move(key), std::move(value));
            if (list.size() == SCANNED) {
                for (size_t i = 0; i < list.size(); ++i) index.emplace(list[i].first, i);
            }
            return;
        }
        // try_emplace records the next list position only for a new key; a known key returns its
        // stored position.
        auto [place, fresh] = index.try_emplace(key, list.size());
        if (fresh) {
            list.emplace_back(std::move(key), std::move(value));
        } else {
            list[place->second].second = std::move(value);
        }
    }
};

class Reader {
  public:
    explicit Reader(std::string_view text)
        : p_(reinterpret_cast<const unsigned char*>(text.data())), end_(p_ + text.size()) {}

    // The document nests deeper than MAX_JSON_DEPTH.
    bool too_deep() const { return too_deep_; }

    // Whitespace may surround the value, but any other byte left over refuses the document.
    bool document(Json& out) {
        skip_blanks();
        if (!value(out, 0)) return false;
        skip_blanks();
        return p_ == end_;
    }

  private:
    void skip_blanks() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
    }

    bool take(char c) {
        if (p_ == end_ || *p_ != static_cast<unsigned char>(c)) return false;
        ++p_;
        return true;
    }

    bool value(Json& out, int depth) {
        if (p_ == end_) return false;
        // The first byte picks the kind; every other byte is tried as a number, which refuses
        // anything that cannot start one.
        switch (*p_) {
            case '{': return object(out, depth);
            case '[': return array(out, depth);
            case '"': {
                std::string text;
                if (!string(text)) return false;
                out = std::move(text);
                return true;
            }
            case 't': return literal("true", Json(true), out);
            case 'f': return literal("false", Json(false), out);
            case 'n': return literal("null", Json(nullptr), out);
            default: return number(out);
        }
    }

    bool literal(std::string_view word, Json value, Json& out) {
        if (static_cast<size_t>(end_ - p_) < word.size()) return false;
        // Only the word itself is checked; what follows is judged by the caller, so "truex" fails
        // at the next expected token.
        if (std::string_view(reinterpret_cast<const char*>(p_), word.size()) != word) return false;
        p_ += word.size();
        out = std::move(value);
        return true;
    }

    bool object(Json& out, int depth) {
        // The check comes before any byte is consumed. The top value has depth 0, so a container
        // at depth MAX_JSON_DEPTH is refused, and too_deep_ lets the caller report too_deep
        // without rescanning.
        if (depth >= MAX_JSON_DEPTH) {
            too_deep_ = true;
            return false;
        }
        ++p_;
        // Members are gathered first: the record's own storage copies its members
        // whenever it grows (their keys are const), so it is sized once at the end.
        Members members;
        skip_blanks();
        if (!take('}')) {
            while (true) {
                skip_blanks();
                // Only a string may start a member, so a trailing comma as in {"a":1,} fails here.
                if (p_ == end_ || *p_ != '"') return false;
                std::string key;
                if (!string(key)) return false;
                skip_blanks();
                if (!take(':')) return false;
                skip_blanks();
                Json member;
                if (!value(member, depth + 1)) return false;
                members.put(std::move(key), std::move(member));
                skip_blanks();
                if (take(',')) continue;
                if (!take('}')) return false;
                break;
            }
        }
        // The members are already distinct, so they are appended straight into the ordered
        // object's storage with no further key check.
        out = Json::object();
        auto& record = out.get_ref<Json::object_t&>();
        record.reserve(members.list.size());
        for (auto& [key, member] : members.list) record.emplace_back(std::move(key), std::move(member));
        return true;
    }

    bool array(Json& out, int depth) {
        if (depth >= MAX_JSON_DEPTH) {
            too_deep_ = true;
            return false;
        }
        ++p_;
        out = Json::array();
        auto& elements = out.get_ref<Json::array_t&>();
        skip_blanks();
        if (take(']')) return true;
        while (true) {
            skip_blanks();
            Json element;
            // A trailing comma fails here, because ']' goes to number, which refuses it.
            if (!value(element, depth + 1)) return false;
            elements.push_back(std::move(element));
            skip_blanks();
            if (take(',')) continue;
            return take(']');
        }
    }

    // Reads exactly four hex digits of either case into one unit; "00e9" gives 0xE9.
    bool hex4(std::uint32_t& unit) {
        if (end_ - p_ < 4) return false;
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            unsigned char c = *p_++;
            unit <<= 4;
            if (c >= '0' && c <= '9')
                unit |= c - '0';
            else if (c >= 'a' && c <= 'f')
                unit |= c - 'a' + 10u;
            else if (c >= 'A' && c <= 'F')
                unit |= c - 'A' + 10u;
            else
                return false;
        }
        return true;
    }

    bool escape(std::string& out) {
        if (p_ == end_) return false;
        unsigned char c = *p_++;
        // Only JSON's own escapes are accepted; any other character after a backslash refuses the
        // string.
        switch (c) {
            case '"': out += '"'; return true;
            case '\\': out += '\\'; return true;
            case '/': out += '/'; return true;
            case 'b': out += '\b'; return true;
            case 'f': out += '\f'; return true;
            case 'n': out += '\n'; return true;
            case 'r': out += '\r'; return true;
            case 't': out += '\t'; return true;
            case 'u': break;
            default: return false;
        }
        std::uint32_t unit = 0;
        if (!hex4(unit)) return false;
        if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            std::uint32_t low = 0;
            if (!take('\\') || !take('u') || !hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        append_utf8(out, unit);
        return true;
    }

    bool string(std::string& out) {
        ++p_;  // the opening quote
        while (true) {
            // Plain bytes are scanned as a run and appended in one go; the run stops at a quote, a
            // backslash, or a control byte below 0x20, which JSON forbids unescaped.
            const unsigned char* run = p_;
            while (p_ != end_) {
                unsigned char c = *p_;
                if (c == '"' || c == '\\' || c < 0x20) break;
                if (c < 0x80) {
                    ++p_;
                    continue;
                }
                // A byte above 0x7F must start one well-formed UTF-8 sequence.
                size_t n = utf8_length(p_, end_);
                if (n == 0) return false;
                p_ += n;
            }
            out.append(reinterpret_cast<const char*>(run), static_cast<size_t>(p_ - run));
            if (p_ == end_ || *p_ < 0x20) return false;
            if (*p_++ == '"') return true;
            if (!escape(out)) return false;
        }
    }

    // Follows the JSON number grammar: an optional minus, then 0 or a digit run with no leading
    // zero, then an optional fraction and exponent. "01" stops after the 0, and the stray 1 later
    // refuses the document.
    bool number(Json& out) {
        const unsigned char* start = p_;
        take('-');
        if (take('0')) {
        } else if (p_ != end_ && *p_ >= '1' && *p_ <= '9') {
            while (p_ != end_ && is_digit(static_cast<char>(*p_))) ++p_;
        } else {
            return false;
        }
        bool decimal = false;
        if (take('.')) {
            decimal = true;
            if (!digits()) return false;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            decimal = true;
            if (!take('+')) take('-');
            if (!digits()) return false;
        }
        const char* first = reinterpret_cast<const char*>(start);
        const char* last = reinterpret_cast<const char*>(p_);
        if (decimal) {
            double d = 0;
            auto r = std::from_chars(first, last, d);
            // A fraction or exponent makes a double; a value out of range or not finite refuses
            // the number, so that text goes to the fallback.
            if (r.ec != std::errc() || r.ptr != last || !std::isfinite(d)) return false;
            out = d;
        } else if (*start == '-') {
            std::int64_t v = 0;
            auto r = std::from_chars(first, last, v);
            if (r.ec != std::errc() || r.ptr != last) return false;
            out = v;
        } else {
            std::uint64_t v = 0;
            auto r = std::from_chars(first, last, v);
            if (r.ec != std::errc() || r.ptr != last) return false;
            out = v;
        }
        return true;
    }

    bool digits() {
        // At least one digit is required, so "1." or "1e" fails.
        if (p_ == end_ || !is_digit(static_cast<char>(*p_))) return false;
        while (p_ != end_ && is_digit(static_cast<char>(*p_))) ++p_;
        return true;
    }

    const unsigned char* p_;
    const unsigned char* end_;
    bool too_deep_ = false;
};

}  // namespace

std::optional<Json> parse_json_fast(std::string_view text, JsonFault* fault) {
    // The fault is written only when the caller gave a place for it.
    auto result = [fault](JsonFault kind) {
        if (fault != nullptr) *fault = kind;
    };
    Json value;
    Reader reader(text);
    if (reader.document(value)) {
        result(JsonFault::none);
        return value;
    }
    // nlohmann's parser does not recurse, but copying, comparing or dumping its result does.
    if (reader.too_deep() || nests_deeper(text)) {
        result(JsonFault::too_deep);
        return std::nullopt;
    }
    // Nor does it index an ordered object's members: each one is looked for among those before it.
    if (has_object_wider(text, MAX_FALLBACK_MEMBERS)) {
        result(JsonFault::too_wide);
        return std::nullopt;
    }
    // Text the reader refused for any other reason goes to nlohmann's parser; only a failure there
    // counts as malformed.
    auto parsed = parse_json(text);
    result(parsed ? JsonFault::none : JsonFault::malformed);
    return parsed;
}

namespace {

// Calls `on(c)` for every bracket and comma of `text` outside strings, while it returns true.
template <typename On>
void walk_structure(std::string_view text, On on) {
    // A backslash inside a string marks the next character as escaped, so \" does not end the
    // string and no bracket inside a string is reported.
    bool in_string = false;
    bool escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{' || c == ']' || c == '}' || c == ',') {
            if (!on(c)) return;
        }
    }
}

}  // namespace

bool has_object_wider(std::string_view text, size_t limit) {
    // Per open bracket: the commas seen at its level, or SIZE_MAX for an array.
    constexpr size_t ARRAY = static_cast<size_t>(-1);
    // Each object counts its own commas, and an array's marker is never incremented. With limit 2,
    // {"a":1,"b":2,"c":3} reaches 2 commas and is wider. A closing bracket pops either kind, and
    // an unmatched one is ignored.
    std::vector<size_t> open;
    bool wider = false;
    walk_structure(text, [&](char c) {
        if (c == '{' || c == '[') {
            open.push_back(c == '{' ? 0 : ARRAY);
        } else if (c == ',') {
            if (!open.empty() && open.back() != ARRAY && ++open.back() >= limit) wider = true;
        } else if (!open.empty()) {
            open.pop_back();
        }
        return !wider;
    });
    return wider;
}

bool nests_deeper(std::string_view text, int limit) {
    // Depth rises on each opening bracket and falls on each closing one. With limit 2, "[[["
    // reaches 3 and stops the walk; a close at depth 0 is ignored.
    int depth = 0;
    bool deeper = false;
    walk_structure(text, [&](char c) {
        if (c == '[' || c == '{') {
            deeper = ++depth > limit;
        } else if (c != ',' && depth > 0) {
            --depth;
        }
        return !deeper;
    });
    return deeper;
}

}  // namespace ostrel
