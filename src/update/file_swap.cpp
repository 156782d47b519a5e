/*
 * Reads whole files and replaces files through a sibling temporary file. replace writes that file
 * flushed, sets its permission bits, optionally copies another file's times and then hands it to
 * platform::replace_file. read_all tells a missing file (nullopt) apart from one that cannot be
 * read (an exception), and replace removes its temporary file on any failure before rethrowing.
 */
#include "update/file_swap.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/platform.h"

namespace fs = std::filesystem;

namespace ostrel::file_swap {

std::optional<std::string> read_all(const std::string& path) {
    const fs::path file = platform::fs_path(path);
    std::error_code ec;
    // nullopt is returned only when exists reports false without an error. An error from exists
    // falls through to the open, so a file that cannot be checked throws instead of looking
    // absent.
    if (!fs::exists(file, ec) && !ec) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    // errno can be 0 after a failed open; EIO is reported then.
    if (!in) throw std::system_error(errno != 0 ? errno : EIO, std::generic_category(), "abrir " + path);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::system_error(EIO, std::generic_category(), "ler " + path);
    return bytes;
}

std::string temp_path(const std::string& target) { return target + ".tmp"; }

void replace(const std::string& target, std::string_view bytes, fs::perms perms, const std::string& times_from) {
    const std::string temp = temp_path(target);
    try {
        platform::write_file_flushed(temp, bytes);
        fs::permissions(platform::fs_path(temp), perms, fs::perm_options::replace);
        if (!times_from.empty()) platform::copy_file_times(times_from, temp);
        platform::replace_file(temp, target);
    } catch (...) {
        std::error_code ignored;
        // The removal uses an error_code so that a failed cleanup cannot replace the original
        // exception, which throw; then passes on unchanged.
        fs::remove(platform::fs_path(temp), ignored);
        throw;
    }
}

}  // namespace ostrel::file_swap
