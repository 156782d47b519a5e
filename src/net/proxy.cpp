/*
 * Decides once at start-up which proxy each request uses, and then answers that choice for each
 * URL. decide takes the first source that applies, in this order: the configured "proxy" value,
 * the Windows manual proxy, Windows auto-configuration (recorded but not followed, so the
 * connection stays direct), then the environment variables. The resulting Choice holds separate
 * http and https addresses and bypass rules; start logs a credential-free description and sets it
 * in force. for_url then applies the bypass rules of whichever source won: Windows glob patterns
 * or curl-style no_proxy entries.
 */
#include "net/proxy.h"

#include <array>
#include <cstdlib>

#include "net/proxy_state.h"
#include "storage/applog.h"
#include "util/text.h"

namespace ostrel::proxy {

namespace {

// Returns the first name whose value is non-blank, trimmed; a set but blank variable counts as
// unset, so the next name is tried.
std::optional<std::string> first_set(const EnvLookup& env, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        auto value = env(name);
        if (value && !trim(*value).empty()) return std::string(trim(*value));
    }
    return std::nullopt;
}

// Splits on any of `separators`, dropping empty pieces and surrounding blanks.
std::vector<std::string> split(std::string_view text, std::string_view separators) {
    std::vector<std::string> out;
    size_t start = 0;
    // The loop runs while start <= size so the piece after the last separator is kept; start = end
    // + 1 then passes the end. "a,,b" gives "a" and "b".
    while (start <= text.size()) {
        size_t end = text.find_first_of(separators, start);
        if (end == std::string_view::npos) end = text.size();
        auto piece = trim(text.substr(start, end - start));
        if (!piece.empty()) out.emplace_back(piece);
        start = end + 1;
    }
    return out;
}

std::optional<std::array<int, 4>> parse_ipv4(std::string_view text) {
    std::array<int, 4> parts{};
    size_t i = 0;
    for (int n = 0; n < 4; ++n) {
        if (n > 0) {
            if (i >= text.size() || text[i] != '.') return std::nullopt;
            ++i;
        }
        size_t digits = 0;
        int value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 3) {
            value = value * 10 + (text[i] - '0');
            ++i;
            ++digits;
        }
        if (digits == 0 || value > 255) return std::nullopt;
        parts[static_cast<size_t>(n)] = value;
    }
    if (i != text.size()) return std::nullopt;
    return parts;
}

unsigned long ipv4_bits(const std::array<int, 4>& a) {
    return (static_cast<unsigned long>(a[0]) << 24) | (static_cast<unsigned long>(a[1]) << 16) |
           (static_cast<unsigned long>(a[2]) << 8) | static_cast<unsigned long>(a[3]);
}

// One no_proxy entry against a host, as curl matches them: "*" is every host; a name
// matches itself and its subdomains (a leading dot changes nothing); an IPv4 address
// may carry a /bits prefix length.
bool no_proxy_matches(std::string entry, const std::string& host) {
    entry = ascii_lower(entry);
    if (entry == "*") return true;
    if (auto slash = entry.find('/'); slash != std::string::npos) {
        auto network = parse_ipv4(std::string_view(entry).substr(0, slash));
        auto address = parse_ipv4(host);
        auto bits = parse_whole_number(std::string_view(entry).substr(slash + 1));
        if (!network || !address || !bits || *bits < 0 || *bits > 32) return false;
        // A zero prefix would need a shift by 32, so it is taken as an all-zero mask that matches
        // every address. The final & keeps the mask at 32 bits where unsigned long is wider: /8
        // gives 0xFF000000.
        const unsigned long mask = *bits == 0 ? 0 : (0xFFFFFFFFul << (32 - *bits)) & 0xFFFFFFFFul;
        return (ipv4_bits(*network) & mask) == (ipv4_bits(*address) & mask);
    }
    while (!entry.empty() && entry.front() == '.') entry.erase(0, 1);
    // A bracketed IPv6 literal is compared without its brackets, the same form host_of returns.
    if (entry.size() >= 2 && entry.front() == '[' && entry.back() == ']') entry = entry.substr(1, entry.size() - 2);
    if (entry.empty()) return false;
    if (host == entry) return true;
    // A subdomain must meet the entry at a dot: "corp.lan" matches "a.corp.lan" but not
    // "xcorp.lan".
    return host.size() > entry.size() && host.ends_with(entry) && host[host.size() - entry.size() - 1] == '.';
}

