// The tray icon on real widgets, offscreen: its tooltip, its menu and what the menu
// reports, and the state dot and badge as painted.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include "i18n/i18n.h"
#include "notify/tray.h"
#include "support/qt/color.h"

using namespace ostrel::notify;
using ostrel::testing::color_distance;

namespace {

QIcon plain_icon() {
    QPixmap pixmap(64, 64);
    pixmap.fill(QColor(0x20, 0x40, 0x80));
    return QIcon(pixmap);
}

QStringList texts(const QMenu& menu) {
    QStringList out;
    for (const QAction* action : menu.actions()) {
        if (!action->isSeparator()) out << action->text();
    }
    return out;
}

QAction* action_named(const QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions()) {
        if (action->text() == text) return action;
    }
    return nullptr;
}

}  // namespace

class TrayTest : public QObject {
    Q_OBJECT
  private slots:
    void init() { ostrel::i18n::set_language("pt"); }

    void tooltip_and_menu_follow_state_count_switches_and_language() {
        Tray tray(plain_icon());
        tray.set_connection(Connection::connected);
        tray.set_unread(3);
        tray.set_switches(true, false);
        QCOMPARE(tray.tooltip(), QStringLiteral("OstrelMonitor\n● conectado · 3 não lidas"));
        QCOMPARE(texts(tray.menu()), (QStringList{QStringLiteral("Ocultar janela"), QStringLiteral("Alarme"),
                                                  QStringLiteral("Voz"), QStringLiteral("Sair")}));
        QVERIFY(action_named(tray.menu(), QStringLiteral("Alarme"))->isChecked());
        QVERIFY(!action_named(tray.menu(), QStringLiteral("Voz"))->isChecked());
        tray.set_window_shown(false);
        ostrel::i18n::set_language("es");
        tray.relabel();
        QCOMPARE(texts(tray.menu()), (QStringList{QStringLiteral("Mostrar ventana"), QStringLiteral("Alarma"),
                                                  QStringLiteral("Voz"), QStringLiteral("Salir")}));
        QCOMPARE(tray.tooltip(), QStringLiteral("OstrelMonitor\n● conectado · 3 sin leer"));
    }

    // Reflecting the switches is silent; the user's choices in the menu are reported.
    void the_menu_reports_choices_and_reflecting_a_state_does_not() {
        Tray tray(plain_icon());
        QSignalSpy alarm(&tray, &Tray::alarm_toggled);
        QSignalSpy voice(&tray, &Tray::voice_toggled);
        QSignalSpy show_hide(&tray, &Tray::show_hide_requested);
        QSignalSpy quit(&tray, &Tray::quit_requested);
        tray.set_switches(true, true);
        QCOMPARE(alarm.count() + voice.count(), 0);
        action_named(tray.menu(), QStringLiteral("Alarme"))->trigger();
        action_named(tray.menu(), QStringLiteral("Ocultar janela"))->trigger();
        action_named(tray.menu(), QStringLiteral("Sair"))->trigger();
        QCOMPARE(alarm.count(), 1);
        QCOMPARE(alarm.at(0).at(0).toBool(), false);
        QCOMPARE(voice.count(), 0);
        QCOMPARE(show_hide.count(), 1);
        QCOMPARE(quit.count(), 1);
    }

    void the_picture_shows_the_state_dot_and_a_badge_only_with_unread_items() {
        Tray tray(plain_icon());
        const int side = 64;
        const QPoint dot(side * 3 / 16, side - side * 3 / 16);  // the dot's centre
        const QPoint badge(side / 3 + side / 8, side / 4);      // inside the badge, left of its digits
        tray.set_connection(Connection::connected);
        QImage picture = tray.picture(side);
        QVERIFY(color_distance(picture.pixel(dot), QColor(0x2e, 0xa0, 0x43)) < 30);
        QVERIFY(color_distance(picture.pixel(badge), QColor(0x20, 0x40, 0x80)) < 30);  // no badge: the icon
        tray.set_connection(Connection::expired);
        tray.set_unread(7);
        picture = tray.picture(side);
        QVERIFY(color_distance(picture.pixel(dot), QColor(0xd0, 0x30, 0x30)) < 30);
        QVERIFY(color_distance(picture.pixel(badge), QColor(0xc6, 0x28, 0x28)) < 30);
    }
};

QTEST_MAIN(TrayTest)
#include "tray_test.moc"
