#include "notify/unread.h"

#include "i18n/i18n.h"

namespace ostrel::notify {
namespace {

constexpr int BADGE_MAX = 99;

const char* state_key(Connection state) {
    switch (state) {
        case Connection::connected: return "status.connected";
        case Connection::reconnecting: return "tray.reconnecting";
        case Connection::expired: return "status.token_expired";
        case Connection::connecting:
        case Connection::none:
        case Connection::trouble: break;
    }
    return "status.connecting";
}

}  // namespace

std::string window_title(const std::string& base, int unread) {
    return unread > 0 ? "(" + std::to_string(unread) + ") " + base : base;
}

std::string tray_tooltip(Connection state, int unread) {
    std::string text = "OstrelMonitor\n" + i18n::t(state_key(state));
    if (unread > 0) text += " · " + i18n::t("tray.unread", {{"n", std::to_string(unread)}});
    return text;
}

std::string badge_text(int unread) {
    if (unread <= 0) return {};
    return unread > BADGE_MAX ? std::to_string(BADGE_MAX) + "+" : std::to_string(unread);
}

}  // namespace ostrel::notify
