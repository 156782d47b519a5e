#pragma once
// Where the client finds its read-only resources and writes its files.
#include <string>

namespace ostrel::paths {

// Read-only resource directory: holds the `sounds` folder and `ostrel-icon.ico`.
// The executable's directory when it holds them, else the source tree's `assets`.
std::string bundle_dir();

// Writable data directory (config.json, News.log, News.xlsx, ostrel.log):
// $OSTREL_DATA_DIR when set; else the executable's directory when it can be written;
// else the per-user data directory of the platform (created when missing).
std::string data_dir();

// Absolute path of the running executable.
std::string executable_path();

// Path of `name` inside data_dir().
std::string data_file(const std::string& name);

}  // namespace ostrel::paths
