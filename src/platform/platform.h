#pragma once
// The operating-system facilities the client needs, behind one small interface:
// platform_posix.cpp and platform_windows.cpp implement it, and nothing else in the
// client calls the operating system for these. Paths are UTF-8 text on every system.
// Failures throw std::system_error carrying the operating system's error.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

// A UTF-8 path as the standard library's path, and back. Every file name the client
// hands to the standard library goes through these: on Windows a path made from narrow
// text would be read in the ANSI code page, and a user folder such as C:\Users\João
// would name another folder or none.
inline std::filesystem::path fs_path(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
inline std::string path_text(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// std::fopen of a UTF-8 path (the wide _wfopen on Windows).
std::FILE* open_stdio(const std::string& path, const char* mode);

// Absolute path of the running executable.
std::string executable_path();

// The temporary directory the platform reports to this process (environment, then
// system default), read on the first call and fixed from then on.
std::string temp_dir();

// Creates the directory `path` when missing (its parent must exist) as a directory of
// this user alone: on POSIX it must be a real directory (not a link) that this user
// owns, and is made 0700; else a std::system_error with EPERM. On Windows the per-user
// folder's default access list applies.
void make_private_dir(const std::string& path);

// The platform's per-user data directory (%APPDATA%; $XDG_DATA_HOME or ~/.local/share).
std::string user_data_dir();

// Whether this process can create files in `dir`.
bool dir_writable(const std::string& dir);

std::uint64_t process_id();

// The form of a path that a library opening files with the system's narrow calls can
// open: the path itself on POSIX; on Windows, whose narrow calls read the ANSI code page,
// the path in that code page, or else its short (8.3) form when that one has an ANSI
// form; "" when neither exists (a folder named in characters the code page lacks, on a
// volume without short names).
std::string narrow_path(const std::string& path);

// Names the application this process belongs to (a reverse-domain id): on Windows its
// AppUserModelID, which the task bar and the notifications group it under and which the
// installer's Start-menu shortcut carries too. POSIX desktops take the same id from the
// toolkit's desktop file name instead, so there it does nothing.
void set_app_identity(const std::string& id);

// Ends the process at once with `status`: no destructor or exit handler runs, nor, on
// Windows, any DLL's detach routine (ExitProcess runs those after cutting the other
// threads off wherever they stood, locks held; TerminateProcess does not).
[[noreturn]] void exit_now(int status);

// An exclusive operating-system lock on a file, held while the object lives: a whole
// file record lock (fcntl) on POSIX, the byte at LOCK_OFFSET (LockFileEx) on Windows.
// The system frees it however the process ends. On POSIX the lock belongs to the
// process (a second lock of the same file in one process succeeds, and closing any
// handle of that file drops it); on Windows it belongs to the handle.
class FileLock {
  public:
    // Opens `path` for reading and writing (created 0600, never truncated) and locks it without waiting. Null when another holder has the lock
    // (the file is closed again); throws when the file cannot be opened. On POSIX a
    // symbolic link at `path` is not followed, and the file is used only when it is a
    // regular file of this user with no other name (else a std::system_error with
    // EPERM): in a shared directory, another user's file or link is never written.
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
// outside this process's job (inside it when the job forbids leaving: the start is
// then tried again without the breakaway). Throws when it cannot be started.
void start_detached(const std::string& path);

// Requests from outside to end the client as closing its window does: SIGTERM, SIGINT
// and SIGHUP on POSIX; on Windows Ctrl+C, Ctrl+Break, the console's close, and the end
// of the session (WM_QUERYENDSESSION is agreed to, WM_ENDSESSION is the request; both
// reach a hidden window of a thread of this layer). A handler only records the request
// (a byte on a pipe; an event set), so nothing runs inside a signal handler; where the
// system ends the process as soon as the handler returns (console close, session end),
// the handler waits up to END_REQUEST_GRACE for the process to end by itself.
// The first call installs the handlers and returns what the UI loop waits on: the
// pipe's descriptor, which becomes readable (POSIX), or an event handle, which becomes
// set (Windows). Later calls return the same.
std::intptr_t watch_end_requests();
inline constexpr int END_REQUEST_GRACE_MS = 20000;
#ifdef _WIN32
// The class of the hidden window that hears the end of the session.
inline constexpr wchar_t END_SESSION_WINDOW_CLASS[] = L"OstrelMonitorEndSession";
#endif

// While set, an end request ends the process at once with status 0, in the handler
// itself: the client heard one and is closing, and a second one does not wait for that.
void set_end_at_once(bool at_once);

// Names of the requests that arrived since the last call, for the log ("SIGTERM",
// "fim da sessão", ...); empty when none. Makes the handle quiet again.
std::vector<std::string> take_end_requests();

// Creates `path` anew with `bytes` (a temporary: whatever its name held is removed
// first; on POSIX owner-only and never through a link), and flushes it to the disk
// before closing.
void write_file_flushed(const std::string& path, std::string_view bytes);

#ifndef _WIN32
// How open_private opens a file: at its end, emptied, or as a temporary that is created
// here (whatever is left under its name is removed first, then O_EXCL).
enum class PrivateOpen { append, truncate, fresh };

// Opens `path` for writing as a file of this user alone: created 0600 (an existing one
// is made 0600), never through a symbolic link (O_NOFOLLOW), only a regular file,
// close-on-exec. Returns the descriptor, or -1 with errno set. (On Windows the per-user folder's default
// access list keeps the client's files private.)
int open_private(const std::string& path, PrivateOpen how);
#endif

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

// Message digests and random bytes from the system's cryptography: OpenSSL's libcrypto
// on POSIX, CNG (BCrypt) on Windows. Both throw std::runtime_error when the system
// refuses.
enum class DigestKind { MD5, SHA256 };
std::string digest(DigestKind kind, std::string_view bytes);  // the raw digest bytes
void random_bytes(unsigned char* out, std::size_t size);      // from the system's secure generator

}  // namespace ostrel::platform
