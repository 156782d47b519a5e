/*
 * Works out where resources are read and where data is written, using only the running
 * executable's own path. Each no-argument function looks up that path and hands it to its `_of`
 * twin, which tests can call with any path. The resource and install checks only look at folder
 * names and at folders that exist. The data directory may also create a per-user folder and
 * restrict it to its owner.
 */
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

// For /opt/x/bin this gives /opt/x/share/ostrelmonitor.
fs::path share_dir(const fs::path& exe_dir) { return (exe_dir.parent_path() / SHARE_SUBDIR).lexically_normal(); }

bool is_dir(const fs::path& dir) {
    // The error_code overload never throws: a missing or unreadable path just counts as not a
    // directory.
    std::error_code ec;
    return fs::is_directory(dir, ec);
}

// %APPDATA%\OstrelMonitor on Windows; $XDG_DATA_HOME/OstrelMonitor (by default
// ~/.local/share/OstrelMonitor) elsewhere: the folder earlier versions already use.
fs::path per_user_dir() { return platform::fs_path(platform::user_data_dir()) / "OstrelMonitor"; }

}  // namespace

std::string executable_path() { return platform::executable_path(); }

std::string bundle_dir() { return bundle_dir_of(executable_path()); }

bool installed() { return installed_at(executable_path()); }

std::string data_dir() { return data_dir_of(executable_path()); }

std::string data_file(const std::string& name) { return platform::path_text(platform::fs_path(data_dir()) / platform::fs_path(name)); }

std::string bundle_dir_of(const std::string& exe) {
    const fs::path dir = platform::fs_path(exe).parent_path();
    if (is_dir(dir / "sounds")) return platform::path_text(dir);
    const fs::path share = share_dir(dir);
    if (is_dir(share / "sounds")) return platform::path_text(share);
    return platform::path_text(dir);
}

bool installed_at(const std::string& exe) {
    const fs::path dir = platform::fs_path(exe).parent_path();
    return dir.filename() == "bin" && is_dir(share_dir(dir));
}

std::string data_dir_of(const std::string& exe) {
    const std::string forced = env("OSTREL_DATA_DIR");
    // A relative override is made absolute against the working directory at the time of the call.
    if (!forced.empty()) return platform::path_text(fs::absolute(platform::fs_path(forced)));
    const fs::path dir = platform::fs_path(exe).parent_path();
    if (!installed_at(exe) && platform::dir_writable(platform::path_text(dir))) return platform::path_text(dir);
    const fs::path user = per_user_dir();
    std::error_code ec;
    // Neither call throws, and the per-user path is returned whatever they did.
    fs::create_directories(user, ec);
    fs::permissions(user, fs::perms::owner_all, fs::perm_options::replace, ec);  // this user's alone
    return platform::path_text(user);
}

}  // namespace ostrel::paths
