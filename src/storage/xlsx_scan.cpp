// The one-pass worksheet scanner: a well-formedness check of the whole text that also
// records where the rows end, the dimension and the highest row number.
#include <algorithm>
#include <array>

#include "storage/xlsx_sheet.h"
#include "storage/xlsx_utf8.h"
#include "util/text.h"

namespace ostrel::xlsx {

namespace {

// root() accepts the sheet only when the root's namespace declaration equals one of these strings
// exactly, compared as its raw attribute text.
constexpr std::array<std::string_view, 2> MAIN_NAMESPACES = {
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main",
    "http://purl.oclc.org/ooxml/spreadsheetml/main",
};

// One attribute of the start tag being read; both views point into the scanned text and are valid
// only while that text is.
struct Attribute {
    std::string_view name;
    std::string_view value;  // raw, as in the text (references not expanded)
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Bytes of 0x80 and above pass here as possible parts of a UTF-8 sequence; name() then checks them
// as characters through valid_chars.
bool is_name_start(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}

bool is_name_char(unsigned char c) { return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// "&lt;", "&#10;", "&#x1F600;": a predefined entity or a character reference naming an
// allowed character. `ref` runs from the "&" to just before the ";".
bool valid_reference(std::string_view ref) {
    // Drops the "&"; the ";" was never included, so "&lt;" arrives as "&lt" and is tested as "lt".
    ref.remove_prefix(1);
    if (ref == "lt" || ref == "gt" || ref == "amp" || ref == "quot" || ref == "apos") return true;
    if (ref.size() < 2 || ref[0] != '#') return false;
    // Only a lowercase "x" marks hexadecimal, so in "&#X41;" the "X" is tried as a decimal digit
    // and the reference fails.
    const bool hex = ref[1] == 'x';
    std::string_view digits = ref.substr(hex ? 2 : 1);
    // At most eight digits keep cp within char32_t; "&#x1F600;" gives the digits "1F600" and cp
    // 0x1F600.
    if (digits.empty() || digits.size() > 8) return false;
    char32_t cp = 0;
    for (char c : digits) {
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        if (d < 0) return false;
        cp = cp * (hex ? 16 : 10) + static_cast<char32_t>(d);
    }
    // The decoded value must itself be a character XML allows, so "&#0;" and "&#xD800;" fail.
    return detail::is_xml_char(cp);
}

// Where characters stand decides what they may hold besides allowed characters: character
// data takes references but no "]]>", an attribute value references but no "<", and a
// name, comment, CDATA section or processing instruction is taken as it is.
enum class Chars { data, attribute, raw };

// Walks the text one character at a time, decoding multibyte UTF-8. It returns false at the first
// forbidden character, malformed sequence or bad reference.
bool valid_chars(std::string_view text, Chars kind) {
    const bool in_attribute = kind == Chars::attribute;
    const bool references = kind != Chars::raw;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            char32_t cp = 0;
            // On success decode_utf8 has already moved i past the sequence, so the loop goes on
            // without ++i.
            if (!detail::decode_utf8(text, i, cp) || !detail::is_xml_char(cp)) return false;
            continue;
        }
        // C0 controls other than tab, newline and carriage return are refused in every kind of
        // text, raw included.
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
        if (references && c == '&') {
            const std::size_t end = text.find(';', i);
            // The ";" must come within twelve bytes of its "&", which covers "&#x" plus eight
            // digits. A bare "&" with no later ";" fails as well.
            if (end == std::string_view::npos || end - i > 12) return false;
            if (!valid_reference(text.substr(i, end - i))) return false;
            i = end + 1;
            continue;
        }
        if (in_attribute && c == '<') return false;
        // Only the literal "]]>" is refused in character data; "]]&gt;" passes.
        if (kind == Chars::data && c == ']' && text.substr(i, 3) == "]]>") return false;
        ++i;
    }
    return true;
}

// Plain decimal text only: signs, spaces and empty text give nullopt. Seven digits at most keep n
// under 10000000, so it cannot wrap. "0000005" reads as 5, and the result must lie in 1..MAX_ROWS.
std::optional<std::uint32_t> parse_row_number(std::string_view text) {
    if (text.empty() || text.size() > 7) return std::nullopt;
    std::uint32_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (n < 1 || n > MAX_ROWS) return std::nullopt;
    return n;
}

// A cursor over the text. scan() finds each "<" and dispatches on what follows it, and a stack of
// open element names pairs end tags with start tags. Facts about the worksheet go into layout_ as
// the relevant tags pass, and the first failure stops the scan with its reason in error_.
class Scanner {
  public:
    explicit Scanner(std::string_view xml) : s_(xml) {}

