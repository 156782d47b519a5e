/*
 * Reads a zip archive's end record and central directory through a ReadAt callback, and writes the
 * three kinds of zip records as little-endian bytes. read_directory finds the end record and
 * checks that the directory sits right before it. It then reads the directory and hands it to
 * parse_records, which fills Directory::entries. data_offset reads an entry's local header to find
 * where its data begins. local_header, central_record and end_record serialise records, with
 * put_fields giving both per-entry records the same run of fields, and central_record adds the
 * append mark as an extra field that find_mark reads back.
 */
#include "storage/xlsx_zip.h"

#include <algorithm>
#include <ctime>

#include "util/iso_time.h"

namespace ostrel::xlsx::zip {

namespace {

constexpr std::uint32_t LOCAL_SIGNATURE = 0x04034b50;
constexpr std::uint32_t CENTRAL_SIGNATURE = 0x02014b50;
constexpr std::uint32_t END_SIGNATURE = 0x06054b50;
constexpr std::uint32_t ZIP64_LOCATOR_SIGNATURE = 0x07064b50;
constexpr std::size_t LOCAL_SIZE = 30;
constexpr std::size_t CENTRAL_SIZE = 46;
constexpr std::size_t END_SIZE = 22;
constexpr std::size_t MAX_COMMENT = 0xFFFF;
constexpr std::uint16_t VERSION = 20;
constexpr std::uint16_t MADE_BY_UNIX = (3 << 8) | VERSION;
// Unix mode 0100644, a regular file with permissions 0644, shifted into the high 16 bits of the
// external attributes.
constexpr std::uint32_t UNIX_FILE_MODE = 0100644u << 16;
// General purpose flag bit 11, which marks the name as UTF-8.
constexpr std::uint16_t UTF8_NAME = 1 << 11;
// The extra field of the append mark, "OM" little-endian; its body holds the fields of
// AppendMark in order.
constexpr std::uint16_t MARK_ID = 0x4D4F;
// tail_offset (8 bytes), body_crc (4), body_size (8), last_row (4): 24 bytes in all.
constexpr std::size_t MARK_SIZE = 8 + 4 + 8 + 4;

bool fail(std::string* error, const char* why) {
    if (error) *error = why;
    return false;
}

// Reads width bytes from at as a little-endian number, the byte order of every zip field; the
// caller must make sure the bytes exist.
std::uint64_t get(std::string_view bytes, std::size_t at, int width) {
    std::uint64_t value = 0;
    for (int k = width - 1; k >= 0; --k) value = value << 8 | static_cast<unsigned char>(bytes[at + k]);
    return value;
}

void put(std::string& out, std::uint64_t value, int width) {
    // Writes the low width bytes of value, least significant first; higher bytes are dropped.
    for (int k = 0; k < width; ++k) out += static_cast<char>((value >> (8 * k)) & 0xFF);
}

std::optional<AppendMark> find_mark(std::string_view extra) {
    std::size_t at = 0;
    // Extra fields are blocks of a two-byte id, a two-byte length and that many bytes. A block
    // that runs past the end stops the search with nullopt.
    while (at + 4 <= extra.size()) {
        const auto id = get(extra, at, 2);
        const auto length = static_cast<std::size_t>(get(extra, at + 2, 2));
        if (at + 4 + length > extra.size()) return std::nullopt;
        // A block with the mark's id but another length is skipped like any unknown block.
        if (id == MARK_ID && length == MARK_SIZE) {
            const std::size_t b = at + 4;
            return AppendMark{get(extra, b, 8), static_cast<std::uint32_t>(get(extra, b + 8, 4)), get(extra, b + 12, 8),
                              static_cast<std::uint32_t>(get(extra, b + 20, 4))};
        }
        at += 4 + length;
    }
    return std::nullopt;
}

// Walks count central records laid end to end in dir.records, reading each field at its fixed
// offset in the zip central record.
bool parse_records(Directory& dir, std::size_t count, std::string* error) {
    const std::string_view cd = dir.records;
    std::size_t at = 0;
    for (std::size_t k = 0; k < count; ++k) {
        if (at + CENTRAL_SIZE > cd.size() || get(cd, at, 4) != CENTRAL_SIGNATURE) {
            return fail(error, "damaged central directory");
        }
        Entry e;
        // record_at is an offset into dir.records, not into the file.
        e.record_at = at;
        e.flags = static_cast<std::uint16_t>(get(cd, at + 8, 2));
        e.method = static_cast<std::uint16_t>(get(cd, at + 10, 2));
        e.time = static_cast<std::uint16_t>(get(cd, at + 12, 2));
        e.date = static_cast<std::uint16_t>(get(cd, at + 14, 2));
        e.crc = static_cast<std::uint32_t>(get(cd, at + 16, 4));
        e.compressed = get(cd, at + 20, 4);
        e.size = get(cd, at + 24, 4);
        const auto name_length = static_cast<std::size_t>(get(cd, at + 28, 2));
        const auto extra_length = static_cast<std::size_t>(get(cd, at + 30, 2));
        const auto comment_length = static_cast<std::size_t>(get(cd, at + 32, 2));
        e.local_offset = get(cd, at + 42, 4);
        const std::size_t end = at + CENTRAL_SIZE + name_length + extra_length + comment_length;
        if (end > cd.size()) return fail(error, "damaged central directory");
        // Sizes or offsets above MAX_FIELD are refused with the Zip64 message.
        if (e.compressed > MAX_FIELD || e.size > MAX_FIELD || e.local_offset > MAX_FIELD) {
            return fail(error, "the package uses Zip64");
        }
        e.name = std::string(cd.substr(at + CENTRAL_SIZE, name_length));
        e.mark = find_mark(cd.substr(at + CENTRAL_SIZE + name_length, extra_length));
        dir.entries.push_back(std::move(e));
        at = end;
    }
    // The records must fill the directory exactly; bytes left over after count records are a
    // failure.
    return at == cd.size() || fail(error, "damaged central directory");
}

}  // namespace

std::optional<Directory> read_directory(const ReadAt& read, std::uint64_t file_size, std::string* error) {
    // An end record is 22 bytes plus a comment of at most 65535, so it lies within the last 65557
    // bytes; a smaller file is read whole.
    const std::size_t window = static_cast<std::size_t>(std::min<std::uint64_t>(file_size, END_SIZE + MAX_COMMENT));
    std::string tail;
    if (window < END_SIZE || !read(file_size - window, window, tail)) {
        fail(error, "not a zip archive");
        return std::nullopt;
    }
    // The end record is the last signature whose comment reaches exactly to the end.
    std::size_t end_at = std::string::npos;
    // at starts at window - END_SIZE, the last place a whole record fits, and counts down to 0.
    // The post-decrement in the test keeps the unsigned index from wrapping.
    for (std::size_t at = window - END_SIZE + 1; at-- > 0;) {
        // Bytes 20-21 hold the comment length. A signature counts only if its comment ends exactly
        // at the end of the file, so one that appears inside a comment is passed over.
        if (get(tail, at, 4) == END_SIGNATURE && at + END_SIZE + get(tail, at + 20, 2) == window) {
            end_at = at;
            break;
        }
    }
    if (end_at == std::string::npos) {
        fail(error, "not a zip archive");
        return std::nullopt;
    }
    const std::uint64_t end_offset = file_size - window + end_at;
    // A Zip64 end locator is 20 bytes long and sits directly before the end record.
    if (end_at >= 20 && get(tail, end_at - 20, 4) == ZIP64_LOCATOR_SIGNATURE) {
        fail(error, "the package uses Zip64");
        return std::nullopt;
    }
    const auto count = static_cast<std::size_t>(get(tail, end_at + 10, 2));
    const std::uint64_t size = get(tail, end_at + 12, 4);
    Directory dir;
    dir.offset = get(tail, end_at + 16, 4);
    dir.comment = tail.substr(end_at + END_SIZE);
    // Bytes 4-7 hold this disk's number and the directory's disk, both 0 in a single-file archive.
    // The entry count on this disk must equal the total, and the directory must end exactly where
    // the end record starts.
    if (get(tail, end_at + 4, 4) != 0 || get(tail, end_at + 8, 2) != count || dir.offset + size != end_offset) {
        fail(error, "the central directory is not where the end record says");
        return std::nullopt;
    }
    if (!read(dir.offset, static_cast<std::size_t>(size), dir.records) || !parse_records(dir, count, error)) {
        // parse_records writes its own message; a failed read writes none, so this generic one
        // fills the gap.
        if (error && error->empty()) *error = "cannot read the central directory";
        return std::nullopt;
    }
    return dir;
}

std::optional<std::uint64_t> data_offset(const ReadAt& read, const Entry& entry, std::string* error) {
    std::string header;
    if (!read(entry.local_offset, LOCAL_SIZE, header) || get(header, 0, 4) != LOCAL_SIGNATURE) {
        fail(error, "damaged local header");
        return std::nullopt;
    }
    // The data starts after the fixed 30 bytes, the name and the extra field. Their lengths are at
    // bytes 26 and 28 of the local header and can differ from the central record's, which is why
    // the local header is read.
    return entry.local_offset + LOCAL_SIZE + get(header, 26, 2) + get(header, 28, 2);
}

namespace {

// The fields both records of an entry hold, from its flags to its name's length.
void put_fields(std::string& out, const Entry& e) {
    put(out, e.flags, 2);
    put(out, e.method, 2);
    put(out, e.time, 2);
    put(out, e.date, 2);
    put(out, e.crc, 4);
    put(out, e.compressed, 4);
    put(out, e.size, 4);
    put(out, e.name.size(), 2);
}

}  // namespace

// The local header carries no extra field, so the append mark is kept only in the central record.
std::string local_header(const Entry& e) {
    std::string out;
    put(out, LOCAL_SIGNATURE, 4);
    put(out, VERSION, 2);
    put_fields(out, e);
    put(out, 0, 2);  // extra field
    out += e.name;
    return out;
}

std::string central_record(const Entry& e) {
    std::string extra;
    // Written as the block find_mark looks for: id, length 24, then the four fields in AppendMark
    // order.
    if (e.mark) {
        put(extra, MARK_ID, 2);
        put(extra, MARK_SIZE, 2);
        put(extra, e.mark->tail_offset, 8);
        put(extra, e.mark->body_crc, 4);
        put(extra, e.mark->body_size, 8);
        put(extra, e.mark->last_row, 4);
    }
    std::string out;
    put(out, CENTRAL_SIGNATURE, 4);
    put(out, MADE_BY_UNIX, 2);
    put(out, VERSION, 2);
    put_fields(out, e);
    put(out, extra.size(), 2);
    put(out, 0, 2);  // comment
    put(out, 0, 2);  // disk
    put(out, 0, 2);  // internal attributes
    put(out, UNIX_FILE_MODE, 4);
    put(out, e.local_offset, 4);
    out += e.name;
    out += extra;
    return out;
}

std::string end_record(std::size_t entries, std::uint64_t directory_size, std::uint64_t directory_offset,
                       std::string_view comment) {
    std::string out;
    put(out, END_SIGNATURE, 4);
    // One 4-byte zero covers both 2-byte disk numbers.
    put(out, 0, 4);  // this disk, the directory's disk
    // In a single-disk archive the entry count on this disk and the total are the same.
    put(out, entries, 2);
    put(out, entries, 2);
    put(out, directory_size, 4);
    put(out, directory_offset, 4);
    put(out, comment.size(), 2);
    out += comment;
    return out;
}

// When the calendar conversion fails, a zeroed std::tm is used instead.
std::tm local_now() { return iso_time::local_calendar(std::time(nullptr)).value_or(std::tm{}); }

void fill_in_new(Entry& entry) {
    const std::tm local = local_now();
    // DOS time packs hours into bits 11-15, minutes into 5-10 and halved seconds into 0-4, so
    // 14:30:15 gives 14 << 11 | 30 << 5 | 7.
    entry.time = static_cast<std::uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
    // DOS dates count years from 1980 and tm_year counts from 1900, hence minus 80. max(0, ...)
    // holds earlier years, the zeroed fallback among them, at 1980.
    entry.date =
        static_cast<std::uint16_t>(std::max(0, local.tm_year - 80) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
    // Bit 11 is set when any byte of the name is 0x80 or above; an all-ASCII name leaves the flags
    // as they were.
    if (std::any_of(entry.name.begin(), entry.name.end(),
                    [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        entry.flags |= UTF8_NAME;
    }
}

}  // namespace ostrel::xlsx::zip
