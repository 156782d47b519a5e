#include "update/singleton.h"

#include <filesystem>

#include "app/exit.h"
#include "util/digest.h"

namespace ostrel::singleton {

std::optional<SingleInstance> INSTANCE;

AlreadyRunning::AlreadyRunning(std::string path)
    : std::runtime_error("outra instância em execução (" + path + ")"), name(std::move(path)) {}

LockPlace lock_place() { return {platform::runtime_dir(), platform::temp_dir(), platform::user_id()}; }

std::string lock_file_path(std::string_view name, const LockPlace& place) {
    const std::string stem = "ostrel_" + md5_hex(name).substr(0, 8);
    if (!place.runtime_dir.empty()) return platform::path_text(platform::fs_path(place.runtime_dir) / (stem + ".lock"));
    const std::string file = place.user_id.empty() ? stem + ".lock" : stem + "_" + place.user_id + ".lock";
    return platform::path_text(platform::fs_path(place.temp_dir) / file);
}

std::string lock_file_path(std::string_view name) { return lock_file_path(name, lock_place()); }

SingleInstance::SingleInstance(std::string_view name) : path_(lock_file_path(name)) {}

SingleInstance& SingleInstance::acquire() {
    auto lock = platform::FileLock::try_lock(path_);
    if (!lock) throw AlreadyRunning(path_);
    lock->rewrite(std::to_string(platform::process_id()).append(platform::LINE_END));
    lock_ = std::move(lock);
    return *this;
}

void SingleInstance::release() { lock_.reset(); }

SingleInstance& guard_or_exit(std::string_view name) {
    try {
        INSTANCE.emplace(name).acquire();
        return *INSTANCE;
    } catch (const AlreadyRunning&) {
        end_process(0);
    }
}

}  // namespace ostrel::singleton