    std::optional<SheetLayout> run(std::string* error) {
        if (!scan()) {
            if (error) *error = error_;
            return std::nullopt;
        }
        return layout_;
    }

  private:
    // Returns false so callers can write "return fail(...)" and "ok || fail(...)".
    bool fail(const char* why) {
        error_ = why;
        return false;
    }

    // substr clamps at the end of the text, so near the end at() returns false rather than reading
    // past it.
    bool at(std::string_view token) const { return s_.substr(i_, token.size()) == token; }

    bool skip_space() {
        const std::size_t start = i_;
        while (i_ < s_.size() && is_space(s_[i_])) ++i_;
        // Reports whether anything was skipped; start_tag uses this to demand whitespace before
        // each attribute.
        return i_ > start;
    }

    // Returns a view into the text, or an empty view when no valid name stands at i_; in that case
    // i_ may already have moved past rejected bytes.
    std::string_view name() {
        const std::size_t start = i_;
        if (i_ >= s_.size() || !is_name_start(static_cast<unsigned char>(s_[i_]))) return {};
        while (i_ < s_.size() && is_name_char(static_cast<unsigned char>(s_[i_]))) ++i_;
        std::string_view found = s_.substr(start, i_ - start);
        return valid_chars(found, Chars::raw) ? found : std::string_view{};
    }

    bool scan() {
        // A UTF-8 byte order mark is skipped, so an XML declaration right after it still counts as
        // first.
        if (at("\xEF\xBB\xBF")) i_ = 3;
        const std::size_t document_start = i_;
        while (true) {
            const std::size_t lt = s_.find('<', i_);
            const std::string_view text = s_.substr(i_, std::min(lt, s_.size()) - i_);
            if (stack_.empty()) {
                // Outside the root only whitespace may stand, both before it and after it.
                if (!std::all_of(text.begin(), text.end(), is_space)) return fail("text outside the root element");
            } else if (!valid_chars(text, Chars::data)) {
                return fail("invalid character data");
            }
            // The loop ends only when no "<" is left, so the text after the last tag has already
            // been checked.
            if (lt == std::string_view::npos) break;
            i_ = lt;
            bool ok = false;
            if (at("<?"))
                ok = processing_instruction(lt == document_start);
            else if (at("<!--"))
                ok = comment();
            else if (at("<![CDATA["))
                ok = cdata();
            else if (at("<!"))
                ok = fail("document type declarations are not accepted");
            else if (at("</"))
                ok = end_tag(lt);
            else
                ok = start_tag();
            if (!ok) return false;
        }
        // An input that stops inside the root reports an unclosed element before any missing
        // sheetData is noticed.
        if (!stack_.empty()) return fail("unclosed element");
        if (!root_done_) return fail("no root element");
        if (!sheet_data_done_) return fail("no sheetData");
        return true;
    }

    bool processing_instruction(bool first) {
        // Searching from i_ + 2 keeps "<?>" from being read as a closed instruction.
        const std::size_t end = s_.find("?>", i_ + 2);
        if (end == std::string_view::npos) return fail("unterminated processing instruction");
        i_ += 2;
        const std::string_view target = name();
        if (target.empty()) return fail("bad processing instruction");
        const std::string_view body = s_.substr(i_, end - i_);
        i_ = end + 2;
        if (!valid_chars(body, Chars::raw)) return fail("invalid character in processing instruction");
        if (ascii_lower(target) != "xml") return true;
        // A case variant such as "XML" is refused. "xml" itself is allowed only at the very start
        // of the text, after any byte order mark.
        if (target != "xml" || !first) return fail("misplaced XML declaration");
        return declaration(body);
    }

