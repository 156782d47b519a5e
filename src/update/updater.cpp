/*
 * Checks a relay for a newer build and downloads it. check_for_update and download_flow both fetch
 * the JSON descriptor at /api/update/version and take its sha256, and both stop when the local
 * executable already hashes to it. check_for_update then only reports the version, digest and
 * size. download_flow streams /api/update/download/exe under a size bound, checks the digest and
 * writes the build beside the executable under its "_new" name. Failures are logged and give an
 * empty result rather than an exception.
 */
#include "update/updater.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>

#include "net/http.h"
#include "net/url.h"
#include "platform/platform.h"
#include "storage/applog.h"
#include "update/file_swap.h"
#include "update/self_update.h"
#include "util/digest.h"

namespace fs = std::filesystem;

namespace ostrel::updater {

namespace {

constexpr const char* LOGGER = "ostrel.client.update";
constexpr const char* CHECK_LOGGER = "ostrel.client";

// A body that grew past its bound; it is dropped where it stands.
class TooLong : public std::runtime_error {
  public:
    // The bound travels with the exception so the handler can log it.
    explicit TooLong(std::uint64_t limit) : std::runtime_error("corpo maior que o limite"), limit(limit) {}
    std::uint64_t limit;
};

http::Request update_request(const std::string& url, const std::string& token, long limit_s) {
    http::Request request;
    request.url = url;
    request.headers = {{"Authorization", "Bearer " + token}};
    // The same number of seconds limits both connecting and reading.
    request.connect_limit_s = limit_s;
    request.read_limit_s = limit_s;
    // The descriptor and the build come only over the transport the executable needs,
    // wherever a redirect points.
    request.url_allowed = http::trusted_transport;
    return request;
}

// The descriptor reply; its status and, when it is exactly 200, its object.
struct Descriptor {
    long status = 0;
    Json body;
    // This lets the log tell a missing digest apart from a malformed one.
    bool names_sha256() const { return !field_text(body, "sha256").empty(); }
    // The published digest in lower case; "" when it is missing or not 64 hexadecimal digits.
    std::string sha256() const {
        std::string sha = field_text(body, "sha256");
        // Letters A–F are folded to lower case before the hex check, so "AB…" and "ab…" give the
        // same digest. Any other character, or a length other than 64, gives "".
        if (sha.size() != 64) return "";
        for (char& c : sha) {
            if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return "";
        }
        return sha;
    }
};

Descriptor fetch_descriptor(const std::string& url, const std::string& token) {
    http::Response response = http::perform(update_request(url, token, VERSION_LIMIT_S));
    // A reply other than 200 carries only its status, with a null body; callers check the status
    // before reading the body.
    if (response.status != 200) return {response.status, nullptr};
    Json body = http::parse_body(response);
    // A body that parses but is not an object is a protocol error and is thrown.
    if (!body.is_object()) throw http::ProtocolError("descritor de atualização não é um objeto JSON");
    return {response.status, std::move(body)};
}

std::optional<std::uint64_t> announced_size(const Json& descriptor) {
    const auto it = descriptor.find("size");
    // A size that is missing, not an integer or negative gives nullopt. For example, -5 is
    // ignored, while 1000 gives 1000.
    if (it == descriptor.end() || !it->is_number_integer() || it->get<long long>() < 0) return std::nullopt;
    return it->get<std::uint64_t>();
}

// `sized` is the object whose `size` member gives the size.
UpdateInfo info_of(std::string version, std::string sha, const Json& sized) {
    // An empty version becomes "?", and the size stays 0 unless the object announces a valid one.
    UpdateInfo info{version.empty() ? std::string("?") : std::move(version), std::move(sha), 0};
    if (sized.is_object()) info.size = announced_size(sized).value_or(0);
    return info;
}

// The body of the download request, bounded by `limit`; nullopt (logged) when the
// status is not exactly 200.
std::optional<std::string> fetch_build(const std::string& url, const std::string& token, std::uint64_t limit) {
    std::string body;
    const long status =
        http::stream(update_request(url, token, DOWNLOAD_LIMIT_S), {[](long code) { return code == 200; },
                                                                    [&body, limit](std::string_view bytes) {
                                                                        // The check comes before the append, so the body
                                                                        // never exceeds the limit. For example, with a limit
                                                                        // of 100 and 90 bytes held, a chunk of 20 makes 110
                                                                        // and throws.
                                                                        if (body.size() + bytes.size() > limit)
                                                                            throw TooLong(limit);
                                                                        body.append(bytes);
                                                                    }});
    if (status != 200) {
        applog::get(LOGGER)->warn("update/download/exe retornou {}", status);
        return std::nullopt;
    }
    return body;
}

fs::perms executable_perms(const std::string& exe_path) {
    std::error_code ec;
    const fs::file_status status = fs::status(platform::fs_path(exe_path), ec);
    // When the status cannot be read, 0755 is used.
    return ec ? fs::perms(0755) : status.permissions();
}

std::string download_flow(const std::string& server_url, const std::string& token, const std::string& exe_path,
                          std::uint64_t max_bytes) {
    const auto log = applog::get(LOGGER);
    std::string base = server_url;
    while (!base.empty() && base.back() == '/') base.pop_back();
    // The transport is refused before any request is made, so the token is never sent over it.
    if (!http::trusted_transport(base)) {
        log->warn("download de executável recusado: o relay não usa https nem é um endereço local");
        return "";
    }
    const Descriptor descriptor = fetch_descriptor(base + "/api/update/version", token);
    if (descriptor.status != 200) {
        log->info("update/version retornou {} — sem atualização", descriptor.status);
        return "";
    }
    const std::string remote_sha = descriptor.sha256();
    if (remote_sha.empty()) {
        log->info(descriptor.names_sha256() ? "update/version com sha256 inválido — ignorando"
                                            : "update/version sem sha256 — ignorando");
        return "";
    }
    // When the local file is missing, local_sha256 is nullopt, which never equals a digest, so the
    // download goes ahead.
    if (local_sha256(exe_path) == remote_sha) {
        log->info("já atualizado (sha256 match)");
        return "";
    }
    // The bound is the smaller of the announced size and max_bytes. For example, announced 30 MB
    // with max_bytes 50 MB gives 30 MB, no announcement gives 50 MB, and announced 80 MB gives 50
    // MB.
    const std::uint64_t limit = std::min(announced_size(descriptor.body).value_or(max_bytes), max_bytes);
    std::optional<std::string> body;
    try {
        body = fetch_build(base + "/api/update/download/exe", token, limit);
    } catch (const TooLong& error) {
        log->warn("download maior que o esperado ({} bytes no máximo) — descartado", error.limit);
        return "";
    }
    if (!body) return "";
    // The whole body is checked against the digest before anything is written to disk.
    if (sha256_hex(*body) != remote_sha) {
        log->warn("download corrompido (sha256 mismatch) — descartado");
        return "";
    }
    // A build that runs as "<stem>_new" names the next one after the original executable.
    const std::string new_path = self_update::new_exe_path(self_update::original_exe_path(exe_path));
    file_swap::replace(new_path, *body, executable_perms(exe_path));
    // Megabytes here are 1,000,000 bytes.
    log->info("download concluído: {} ({:.1f} MB)", new_path, static_cast<double>(body->size()) / 1'000'000.0);
    return new_path;
}

}  // namespace

std::string pick_credential(const std::string& run_jwt, const std::string& stored_jwt, const std::string& run_token,
                            const std::string& stored_token) {
    // The first non-empty value wins, in this order: run JWT, stored JWT, run token, stored token.
    // An empty run_jwt with stored_jwt "x" gives "x".
    for (const std::string* candidate : {&run_jwt, &stored_jwt, &run_token, &stored_token}) {
        if (!candidate->empty()) return *candidate;
    }
    return "";
}

std::optional<std::string> local_sha256(const std::string& path) {
    std::optional<std::string> bytes = file_swap::read_all(path);
    if (!bytes) return std::nullopt;
    return sha256_hex(*bytes);
}

std::optional<UpdateInfo> check_for_update(const std::string& relay_host, const std::string& credential,
                                           const std::string& exe_path) {
    // Without a credential no request is made.
    if (credential.empty()) return std::nullopt;
    try {
        const Descriptor descriptor = fetch_descriptor(relay_host + "/api/update/version", credential);
        if (descriptor.status != 200) return std::nullopt;
        const std::string remote_sha = descriptor.sha256();
        if (remote_sha.empty()) return std::nullopt;
        if (local_sha256(exe_path) == remote_sha) return std::nullopt;
        return info_of(field_text(descriptor.body, "version"), remote_sha, descriptor.body);
    } catch (...) {
        // Any failure is logged at info level and treated as no update.
        applog::log_exception(CHECK_LOGGER, spdlog::level::info, "checagem de auto-update falhou (seguindo normal)",
                              std::current_exception());
        return std::nullopt;
    }
}

std::string check_and_download(const std::string& server_url, const std::string& token, const std::string& exe_path,
                               std::uint64_t max_bytes) {
    try {
        return download_flow(server_url, token, exe_path, max_bytes);
    } catch (const http::NetworkError& error) {
        // A network error is logged as a warning with its message alone; any other exception is
        // logged in full at error level.
        applog::get(LOGGER)->warn("checagem de atualização falhou (seguindo com a versão atual): {}", error.what());
    } catch (...) {
        applog::log_exception(LOGGER, spdlog::level::err,
                              "checagem de atualização falhou (seguindo com a versão atual)", std::current_exception());
    }
    return "";
}

}  // namespace ostrel::updater
