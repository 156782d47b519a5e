// Replacing the workbook file: a temporary file beside it, written whole and renamed over
// it, so the workbook is never seen half-written. Its content is the old file up to the
// sheet's tail followed by the new rows (the append layout), or else the whole package
// read and edited in memory.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <fstream>
#include <sstream>
#include <optional>
#include <system_error>

#include "platform/platform.h"
#include "storage/xlsx.h"
#include "storage/xlsx_layout.h"
#include "util/text.h"

#ifndef _WIN32
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace ostrel::xlsx {

namespace {

// What the file looked like when it was read; a different look later means someone
// else wrote it in between.
struct Stamp {
    // False for a missing file; create_workbook passes a default Stamp, so a file that appears
    // meanwhile stops the replace.
    bool exists = false;
    std::uintmax_t size = 0;
    fs::file_time_type mtime{};
    bool operator==(const Stamp&) const = default;
};

// not_found is tested before ec, so a missing file gives a stamp with exists false; any other
// failure of status, size or time gives nullopt.
std::optional<Stamp> stamp_of(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (status.type() == fs::file_type::not_found) return Stamp{};
    if (ec) return std::nullopt;
    Stamp stamp{true, fs::file_size(path, ec), {}};
    if (ec) return std::nullopt;
    stamp.mtime = fs::last_write_time(path, ec);
    if (ec) return std::nullopt;
    return stamp;
}

// Reads the whole file into memory; only a stream left bad counts as a failed read.
bool read_all(const fs::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return false;
    out = std::move(text).str();
    return true;
}

using WriteTemp = std::function<bool(const fs::path& temp)>;

#ifdef _WIN32
bool write_durably(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    return static_cast<bool>(out);
}

void sync_directory(const fs::path&) {}

bool rename_unless_taken(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (fs::exists(to, ec) || ec) return false;
    fs::rename(from, to, ec);
    return !ec;
}
#else
// Loops over short writes and retries on EINTR; a write of zero bytes counts as failure so the
// loop cannot spin.
bool write_all(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Creates the temporary `path` (owner-only, never through a link, only a regular file
// once open), fills it by `fill` and flushes it to disk.
bool write_file_durably(const fs::path& path, const std::function<bool(int fd)>& fill) {
    const int fd = platform::open_private(path.string(), platform::PrivateOpen::truncate);
    if (fd < 0) return false;
    // fsync runs only after a successful fill; the descriptor is closed in every case, and both
    // must succeed.
    const bool ok = fill(fd) && ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

bool write_durably(const fs::path& path, std::string_view bytes) {
    return write_file_durably(path, [&](int fd) { return write_all(fd, bytes); });
}

// Copies `length` bytes at `offset` of `in` to the end of `out`: inside the kernel where
// it can, through a buffer where it cannot.
bool copy_range(int in, int out, std::uint64_t offset, std::uint64_t length) {
    // copy_file_range advances `at` itself; the buffered path advances it by hand.
    auto at = static_cast<off_t>(offset);
    bool kernel = true;
    std::string buffer;
    while (length > 0) {
        // At most 1 GiB per call, and a 1 MiB buffer in the fallback.
        const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(length, 1u << 30));
        ssize_t n = -1;
        if (kernel) {
            n = ::copy_file_range(in, &at, out, nullptr, step, 0);
            // These errors mean the kernel cannot copy between these two files, so the same step
            // is retried buffered and the rest stays buffered.
            if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                kernel = false;
                continue;
            }
        } else {
            buffer.resize(std::min<std::size_t>(step, 1u << 20));
            n = ::pread(in, buffer.data(), buffer.size(), at);
            if (n > 0 && !write_all(out, std::string_view(buffer.data(), static_cast<std::size_t>(n)))) return false;
            if (n > 0) at += n;
        }
        if (n < 0 && errno == EINTR) continue;
        // Zero means the input ended before `length` bytes were copied, which fails the copy.
        if (n <= 0) return false;
        length -= static_cast<std::uint64_t>(n);
    }
    return true;
}

// pread leaves the descriptor's own offset alone, so the reader and copy_range can share fd; a
// file shorter than asked makes the read fail.
zip::ReadAt reader_of(int fd) {
    return [fd](std::uint64_t offset, std::size_t length, std::string& out) {
        out.resize(length);
        std::size_t done = 0;
        while (done < length) {
            const ssize_t n = ::pread(fd, out.data() + done, length - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    };
}

// Makes the rename itself survive a power cut.
void sync_directory(const fs::path& dir) {
    // An empty parent means the current directory; failing to open it is ignored, since the rename
    // has already taken effect.
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Never replaces what is at `to`.
bool rename_unless_taken(const fs::path& from, const fs::path& to) {
    // RENAME_NOREPLACE makes the check and the move one step; where the kernel or filesystem lacks
    // it, the fallback checks first.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    std::error_code ec;
    if (fs::exists(to, ec) || ec) return false;
    fs::rename(from, to, ec);
    return !ec;
}
#endif

bool fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

// Writes the temp file whole, checks that the target still matches the stamp taken before, and
// only then renames; on any failure the temp file is removed and the target is left as it was.
bool replace_with(const fs::path& target, const Stamp& read_as, const WriteTemp& write_temp, std::string* error) {
    fs::path temp = target;
    temp += ".tmp";
    std::error_code ec;
    const auto discard = [&](std::string why) {
        fs::remove(temp, ec);
        return fail(error, std::move(why));
    };
    if (!write_temp(temp)) return discard("cannot write " + platform::path_text(temp));
    const auto now = stamp_of(target);
    // Also catches a file created since a missing-file stamp was taken.
    if (!now || !(*now == read_as)) return discard("the workbook changed while it was being written");
    fs::rename(temp, target, ec);
    if (ec) return discard("cannot replace the workbook: " + ec.message());
    sync_directory(target.parent_path());
    return true;
}

bool replace_with_bytes(const fs::path& target, const Stamp& read_as, const std::string& bytes, std::string* error) {
    return replace_with(
        target, read_as, [&](const fs::path& temp) { return write_durably(temp, bytes); }, error);
}

// done means replaced; full means no room, so the caller rolls over; elsewhere means not the
// append layout, so the rewriting path is tried; failed means error is set.
enum class Outcome { done, full, elsewhere, failed };

#ifdef _WIN32
Outcome append_in_place(const fs::path&, const std::vector<Row>&, const Stamp&, const Limits&, std::string*) {
    return Outcome::elsewhere;
}
#else
// The append to a workbook in the append layout whose active sheet is its marked last
// entry: everything before the sheet's tail is copied as it is. `elsewhere` when the
// workbook is not in that layout.
Outcome append_in_place(const fs::path& target, const std::vector<Row>& rows, const Stamp& stamp, const Limits& limits,
                        std::string* error) {
    const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(error, "cannot read " + platform::path_text(target)), Outcome::failed;
    const std::unique_ptr<int, void (*)(int*)> closer(new int(fd), [](int* f) {
        ::close(*f);
        delete f;
    });
    struct stat st {};
    // The size seen through this descriptor must match the stamp, so a write since the stamp was
    // taken is caught before anything is read.
    if (::fstat(fd, &st) != 0 || static_cast<std::uintmax_t>(st.st_size) != stamp.size) {
        return fail(error, "the workbook changed while it was being read"), Outcome::failed;
    }
    std::string why;
    const auto tail = read_layout_tail(reader_of(fd), stamp.size, &why);
    // A tail that cannot be read only means another layout, and its reason in `why` is dropped.
    if (!tail) return Outcome::elsewhere;
    const auto package = Package::open_file(platform::path_text(target), limits, error);
    if (!package) return Outcome::failed;
    const auto active = active_sheet_part(*package, error);
    if (!active) return Outcome::failed;
    // Part names are compared without regard to ASCII case.
    if (ascii_lower(*active) != ascii_lower(tail->sheet.name)) return Outcome::elsewhere;
    if (!package->verify(tail->sheet.name, error)) return Outcome::failed;
    std::vector<Stretch> stretches;
    // Fills `stretches` with ranges of the old file to copy and blocks of new bytes.
    if (xlsx::append_in_place(*tail, rows, limits, stretches) == InPlace::full) return Outcome::full;
    const auto fill = [&](int out) {
        for (const Stretch& s : stretches) {
            // A stretch with a length copies that many bytes from copy_at in the old file; one
            // without a length writes its own bytes.
            const bool ok = s.length > 0 ? copy_range(fd, out, s.copy_at, s.length) : write_all(out, s.bytes);
            if (!ok) return false;
        }
        return true;
    };
    const auto write_temp = [&](const fs::path& temp) { return write_file_durably(temp, fill); };
    // replace_with checks the stamp again after the temp file is written.
    return replace_with(target, stamp, write_temp, error) ? Outcome::done : Outcome::failed;
}
#endif

// The general append: the whole package read, its sheet scanned and rewritten into the
// append layout.
Outcome append_rewriting(const fs::path& target, const std::vector<Row>& rows, const Stamp& stamp, const Limits& limits,
                         std::string* error) {
    std::string bytes;
    if (!read_all(target, bytes)) return fail(error, "cannot read " + platform::path_text(target)), Outcome::failed;
    // A size other than the stamp's means another writer touched the file between the two reads.
    if (bytes.size() != stamp.size) return fail(error, "the workbook changed while it was being read"), Outcome::failed;
    const Edited edited = append_rows(bytes, rows, limits);
    if (edited.full) return Outcome::full;
    if (!edited.bytes) return fail(error, edited.error), Outcome::failed;
    return replace_with_bytes(target, stamp, *edited.bytes, error) ? Outcome::done : Outcome::failed;
}

// "News.xlsx" → "News-2026-12.xlsx", and "News-2026-12-2.xlsx" for the second one.
fs::path dated_name(const fs::path& target, int n) {
    // Uses the current local year and month, so every rollover within one month shares a base name
    // and differs only by the counter.
    const std::tm local = zip::local_now();
    char month[32];
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets; the result reads -YYYY-MM.
    std::snprintf(month, sizeof month, "-%04d-%02d", local.tm_year + 1900, local.tm_mon + 1);
    fs::path name = target.stem();
    name += month;
    if (n > 1) name += "-" + std::to_string(n);
    name += target.extension();
    return target.parent_path() / name;
}

// Moves the full workbook aside under the first dated name not taken.
bool roll_over(const fs::path& target, std::string* rolled_to, std::string* error) {
    constexpr int MAX_TRIES = 1000;
    // Tries counters 1 to 1000; a failed rename onto a name that is still free ends the search
    // rather than trying the next counter.
    for (int n = 1; n <= MAX_TRIES; ++n) {
        const fs::path dated = dated_name(target, n);
        if (rename_unless_taken(target, dated)) {
            sync_directory(target.parent_path());
            if (rolled_to) *rolled_to = platform::path_text(dated);
            return true;
        }
        std::error_code ec;
        if (!fs::exists(dated, ec)) break;
    }
    return fail(error, "cannot move the full workbook aside");
}

bool create_workbook(const fs::path& target, const std::vector<Row>& rows, const std::vector<Row>& header,
                     std::string* error) {
    std::error_code ec;
    // A dangling link: creating the file would replace the link.
    if (fs::is_symlink(fs::symlink_status(target, ec))) return fail(error, platform::path_text(target) + " is a broken link");
    // The header rows come first, followed by the new rows, in one new workbook.
    std::vector<Row> all = header;
    all.insert(all.end(), rows.begin(), rows.end());
    const Edited edited = new_workbook(all);
    if (!edited.bytes) return fail(error, edited.error);
    // A default Stamp is the expected state, so the replace proceeds only while the file is still
    // absent.
    return replace_with_bytes(target, Stamp{}, *edited.bytes, error);
}

}  // namespace

bool append_to_file(const std::string& path, const std::vector<Row>& rows, const std::vector<Row>& header_if_new,
                    std::string* error, const FileOptions& options) {
    // Any std::exception thrown on the way, such as from the deflate wrappers, ends here as false
    // with its message.
    try {
        const fs::path target = platform::fs_path(path);
        const auto stamp = stamp_of(target);
        if (!stamp) return fail(error, "cannot inspect " + path);
        if (!stamp->exists) return create_workbook(target, rows, header_if_new, error);
        std::error_code ec;
        // is_regular_file follows links, so a link to a file passes while a directory or device is
        // refused.
        if (!fs::is_regular_file(target, ec)) return fail(error, path + " is not a file");
        Outcome outcome = append_in_place(target, rows, *stamp, options.limits, error);
        // The in-place append is tried first; only a workbook outside the append layout is read
        // whole and rewritten.
        if (outcome == Outcome::elsewhere) outcome = append_rewriting(target, rows, *stamp, options.limits, error);
        if (outcome != Outcome::full) return outcome == Outcome::done;
        // A full workbook is moved aside and a new one is created with the header and the rows; if
        // the move fails, nothing is created.
        return roll_over(target, options.rolled_to, error) && create_workbook(target, rows, header_if_new, error);
    } catch (const std::exception& e) {
        return fail(error, e.what());
    }
}

}  // namespace ostrel::xlsx
