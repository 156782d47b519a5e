#pragma once
// What the window title and the tray say while the window is in the background: the
// number of items that arrived since it was last active, and the connection state.
// Qt-free; texts in the active language.
#include <string>

#include "relay/connection.h"

namespace ostrel::notify {

using feed::Connection;

// "(3) Ostrel" while `unread` items wait; `base` as it is otherwise.
std::string window_title(const std::string& base, int unread);

// "OstrelMonitor\n● conectado · 3 não lidas": the tray icon's tooltip.
std::string tray_tooltip(Connection state, int unread);

// The count as the tray's badge shows it: "" for none, "99+" beyond 99.
std::string badge_text(int unread);

}  // namespace ostrel::notify
