// Replacing the workbook file: read it whole, edit in memory, write a temporary file
// beside it and rename that over it, so the workbook is never seen half-written.
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <optional>
#include <system_error>

#include "storage/xlsx.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace ostrel::xlsx {

namespace {

fs::path to_path(const std::string& utf8) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

// What the file looked like when it was read; a different look later means someone
// else wrote it in between.
struct Stamp {
    bool exists = false;
    std::uintmax_t size = 0;
    fs::file_time_type mtime{};
    bool operator==(const Stamp&) const = default;
};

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

bool read_all(const fs::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return false;
    out = std::move(text).str();
    return true;
}

#ifdef _WIN32
bool write_durably(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    return static_cast<bool>(out);
}

void sync_directory(const fs::path&) {}
#else
bool write_durably(const fs::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<std::size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

// Makes the rename itself survive a power cut.
void sync_directory(const fs::path& dir) {
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}
#endif

bool fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

bool replace_with(const fs::path& target, const std::string& bytes, const Stamp& read_as, std::string* error) {
    fs::path temp = target;
    temp += ".tmp";
    std::error_code ec;
    const auto discard = [&](std::string why) {
        fs::remove(temp, ec);
        return fail(error, std::move(why));
    };
    if (!write_durably(temp, bytes)) return discard("cannot write " + temp.string());
    if (read_as.exists) {
        const fs::perms mode = fs::status(target, ec).permissions();
        if (!ec) fs::permissions(temp, mode, ec);
    }
    const auto now = stamp_of(target);
    if (!now || !(*now == read_as)) return discard("the workbook changed while it was being written");
    fs::rename(temp, target, ec);
    if (ec) return discard("cannot replace the workbook: " + ec.message());
    sync_directory(target.parent_path());
    return true;
}

}  // namespace

bool append_to_file(const std::string& path, const std::vector<Row>& rows, const std::vector<Row>& header_if_new,
                    std::string* error) {
    try {
        const fs::path target = to_path(path);
        const auto stamp = stamp_of(target);
        if (!stamp) return fail(error, "cannot inspect " + path);
        Edited edited;
        if (!stamp->exists) {
            std::error_code ec;
            // A dangling link: creating the file would replace the link.
            if (fs::is_symlink(fs::symlink_status(target, ec))) return fail(error, path + " is a broken link");
            std::vector<Row> all = header_if_new;
            all.insert(all.end(), rows.begin(), rows.end());
            edited = new_workbook(all);
        } else {
            std::error_code ec;
            if (!fs::is_regular_file(target, ec)) return fail(error, path + " is not a file");
            std::string bytes;
            if (!read_all(target, bytes)) return fail(error, "cannot read " + path);
            if (bytes.size() != stamp->size) return fail(error, "the workbook changed while it was being read");
            edited = append_rows(bytes, rows);
        }
        if (!edited.bytes) return fail(error, edited.error);
        return replace_with(target, *edited.bytes, *stamp, error);
    } catch (const std::exception& e) {
        return fail(error, e.what());
    }
}

}  // namespace ostrel::xlsx
