#pragma once
// Where the client finds its read-only resources and writes its files. Both are found
// from the running executable's own location, never from a path compiled into it:
//   build tree or portable copy   <dir>/OstrelMonitor, resources in <dir>/sounds and
//                                 <dir>/ostrel-icon.ico
//   install prefix                <prefix>/bin/OstrelMonitor, resources in
//                                 <prefix>/share/ostrelmonitor/
#include <string>

namespace ostrel::paths {

// Name of the installed desktop entry, metadata and icon (without extensions).
inline constexpr const char* DESKTOP_ID = "io.ostrel.OstrelMonitor";

// Folder of the resources under an install prefix: <prefix>/share/ostrelmonitor.
inline constexpr const char* SHARE_SUBDIR = "share/ostrelmonitor";

// Read-only resource directory: holds the `sounds` folder and `ostrel-icon.ico`.
// The executable's directory when it holds `sounds`; else <exe dir>/../share/ostrelmonitor
// when that holds it; else the executable's directory (the resources are then missing:
// alerts stay off and the window keeps the default icon).
std::string bundle_dir();

// Whether the executable lives in an install prefix: its directory is `bin` and
// <exe dir>/../share/ostrelmonitor exists beside it.
bool installed();

// Writable data directory (config.json, News.log, News.xlsx, ostrel.log):
// $OSTREL_DATA_DIR when set; else, for an installed executable, the per-user data
// directory of the platform, whoever runs it (root included), so that nothing is
// written into the prefix; else the executable's directory when it can be written;
// else the per-user data directory. The per-user directory is created when missing and
// kept to its owner (0700). Every file the client writes there is its owner's alone.
std::string data_dir();

// Absolute path of the running executable.
std::string executable_path();

// Path of `name` inside data_dir().
std::string data_file(const std::string& name);

// The same rules for an executable at `exe` (an absolute path).
std::string bundle_dir_of(const std::string& exe);
bool installed_at(const std::string& exe);
std::string data_dir_of(const std::string& exe);

}  // namespace ostrel::paths
