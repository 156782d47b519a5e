#pragma once
// One client per data directory: an operating-system lock on a small file in a
// directory of the user alone inside it (`lock`, 0700), the same place in every session
// whatever its environment. The system frees the lock however the holder ends, so a
// crashed or killed client never blocks the next start, and a freshly downloaded build
// polls the same lock to learn when the old process has gone.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace ostrel::singleton {

inline constexpr std::string_view DEFAULT_NAME = "ostrel";

// Another holder has the lock; `name` is the lock file's path.
class AlreadyRunning : public std::runtime_error {
  public:
    explicit AlreadyRunning(std::string path);
    std::string name;
};

// The directory of the lock files: `lock` in the data directory.
std::string lock_dir();

// "ostrel_" and the first 8 hexadecimal characters of the MD5 of the name's UTF-8 bytes,
// then ".lock", in `dir` (by default lock_dir()).
std::string lock_file_path(std::string_view name, const std::string& dir);
std::string lock_file_path(std::string_view name);

class SingleInstance {
  public:
    // Computes the path; touches no file.
    explicit SingleInstance(std::string_view name = DEFAULT_NAME);

    // Makes the lock's directory (platform::make_private_dir), takes the lock without
    // waiting and writes this process's id and a line end into the file. Throws AlreadyRunning when another holder has it; other errors (the
    // file cannot be opened or written) pass unchanged.
    SingleInstance& acquire();

    // Gives the lock up and closes the file; nothing when no lock is held.
    void release();

    bool held() const { return lock_ != nullptr; }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    std::unique_ptr<platform::FileLock> lock_;
};

// Keeps the instance taken by guard_or_exit for the rest of the process.
extern std::optional<SingleInstance> INSTANCE;

// Acquires the lock of `name` into INSTANCE and returns it. When another process holds
// it, ends this process at once with status 0, silently. Other errors pass on.
SingleInstance& guard_or_exit(std::string_view name = DEFAULT_NAME);

}  // namespace ostrel::singleton
