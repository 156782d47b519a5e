/*
 * Looks up catalogue texts by key in the active language, fills {name} placeholders, and picks a
 * language from candidate locale strings. The catalogue is indexed once, on first use, into a map
 * from key to entry. lookup() takes the active language's column, and t() falls back to the key
 * itself when the key is absent. The active language is an atomic index into LANGS, and
 * set_language stores only valid indexes.
 */
#include "i18n/i18n.h"

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <locale>
#include <optional>
#include <unordered_map>

#include "i18n/catalogue.h"
#include "util/text.h"
#include "util/unicode.h"

namespace ostrel::i18n {

namespace {

// The active language as an index into LANGS; read and written whole.
std::atomic<int> g_active{0};

// An exact, case-sensitive match against LANGS; -1 when the code is not there.
int lang_index(std::string_view code) {
    for (size_t i = 0; i < LANGS.size(); ++i) {
        if (LANGS[i] == code) return static_cast<int>(i);
    }
    return -1;
}

// The string_view keys point into the catalogue entries' own keys, and emplace keeps the first
// entry when keys repeat.
const std::unordered_map<std::string_view, const CatalogueEntry*>& index() {
    static const auto map = [] {
        std::unordered_map<std::string_view, const CatalogueEntry*> m;
        for (const auto& entry : catalogue()) m.emplace(entry.key, &entry);
        return m;
    }();
    return map;
}

bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Fills every {name}; nullopt when a name has no value or a brace is unpaired.
std::optional<std::string> fill(const std::string& text, const Vars& vars) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A closing brace with no opening one fails the whole fill: "a}b" gives nullopt at once.
        if (c == '}') return std::nullopt;
        if (c != '{') {
            out += c;
            continue;
        }
        // The name runs to the next closing brace, so "{a{b}" fails the name-character check on
        // the inner brace.
        size_t close = text.find('}', i + 1);
        if (close == std::string::npos) return std::nullopt;
        std::string_view name(text.data() + i + 1, close - i - 1);
        if (name.empty()) return std::nullopt;
        for (char n : name) {
            if (!is_name_char(n)) return std::nullopt;
        }
        const std::string* value = nullptr;
        // When vars repeat a name, the last matching pair wins.
        for (const auto& [k, v] : vars) {
            if (k == name) value = &v;
        }
        if (value == nullptr) return std::nullopt;
        out += *value;
        // Jumps to the closing brace; the loop's ++i then moves past it.
        i = close;
    }
    return out;
}

const std::string& lookup(std::string_view key, const std::string& fallback) {
    const auto& map = index();
    auto it = map.find(key);
    if (it == map.end()) return fallback;
    // The index is always 0 to 2, because set_language maps unknown codes to 0.
    return it->second->texts[static_cast<size_t>(g_active.load())];
}

std::optional<std::string> code_of_full_name(std::string_view name) {
    static const std::pair<std::string_view, std::string_view> names[] = {
        {"portuguese", "pt"}, {"português", "pt"}, {"english", "en"},    {"inglês", "en"},
        {"spanish", "es"},    {"espanhol", "es"},  {"castellano", "es"}, {"castilian", "es"},
    };
    for (const auto& [full, code] : names) {
        if (full == name) return std::string(code);
    }
    return std::nullopt;
}

// "en_US.UTF-8" → "en_US"; "C" stays "C".
std::string language_part(const std::string& locale_name) {
    return locale_name.substr(0, locale_name.find_first_of(".@"));
}

}  // namespace

std::string lang_display(std::string_view code) {
    if (code == "pt") return "BR";
    if (code == "en") return "EN";
    if (code == "es") return "ES";
    return std::string(code);
}

std::string t(std::string_view key, const Vars& vars) {
    const std::string key_text(key);
    const std::string& text = lookup(key, key_text);
    // Without vars the text is returned raw, so its braces are never checked.
    if (vars.empty()) return text;
    auto filled = fill(text, vars);
    // On any fill failure the unfilled text is shown: "{n} items" with no n stays "{n} items".
    return filled ? *filled : text;
}

