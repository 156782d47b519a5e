#pragma once
// The network side of the self-update: the relay's update descriptor, the download of
// the published build and its verification. Blocking calls for worker threads; none
// of them throws into its caller.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>


namespace ostrel::updater {

inline constexpr long VERSION_LIMIT_S = 30;
inline constexpr long DOWNLOAD_LIMIT_S = 300;
// Bound of a download whose descriptor gives no size: well above any build of the client.
inline constexpr std::uint64_t MAX_DOWNLOAD_BYTES = 512ull * 1024 * 1024;

// What the start-up check found; only remote_version is shown to the user.
struct UpdateInfo {
    std::string remote_version;  // the descriptor's `version`, "?" when absent or empty
    std::string remote_sha;      // the descriptor's `sha256`
    std::uint64_t size = 0;      // the descriptor's `size`, 0 when absent
};
// The credential of both update calls: the first non-empty of the account JWT of this
// run, the stored `jwt`, the feed token of this run and the stored `token`.
std::string pick_credential(const std::string& run_jwt, const std::string& stored_jwt, const std::string& run_token,
                            const std::string& stored_token);

// Lower-case hexadecimal SHA-256 of the whole file; nullopt when it does not exist.
// Throws when it exists but cannot be read.
std::optional<std::string> local_sha256(const std::string& path);

// The start-up check: asks `relay_host` (unchanged) for the descriptor and returns its
// UpdateInfo when the published digest differs from the running executable's. Nothing
// when the credential is empty, the reply is not exactly 200, it has no `sha256`, or
// this build is current. A failure is logged on "ostrel.client" and gives nothing.
std::optional<UpdateInfo> check_for_update(const std::string& relay_host, const std::string& credential,
                                           const std::string& exe_path);

// Reads the descriptor again, downloads the published build, verifies its digest and
// writes it beside `exe_path` under the "_new" name of the original executable (a
// client running as "<stem>_new" writes "<stem>_new" again) (through a temporary file renamed
// into place, with the running executable's permission bits). Returns the written
// path, or "" when there is nothing to do or anything failed (logged on
// "ostrel.client.update"). Nothing reaches the disk unless the digest matches; a body
// longer than the descriptor's `size` (or `max_bytes` without one) is dropped as it
// arrives.
std::string check_and_download(const std::string& server_url, const std::string& token, const std::string& exe_path,
                               std::uint64_t max_bytes = MAX_DOWNLOAD_BYTES);

}  // namespace ostrel::updater
