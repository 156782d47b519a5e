// What the journal writes for a record: text journal lines and workbook rows.
#include <cmath>

#include "journal/journal.h"

namespace ostrel::logger {

namespace {

// The first `count` characters (not bytes) of UTF-8 text.
std::string_view first_chars(std::string_view text, std::size_t count) {
    // Advances one lead byte at a time, then skips any continuation bytes (10xxxxxx), so a
    // multi-byte character is never cut. For "ação" with count 2: 'a' gives i=1, then 'ç' spans
    // two bytes and gives i=3, so the result is "aç".
    std::size_t i = 0;
    while (i < text.size() && count > 0) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
        --count;
    }
    return text.substr(0, i);
}

// A record that is not an object, a missing key or a null value all give a default-constructed
// cell.
xlsx::Cell cell_of(const Json& record, std::string_view key) {
    if (!record.is_object()) return {};
    const auto it = record.find(key);
    if (it == record.end() || it->is_null()) return {};
    // Only "impacto" can become a number cell, and only when it is a finite number; NaN, infinity
    // and all other keys go in as text.
    if (key == "impacto" && it->is_number() && std::isfinite(it->get<double>())) {
        return xlsx::Cell::number(text_of(*it));
    }
    return xlsx::Cell::text(text_of(*it));
}

}  // namespace

std::string news_entry(const Json& item, std::string_view line_end) {
    // An entry is a "---" line, one "key: value" line per column in XLSX_COLUMNS order, then a
    // blank line.
    std::string entry = "---";
    entry += line_end;
    for (std::string_view key : XLSX_COLUMNS) {
        entry.append(key).append(": ").append(field_text(item, key)).append(line_end);
    }
    entry += line_end;
    return entry;
}

std::string quote_line(const feed::QuoteItem& item, std::string_view line_end) {
    // Keeps the first 16 characters of "ts", counted as characters rather than bytes, and turns
    // every 'T' into a space.
    std::string time(first_chars(field_text(item, "ts"), 16));
    for (char& c : time) {
        if (c == 'T') c = ' ';
    }
    std::string line =
        "[COTAÇÃO] " + time + "  " + field_text(item, "cotacao_t0") + "  " + field_text(item, "cotacao_t5");
    line += line_end;
    return line;
}

xlsx::Row news_row(const Json& item) {
    xlsx::Row row;
    for (std::string_view key : XLSX_COLUMNS) row.push_back(cell_of(item, key));
    return row;
}

xlsx::Row quote_row(const feed::QuoteItem& item) {
    // The row is sized to every column so it lines up with the header row; only the first three
    // cells are filled and the rest stay default.
    xlsx::Row row(XLSX_COLUMNS.size());
    row[0] = cell_of(item, "ts");
    row[1] = xlsx::Cell::text("Cotação");
    row[2] = xlsx::Cell::text(field_text(item, "cotacao_t0") + " " + field_text(item, "cotacao_t5"));
    return row;
}

xlsx::Row header_row() {
    xlsx::Row row;
    // The header cells are the column keys themselves, in the same order news_row uses.
    for (std::string_view key : XLSX_COLUMNS) row.push_back(xlsx::Cell::text(std::string(key)));
    return row;
}

}  // namespace ostrel::logger