std::string t_json(std::string_view key, const Json& vars) {
    Vars list;
    if (vars.is_object()) {
        // A vars value that is not an object gives an empty list, and then t() returns the raw
        // text.
        for (const auto& [name, value] : vars.items()) list.emplace_back(name, text_of(value));
    }
    return t(key, list);
}

std::string set_language(std::string_view code) {
    int idx = lang_index(code);
    // The return value tells the caller what was actually set: "fr" gives "pt".
    g_active.store(idx < 0 ? 0 : idx);
    return get_lang();
}

std::string get_lang() { return std::string(LANGS[static_cast<size_t>(g_active.load())]); }

std::string pick_field(const Json& item, std::string_view base) {
    if (!item.is_object()) return "";
    const std::string lang = get_lang();
    // Other languages first try a suffixed field, for base "manchete" and language "en" the field
    // "manchete_en". It is used only when it is not null and not blank after trimming; otherwise
    // the base field is shown.
    if (lang != "pt") {
        auto it = item.find(std::string(base) + "_" + lang);
        if (it != item.end() && !it->is_null()) {
            std::string text = text_of(*it);
            if (!unicode::trim(text).empty()) return text;
        }
    }
    auto it = item.find(base);
    // A missing or falsy base field shows as an empty string.
    if (it == item.end() || is_falsy(*it)) return "";
    return text_of(*it);
}

std::string detect_language_from(const std::vector<std::string>& candidates) {
    for (const auto& candidate : candidates) {
        std::string value = unicode::to_lower(unicode::trim(candidate));
        // Dashes become underscores, so "pt-BR" and "pt_BR" both give the prefix "pt".
        for (char& c : value) {
            if (c == '-') c = '_';
        }
        std::string prefix = value.substr(0, value.find('_'));
        if (lang_index(prefix) >= 0) return prefix;
        // Full names are matched too: "English_United States.1252" is lowercased to the prefix
        // "english", which gives "en".
        if (auto code = code_of_full_name(prefix)) return *code;
    }
    // With no recognised candidate the language is Portuguese.
    return "pt";
}

std::string detect_os_language() {
    std::vector<std::string> candidates;
    // Candidates are gathered in the POSIX order of precedence, and empty variables are skipped.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(var);
        if (value != nullptr && *value != '\0') candidates.emplace_back(value);
    }
#ifdef LC_MESSAGES  // POSIX; the Windows C runtime has no such category
    if (const char* current = std::setlocale(LC_MESSAGES, nullptr)) {
        std::string part = language_part(current);
        if (!part.empty()) candidates.push_back(part);
    }
#endif
    try {
        // std::locale("") throws when the environment names a locale the runtime cannot build,
        // hence the catch.
        std::string part = language_part(std::locale("").name());
        if (!part.empty()) candidates.push_back(part);
    } catch (...) {
        // The system's default locale is an optional source.
    }
    return detect_language_from(candidates);
}

const std::vector<std::string>& catalogue_keys() {
    // Every entry's key in catalogue order, duplicates included, built once for the process.
    static const auto keys = [] {
        std::vector<std::string> out;
        for (const auto& entry : catalogue()) out.push_back(entry.key);
        return out;
    }();
    return keys;
}

const std::string* catalogue_text(std::string_view lang, std::string_view key) {
    int idx = lang_index(lang);
    if (idx < 0) return nullptr;
    auto it = index().find(key);
    // Unlike t(), this gives nullptr, not a fallback, when the language or the key is absent.
    return it == index().end() ? nullptr : &it->second->texts[static_cast<size_t>(idx)];
}

}  // namespace ostrel::i18n

namespace ostrel {

std::string _sent_label(std::string_view sentimento) {
    std::string value = unicode::to_lower(sentimento);
    if (value.empty()) value = "neutro";
    const std::string key = "sent." + value;
    std::string label = i18n::t(key);
    // t() returns the key itself when the catalogue has no entry, so that case is spotted here and
    // the lowercased value shows instead: "Alta" with no entry shows as "ALTA".
    if (label == key) label = value;
    return unicode::to_upper(label);
}

}  // namespace ostrel