    // Only UTF-8 is accepted: the rows we add are UTF-8.
    bool declaration(std::string_view body) {
        // With no "encoding" in the declaration, UTF-8 applies as XML's default, and the sheet is
        // accepted.
        const std::size_t key = body.find("encoding");
        if (key == std::string_view::npos) return true;
        const std::size_t open = body.find_first_of("\"'", key);
        if (open == std::string_view::npos) return fail("bad XML declaration");
        const std::size_t close = body.find(body[open], open + 1);
        if (close == std::string_view::npos) return fail("bad XML declaration");
        // Compared after ascii_lower, so "UTF-8" and "Utf8" pass.
        const std::string encoding = ascii_lower(body.substr(open + 1, close - open - 1));
        if (encoding != "utf-8" && encoding != "utf8") return fail("sheet is not UTF-8");
        return true;
    }

    bool comment() {
        const std::size_t end = s_.find("-->", i_ + 4);
        if (end == std::string_view::npos) return fail("unterminated comment");
        const bool ok = valid_chars(s_.substr(i_ + 4, end - i_ - 4), Chars::raw);
        i_ = end + 3;
        return ok || fail("invalid character in comment");
    }

    bool cdata() {
        // scan() checks text outside the root only for whitespace, so a CDATA section there is
        // refused here instead.
        if (stack_.empty()) return fail("character data outside the root element");
        const std::size_t end = s_.find("]]>", i_ + 9);
        if (end == std::string_view::npos) return fail("unterminated CDATA section");
        const bool ok = valid_chars(s_.substr(i_ + 9, end - i_ - 9), Chars::raw);
        i_ = end + 3;
        return ok || fail("invalid character in CDATA section");
    }

    // lt is the offset of this tag's "<". It is kept so that "</sheetData>" can be recorded as the
    // insertion point.
    bool end_tag(std::size_t lt) {
        i_ += 2;
        const std::string_view tag = name();
        skip_space();
        if (tag.empty() || !at(">")) return fail("bad end tag");
        ++i_;
        // Names match by exact bytes with the prefix included, so "<x:row>" closed by "</row>"
        // fails.
        if (stack_.empty() || stack_.back() != tag) return fail("mismatched end tag");
        stack_.pop_back();
        // A stack of one after the pop means the closed element was a direct child of the root.
        // insert_at then points at the "<" of its end tag.
        if (stack_.size() == 1 && tag == sheet_data_name_) {
            layout_.insert_at = lt;
            sheet_data_done_ = true;
        }
        if (stack_.empty()) root_done_ = true;
        return true;
    }

    bool start_tag() {
        // Kept so element() can record where a dimension tag begins.
        tag_start_ = i_;
        ++i_;
        const std::string_view tag = name();
        if (tag.empty()) return fail("bad start tag");
        // The stack is empty only at the top level, so a start tag there after the root has closed
        // is a second root.
        if (stack_.empty() && root_done_) return fail("second root element");
        // Only the current tag's attributes are kept, so element() and row() must read them before
        // the next tag clears them.
        attributes_.clear();
        bool empty_element = false;
        while (true) {
            const bool spaced = skip_space();
            if (at(">")) {
                ++i_;
                break;
            }
            if (at("/>")) {
                empty_element = true;
                i_ += 2;
                break;
            }
            // Each attribute must follow whitespace, so <c r="A1"t="s"> is refused.
            if (!spaced || !attribute()) return fail("bad attribute");
        }
        // element() runs before the push, so stack_ still holds only the ancestors and its size is
        // the new element's depth.
        if (!element(tag, empty_element)) return false;
        if (!empty_element)
            stack_.push_back(tag);
        else if (stack_.empty())
            root_done_ = true;
        return true;
    }

    bool attribute() {
        const std::string_view key = name();
        if (key.empty()) return false;
        skip_space();
        if (!at("=")) return false;
        ++i_;
        skip_space();
        // The value may be in double or single quotes; the same character closes it.
        if (i_ >= s_.size() || (s_[i_] != '"' && s_[i_] != '\'')) return false;
        const std::size_t close = s_.find(s_[i_], i_ + 1);
        if (close == std::string_view::npos) return false;
        const std::string_view value = s_.substr(i_ + 1, close - i_ - 1);
        i_ = close + 1;
        if (!valid_chars(value, Chars::attribute)) return false;
        for (const Attribute& seen : attributes_) {
            if (seen.name == key) return false;
        }
        attributes_.push_back({key, value});
        return true;
    }

