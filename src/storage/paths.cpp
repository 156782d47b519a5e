#include "storage/paths.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/platform.h"

namespace fs = std::filesystem;

namespace ostrel::paths {

namespace {

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

fs::path exe_dir() { return fs::path(executable_path()).parent_path(); }

fs::path per_user_dir() { return fs::path(platform::user_data_dir()) / "OstrelMonitor"; }

}  // namespace

std::string executable_path() { return platform::executable_path(); }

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
    if (platform::dir_writable(dir.string())) return dir.string();
    fs::path user = per_user_dir();
    std::error_code ec;
    fs::create_directories(user, ec);
    return user.string();
}

std::string data_file(const std::string& name) { return (fs::path(data_dir()) / name).string(); }

}  // namespace ostrel::paths
