/*
 * Reads config.json as defaults overlaid with the file's members and writes it through a temporary
 * file renamed over the original. Store keeps the record under one mutex. change applies an edit
 * and copies the record with a rising generation number, then writes outside that lock under a
 * second mutex. There, a copy older than one already written is skipped, and a damaged file is
 * first moved aside to .bad.
 */
#include "storage/config.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/platform.h"
#include "storage/applog.h"
#include "storage/paths.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace ostrel::config {

namespace {

enum class FileState { missing, valid, damaged };

struct Loaded {
    Config data;
    FileState state;
};

Loaded load_with_state(const std::string& path) {
    Config result = defaults();
    std::error_code ec;
    // A missing file is not damaged: defaults are used, and nothing is moved aside later.
    if (!fs::exists(platform::fs_path(path), ec)) return {result, FileState::missing};
    std::ifstream in(platform::fs_path(path), std::ios::binary);
    if (!in) return {result, FileState::damaged};
    std::stringstream text;
    text << in.rdbuf();
    auto parsed = parse_json(text.str());
    if (!parsed || !parsed->is_object()) return {result, FileState::damaged};
    // File members overwrite defaults of the same name; members only the file has are added after
    // them.
    for (auto& [key, value] : parsed->items()) result[key] = value;
    return {result, FileState::valid};
}

#ifdef _WIN32
bool write_file(const std::string& path, const std::string& text) {
    std::ofstream out(platform::fs_path(path), std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    return static_cast<bool>(out);
}
#else
// Owner-only: the file holds credentials.
bool write_file(const std::string& path, const std::string& text) {
    int fd = platform::open_private(path, platform::PrivateOpen::fresh);
    if (fd < 0) return false;
    bool ok = true;
    size_t done = 0;
    while (ok && done < text.size()) {
        // Partial writes are continued from where they stopped; a zero or negative return ends the
        // loop as a failure.
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            ok = false;
        else
            done += static_cast<size_t>(n);
    }
    // fsync runs before close so the content is on disk before save renames it into place, and
    // close always runs, so the descriptor is released even after a failed write.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    return ok;
}
#endif

}  // namespace

Config defaults() {
    Config d = Json::object();
    d["relay_host"] = OSTREL_DEFAULT_RELAY_HOST;
    d["token"] = "";
    d["token_name"] = "";
    d["token_expires"] = "";
    d["device_id"] = "";
    d["impact_min"] = 0;
    d["sound_alarm"] = true;
    d["sound_voice"] = false;
    d["log_text"] = true;
    d["log_excel"] = true;
    d["theme"] = "light";
    d["dismissed_version"] = "";
    d["language"] = "";
    d["filters"] = Json::array();
    return d;
}

std::string default_path() { return paths::data_file("config.json"); }

Config load(const std::string& path) { return load_with_state(path).data; }

std::string serialize(const Config& data) {
    // Invalid UTF-8 in a string is replaced instead of making dump throw.
    return data.dump(2, ' ', /*ensure_ascii=*/false, Json::error_handler_t::replace);
}

bool save(const std::string& path, const Config& data) {
    const std::string tmp = path + ".tmp";
    std::error_code ec;
    try {
        if (write_file(tmp, serialize(data))) {
            // The rename happens only after a complete write, so `path` holds either the old text
            // or the new, never a partial file.
            fs::rename(platform::fs_path(tmp), platform::fs_path(path), ec);
            if (!ec) return true;
        }
    } catch (...) {
        // Falls through to the clean-up below.
    }
    fs::remove(platform::fs_path(tmp), ec);
    return false;
}

Store::Store(std::string path) : path_(std::move(path)) {
    Loaded loaded = load_with_state(path_);
    data_ = std::move(loaded.data);
    // Kept for the first write, which moves the damaged file aside before saving over it.
    damaged_file_ = loaded.state == FileState::damaged;
}

Config Store::snapshot() const {
    std::lock_guard lock(mutex_);
    return data_;
}

bool Store::change(const std::function<void(Config&)>& change) {
    Config copy;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        change(data_);
        // The number is taken under the same lock as the edit, so generation order matches the
        // order of changes.
        generation = ++generation_;
        copy = data_;
    }
    return write(generation, copy);
}

void Store::change_in_memory(const std::function<void(Config&)>& change) {
    std::lock_guard lock(mutex_);
    change(data_);
}

Json Store::get(const std::string& key, const Json& fallback) const {
    std::lock_guard lock(mutex_);
    auto it = data_.find(key);
    return it == data_.end() ? fallback : *it;
}

std::string Store::text(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return field_text(data_, key);
}

bool Store::write(std::uint64_t generation, const Config& copy) {
    std::lock_guard lock(write_mutex_);
    // If change A got 5 and change B got 6, but B's write ran first, A sees 5 ≤ 6 and returns B's
    // result, because B's copy already holds A's edit.
    if (generation <= written_) return written_ok_;  // a newer copy has landed
    if (damaged_file_) {
        // Keep what the user had (token, device id, filters) before defaults replace it.
        std::error_code ec;
        // If the rename fails, the flag stays set and the next write tries again.
        fs::rename(platform::fs_path(path_), platform::fs_path(path_ + ".bad"), ec);
        if (!ec) damaged_file_ = false;
    }
    written_ = generation;
    const bool was_ok = written_ok_;
    written_ok_ = save(path_, copy);
    // Said once per run of failures: the change holds until the client ends, no longer.
    if (was_ok && !written_ok_) {
        applog::get("ostrel.client")
            ->warn("Não foi possível gravar a configuração em {}: as mudanças valem só até o app fechar", path_);
    } else if (!was_ok && written_ok_) {
        applog::get("ostrel.client")->info("configuração gravada de novo em {}", path_);
    }
    return written_ok_;
}

}  // namespace ostrel::config
