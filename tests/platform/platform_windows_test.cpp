// The Windows side of the platform layer, cross-compiled with mingw-w64 and run under
// Wine by scripts/test-windows.sh. No test framework: each check prints a line, and
// the exit status is the number of failed checks.
//
// Started as "lock_holder.exe" (a copy of itself, through start_detached) the program
// takes the lock beside it, says so in a file, and holds it until told to stop.
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "audio/temp_file.h"
#include "platform/platform.h"

namespace fs = std::filesystem;
using namespace ostrel::platform;

namespace {

int failures = 0;

void check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    if (!ok) ++failures;
}

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

bool wait_until(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

int hold_lock(const fs::path& dir) {
    auto lock = FileLock::try_lock((dir / "held.lock").string());
    write(dir / (lock ? "holding" : "refused"), "");
    wait_until([&] { return fs::exists(dir / "stop"); });
    return 0;
}

void check_paths() {
    check(LINE_END == "\r\n", "journal line end is CRLF");
    const fs::path exe = executable_path();
    check(exe.is_absolute() && fs::exists(exe) && exe.extension() == ".exe", "executable path " + exe.string());
    const fs::path temp = temp_dir();
    check(fs::is_directory(temp), "temporary directory " + temp.string());
    check(temp_dir() == temp.string(), "temporary directory fixed for the process");
    check(!user_data_dir().empty(), "per-user data directory " + user_data_dir());
    check(dir_writable(temp.string()), "temporary directory writable");
    check(!dir_writable((temp / "no-such-dir").string()), "missing directory not writable");
}

void check_lock(const fs::path& dir) {
    const std::string path = (dir / "byte.lock").string();
    auto first = FileLock::try_lock(path);
    check(first != nullptr, "lock taken");
    check(FileLock::try_lock(path) == nullptr, "second handle refused (the lock belongs to the handle)");
    first->rewrite("123456789\r\n");
    first->rewrite("42\r\n");
    check(read(path) == "42\r\n", "text readable while the byte at 1 MiB is locked, cut after the line end");
    first.reset();
    check(FileLock::try_lock(path) != nullptr, "lock free again after release");
}

void check_replace(const fs::path& dir) {
    const fs::path target = dir / "target.bin";
    const fs::path fresh = dir / "fresh.bin";
    write(target, "old");
    write_file_flushed(fresh.string(), "new bytes");
    const auto stamp = fs::last_write_time(target) - std::chrono::hours(48);
    fs::last_write_time(target, stamp);
    copy_file_times(target.string(), fresh.string());
    check(fs::last_write_time(fresh) == stamp, "times carried over");
    replace_file(fresh.string(), target.string());
    check(read(target) == "new bytes" && !fs::exists(fresh), "file replaced in one step");
    bool refused = false;
    try {
        replace_file((dir / "missing.bin").string(), target.string());
    } catch (const std::system_error&) {
        refused = true;
    }
    check(refused && read(target) == "new bytes", "a failed replace throws and leaves the target");
}

void check_detached_start(const fs::path& dir) {
    const fs::path holder = dir / "lock_holder.exe";
    fs::copy_file(executable_path(), holder, fs::copy_options::overwrite_existing);
    start_detached(holder.string());
    check(wait_until([&] { return fs::exists(dir / "holding") || fs::exists(dir / "refused"); }) &&
              fs::exists(dir / "holding"),
          "detached process started and took the lock");
    check(FileLock::try_lock((dir / "held.lock").string()) == nullptr, "lock refused while the other process holds it");
    write(dir / "stop", "");
    check(wait_until([&] { return FileLock::try_lock((dir / "held.lock").string()) != nullptr; }),
          "lock free once the other process has ended");
    bool refused = false;
    try {
        start_detached((dir / "missing.exe").string());
    } catch (const std::system_error&) {
        refused = true;
    }
    check(refused, "a build that cannot be started throws");
}

// The user's Internet settings that scripts/test-windows.sh wrote into the registry
// (DefaultConnectionSettings), read back as the proxy and its bypass list.
void check_system_proxy() {
    const char* proxy = std::getenv("OSTREL_TEST_SYSTEM_PROXY");
    const char* bypass = std::getenv("OSTREL_TEST_SYSTEM_BYPASS");
    if (proxy == nullptr || bypass == nullptr) {
        std::printf("skip system proxy: run through scripts/test-windows.sh, which writes the settings\n");
        return;
    }
    const SystemProxy read = system_proxy();
    check(read.available, "the user's Internet settings are readable");
    check(read.proxy == proxy, "system proxy read back: " + read.proxy);
    check(read.bypass == bypass, "bypass list read back: " + read.bypass);
    check(!read.auto_detect && read.auto_config_url.empty(), "no automatic configuration");
}

// Inside a job that does not allow breakaway, the start is tried again within the job.
void check_start_inside_a_closed_job(const fs::path& dir) {
    const fs::path inner = dir / "job";
    fs::create_directories(inner);
    const fs::path holder = inner / "lock_holder.exe";
    fs::copy_file(executable_path(), holder, fs::copy_options::overwrite_existing);
    HANDLE job = CreateJobObjectW(nullptr, nullptr);  // no JOB_OBJECT_LIMIT_BREAKAWAY_OK
    check(job != nullptr && AssignProcessToJobObject(job, GetCurrentProcess()), "this process runs in a job");
    bool started = true;
    try {
        start_detached(holder.string());
    } catch (const std::system_error& e) {
        started = false;
        std::printf("     %s\n", e.what());
    }
    check(started && wait_until([&] { return fs::exists(inner / "holding"); }),
          "a job that forbids breakaway still lets the new build start");
    write(inner / "stop", "");
    check(wait_until([&] { return FileLock::try_lock((inner / "held.lock").string()) != nullptr; }),
          "the process in the job has ended");
}

// The end of the session reaches the hidden window; agreeing to it changes nothing.
void check_session_end() {
    const HANDLE event = reinterpret_cast<HANDLE>(watch_end_requests());
    check(reinterpret_cast<std::intptr_t>(event) == watch_end_requests(), "one handle for the process");
    HWND window = nullptr;
    check(wait_until([&] { return (window = FindWindowW(END_SESSION_WINDOW_CLASS, nullptr)) != nullptr; }),
          "hidden session window");
    check(SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF) == TRUE, "the query is agreed to");
    SendMessageW(window, WM_ENDSESSION, FALSE, 0);  // the end was called off
    check(WaitForSingleObject(event, 0) == WAIT_TIMEOUT && take_end_requests().empty(),
          "no request before the session really ends");
    PostMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);  // the handler waits: posted, not sent
    check(WaitForSingleObject(event, 60000) == WAIT_OBJECT_0, "the session's end sets the event");
    const auto names = take_end_requests();
    check(names == std::vector<std::string>{"fim da sessão"}, "the request is named once");
    check(WaitForSingleObject(event, 0) == WAIT_TIMEOUT && take_end_requests().empty(), "taken: quiet again");
}

