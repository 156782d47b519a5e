#pragma once
// Message catalogue (Portuguese, English, Spanish) and the one process-wide active
// language. Portuguese is the base: every lookup falls back to it.
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/json.h"

namespace ostrel::i18n {

inline constexpr std::array<std::string_view, 3> LANGS{"pt", "en", "es"};

// Display code of a language in the toolbar menu ("BR", "EN", "ES"); the code itself
// when it has none.
std::string lang_display(std::string_view code);

// Named values for placeholders, already in their plain text form.
using Vars = std::vector<std::pair<std::string, std::string>>;

// Text of `key` in the active language (Portuguese, then the key itself, when
// missing). With values, every {name} is filled; when a placeholder has no value or
// a brace is unpaired, the text is returned unfilled.
std::string t(std::string_view key, const Vars& vars = {});
// The same with the values of a JSON object (a StatusMessage's vars).
std::string t_json(std::string_view key, const Json& vars);

// Makes `code` active when it is "pt", "en" or "es", else "pt"; returns the active code.
std::string set_language(std::string_view code);
std::string get_lang();

// Value of field `base` of a news record as shown in the active language.
std::string pick_field(const Json& item, std::string_view base);

// Language of the operating system: LC_ALL, LC_MESSAGES, LANG, then the locale.
std::string detect_os_language();
// The decision of detect_os_language over given candidates, in order.
std::string detect_language_from(const std::vector<std::string>& candidates);

// The catalogue itself, for tests and tools: keys in catalogue order, and the raw
// text of a key in one language (nullptr when absent).
const std::vector<std::string>& catalogue_keys();
const std::string* catalogue_text(std::string_view lang, std::string_view key);

}  // namespace ostrel::i18n

namespace ostrel {

// The translated sentiment label in capitals; a sentiment the catalogue does not know
// shows as itself, and an empty one as neutral.
std::string _sent_label(std::string_view sentimento);

}  // namespace ostrel
