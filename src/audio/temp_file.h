#pragma once
// A temporary file that is deleted when its owner lets go of it, unless released.
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace ostrel::audio {

class TempFile {
  public:
    // Creates an empty file under a name chosen by the system, ending in `suffix`, in
    // `dir`. Throws std::system_error when it cannot.
    static TempFile create(const std::filesystem::path& dir, std::string_view suffix);

    // Takes ownership of an existing file.
    explicit TempFile(std::string path) : path_(std::move(path)) {}
    TempFile(TempFile&& other) noexcept : path_(other.release()) {}
    TempFile& operator=(TempFile&&) = delete;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile();

    const std::string& path() const { return path_; }

    // Gives up ownership: the file stays; returns its path.
    std::string release() { return std::exchange(path_, {}); }

  private:
    std::string path_;
};

}  // namespace ostrel::audio
