#pragma once
// Whole-file reads and replacements for the self-update. A replacement is written to a
// temporary file beside its target, given its permission bits and times, flushed to
// the disk and renamed over the target in one step: a crash, a kill or a full disk at
// any moment leaves the target either as it was or complete, never partial.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel::file_swap {

// The whole file; nullopt when it does not exist. Throws std::system_error when it
// exists but cannot be read.
std::optional<std::string> read_all(const std::string& path);

// The temporary file a replacement of `target` is written to ("<target>.tmp").
std::string temp_path(const std::string& target);

// Replaces `target` with `bytes`, with permission bits `perms` and, when `times_from`
// is not empty, that file's access and modification times. Throws std::system_error
// when the system refuses; the temporary file is then removed and the target untouched.
void replace(const std::string& target, std::string_view bytes, std::filesystem::perms perms,
             const std::string& times_from = "");

}  // namespace ostrel::file_swap
