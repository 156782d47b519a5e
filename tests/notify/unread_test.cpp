// The unread count in the window title and the tray's tooltip and badge.
#include <gtest/gtest.h>

#include "i18n/i18n.h"
#include "notify/unread.h"

using namespace ostrel::notify;

namespace {

TEST(Unread, TitleAndBadgeCarryTheCountOnlyWhenThereIsOne) {
    struct Case {
        int unread;
        const char* title;
        const char* badge;
    };
    for (const Case& c : {Case{0, "Ostrel", ""}, Case{-1, "Ostrel", ""}, Case{1, "(1) Ostrel", "1"},
                          Case{99, "(99) Ostrel", "99"}, Case{100, "(100) Ostrel", "99+"}}) {
        EXPECT_EQ(window_title("Ostrel", c.unread), c.title) << c.unread;
        EXPECT_EQ(badge_text(c.unread), c.badge) << c.unread;
    }
}

TEST(Unread, TooltipSaysTheStateAndTheCountInTheActiveLanguage) {
    ostrel::i18n::set_language("pt");
    EXPECT_EQ(tray_tooltip(Connection::connected, 0), "OstrelMonitor\n● conectado");
    EXPECT_EQ(tray_tooltip(Connection::connected, 3), "OstrelMonitor\n● conectado · 3 não lidas");
    EXPECT_EQ(tray_tooltip(Connection::expired, 0), "OstrelMonitor\n⚠ token expirado");
    ostrel::i18n::set_language("en");
    EXPECT_EQ(tray_tooltip(Connection::reconnecting, 2), "OstrelMonitor\n● reconnecting… · 2 unread");
    EXPECT_EQ(tray_tooltip(Connection::connecting, 0), "OstrelMonitor\nconnecting…");
    ostrel::i18n::set_language("pt");
}

}  // namespace
