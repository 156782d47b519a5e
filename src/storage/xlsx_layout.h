#pragma once
// The append layout of the workbooks this writer keeps: the active worksheet is the
// package's last entry, its body (up to the last row) and its tail ("</sheetData>" to
// the end) deflated apart, with the mark of xlsx_zip.h on its entry. Rows are then
// appended by copying the file up to the tail, as it is, and writing the new rows, the
// tail and the central directory after it: the cost does not grow with the sheet.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/xlsx_package.h"
#include "storage/xlsx_sheet.h"
#include "storage/xlsx_zip.h"

namespace ostrel::xlsx {

// The sheet takes every append; a fast level keeps that cheap while still shrinking its
// text about tenfold.
inline constexpr int SHEET_LEVEL = 1;

struct SheetText {
    std::string name;
    std::vector<std::string_view> body;
    std::string_view tail;
    std::uint32_t last_row = 0;
    int level = SHEET_LEVEL;
};

// `package`, zip bytes without the sheet, with the sheet added as its last entry.
std::optional<std::string> add_last_sheet(std::string package, const SheetText& sheet, std::string* error);

// A workbook file in the append layout, as far as an append needs it.
struct LayoutTail {
    zip::Directory directory;
    zip::Entry sheet;           // the last entry
    std::uint64_t data_at = 0;  // where its data starts in the file
    std::string text;           // the tail's text
    std::string prefix;         // the namespace prefix of the sheet's elements, with its colon
};

// nullopt, with the reason in `error`, when the file is not in the layout (a workbook
// written by another program) or its last entry does not check out.
std::optional<LayoutTail> read_layout_tail(const zip::ReadAt& read, std::uint64_t file_size, std::string* error);

// A stretch of the new file: `length` bytes copied from `copy_at` of the old file, or
// `bytes` when `length` is 0.
struct Stretch {
    std::uint64_t copy_at = 0;
    std::uint64_t length = 0;
    std::string bytes;
};

enum class InPlace { done, full };

// The new file, as stretches, with `rows` appended to the sheet; `full` when the sheet
// has no room for them within `limits`.
InPlace append_in_place(const LayoutTail& tail, const std::vector<Row>& rows, const Limits& limits,
                        std::vector<Stretch>& file);

}  // namespace ostrel::xlsx
