#pragma once
// Helpers shared by the tests: scratch directories and waiting on a condition with a
// generous bound (never a fixed sleep followed by an assertion).
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "util/json.h"

namespace ostrel::testing {

// A fresh directory under the system's temporary directory, removed on destruction.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

// Polls `condition` every few milliseconds until it holds or `limit` passes; returns
// whether it held. Callers assert on the result.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(20));

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);

// A holidays reply naming today (local date) as a market holiday of B3.
Json holiday_today_reply();

}  // namespace ostrel::testing
