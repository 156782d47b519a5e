#pragma once
// The toolkit's own texts (the standard buttons of dialogs, the entries' context menus)
// in the client's language, from Qt's translation files where they are installed.
#include <string>

namespace ostrel::ui {

// Replaces the toolkit's translation with the one of `code` ("pt", "en", "es"); English,
// or a language whose file is missing, leaves Qt's own English texts. Returns whether a
// translation is in force. UI thread only.
bool use_toolkit_language(const std::string& code);

}  // namespace ostrel::ui
