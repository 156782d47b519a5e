// New rows as worksheet XML, and the splices that put them into a sheet.
#include "storage/xlsx_sheet.h"

#include <algorithm>
#include <cstdio>

#include "storage/xlsx_utf8.h"

namespace ostrel::xlsx {

namespace {

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// "_x0041_" in a cell's text is read by spreadsheet programs as the character it names,
// so a literal one needs its underscore escaped.
bool looks_escaped(std::string_view text, std::size_t i) {
    // i is the offset of an underscore. The result is true when the seven bytes from there read
    // like "_x0041_", with four hex digits in either case.
    return i + 7 <= text.size() && text[i + 1] == 'x' && is_hex(text[i + 2]) && is_hex(text[i + 3]) &&
           is_hex(text[i + 4]) && is_hex(text[i + 5]) && text[i + 6] == '_';
}

void append_escape_code(std::string& out, char32_t cp) {
    char code[16];
    // Only valid characters XML forbids reach here: controls below U+0020, U+FFFE and U+FFFF. All
    // fit in four hex digits, so U+0001 becomes "_x0001_".
    std::snprintf(code, sizeof code, "_x%04X_", static_cast<unsigned>(cp));
    out += code;
}

// Appends `text` as the content of a <t> element: UTF-8 repaired, markup escaped,
// carriage returns kept, characters XML cannot hold in their spreadsheet escape form,
// cut at the longest text a cell may hold.
void append_cell_text(std::string& out, std::string_view text) {
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = i;
        char32_t cp = 0;
        const bool valid = detail::decode_utf8(text, i, cp);
        if (!valid) cp = 0xFFFD;
        // Length counts as in UTF-16: a character from U+10000 up takes two units, and a replaced
        // bad byte takes one.
        units += cp >= 0x10000 ? 2 : 1;
        // The cut comes before writing the character that would pass the limit, so a two-unit
        // character is never split.
        if (units > MAX_CELL_TEXT) break;
        switch (cp) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            // Written as a reference because XML readers turn a literal carriage return into a
            // newline.
            case '\r': out += "&#13;"; break;
            case '\t':
            case '\n': out += static_cast<char>(cp); break;
            // Only an underscore that opens such a pattern is escaped, so the literal text
            // "_x0041_" becomes "_x005F_x0041_".
            case '_': out += looks_escaped(text, start) ? "_x005F_" : "_"; break;
            default:
                // decode_utf8 moved i by a single byte for a malformed sequence, so U+FFFD
                // replaces that byte and the next byte is tried afresh.
                if (!valid)
                    out += "\xEF\xBF\xBD";
                else if (!detail::is_xml_char(cp))
                    append_escape_code(out, cp);
                else
                    out.append(text.substr(start, i - start));
        }
    }
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A decimal number as XML Schema writes one: sign, digits, fraction, exponent.
bool is_number_text(std::string_view v) {
    // True only when all of v matches: "-1.5e3", "+.5" and "7." pass, while "", ".", "1e" and "1.5
    // " fail.
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < v.size() && v[i] >= '0' && v[i] <= '9') ++i;
        return i - start;
    };
    if (i < v.size() && (v[i] == '-' || v[i] == '+')) ++i;
    std::size_t count = digits();
    if (i < v.size() && v[i] == '.') {
        ++i;
        count += digits();
    }
    if (count == 0) return false;
    if (i < v.size() && (v[i] == 'e' || v[i] == 'E')) {
        ++i;
        if (i < v.size() && (v[i] == '-' || v[i] == '+')) ++i;
        if (digits() == 0) return false;
    }
    return i == v.size();
}

