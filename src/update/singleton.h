#pragma once
// One client per user: an operating-system lock on a small file in a directory of the
// user (or, failing that, a file of the user in the temporary directory). The system frees the lock however the holder ends, so a crashed or killed
// client never blocks the next start, and a freshly downloaded build polls the same
// lock to learn when the old process has gone.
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

// Where the lock files of a user live.
struct LockPlace {
    std::string runtime_dir;  // a directory of the user alone, or ""
    std::string temp_dir;     // the temporary directory
    std::string user_id;      // "" where the temporary directory is the user's own (Windows)
};

// The place of this process's user: platform::runtime_dir(), temp_dir() and user_id().
LockPlace lock_place();

// "ostrel_" and the first 8 hexadecimal characters of the MD5 of the name's UTF-8 bytes,
// then ".lock", in the runtime directory when there is one. Else in the temporary
// directory, where on a shared machine the name also carries the user id
// ("ostrel_<8 hex>_<uid>.lock"), so that two users' clients never meet.
std::string lock_file_path(std::string_view name, const LockPlace& place);
std::string lock_file_path(std::string_view name);

class SingleInstance {
  public:
    // Computes the path; touches no file.
    explicit SingleInstance(std::string_view name = DEFAULT_NAME);

    // Takes the lock without waiting and writes this process's id and a line end into
    // the file. Throws AlreadyRunning when another holder has it; other errors (the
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
