#pragma once
// The configuration record and config.json. The record is a JSON object whose member
// order is kept: defaults first, then keys only the file had, then keys added later.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "util/json.h"

namespace ostrel::config {

using Config = Json;

// The defaults, in their fixed order.
Config defaults();

// config.json in the data directory.
std::string default_path();

// Reads `path`: defaults overlaid with every member of the file when it holds a JSON
// object; a fresh copy of the defaults otherwise. Never fails, never writes.
Config load(const std::string& path);

// The exact text written to config.json: 2-space indent, ": " separators, UTF-8
// unescaped, members in record order, no final newline.
std::string serialize(const Config& data);

// Writes `data` to `path`.tmp and renames it over `path` (owner-only on POSIX).
// On failure the temporary file is removed and `path` keeps its content; returns
// whether the save succeeded. Never throws.
bool save(const std::string& path, const Config& data);

// The process's one configuration: loaded once, changed from any thread. A change is
// applied and copied under the record's mutex and written outside it, so readers never
// wait for the disk; writes are numbered so an older copy never lands after a newer
// one. A config.json that exists but is damaged is kept as config.json.bad before the
// first save replaces it.
class Store {
  public:
    explicit Store(std::string path);

    const std::string& path() const { return path_; }

    // A copy of the record.
    Config snapshot() const;

    // Runs `change` on the record and saves a copy of the result. Returns whether the
    // save (or a newer one that carried the change) succeeded; the change holds in
    // memory either way.
    bool change(const std::function<void(Config&)>& change);

    // Changes the record in memory only; it reaches the file with the next save.
    void change_in_memory(const std::function<void(Config&)>& change);

    // One member, or `fallback` when absent.
    Json get(const std::string& key, const Json& fallback = nullptr) const;
    // One member as text ("" when absent or not text), without copying the record.
    std::string text(const std::string& key) const;
    // The relay's base address, every request's start.
    std::string relay_host() const { return text("relay_host"); }

  private:
    bool write(std::uint64_t generation, const Config& copy);

    std::string path_;
    mutable std::mutex mutex_;  // the record and its generation
    Config data_;
    std::uint64_t generation_ = 0;
    std::mutex write_mutex_;  // the file, the damaged flag, the last generation written
    std::uint64_t written_ = 0;
    bool written_ok_ = true;
    bool damaged_file_ = false;
};

}  // namespace ostrel::config
