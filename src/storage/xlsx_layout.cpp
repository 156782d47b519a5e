/*
 * Writes and extends worksheets kept in the append layout, working on raw zip bytes.
 * add_last_sheet takes saved package bytes, cuts them at the central directory and writes in its
 * place a local header, the deflated body and tail, the old records plus one new record, and an
 * end record. read_layout_tail reads a file through a ReadAt callback, checks that the marked last
 * entry sits just before the directory, and inflates only the tail, proving it against the entry's
 * size and CRC. append_in_place uses that result to describe a new file as stretches: the old
 * bytes up to the entry, a new header, the old compressed body reused, then the new rows, the tail
 * deflated again and a rebuilt directory.
 */
#include "storage/xlsx_layout.h"

#include <algorithm>

#include "storage/xlsx_deflate.h"

namespace ostrel::xlsx {

namespace {

// A tail is the end of a sheet's text: a few elements after its rows.
constexpr std::uint64_t MAX_TAIL_COMPRESSED = 16u << 20;
// MAX_TAIL caps the inflated tail text, while MAX_TAIL_COMPRESSED caps how many compressed bytes
// are read for it, so a bad mark cannot force a huge read or inflate.
constexpr std::size_t MAX_TAIL = 64u << 20;
// General purpose flag bits of a zip entry; read_layout_tail refuses a sheet with either one set.
constexpr std::uint16_t ENCRYPTED = 1 << 0;
constexpr std::uint16_t DATA_DESCRIPTOR = 1 << 3;

bool fail(std::string* error, const char* why) {
    if (error) *error = why;
    return false;
}

// "</x:sheetData>" → "x:"
std::optional<std::string> prefix_of(std::string_view tail) {
    // The text must open with "</" and hold a '>'; the name before it must end in "sheetData".
    const std::size_t close = tail.find('>');
    if (tail.substr(0, 2) != "</" || close == std::string_view::npos) return std::nullopt;
    const std::string_view name = tail.substr(2, close - 2);
    constexpr std::string_view local = "sheetData";
    if (name.size() < local.size() || name.substr(name.size() - local.size()) != local) return std::nullopt;
    const std::string_view prefix = name.substr(0, name.size() - local.size());
    // "</sheetData>" gives an empty prefix, while "</xsheetData>" (no colon) and "</a
    // b:sheetData>" (a space) both give nullopt.
    if (!prefix.empty() && (prefix.back() != ':' || prefix.find_first_of(" />") != std::string_view::npos)) {
        return std::nullopt;
    }
    return std::string(prefix);
}

bool fits_plain_zip(const zip::Entry& e, std::uint64_t directory_end) {
    // Both sizes and the end of the directory are held to zip::MAX_FIELD; past it the workbook is
    // refused rather than written.
    return e.compressed <= zip::MAX_FIELD && e.size <= zip::MAX_FIELD && directory_end <= zip::MAX_FIELD;
}

}  // namespace

std::optional<std::string> add_last_sheet(std::string package, const SheetText& sheet, std::string* error) {
    const zip::ReadAt read = [&](std::uint64_t at, std::size_t length, std::string& out) {
        // The length is compared with the bytes left after `at`, not `at + length`, so a large
        // length cannot overflow the check.
        if (at > package.size() || length > package.size() - at) return false;
        out = package.substr(static_cast<std::size_t>(at), length);
        return true;
    };
    auto dir = zip::read_directory(read, package.size(), error);
    if (!dir) return std::nullopt;
    // Only the tail's run is passed true, so the tail closes the deflate stream; append_in_place
    // does the same with its closing run.
    const Deflated body = deflate_run(sheet.body, sheet.level, false);
    const Deflated tail = deflate_run({sheet.tail}, sheet.level, true);
    zip::Entry entry;
    entry.name = sheet.name;
    zip::fill_in_new(entry);
    // The CRC of the whole text is built from the two parts' CRCs, with the tail's length, without
    // hashing the text again.
    entry.crc = crc_joined(body.crc, tail.crc, tail.size);
    entry.size = body.size + tail.size;
    entry.compressed = body.bytes.size() + tail.bytes.size();
    // The sheet starts where the old central directory started, so the old directory is
    // overwritten and rewritten after the sheet.
    entry.local_offset = dir->offset;
    // The mark keeps the compressed offset where the tail begins and the body's CRC, size and last
    // row, which is all a later append needs to leave the body alone.
    entry.mark = zip::AppendMark{body.bytes.size(), body.crc, body.size, sheet.last_row};
    const std::string header = zip::local_header(entry);
    const std::string record = zip::central_record(entry);
    // Example: directory at 5000, a 60-byte header and 900 compressed bytes put the new directory
    // at 5960.
    const std::uint64_t directory_at = dir->offset + header.size() + entry.compressed;
    if (!fits_plain_zip(entry, directory_at + dir->records.size() + record.size()) ||
        dir->entries.size() + 1 > 0xFFFF) {
        fail(error, "the workbook is too big for its layout");
        return std::nullopt;
    }
    package.resize(static_cast<std::size_t>(dir->offset));
    package += header;
    package += body.bytes;
    package += tail.bytes;
    package += dir->records;
    package += record;
    package +=
        zip::end_record(dir->entries.size() + 1, dir->records.size() + record.size(), directory_at, dir->comment);
    return package;
}

std::optional<LayoutTail> read_layout_tail(const zip::ReadAt& read, std::uint64_t file_size, std::string* error) {
    LayoutTail out;
    auto dir = zip::read_directory(read, file_size, error);
    if (!dir) return std::nullopt;
    out.directory = std::move(*dir);
    const auto& entries = out.directory.entries;
    // Only a last entry carrying a mark can be in the layout; a package from elsewhere stops here.
    if (entries.empty() || !entries.back().mark) {
        fail(error, "not in the append layout");
        return std::nullopt;
    }
    out.sheet = entries.back();
    const zip::Entry& sheet = out.sheet;
    const zip::AppendMark& mark = *sheet.mark;
    // The sheet counts as last only if every other entry's local header comes before it.
    const bool last = std::all_of(entries.begin(), entries.end() - 1,
                                  [&](const zip::Entry& e) { return e.local_offset < sheet.local_offset; });
    const auto data_at = zip::data_offset(read, sheet, error);
    if (!data_at) return std::nullopt;
    out.data_at = *data_at;
    // The sheet's data must end exactly where the directory begins, and the tail must lie inside
    // its compressed bytes within the size bound.
    if (!last || sheet.method != zip::DEFLATED || (sheet.flags & (ENCRYPTED | DATA_DESCRIPTOR)) ||
        out.data_at + sheet.compressed != out.directory.offset || mark.tail_offset > sheet.compressed ||
        sheet.compressed - mark.tail_offset > MAX_TAIL_COMPRESSED) {
        fail(error, "the marked sheet is not where the layout puts it");
        return std::nullopt;
    }
    std::string compressed;
    if (!read(out.data_at + mark.tail_offset, static_cast<std::size_t>(sheet.compressed - mark.tail_offset),
              compressed)) {
        fail(error, "cannot read the sheet's tail");
        return std::nullopt;
    }
    // The tail is inflated on its own, starting at the mark's offset, with MAX_TAIL as the cap.
    auto text = inflate_run(compressed, MAX_TAIL);
    auto prefix = text ? prefix_of(*text) : std::nullopt;
    // The body's size and CRC from the mark, joined with the inflated tail's, must equal the
    // entry's, so a mark that does not fit its data is caught here.
    if (!prefix || mark.body_size + text->size() != sheet.size ||
        crc_joined(mark.body_crc, crc_of(*text), text->size()) != sheet.crc) {
        fail(error, "the sheet's tail does not match its entry");
        return std::nullopt;
    }
    out.text = std::move(*text);
    out.prefix = std::move(*prefix);
    return out;
}

InPlace append_in_place(const LayoutTail& tail, const std::vector<Row>& rows, const Limits& limits,
                        std::vector<Stretch>& file) {
    const zip::Entry& old = tail.sheet;
    const zip::AppendMark& mark = *old.mark;
    // last_row is checked first so the subtraction cannot wrap. Example: max_rows 100, last_row
    // 98, 3 rows → 3 > 2, full.
    if (mark.last_row > limits.max_rows || rows.size() > limits.max_rows - mark.last_row) return InPlace::full;
    // New rows are numbered on from the sheet's last row.
    const std::string text = render_rows(tail.prefix, mark.last_row + 1, rows);
    const Deflated added = deflate_run({text}, SHEET_LEVEL, false);
    // The tail is deflated again because it must close the stream after the added rows.
    const Deflated closing = deflate_run({tail.text}, SHEET_LEVEL, true);

    zip::Entry entry = old;
    zip::fill_in_new(entry);
    // The body's CRC now covers the old body and the added rows.
    const std::uint32_t body_crc = crc_joined(mark.body_crc, added.crc, added.size);
    // The new tail starts after the old body's compressed bytes plus the added rows' compressed
    // bytes.
    entry.mark = zip::AppendMark{mark.tail_offset + added.bytes.size(), body_crc, mark.body_size + added.size,
                                 mark.last_row + static_cast<std::uint32_t>(rows.size())};
    entry.crc = crc_joined(body_crc, closing.crc, closing.size);
    entry.size = entry.mark->body_size + closing.size;
    entry.compressed = entry.mark->tail_offset + closing.bytes.size();
    std::string header = zip::local_header(entry);
    const std::string record = zip::central_record(entry);
    const std::string& records = tail.directory.records;
    const std::uint64_t directory_at = old.local_offset + header.size() + entry.compressed;
    // Records before the sheet's own record are kept as they are, and the new record follows them.
    const std::uint64_t directory_size = old.record_at + record.size();
    if (entry.size > limits.max_sheet_bytes || !fits_plain_zip(entry, directory_at + directory_size)) {
        return InPlace::full;
    }
    file.clear();
    // Stretch one: the old file from 0 up to the sheet's header, copied as is.
    file.push_back({0, old.local_offset, {}});
    file.push_back({0, 0, std::move(header)});
    // The old compressed body is copied from the old data start; only the new header in front of
    // it is rewritten.
    file.push_back({tail.data_at, mark.tail_offset, {}});
    file.push_back(
        {0, 0,
         added.bytes + closing.bytes + records.substr(0, old.record_at) + record +
             zip::end_record(tail.directory.entries.size(), directory_size, directory_at, tail.directory.comment)});
    return InPlace::done;
}

}  // namespace ostrel::xlsx
