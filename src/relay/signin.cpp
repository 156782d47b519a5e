/*
 * Parses sign-in input and manages the device id and the account JWT. trim_unicode strips ASCII
 * and Unicode white space from pasted text, working on UTF-8 bytes through space_at, before
 * extract_token looks for the token. jwt_expired reads the JWT payload with a local base64url
 * decoder and the fast JSON parser. resolve_jwt keeps a stored JWT while it has not expired and
 * otherwise asks the relay through exchange_magic_for_jwt. Configuration writes go through the
 * store's change callbacks.
 */
#include "relay/signin.h"

#include <array>
#include <chrono>

#include "platform/platform.h"
#include "relay/relay_api.h"
#include "util/json.h"
#include "util/json_fast.h"

namespace ostrel::feed {

namespace {

// Length in bytes of the white-space character at `pos` (Unicode white space, as a
// pasted link may carry a no-break space), or 0.
size_t space_at(std::string_view text, size_t pos) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char c = byte(pos);
    // The one-byte spaces are the ASCII blank, tab through carriage return, and 0x1C-0x1F. C2 85
    // and C2 A0 are the two-byte forms of U+0085 and U+00A0.
    if (c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F)) return 1;
    if (c == 0xC2 && pos + 1 < text.size() && (byte(pos + 1) == 0x85 || byte(pos + 1) == 0xA0)) return 2;
    if (pos + 2 >= text.size()) return 0;
    // Decodes a three-byte sequence and keeps it only if the lead byte is 1110xxxx and both
    // followers are 10xxxxxx. For example, E2 80 AF gives 0x2000 | 0x2F = 0x202F, which is in the
    // list, so 3 is returned.
    unsigned cp = ((c & 0x0Fu) << 12) | ((byte(pos + 1) & 0x3Fu) << 6) | (byte(pos + 2) & 0x3Fu);
    if ((c & 0xF0u) != 0xE0u || (byte(pos + 1) & 0xC0u) != 0x80u || (byte(pos + 2) & 0xC0u) != 0x80u) return 0;
    bool space = cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
                 cp == 0x205F || cp == 0x3000;
    return space ? 3 : 0;
}

std::string_view trim_unicode(std::string_view text) {
    while (!text.empty()) {
        size_t n = space_at(text, 0);
        if (n == 0) break;
        text.remove_prefix(n);
    }
    // From the end: find the last position that does not start a trailing space run.
    size_t keep = 0;
    // Scans forward so that a multi-byte character is never split: after each non-space character,
    // keep moves past its continuation bytes. For "ab" followed by C2 A0, keep ends at 2.
    for (size_t i = 0; i < text.size();) {
        size_t n = space_at(text, i);
        if (n == 0) {
            n = 1;
            keep = i + 1;
            while (keep < text.size() && (static_cast<unsigned char>(text[keep]) & 0xC0u) == 0x80u) ++keep;
            i = keep;
        } else {
            i += n;
        }
    }
    return text.substr(0, keep);
}

int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-' || c == '+') return 62;
    if (c == '_' || c == '/') return 63;
    return -1;
}

// base64url (the standard alphabet is accepted too) of text padded to a multiple of 4.
std::optional<std::string> base64_decode(std::string_view text) {
    // The input must be whole groups of 4 characters with at most two trailing '='. An '='
    // anywhere else fails base64_value. Bits left after the last full byte are dropped, so 3 data
    // characters (18 bits) give 2 bytes.
    if (text.size() % 4 != 0) return std::nullopt;
    size_t data_len = text.size();
    while (data_len > 0 && text[data_len - 1] == '=') --data_len;
    if (text.size() - data_len > 2) return std::nullopt;
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (size_t i = 0; i < data_len; ++i) {
        int v = base64_value(text[i]);
        if (v < 0) return std::nullopt;
        buffer = (buffer << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFFu);
        }
    }
    return out;
}

double now_seconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

std::string extract_token(std::string_view raw) {
    std::string_view text = trim_unicode(raw);
    // Starting at 1 means "t=" must follow a delimiter. A "t=" at index 0 is no match, and the
    // whole trimmed text is returned instead.
    for (size_t i = 1; i + 1 < text.size(); ++i) {
        char before = text[i - 1];
        if (text[i] != 't' || text[i + 1] != '=') continue;
        if (before != '#' && before != '&' && before != '?' && before != '/') continue;
        size_t start = i + 2;
        size_t end = start;
        while (end < text.size() && text[end] != '&' && space_at(text, end) == 0) ++end;
        // An empty value, as in "?t=&", is skipped and the search goes on for a later "t=".
        if (end > start) return std::string(text.substr(start, end - start));
    }
    return std::string(text);
}

std::string new_device_id() {
    std::array<unsigned char, 16> bytes{};
    platform::random_bytes(bytes.data(), bytes.size());
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0Fu) | 0x40u);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3Fu) | 0x80u);  // RFC 4122 variant
    static constexpr char HEX[] = "0123456789abcdef";
    std::string id;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 split the 32 hex digits into 8-4-4-4-12, 36
        // characters in all.
        if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
        id += HEX[bytes[i] >> 4];
        id += HEX[bytes[i] & 0x0Fu];
    }
    return id;
}

std::string get_or_create_device_id(config::Store& store) {
    std::string stored(trim_unicode(text_of(store.get("device_id", ""))));
    // This fast path reads without the change callback; only an empty value goes on to create and
    // store a new id.
    if (!stored.empty()) return stored;
    std::string result;
    store.change([&result](config::Config& conf) {
        // Another thread may have created one meanwhile: keep it.
        std::string current(trim_unicode(text_of(conf.value("device_id", Json("")))));
        result = current.empty() ? new_device_id() : current;
        conf["device_id"] = result;
    });
    return result;
}

bool jwt_expired(std::string_view jwt, std::optional<double> now) {
    size_t first = jwt.find('.');
    if (first == std::string_view::npos) return false;
    std::string_view rest = jwt.substr(first + 1);
    std::string payload(rest.substr(0, rest.find('.')));
    // Restores the padding that base64url leaves out: a 10-character payload gets 2 '='. A
    // 9-character one gets 3, which base64_decode rejects, so that token counts as not expired.
    payload.append((4 - payload.size() % 4) % 4, '=');
    auto decoded = base64_decode(payload);
    if (!decoded) return false;
    auto claims = parse_json_fast(*decoded);
    if (!claims || !claims->is_object()) return false;
    auto exp = claims->find("exp");
    if (exp == claims->end() || !exp->is_number()) return false;
    // The comparison is strict, so an exp equal to now is not yet expired.
    return exp->get<double>() < now.value_or(now_seconds());
}

std::string resolve_jwt(config::Store& store, const std::string& relay_host, const std::string& token) {
    std::string jwt(trim_unicode(text_of(store.get("jwt", ""))));
    if (!jwt.empty() && jwt_expired(jwt)) {
        jwt.clear();
        // The expired JWT is dropped through change_in_memory, unlike the fresh JWT below, which
        // goes through change.
        store.change_in_memory([](config::Config& conf) { conf["jwt"] = ""; });
    }
    if (!jwt.empty()) return jwt;
    std::string fresh = exchange_magic_for_jwt(relay_host, token);
    // A failed exchange stores nothing. Callers then fall back to the feed token through
    // feed_credential.
    if (fresh.empty()) return "";
    store.change([&fresh](config::Config& conf) { conf["jwt"] = fresh; });
    return fresh;
}

}  // namespace ostrel::feed