std::string hex(const std::string& raw) {
    std::string out;
    char pair[3];
    for (const char c : raw) {
        std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(c));
        out += pair;
    }
    return out;
}

// Digests through CNG against the published vectors (empty input, a short one, and one
// past a hash block), and random bytes that differ between calls.
void check_crypto() {
    struct Case {
        DigestKind kind;
        std::string input;
        const char* expected;
    };
    const std::string million(1000000, 'a');
    const Case cases[] = {
        {DigestKind::MD5, "", "d41d8cd98f00b204e9800998ecf8427e"},
        {DigestKind::MD5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {DigestKind::SHA256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {DigestKind::SHA256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {DigestKind::SHA256, million, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        const std::string got = hex(digest(c.kind, c.input));
        check(got == c.expected, std::string(c.kind == DigestKind::MD5 ? "md5" : "sha256") + " of " +
                                     std::to_string(c.input.size()) + " bytes: " + got);
    }
    unsigned char first[32] = {};
    unsigned char second[32] = {};
    random_bytes(first, sizeof first);
    random_bytes(second, sizeof second);
    check(std::string(first, first + 32) != std::string(second, second + 32) &&
              std::string(first, first + 32) != std::string(32, '\0'),
          "random bytes differ between calls");
}

// The speech player's temporary files: created under names of their own, with the
// suffix asked for, and gone when their owner lets go.
void check_temp_files(const fs::path& dir) {
    std::string first_path;
    {
        auto first = ostrel::audio::TempFile::create(dir, ".wav");
        auto second = ostrel::audio::TempFile::create(dir, ".wav");
        first_path = first.path();
        check(first.path() != second.path() && fs::exists(first.path()) && fs::exists(second.path()),
              "two temporary files: " + fs::path(first.path()).filename().string());
        check(fs::path(first.path()).extension() == ".wav" && fs::path(first.path()).parent_path() == dir,
              "the suffix asked for, in the directory asked for");
    }
    check(!first_path.empty() && !fs::exists(first_path), "deleted when let go");
    bool refused = false;
    try {
        ostrel::audio::TempFile::create(dir / "no-such-dir", ".wav");
    } catch (const std::system_error&) {
        refused = true;
    }
    check(refused, "a directory that is not there throws");
}

}  // namespace

int main() {
    const fs::path self = executable_path();
    if (self.filename() == "lock_holder.exe") return hold_lock(self.parent_path());
    const fs::path dir = fs::path(temp_dir()) / ("ostrel-platform-test-" + std::to_string(process_id()));
    std::error_code stale;
    fs::remove_all(dir, stale);  // process ids come round again under Wine
    fs::create_directories(dir);
    try {
        check_paths();
        check_crypto();
        check_temp_files(dir);
        check_lock(dir);
        check_replace(dir);
        check_detached_start(dir);
        check_system_proxy();
        check_session_end();
        check_start_inside_a_closed_job(dir);
    } catch (const std::exception& e) {
        check(false, std::string("unexpected error: ") + e.what());
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    std::printf("%d failed\n", failures);
    return failures;
}
