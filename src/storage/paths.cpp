#include "storage/paths.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace ostrel::paths {

namespace {

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

fs::path exe_dir() { return fs::path(executable_path()).parent_path(); }

bool writable_dir(const fs::path& dir) {
#ifdef _WIN32
    std::error_code ec;
    fs::path probe = dir / ".ostrel-write-probe";
    {
        FILE* f = _wfopen(probe.c_str(), L"wb");
        if (f == nullptr) return false;
        fclose(f);
    }
    fs::remove(probe, ec);
    return true;
#else
    return ::access(dir.c_str(), W_OK) == 0;
#endif
}

fs::path per_user_dir() {
#ifdef _WIN32
    fs::path base = env("APPDATA");
#else
    fs::path base = env("XDG_DATA_HOME");
    if (base.empty()) base = fs::path(env("HOME")) / ".local" / "share";
#endif
    return base / "OstrelMonitor";
}

}  // namespace

std::string executable_path() {
#ifdef _WIN32
    wchar_t buffer[MAX_PATH * 4];
    DWORD n = GetModuleFileNameW(nullptr, buffer, static_cast<DWORD>(std::size(buffer)));
    return fs::path(std::wstring(buffer, n)).string();
#else
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path().string() : self.string();
#endif
}

std::string bundle_dir() {
    fs::path dir = exe_dir();
    std::error_code ec;
    if (fs::exists(dir / "sounds", ec)) return dir.string();
    return (fs::path(OSTREL_SOURCE_DIR) / "assets").string();
}

std::string data_dir() {
    std::string forced = env("OSTREL_DATA_DIR");
    if (!forced.empty()) return fs::absolute(forced).string();
    fs::path dir = exe_dir();
    if (writable_dir(dir)) return dir.string();
    fs::path user = per_user_dir();
    std::error_code ec;
    fs::create_directories(user, ec);
    return user.string();
}

std::string data_file(const std::string& name) { return (fs::path(data_dir()) / name).string(); }

}  // namespace ostrel::paths
