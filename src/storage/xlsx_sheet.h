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
    std::string prefix;            // the sheet elements' namespace prefix with its colon, or ""
    std::size_t insert_at = 0;     // offset of "</sheetData>", or of the "/>" of <sheetData/>
    bool sheet_data_empty = false; // the sheet has <sheetData/>
    bool has_dimension = false;
    std::size_t dimension_at = 0;  // the value of <dimension ref="...">
    std::size_t dimension_len = 0;
    std::uint32_t last_row = 0;    // highest row number in sheetData; 0 when it has none
};

// Scans a worksheet part. nullopt, with the reason in `error`, when the text is not
// well-formed UTF-8 XML whose root is a SpreadsheetML worksheet with one sheetData.
std::optional<SheetLayout> scan_sheet(std::string_view xml, std::string* error = nullptr);

// Replace `erase` bytes at `at` with `text`.
struct Splice {
    std::size_t at = 0;
    std::size_t erase = 0;
    std::string text;
};

// The edits that append `rows` after the sheet's last row and widen its dimension, in
// ascending order of position. nullopt when the rows would pass the last row a sheet
// can have.
std::optional<std::vector<Splice>> plan_append(std::string_view xml, const SheetLayout& layout,
                                               const std::vector<Row>& rows,
                                               std::string* error = nullptr);

// The pieces of the edited text, in order: views into `xml` and into the splices.
std::vector<std::string_view> spliced_pieces(std::string_view xml, const std::vector<Splice>& edits);

// The XML of `rows` numbered from `first_row`: text cells as inline strings, numbers as
// number cells, empty values left out. Never a formula.
std::string render_rows(std::string_view prefix, std::uint32_t first_row, const std::vector<Row>& rows);

// Column letters of a 1-based column number (1 → "A", 28 → "AB").
std::string column_name(std::uint32_t column);

}  // namespace ostrel::xlsx
