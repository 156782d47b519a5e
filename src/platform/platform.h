#pragma once
// The operating-system facilities the client needs, behind one small interface:
// platform_posix.cpp and platform_windows.cpp implement it, and nothing else in the
// client calls the operating system for these. Paths are UTF-8 text on every system.
// Failures throw std::system_error carrying the operating system's error.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ostrel::platform {

// Line end of the text files the client writes (news journal, lock file).
#ifdef _WIN32
inline constexpr std::string_view LINE_END = "\r\n";
#else
inline constexpr std::string_view LINE_END = "\n";
#endif

// Windows locks this single byte of a lock file: beyond any text the file holds, so
// the text can be read and written while the byte is locked.
inline constexpr std::uint64_t LOCK_OFFSET = 1048576;

// Absolute path of the running executable.
std::string executable_path();

// The temporary directory the platform reports to this process (environment, then
// system default), read on the first call and fixed from then on.
std::string temp_dir();

// The platform's per-user data directory (%APPDATA%; $XDG_DATA_HOME or ~/.local/share).
std::string user_data_dir();

// Whether this process can create files in `dir`.
bool dir_writable(const std::string& dir);

std::uint64_t process_id();

// An exclusive operating-system lock on a file, held while the object lives: a whole
// file record lock (fcntl) on POSIX, the byte at LOCK_OFFSET (LockFileEx) on Windows.
// The system frees it however the process ends. On POSIX the lock belongs to the
// process (a second lock of the same file in one process succeeds, and closing any
// handle of that file drops it); on Windows it belongs to the handle.
class FileLock {
  public:
    // Opens `path` for reading and writing (created 0644 before the umask, never
    // truncated) and locks it without waiting. Null when another holder has the lock
    // (the file is closed again); throws when the file cannot be opened.
    static std::unique_ptr<FileLock> try_lock(const std::string& path);
    ~FileLock();  // unlocks and closes
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Writes `text` at offset 0 and cuts the file right after it.
    void rewrite(std::string_view text);

    struct Handle;

  private:
    explicit FileLock(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> handle_;
};

// Starts `path` with no arguments as a process detached from this one: its own
// session on POSIX; on Windows without this console, in its own process group and
// outside this process's job. Throws when it cannot be started.
void start_detached(const std::string& path);

// Creates or truncates `path` with `bytes`, and flushes it to the disk before closing.
void write_file_flushed(const std::string& path, std::string_view bytes);

// Renames `from` over `to` in one step, replacing `to` when it exists, and makes the
// change durable (rename and a directory flush; MoveFileExW with replace and
// write-through).
void replace_file(const std::string& from, const std::string& to);

// Gives `to` the access and modification times of `from`.
void copy_file_times(const std::string& from, const std::string& to);

// The proxy the user's system settings name, where the system keeps such a setting:
// Windows' Internet settings of the current user (WinHttpGetIEProxyConfigForCurrentUser).
// POSIX has no system setting (`available` false); the proxy environment variables are
// read by the proxy module on every system.
struct SystemProxy {
    bool available = false;       // the system has a per-user proxy setting
    std::string proxy;            // "host:port" or "http=host:port;https=host:port"; empty: none
    std::string bypass;           // the bypass list as written there ("*.corp.example;<local>")
    bool auto_detect = false;     // automatic detection is switched on (not followed)
    std::string auto_config_url;  // an automatic configuration script (not followed)
};
SystemProxy system_proxy();

}  // namespace ostrel::platform