// A Windows bypass pattern: '*' stands for any run of characters, case ignored.
bool glob_matches(std::string_view pattern, std::string_view text) {
    // Greedy match with backtracking: star remembers the last '*' and resume the text position it
    // took over. On a mismatch, that star absorbs one more character and matching restarts. The
    // comparison itself is exact; case is ignored only because the patterns and hosts handed in
    // are already lower case.
    size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// Windows' proxy text: "host:port" for every scheme, or "http=a:1;https=b:2;socks=c:3".
void read_windows_proxy(const std::string& text, Choice& choice) {
    std::string socks;
    for (const auto& entry : split(text, "; \t")) {
        auto equals = entry.find('=');
        if (equals == std::string::npos) {
            // An entry without '=' sets one proxy for both schemes and ends the parse, ignoring
            // anything after it.
            choice.http = choice.https = entry;
            return;
        }
        std::string scheme = ascii_lower(entry.substr(0, equals));
        std::string address(trim(std::string_view(entry).substr(equals + 1)));
        if (scheme == "http") choice.http = address;
        if (scheme == "https") choice.https = address;
        if (scheme == "socks") socks = address.find("://") == std::string::npos ? "socks4://" + address : address;
    }
    if (choice.http.empty() && choice.https.empty() && !socks.empty()) choice.http = choice.https = socks;
}

void read_windows_bypass(const std::string& text, Choice& choice) {
    for (auto& entry : split(text, "; ,\t\r\n")) {
        std::string lower = ascii_lower(entry);
        if (lower == "<local>") {
            // "<local>" bypasses plain names, "<-loopback>" turns off the loopback bypass that
            // decide sets just before this call, and every other entry is kept lower case as a
            // glob pattern.
            choice.bypass_plain_names = true;
        } else if (lower == "<-loopback>") {
            choice.bypass_loopback = false;
        } else {
            choice.bypass.push_back(lower);
        }
    }
}

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) out += (out.empty() ? "" : ", ") + item;
    return out;
}

}  // namespace

