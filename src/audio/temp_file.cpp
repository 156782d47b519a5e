/*
 * Creates an empty, uniquely named file in a directory, and deletes it in the destructor unless
 * the path was released. On Windows the name takes twelve hex digits from random bytes, and
 * CREATE_NEW refuses a name that exists; elsewhere mkstemps fills in the six X's and keeps the
 * suffix.
 */
#include "audio/temp_file.h"

#include <cerrno>
#include <cstdlib>
#include <system_error>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "platform/platform.h"

namespace ostrel::audio {

#ifdef _WIN32
// Windows has no mkstemps: a random name, created only when no file has it yet.
TempFile TempFile::create(const std::filesystem::path& dir, std::string_view suffix) {
    static constexpr char HEX[] = "0123456789abcdef";
    DWORD error = ERROR_FILE_EXISTS;
    // Only a name clash retries, up to 100 times; any other error ends the loop and is thrown.
    for (int attempt = 0; attempt < 100 && error == ERROR_FILE_EXISTS; ++attempt) {
        unsigned char bytes[6];
        platform::random_bytes(bytes, sizeof bytes);
        std::string leaf = "ostrel-tts-";
        for (const unsigned char b : bytes) {
            leaf += HEX[b >> 4];
            leaf += HEX[b & 0x0F];
        }
        leaf += suffix;
        const std::filesystem::path path = dir / leaf;
        const HANDLE file =
            CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            return TempFile(platform::path_text(path));
        }
        error = GetLastError();
    }
    throw std::system_error(static_cast<int>(error), std::system_category(), "CreateFileW");
}
#else
TempFile TempFile::create(const std::filesystem::path& dir, std::string_view suffix) {
    std::string name = platform::path_text(dir / "ostrel-tts-XXXXXX");
    name += suffix;
    // The length tells mkstemps how many trailing characters to keep, so the X's just before the
    // suffix are the ones replaced.
    const int fd = mkstemps(name.data(), static_cast<int>(suffix.size()));
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "mkstemps");
    close(fd);
    return TempFile(std::move(name));
}
#endif

TempFile::~TempFile() {
    // A released or moved-from owner has an empty path and deletes nothing; removal errors are
    // ignored.
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove(platform::fs_path(path_), ec);
}

}  // namespace ostrel::audio
