#pragma once
// Streaming edits of a worksheet part. One pass over the sheet's text checks that it is
// well-formed XML and finds where new rows go; the new rows are spliced in as text. No
// tree of the sheet is ever built, so an append costs one scan whatever the sheet holds.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::xlsx {

inline constexpr std::uint32_t MAX_ROWS = 1'048'576;
inline constexpr std::uint32_t MAX_COLUMNS = 16'384;
// Longest text a cell may hold, in UTF-16 code units; longer text is cut.
inline constexpr std::size_t MAX_CELL_TEXT = 32'767;

// One value of a row. A number holds its decimal text ("75", "-1.5e3").
struct Cell {
    enum class Kind { empty, text, number };
    Kind kind = Kind::empty;
    std::string value;

    static Cell text(std::string value) { return {Kind::text, std::move(value)}; }
    static Cell number(std::string value) { return {Kind::number, std::move(value)}; }
};
using Row = std::vector<Cell>;

// Where things are in a worksheet's text (byte offsets into it).
struct SheetLayout {
    std::string prefix;               // the sheet elements' namespace prefix with its colon, or ""
    std::size_t insert_at = 0;        // offset of "</sheetData>", or of the "/>" of <sheetData/>
    bool sheet_data_empty = false;    // the sheet has <sheetData/>
    std::size_t dimension_begin = 0;  // the <dimension .../> element; begin == end when none
    std::size_t dimension_end = 0;
    std::uint32_t last_row = 0;  // highest row number in sheetData; 0 when it has none
};

// Scans a worksheet part. nullopt, with the reason in `error`, when the text is not
// well-formed UTF-8 XML whose root is a SpreadsheetML worksheet with one sheetData.
std::optional<SheetLayout> scan_sheet(std::string_view xml, std::string* error = nullptr);

// A sheet's text with rows appended, in two parts: the body, which ends with the last
// row, and the tail, from "</sheetData>" to the end. The dimension element goes: rows
// are later appended without rewriting the start of the text, so it could not be kept
// true, and readers that trust it would miss rows.
struct Appended {
    std::string rows;  // the new rows' XML, which ends the body
    std::string tail;
    std::uint32_t last_row = 0;  // of the sheet after the append
    std::size_t body_end = 0;    // of the original text that the body keeps
    std::size_t dimension_begin = 0;
    std::size_t dimension_end = 0;

    // The body: views into the original text `xml` and into `rows`.
    std::vector<std::string_view> body(std::string_view xml) const;
};

// The sheet `xml` scanned as `layout` with `rows` appended after its last row. nullopt
// when the rows would pass `max_rows`, the last row a sheet can have.
std::optional<Appended> plan_append(std::string_view xml, const SheetLayout& layout, const std::vector<Row>& rows,
                                    std::uint32_t max_rows = MAX_ROWS, std::string* error = nullptr);

// The XML of `rows` numbered from `first_row`: text cells as inline strings, numbers as
// number cells, empty values left out. Never a formula.
std::string render_rows(std::string_view prefix, std::uint32_t first_row, const std::vector<Row>& rows);

// Column letters of a 1-based column number (1 → "A", 28 → "AB").
std::string column_name(std::uint32_t column);

}  // namespace ostrel::xlsx
