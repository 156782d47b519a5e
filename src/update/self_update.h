#pragma once
// Naming rules of the self-update: a downloaded build lives beside the running
// executable under the same name with "_new" added to its stem
// ("OstrelMonitor.exe" → "OstrelMonitor_new.exe"). Pure text functions; both "/" and
// "\" separate directories, so Windows paths read the same on every system.
#include <string>
#include <string_view>

namespace ostrel::self_update {

inline constexpr std::string_view NEW_TAG = "_new";

// Same directory, file name stem + "_new" + suffix. "" when the path names no file.
std::string new_exe_path(std::string_view exe_path);

// The file name's stem ends with "_new" (case-sensitive).
bool is_new_instance(std::string_view exe_path);

// The path with a trailing "_new" removed from the stem; unchanged otherwise.
std::string original_exe_path(std::string_view exe_path);

}  // namespace ostrel::self_update