EnvLookup process_environment() {
    return [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
}

Choice decide(const Json& configured, const platform::SystemProxy& system, const EnvLookup& env) {
    Choice choice;
    // A configured string wins outright. The NONE value, in any case, means a direct connection.
    // Any other non-blank value is the proxy for both schemes, with no bypass at all. A blank
    // string or a non-string falls through to the system settings.
    if (configured.is_string()) {
        std::string value(trim(configured.get_ref<const std::string&>()));
        if (ascii_lower(value) == NONE) {
            choice.source = Source::config_none;
            return choice;
        }
        if (!value.empty()) {
            choice.source = Source::config;
            choice.http = choice.https = value;
            return choice;
        }
    }
    if (system.available && !system.proxy.empty()) {
        choice.source = Source::windows;
        choice.bypass_loopback = true;
        read_windows_proxy(system.proxy, choice);
        read_windows_bypass(system.bypass, choice);
        if (!system.auto_config_url.empty()) choice.ignored_auto_config = system.auto_config_url;
        return choice;
    }
    // Windows auto-detection or an auto-config script without a manual proxy leaves both addresses
    // empty, so every request goes direct. The script address, or "auto-detect", is kept only so
    // the description can say it was not followed.
    if (system.available && (system.auto_detect || !system.auto_config_url.empty())) {
        choice.ignored_auto_config = system.auto_config_url.empty() ? "auto-detect" : system.auto_config_url;
        return choice;
    }
    // curl's names: http_proxy only in lower case (a CGI program sees HTTP_PROXY from
    // its request), the others in either.
    auto all = first_set(env, {"all_proxy", "ALL_PROXY"});
    // Each scheme falls back to all_proxy when its own variable is unset or blank: with only
    // ALL_PROXY set, both schemes use it.
    choice.https = first_set(env, {"https_proxy", "HTTPS_PROXY"}).value_or(all.value_or(""));
    choice.http = first_set(env, {"http_proxy"}).value_or(all.value_or(""));
    // No proxy from the environment returns the default choice, so no_proxy is not read at all.
    if (choice.http.empty() && choice.https.empty()) return choice;
    choice.source = Source::environment;
    choice.bypass_loopback = true;
    if (auto list = first_set(env, {"no_proxy", "NO_PROXY"})) choice.bypass = split(*list, ", \t");
    return choice;
}

std::string host_of(std::string_view url) {
    auto scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos) return {};
    std::string_view rest = url.substr(scheme_end + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
    std::string_view host;
    if (!rest.empty() && rest.front() == '[') {
        auto close = rest.find(']');
        if (close == std::string_view::npos) return {};
        host = rest.substr(1, close - 1);
    } else {
        host = rest.substr(0, rest.find(':'));
    }
    std::string out = ascii_lower(host);
    while (!out.empty() && out.back() == '.') out.pop_back();
    return out;
}

bool is_loopback(std::string_view host) {
    std::string h = ascii_lower(host);
    if (h == "localhost" || h.ends_with(".localhost")) return true;
    if (h == "::1" || h == "0:0:0:0:0:0:0:1") return true;
    auto v4 = parse_ipv4(h.starts_with("::ffff:") ? std::string_view(h).substr(7) : std::string_view(h));
    return v4 && (*v4)[0] == 127;
}

std::string for_url(const Choice& choice, std::string_view url) {
    // Only a URL starting "https:", in any case, uses the https proxy; every other scheme uses the
    // http one.
    const bool https = ascii_lower(url.substr(0, 6)) == "https:";
    const std::string& proxy = https ? choice.https : choice.http;
    // A configured proxy applies to every host, loopback included, with no bypass.
    if (proxy.empty() || choice.source == Source::config) return proxy;
    const std::string host = host_of(url);
    // A URL whose host cannot be read keeps the proxy instead of being bypassed.
    if (host.empty()) return proxy;
    if (choice.bypass_loopback && is_loopback(host)) return {};
    if (choice.source == Source::windows) {
        // A plain name is a host with neither a dot nor a colon, so IP addresses never count as
        // plain names.
        if (choice.bypass_plain_names && host.find_first_of(".:") == std::string::npos) return {};
        for (const auto& pattern : choice.bypass) {
            if (glob_matches(pattern, host)) return {};
        }
        return proxy;
    }
    for (const auto& entry : choice.bypass) {
        if (no_proxy_matches(entry, host)) return {};
    }
    return proxy;
}

std::string without_credentials(std::string_view address) {
    auto scheme_end = address.find("://");
    size_t start = scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
    // The last '@' ends the credentials, whatever they hold ('/' included): a proxy's
    // address has no '@' of its own after its host.
    auto at = address.rfind('@');
    if (at == std::string_view::npos || at < start) return std::string(address);
    return std::string(address.substr(0, start)) + std::string(address.substr(at + 1));
}

std::string describe(const Choice& choice) {
    std::string out;
    switch (choice.source) {
        case Source::config_none: return "proxy: nenhum (\"none\" na configuração) — conexão direta";
        // For a configured proxy the https address is shown; decide sets it equal to the http one.
        case Source::config: return "proxy: " + without_credentials(choice.https) + " (configuração)";
        case Source::direct: out = "proxy: nenhum — conexão direta"; break;
        case Source::windows:
        case Source::environment: {
            out = "proxy: ";
            // One shared address is shown once; otherwise each scheme is named, with "direto" for
            // an empty address.
            if (choice.http == choice.https) {
                out += without_credentials(choice.https);
            } else {
                out += "https " + (choice.https.empty() ? std::string("direto") : without_credentials(choice.https));
                out += ", http " + (choice.http.empty() ? std::string("direto") : without_credentials(choice.http));
            }
            out += choice.source == Source::windows ? " (configurações de Internet do Windows)"
                                                    : " (variáveis de ambiente)";
            std::vector<std::string> direct;
            if (choice.bypass_loopback) direct.emplace_back("loopback");
            if (choice.bypass_plain_names) direct.emplace_back("<local>");
            direct.insert(direct.end(), choice.bypass.begin(), choice.bypass.end());
            if (!direct.empty()) out += "; direto para " + joined(direct);
            break;
        }
    }
    if (!choice.ignored_auto_config.empty()) {
        out += "; configuração automática de proxy do Windows (" + without_credentials(choice.ignored_auto_config) +
               ") não seguida";
    }
    return out;
}

Choice start(const Json& configured) {
    auto log = applog::get("ostrel.client");
    // A non-string "proxy" value is only warned about; decide then treats it as unset and goes on
    // to the system settings.
    if (!configured.is_null() && !configured.is_string()) {
        log->warn("chave \"proxy\" da configuração ignorada: não é texto");
    }
    Choice choice = decide(configured, platform::system_proxy(), process_environment());
    log->info("{}", describe(choice));
    // The choice is logged before it is put in force; the logged text never carries proxy
    // credentials.
    set_in_force(choice);
    return choice;
}

}  // namespace ostrel::proxy
