#pragma once
// A small xlsx writer for an append-only journal: adds rows after the last row of a
// workbook's active sheet and leaves every other part of the package as it was. Cells
// are typed text or number cells, never formulas or links.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/xlsx_package.h"
#include "storage/xlsx_sheet.h"

namespace ostrel::xlsx {

// The worksheet that rows go to.
struct SheetInfo {
    std::string part;            // its part name in the package, e.g. "xl/worksheets/sheet1.xml"
    std::uint32_t last_row = 0;  // its highest row number; 0 when it has none
};

// The outcome of an edit: the new package bytes, or why there are none.
struct Edited {
    std::optional<std::string> bytes;
    std::string error;
    bool full = false;  // the sheet has no room for the rows within the limits
};

// The part name of the package's active worksheet (workbook.xml's active tab, or the
// first worksheet when the active tab is not one).
std::optional<std::string> active_sheet_part(const Package& package, std::string* error);

// Finds the active worksheet of the package in `bytes` (workbook.xml's active tab, or
// the first worksheet when the active tab is not one) and its last row.
std::optional<SheetInfo> inspect(std::string_view bytes, const Limits& limits, std::string* error);

// The package in `bytes` with `rows` appended to its active worksheet.
Edited append_rows(std::string_view bytes, const std::vector<Row>& rows, const Limits& limits = {});

// A new workbook with one sheet, named `sheet_name`, holding `rows`.
Edited new_workbook(const std::vector<Row>& rows, std::string_view sheet_name = "News");

struct FileOptions {
    Limits limits;
    // Set to the name the full workbook was given when the rows went to a new one.
    std::string* rolled_to = nullptr;
};

// Appends `rows` to the workbook file at `path`, or creates it with `header_if_new`
// followed by the rows when no file is there. The file is replaced only by a complete
// package: written to `path` + ".tmp" (flushed to disk on POSIX) and renamed over it.
// A workbook in the append layout (any this writer wrote) is appended to in place, at a
// cost that does not grow with it; any other is rewritten once into that layout. When
// its sheet is full, the workbook is renamed to a dated name beside it
// ("News-2026-12.xlsx", then "News-2026-12-2.xlsx", …) and the rows start a new one.
// A file that cannot be read or edited is left untouched. Returns false with the reason
// in `error` on any failure.
bool append_to_file(const std::string& path, const std::vector<Row>& rows, const std::vector<Row>& header_if_new,
                    std::string* error = nullptr, const FileOptions& options = {});

}  // namespace ostrel::xlsx
