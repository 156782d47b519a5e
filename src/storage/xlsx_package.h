#pragma once
// The zip package of a workbook, held in memory. Saving builds a new archive: parts that
// are not replaced are copied into it as they are, compressed bytes and all, in their
// order; the input is only ever read.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/xlsx_sheet.h"

namespace ostrel::xlsx {

struct Limits {
    // Largest uncompressed part that is read; a bigger one makes the workbook unreadable.
    std::size_t max_part_bytes = std::size_t{1} << 30;
    // A sheet is full when more rows would pass either bound; the first is the last row
    // a sheet can have, the second keeps its text readable by the bound above.
    std::uint32_t max_rows = MAX_ROWS;
    std::size_t max_sheet_bytes = std::size_t{1} << 30;
};

class Package {
  public:
    // Opens the package in `bytes`, which must stay alive and unchanged as long as the
    // Package. nullptr with the reason in `error` when it is not a sound zip archive.
    static std::unique_ptr<Package> open(std::string_view bytes, const Limits& limits, std::string* error);
    // Opens the package in the file at `path` (UTF-8), reading parts only when asked.
    static std::unique_ptr<Package> open_file(const std::string& path, const Limits& limits, std::string* error);
    // An empty package.
    static std::unique_ptr<Package> create(std::string* error);

    ~Package();
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    // Part names are compared without regard to case, as in the package format.
    // The uncompressed content of a part; nullopt when missing, too big or damaged.
    std::optional<std::string> read_part(std::string_view name, std::string* error) const;
    // Reads every part but `skip` through to its end, checking sizes and checksums, so a
    // damaged package is never copied on as if it were sound.
    bool verify(std::string_view skip, std::string* error) const;
    // Replaces or adds a part whose content is `pieces` joined; the pieces must stay alive
    // until save(). Deflated at `level` (1 fastest … 9 smallest).
    void put_part(std::string_view name, std::vector<std::string_view> pieces, int level);
    // Replaces or adds the worksheet `name`, stored last in the package in the layout
    // that takes appended rows without being read again: its body and tail deflated apart
    // at `level`, and the mark of xlsx_zip.h on its entry. The pieces must stay alive
    // until save().
    void put_sheet(std::string_view name, std::vector<std::string_view> body, std::string_view tail,
                   std::uint32_t last_row, int level);
    // The whole package as zip bytes. The Package cannot be used afterwards.
    std::optional<std::string> save(std::string* error);

    struct Handles;  // the libzip archive and source

  private:
    explicit Package(std::unique_ptr<Handles> handles, Limits limits);
    std::optional<long long> locate(std::string_view name) const;

    struct NewPart {
        std::string name;
        std::vector<std::string_view> pieces;
        int level;
    };
    std::vector<NewPart> new_parts_;
    struct Sheet {
        std::string name;
        std::vector<std::string_view> body;
        std::string_view tail;
        std::uint32_t last_row;
        int level;
    };
    std::optional<Sheet> sheet_;

    std::unique_ptr<Handles> handles_;
    Limits limits_;
};

}  // namespace ostrel::xlsx
