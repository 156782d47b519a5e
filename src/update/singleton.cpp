/*
 * Keeps one client per data directory with a file lock whose file name comes from hashing the
 * service name. SingleInstance only computes its path when constructed and touches the disk in
 * acquire, which also writes the holder's process id. guard_or_exit keeps the instance in the
 * global INSTANCE, so the lock stays held until the process ends.
 */
#include "update/singleton.h"

#include <filesystem>

#include "storage/exit.h"
#include "storage/paths.h"
#include "util/digest.h"

namespace ostrel::singleton {

std::optional<SingleInstance> INSTANCE;

AlreadyRunning::AlreadyRunning(std::string path)
    : std::runtime_error("outra instância em execução (" + path + ")"), name(std::move(path)) {}

std::string lock_dir() { return paths::data_file("lock"); }

std::string lock_file_path(std::string_view name, const std::string& dir) {
    // Only the first 8 hex digits of the MD5 are kept. For DEFAULT_NAME the file is "ostrel_",
    // those 8 digits and ".lock", inside the lock directory.
    return platform::path_text(platform::fs_path(dir) / ("ostrel_" + md5_hex(name).substr(0, 8) + ".lock"));
}

std::string lock_file_path(std::string_view name) { return lock_file_path(name, lock_dir()); }

SingleInstance::SingleInstance(std::string_view name) : path_(lock_file_path(name)) {}

SingleInstance& SingleInstance::acquire() {
    // The directory is made first because on a new data directory the lock file's parent does not
    // exist yet.
    platform::make_private_dir(platform::path_text(platform::fs_path(path_).parent_path()));
    auto lock = platform::FileLock::try_lock(path_);
    if (!lock) throw AlreadyRunning(path_);
    lock->rewrite(std::to_string(platform::process_id()).append(platform::LINE_END));
    // The lock is stored only after the process id is written; if rewrite throws, the lock is
    // dropped locally and held() stays false.
    lock_ = std::move(lock);
    return *this;
}

void SingleInstance::release() { lock_.reset(); }

SingleInstance& guard_or_exit(std::string_view name) {
    try {
        // emplace replaces any earlier INSTANCE before acquiring.
        INSTANCE.emplace(name).acquire();
        return *INSTANCE;
    } catch (const AlreadyRunning&) {
        // Status 0 makes a second start end as a success, with no message.
        end_process(0);
    }
}

}  // namespace ostrel::singleton
