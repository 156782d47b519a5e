#pragma once
// The zip records that the append layout reads and writes itself: the end record, the
// central directory, local headers, and the mark the writer leaves on the worksheet it
// keeps last in the package. Only plain zip (no Zip64, no encryption) is written; a
// package that needs more is left to libzip.
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::xlsx::zip {

inline constexpr std::uint64_t MAX_FIELD = 0xFFFFFFFEu;  // larger values need Zip64
inline constexpr std::uint16_t DEFLATED = 8;

// Where a worksheet's compressed text can be continued: its body (the text before
// "</sheetData>") ends `tail_offset` bytes into the entry's data with a full flush, and
// the tail, readable on its own, follows to the end of the entry.
struct AppendMark {
    std::uint64_t tail_offset = 0;
    std::uint32_t body_crc = 0;
    std::uint64_t body_size = 0;
    std::uint32_t last_row = 0;  // highest row number in the body; 0 when none
};

struct Entry {
    std::string name;
    std::uint16_t flags = 0;
    std::uint16_t method = DEFLATED;
    std::uint16_t time = 0;  // MS-DOS time and date
    std::uint16_t date = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressed = 0;
    std::uint64_t size = 0;
    std::uint64_t local_offset = 0;
    std::optional<AppendMark> mark;
    std::size_t record_at = 0;  // where its record starts in the central directory
};

struct Directory {
    std::vector<Entry> entries;
    std::uint64_t offset = 0;  // of the central directory in the file
    std::string records;       // the central directory's bytes
    std::string comment;       // the archive comment
};

// Reads `length` bytes at `offset` of the file into `out`; false when it cannot.
using ReadAt = std::function<bool(std::uint64_t offset, std::size_t length, std::string& out)>;

// The central directory of a zip file of `file_size` bytes. nullopt, with the reason in
// `error`, when there is none, it is not where its end record says, or it uses Zip64.
std::optional<Directory> read_directory(const ReadAt& read, std::uint64_t file_size, std::string* error);

// The offset of an entry's data: past its local header, which is read to know its size.
std::optional<std::uint64_t> data_offset(const ReadAt& read, const Entry& entry, std::string* error);

// The records of an entry and of a package's end. The entry's sizes must fit plain zip.
std::string local_header(const Entry& entry);
std::string central_record(const Entry& entry);
std::string end_record(std::size_t entries, std::uint64_t directory_size, std::uint64_t directory_offset,
                       std::string_view comment);

// The local time now, for entry times and the names of dated workbooks.
std::tm local_now();

// Fills in what a freshly written entry records of itself: the local time now, as
// MS-DOS time and date, and whether its name is UTF-8.
void fill_in_new(Entry& entry);

}  // namespace ostrel::xlsx::zip
