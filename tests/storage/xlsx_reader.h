#pragma once
// Reading workbooks in tests with an independent reader: openpyxl, through
// tests/storage/xlsx_tool.py run by Debian's python3.
#include <cstdio>
#include <optional>
#include <string>

#include "storage/xlsx.h"
#include "support/test_support.h"
#include "util/json.h"

namespace ostrel::testing {

// Runs `xlsx_tool.py <command> <path>` and parses what it prints; nullopt when the
// reader fails (a workbook it cannot open) or prints no JSON.
inline std::optional<Json> xlsx_tool(const std::string& command, const std::string& path) {
    const std::string line =
        "/usr/bin/python3 '" OSTREL_TEST_SOURCE_DIR "/storage/xlsx_tool.py' " + command + " '" + path + "' 2>/dev/null";
    FILE* pipe = ::popen(line.c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string out;
    char chunk[4096];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
    if (::pclose(pipe) != 0) return std::nullopt;
    return parse_json(out);
}

// The rows of the workbook's active sheet as openpyxl reads them.
inline Json active_rows(const std::string& path) {
    const auto book = xlsx_tool("read", path);
    if (!book) return nullptr;
    return (*book)["sheets"][(*book)["active"].get<std::string>()]["rows"];
}

// The last row of the workbook's active sheet as our own reader finds it; 0 when the
// file is missing or unreadable. Cheap enough to poll.
inline std::uint32_t last_row_of(const std::string& path) {
    const std::string bytes = read_file(path);
    const auto info = xlsx::inspect(bytes, {}, nullptr);
    return info ? info->last_row : 0;
}

}  // namespace ostrel::testing
