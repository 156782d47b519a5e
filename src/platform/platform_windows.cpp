// The Windows side of the platform layer. Paths arrive as UTF-8 and go to the wide
// (-W) functions.
#include "platform/platform.h"

#include "platform/win32.h"
#include <shobjidl.h>
#include <winhttp.h>

#include <algorithm>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace ostrel::platform {

namespace {

// GetLastError is read by the default argument at the call, so it reports the failure just made.
// The system category formats messages from Windows error codes.
[[noreturn]] void fail(const std::string& what, DWORD error = GetLastError()) {
    throw std::system_error(static_cast<int>(error), std::system_category(), what);
}

// The first call only measures the output length, the second converts. Empty input returns early,
// because a zero-length conversion returns 0, which the API also uses to signal failure.
std::wstring wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

// Same two-pass measure-then-convert as wide(), in the other direction.
std::string utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// 32768 wide characters is the largest environment value Windows allows. A result of 0 means unset
// or empty. A result at least the buffer size means the value did not fit. Both cases give an
// empty string.
std::string env(const wchar_t* name) {
    std::vector<wchar_t> buffer(32768);
    const DWORD n = GetEnvironmentVariableW(name, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0 || n >= buffer.size()) return {};
    return utf8(std::wstring(buffer.data(), n));
}

// A handle closed when it goes out of scope.
class Owned {
  public:
    // Treats both INVALID_HANDLE_VALUE and null as "no handle", because CreateFileW reports
    // failure with the first and other handle APIs with the second.
    explicit Owned(HANDLE handle) : handle_(handle) {}
    ~Owned() {
        if (valid()) CloseHandle(handle_);
    }
    // Lets open_existing return an Owned by value; the moved-from object is left holding no
    // handle.
    Owned(Owned&& other) noexcept : handle_(other.release()) {}
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE get() const { return handle_; }
    HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }

  private:
    HANDLE handle_;
};

// OVERLAPPED carries a 64-bit offset as two 32-bit halves. For example, 0x100000010 gives Offset
// 0x10 and OffsetHigh 1.
OVERLAPPED at(std::uint64_t offset) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return where;
}

void write_all(HANDLE file, std::string_view bytes, const std::string& path) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // WriteFile takes a DWORD length, so each call writes at most 1 GiB.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        // A write of zero bytes is treated as a failure, so the loop cannot spin forever.
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) {
            fail("WriteFile " + path);
        }
        done += written;
    }
}

// Sharing read, write and delete means handles that others already hold do not make this open
// fail. Any failure throws.
Owned open_existing(const std::string& path, DWORD access) {
    Owned file(CreateFileW(wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) fail("CreateFileW " + path);
    return file;
}

}  // namespace

// The lock file's handle, owned by the FileLock and closed in its destructor.
struct FileLock::Handle {
    HANDLE file = INVALID_HANDLE_VALUE;
};

// When the buffer is too small, GetModuleFileNameW truncates and returns the buffer's full size.
// The buffer therefore doubles (260, 520, 1040 and so on) until the returned length is less than
// its size.
std::string executable_path() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) fail("GetModuleFileNameW");
        if (n < buffer.size()) return utf8(std::wstring(buffer.data(), n));
        buffer.resize(buffer.size() * 2);
    }
}

// GetTempPathW ends the path with a backslash. Trailing separators are stripped, but a root such
// as "C:\" keeps its own. The value is computed once.
std::string temp_dir() {
    static const std::string dir = [] {
        wchar_t buffer[MAX_PATH + 2];
        const DWORD n = GetTempPathW(MAX_PATH + 2, buffer);
        std::wstring path(buffer, n);
        while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
        return utf8(path);
    }();
    return dir;
}

// Creates the directory with default security or accepts an existing one. Unlike the POSIX side,
// it checks neither ownership nor rights.
void make_private_dir(const std::string& path) {
    if (!CreateDirectoryW(wide(path).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        fail("CreateDirectoryW " + path);
    }
}

// Empty when APPDATA is unset.
std::string user_data_dir() { return env(L"APPDATA"); }

bool dir_writable(const std::string& dir) {
    // Access rights on Windows are ACLs that no mode bit tells: try to create a file.
    const std::wstring probe = wide(dir) + L"\\.ostrel-write-probe";
    // Share mode 0 and CREATE_ALWAYS open the probe exclusively, overwriting any old one.
    // Delete-on-close removes it when `file` goes out of scope.
    Owned file(CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    return file.valid();
}

std::uint64_t process_id() { return GetCurrentProcessId(); }

namespace {

// The text in the ANSI code page; nullopt when a character has no form there.
std::optional<std::string> in_ansi_code_page(const std::wstring& text) {
    if (text.empty()) return std::string{};
    BOOL lossy = FALSE;
    const int size = static_cast<int>(text.size());
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), size, nullptr, 0, nullptr, &lossy);
    if (n <= 0 || lossy) return std::nullopt;
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), size, out.data(), n, nullptr, &lossy);
    return out;
}

}  // namespace

// Both the path and the mode go through the wide API, so non-ANSI names open correctly.
std::FILE* open_stdio(const std::string& path, const char* mode) {
    return _wfopen(wide(path).c_str(), wide(mode).c_str());
}