    const Attribute* find_attribute(std::string_view key) const {
        for (const Attribute& a : attributes_) {
            if (a.name == key) return &a;
        }
        return nullptr;
    }

    // Records what the layout needs from an element at its depth.
    bool element(std::string_view tag, bool empty_element) {
        // With no open element the tag is the root. root() must succeed before any child name can
        // match, since it sets the names compared below.
        if (stack_.empty()) return root(tag);
        if (stack_.size() == 1 && tag == sheet_data_name_) {
            if (sheet_data_seen_) return fail("more than one sheetData");
            sheet_data_seen_ = true;
            if (empty_element) {
                layout_.sheet_data_empty = true;
                // i_ is just past "/>", so i_ - 2 is the offset of the "/" that the append later
                // rewrites.
                layout_.insert_at = i_ - 2;
                sheet_data_done_ = true;
            }
        } else if (stack_.size() == 1 && tag == dimension_name_ && empty_element) {
            layout_.dimension_begin = tag_start_;
            layout_.dimension_end = i_;
        } else if (stack_.size() == 2 && stack_.back() == sheet_data_name_ && tag == row_name_) {
            return row();
        }
        return true;
    }

    bool row() {
        // A row without "r" takes the number after the previous row: r="3" followed by an
        // unnumbered row gives 3 then 4.
        std::uint32_t number = previous_row_ + 1;
        if (const Attribute* r = find_attribute("r")) {
            const auto parsed = parse_row_number(r->value);
            if (!parsed) return fail("bad row number");
            number = *parsed;
        } else if (number > MAX_ROWS) {
            return fail("too many rows");
        }
        previous_row_ = number;
        // last_row is the highest number, not the latest, so r="5" followed by r="2" leaves it at
        // 5.
        layout_.last_row = std::max(layout_.last_row, number);
        return true;
    }

    bool root(std::string_view tag) {
        // The prefix is everything before the first colon: "x:worksheet" gives prefix "x" and
        // local name "worksheet".
        const std::size_t colon = tag.find(':');
        const std::string_view prefix = colon == std::string_view::npos ? "" : tag.substr(0, colon);
        const std::string_view local = colon == std::string_view::npos ? tag : tag.substr(colon + 1);
        if (local != "worksheet") return fail("the part is not a worksheet");
        // The namespace must be declared on the root itself: xmlns for no prefix, "xmlns:x" for
        // prefix x.
        const std::string ns_key = prefix.empty() ? "xmlns" : "xmlns:" + std::string(prefix);
        const Attribute* ns = find_attribute(ns_key);
        if (!ns || std::find(MAIN_NAMESPACES.begin(), MAIN_NAMESPACES.end(), ns->value) == MAIN_NAMESPACES.end()) {
            return fail("the worksheet is not in the SpreadsheetML namespace");
        }
        // Every child name compared later carries this prefix, so a prefixed sheet's sheetData is
        // recognised as "x:sheetData".
        layout_.prefix = prefix.empty() ? "" : std::string(prefix) + ":";
        sheet_data_name_ = layout_.prefix + "sheetData";
        dimension_name_ = layout_.prefix + "dimension";
        row_name_ = layout_.prefix + "row";
        return true;
    }

    // stack_, attributes_ and every name() result are views into this text.
    std::string_view s_;
    std::size_t i_ = 0;
    std::size_t tag_start_ = 0;
    std::string error_;
    std::vector<std::string_view> stack_;
    std::vector<Attribute> attributes_;
    SheetLayout layout_;
    // No name can start with byte 0x01, because is_name_start rejects it.
    std::string sheet_data_name_ = "\x01";  // matches nothing until the root is read
    std::string dimension_name_ = "\x01";
    std::string row_name_ = "\x01";
    // The last row's number, used to number rows that have no "r".
    std::uint32_t previous_row_ = 0;
    bool root_done_ = false;
    bool sheet_data_seen_ = false;
    // Set when sheetData closes as a direct child of the root, or when it is self-closing.
    // insert_at is meaningful only once this is set.
    bool sheet_data_done_ = false;
};

}  // namespace

std::optional<SheetLayout> scan_sheet(std::string_view xml, std::string* error) { return Scanner(xml).run(error); }

}  // namespace ostrel::xlsx