void append_cell(std::string& out, std::string_view p, const Cell& cell, const std::string& ref) {
    // A number cell whose text is not a valid number falls through to an inline string, so its
    // text is still written.
    if (cell.kind == Cell::Kind::number && is_number_text(cell.value)) {
        out.append("<").append(p).append("c r=\"").append(ref).append("\"><").append(p).append("v>");
        out.append(cell.value).append("</").append(p).append("v></").append(p).append("c>");
        return;
    }
    const std::string_view text = cell.value;
    // xml:space="preserve" keeps the leading or trailing blank this test finds.
    const bool preserve = !text.empty() && (is_blank(text.front()) || is_blank(text.back()));
    out.append("<").append(p).append("c r=\"").append(ref).append("\" t=\"inlineStr\"><").append(p).append("is><");
    out.append(p).append(preserve ? "t xml:space=\"preserve\">" : "t>");
    append_cell_text(out, text);
    out.append("</").append(p).append("t></").append(p).append("is></").append(p).append("c>");
}

}  // namespace

// Bijective base 26, with no zero digit. 28 gives rem 1 ("B"), then 27 / 26 = 1 gives rem 0 ("A"),
// so the result is "AB"; 0 gives "".
std::string column_name(std::uint32_t column) {
    std::string name;
    while (column > 0) {
        const std::uint32_t rem = (column - 1) % 26;
        name.insert(name.begin(), static_cast<char>('A' + rem));
        column = (column - 1) / 26;
    }
    return name;
}

std::string render_rows(std::string_view p, std::uint32_t first_row, const std::vector<Row>& rows) {
    std::string out;
    std::uint32_t number = first_row;
    for (const Row& row : rows) {
        const std::string n = std::to_string(number);
        out.append("<").append(p).append("row r=\"").append(n).append("\">");
        bool any = false;
        // Columns past MAX_COLUMNS are dropped. Skipped empty cells still leave later cells in
        // their own columns, because the letter comes from the index.
        for (std::size_t c = 0; c < row.size() && c < MAX_COLUMNS; ++c) {
            if (row[c].kind == Cell::Kind::empty || row[c].value.empty()) continue;
            append_cell(out, p, row[c], column_name(static_cast<std::uint32_t>(c + 1)) + n);
            any = true;
        }
        // A record whose values are all empty still takes its row.
        if (!any) append_cell(out, p, Cell::text(""), "A" + n);
        out.append("</").append(p).append("row>");
        ++number;
    }
    return out;
}

std::vector<std::string_view> Appended::body(std::string_view xml) const {
    // Three pieces: the text before the dimension element, the text after it up to the insertion
    // point, and the new rows. With no dimension both offsets are 0, so the first piece is empty.
    return {xml.substr(0, dimension_begin), xml.substr(dimension_end, body_end - dimension_end), rows};
}

std::optional<Appended> plan_append(std::string_view xml, const SheetLayout& layout, const std::vector<Row>& rows,
                                    std::uint32_t max_rows, std::string* error) {
    // last_row is tested first so that max_rows - last_row cannot wrap. With last_row 1048570 and
    // the default limit there is room for 6 rows, and 7 fail.
    if (layout.last_row > max_rows || rows.size() > max_rows - layout.last_row) {
        if (error) *error = "the sheet has no room for more rows";
        return std::nullopt;
    }
    Appended out;
    out.last_row = layout.last_row + static_cast<std::uint32_t>(rows.size());
    // Only a dimension element that ends before the insertion point is cut out; one after
    // sheetData stays in the tail.
    if (layout.dimension_end <= layout.insert_at) {
        out.dimension_begin = layout.dimension_begin;
        out.dimension_end = layout.dimension_end;
    }
    out.body_end = layout.insert_at;
    // New rows are numbered from one past the highest existing row, whatever order the sheet's
    // rows had.
    out.rows = render_rows(layout.prefix, layout.last_row + 1, rows);
    if (layout.sheet_data_empty) {
        // "<sheetData/>": its "/>" becomes ">" before the rows and an end tag after them.
        out.rows.insert(0, ">");
        // For "<x:sheetData/>" the body ends with "<x:sheetData" and the rows start with ">". The
        // tail then starts with "</x:sheetData>" and goes on with the text after "/>".
        out.tail = "</" + layout.prefix + "sheetData>" + std::string(xml.substr(layout.insert_at + 2));
    } else {
        out.tail = std::string(xml.substr(layout.insert_at));
    }
    return out;
}

}  // namespace ostrel::xlsx
