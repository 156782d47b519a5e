#include "audio/temp_file.h"

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <unistd.h>

namespace ostrel::audio {

TempFile TempFile::create(const std::filesystem::path& dir, std::string_view suffix) {
    std::string name = (dir / "ostrel-tts-XXXXXX").string();
    name += suffix;
    const int fd = mkstemps(name.data(), static_cast<int>(suffix.size()));
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "mkstemps");
    close(fd);
    return TempFile(std::move(name));
}

TempFile::~TempFile() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove(path_, ec);
}

}  // namespace ostrel::audio
