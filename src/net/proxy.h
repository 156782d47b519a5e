#pragma once
// Which proxy the client's requests go through. The choice is made once, at start-up,
// in this order: the `proxy` key of the configuration (an address, or "none" for a
// direct connection); otherwise the system's: Windows' Internet settings of the user
// (platform::system_proxy), else the proxy environment variables as curl reads them
// (https_proxy / HTTPS_PROXY, http_proxy, all_proxy / ALL_PROXY, no_proxy / NO_PROXY).
// Loopback addresses bypass a proxy taken from the system, as browsers do, but not the
// configured one, so a local tunnel works. Automatic configuration scripts and proxy
// detection are not followed: the start-up log says one is set, and the client goes
// direct. http.cpp applies the choice to every libcurl handle.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "util/json.h"

namespace ostrel::proxy {

// The configuration key and its value for a direct connection.
inline constexpr const char* CONFIG_KEY = "proxy";
inline constexpr const char* NONE = "none";

enum class Source {
    direct,       // no proxy anywhere
    config_none,  // the configuration says "none"
    config,       // the configuration's address
    windows,      // Windows' Internet settings
    environment,  // the environment variables
};

struct Choice {
    Source source = Source::direct;
    std::string http;   // proxy for http:// addresses; empty: direct
    std::string https;  // proxy for https:// addresses; empty: direct
    // Hosts that go direct (system sources only): no_proxy entries (curl's rules), or
    // Windows bypass patterns ('*' wildcards, "<local>" for names without a dot).
    std::vector<std::string> bypass;
    bool bypass_plain_names = false;  // Windows "<local>"
    bool bypass_loopback = false;     // system sources, unless Windows says "<-loopback>"
    std::string ignored_auto_config;  // Windows: the script or "auto-detect" not followed
};

// Reads one environment variable; nullopt when unset.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
EnvLookup process_environment();

// The choice for `configured` (the `proxy` key's value: null or absent, "none", or an
// address), `system` (platform::system_proxy) and the environment.
Choice decide(const Json& configured, const platform::SystemProxy& system, const EnvLookup& env);

// The proxy for a request to `url`: an address for CURLOPT_PROXY, or "" for a direct
// connection.
std::string for_url(const Choice& choice, std::string_view url);

// The host of an http(s) URL, lower case, without brackets or port; empty when none.
std::string host_of(std::string_view url);

// localhost, *.localhost, 127.0.0.0/8 and ::1.
bool is_loopback(std::string_view host);

// `address` without the user name and password it may carry ("http://u:p@h:3128" gives
// "http://h:3128"); the log only ever shows this form.
std::string without_credentials(std::string_view address);

// One line for the start-up log, credentials stripped.
std::string describe(const Choice& choice);

// Decides from the configuration value, the system and this process's environment,
// logs the choice once on "ostrel.client" and puts it in force for every request
// (set_in_force, proxy_state.h). Start-up calls it once, after the configuration is read.
Choice start(const Json& configured);

}  // namespace ostrel::proxy