// Produces a path for APIs that accept only the ANSI code page. The long form is used when it
// converts without loss, otherwise the short (8.3) form. If the short form cannot be obtained or
// still does not convert, the result is an empty string.
std::string narrow_path(const std::string& path) {
    const std::wstring long_form = wide(path);
    if (auto ansi = in_ansi_code_page(long_form)) return *ansi;
    // The first call returns the buffer size needed, terminator included. A non-existent path
    // gives 0.
    const DWORD n = GetShortPathNameW(long_form.c_str(), nullptr, 0);
    if (n == 0) return {};
    std::wstring short_form(n, L'\0');
    const DWORD written = GetShortPathNameW(long_form.c_str(), short_form.data(), n);
    // The second call returns the length without the terminator. A value of `n` or more means the
    // name changed between the two calls.
    if (written == 0 || written >= n) return {};
    short_form.resize(written);
    return in_ansi_code_page(short_form).value_or(std::string{});
}

void set_app_identity(const std::string& id) {
    const HRESULT result = SetCurrentProcessExplicitAppUserModelID(wide(id).c_str());
    // The HRESULT is passed through as the error code.
    if (FAILED(result)) fail("SetCurrentProcessExplicitAppUserModelID", static_cast<DWORD>(result));
}

// TerminateProcess on its own process ends it at once, without atexit handlers or DLL detach
// notifications.
void exit_now(int status) {
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    ExitProcess(static_cast<UINT>(status));  // only if the system refused the first
}

FileLock::FileLock(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

// OPEN_ALWAYS creates the file when it is missing. The lock covers one byte at LOCK_OFFSET, which
// Windows allows even past the end of the file. With LOCKFILE_FAIL_IMMEDIATELY, a lock held
// elsewhere gives nullptr instead of waiting.
std::unique_ptr<FileLock> FileLock::try_lock(const std::string& path) {
    Owned file(CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) fail("CreateFileW " + path);
    OVERLAPPED where = at(LOCK_OFFSET);
    if (!LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where)) {
        return nullptr;
    }
    auto handle = std::make_unique<Handle>();
    handle->file = file.release();
    return std::unique_ptr<FileLock>(new FileLock(std::move(handle)));
}

// UnlockFileEx must name exactly the range that was locked: the same one byte at LOCK_OFFSET.
FileLock::~FileLock() {
    OVERLAPPED where = at(LOCK_OFFSET);
    UnlockFileEx(handle_->file, 0, 1, 0, &where);
    CloseHandle(handle_->file);
}

// Moves to the start and writes, after which SetEndOfFile cuts the file at the current position,
// which equals the text's size.
void FileLock::rewrite(std::string_view text) {
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(handle_->file, start, nullptr, FILE_BEGIN)) fail("SetFilePointerEx");
    write_all(handle_->file, text, "lock file");
    if (!SetEndOfFile(handle_->file)) fail("SetEndOfFile");
}

void start_detached(const std::string& path) {
    // CreateProcessW may modify the command-line buffer, so it needs a writable string. The quotes
    // keep a path with spaces as a single argument.
    std::wstring command = L"\"" + wide(path) + L"\"";  // CreateProcessW may write to it
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // Handle inheritance is off (FALSE), and the child gets the current environment and directory.
    auto start = [&](DWORD flags) {
        return CreateProcessW(wide(path).c_str(), command.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr,
                              &startup, &process) != 0;
    };
    // DETACHED_PROCESS gives the child no console. CREATE_NEW_PROCESS_GROUP keeps it out of this
    // process's Ctrl+C group.
    const DWORD flags = DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP;
    bool started = start(flags | CREATE_BREAKAWAY_FROM_JOB);
    // A job that does not allow breakaway refuses the flag with access denied: the new
    // build then starts inside the job, which is still better than not at all.
    if (!started && GetLastError() == ERROR_ACCESS_DENIED) started = start(flags);
    if (!started) fail("CreateProcessW " + path);
    // The child is not waited for; its handles are closed straight away.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

// CREATE_ALWAYS truncates an existing file. Share mode 0 keeps others out while writing.
// FlushFileBuffers pushes the data to disk, and Owned closes the handle afterwards.
void write_file_flushed(const std::string& path, std::string_view bytes) {
    Owned file(
        CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) fail("CreateFileW " + path);
    write_all(file.get(), bytes, path);
    if (!FlushFileBuffers(file.get())) fail("FlushFileBuffers " + path);
}

void replace_file(const std::string& from, const std::string& to) {
    // MOVEFILE_WRITE_THROUGH makes the call return only after the move is flushed to disk.
    if (!MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        fail("MoveFileExW " + from + " -> " + to);
    }
}

// Copies the access and modification times. The creation time is left as it is.
// FILE_WRITE_ATTRIBUTES is enough access for SetFileTime.
void copy_file_times(const std::string& from, const std::string& to) {
    Owned source = open_existing(from, GENERIC_READ);
    FILETIME accessed{};
    FILETIME modified{};
    if (!GetFileTime(source.get(), nullptr, &accessed, &modified)) fail("GetFileTime " + from);
    Owned target = open_existing(to, FILE_WRITE_ATTRIBUTES);
    if (!SetFileTime(target.get(), nullptr, &accessed, &modified)) fail("SetFileTime " + to);
}

// When the setting cannot be read, `available` stays false. Otherwise null strings become empty
// ones.
SystemProxy system_proxy() {
    SystemProxy out;
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) return out;  // no setting readable: none
    // Each string is the caller's to free.
    auto take = [](LPWSTR text) {
        std::string value = text != nullptr ? utf8(text) : std::string();
        // WinHTTP allocates these strings with GlobalAlloc, so GlobalFree releases them.
        if (text != nullptr) GlobalFree(text);
        return value;
    };
    out.available = true;
    out.auto_detect = config.fAutoDetect != FALSE;
    out.auto_config_url = take(config.lpszAutoConfigUrl);
    out.proxy = take(config.lpszProxy);
    out.bypass = take(config.lpszProxyBypass);
    return out;
}

}  // namespace ostrel::platform
