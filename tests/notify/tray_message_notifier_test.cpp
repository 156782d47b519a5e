// Notifications as the tray icon's message, the back-end where the desktop has no
// notification service of its own: the messages a burst shows, and a click on the
// message (reported by the tray's icon) raising the window at the items of the message
// on screen, once. On a real tray offscreen; the message itself is recorded.
#include <QApplication>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

#include "i18n/i18n.h"
#include "notify/tray.h"
#include "notify/tray_message_notifier.h"

using namespace ostrel::notify;
using namespace std::chrono_literals;

namespace {

Alert alert(const std::string& hash) { return {hash, "POSITIVO · impacto 85", "Manchete " + hash}; }

// A tray with the notifier wired to it as the client wires them, the messages recorded.
struct Wired {
    Wired() : tray(QIcon()) {
        QObject::connect(&tray, &Tray::message_clicked, &notifier, &TrayMessageNotifier::on_message_clicked);
    }
    // What the user's click on the message makes the tray's icon report.
    void click() { emit tray.findChild<QSystemTrayIcon*>()->messageClicked(); }

    Tray tray;
    QStringList shown;  // "title | body" of each message, in order
    TrayMessageNotifier notifier{[this](const QString& title, const QString& body) {
        shown << title + QStringLiteral(" | ") + body;
        tray.show_message(title, body);
    }};
    QSignalSpy activated{&notifier, &Notifier::activated};
    QSignalSpy answered{&notifier, &Notifier::answered};
};

QStringList hashes(const QSignalSpy& spy, int at) { return spy.at(at).at(0).toStringList(); }

}  // namespace

class TrayMessageNotifierTest : public QObject {
    Q_OBJECT
  private slots:
    void init() { ostrel::i18n::set_language("pt"); }

    // A burst: each notice takes the place of the message; a click stands for the whole
    // burst, a second click for nothing; the next burst starts a message of its own.
    void a_burst_is_one_message_and_a_click_reports_its_items_once() {
        Wired w;
        BurstGrouper burst;
        const auto t0 = BurstGrouper::Clock::now();
        w.click();  // no message yet
        QCOMPARE(w.activated.count(), 0);

        w.notifier.show(burst.add(alert("h1"), t0));
        w.notifier.show(burst.add(alert("h2"), t0 + 1s));
        w.notifier.show(burst.add(alert("h3"), t0 + 2s));
        QCOMPARE(w.shown, (QStringList{QStringLiteral("POSITIVO · impacto 85 | Manchete h1"),
                                       QStringLiteral("2 notícias importantes | • Manchete h2\n• Manchete h1"),
                                       QStringLiteral("3 notícias importantes | • Manchete h3\n• Manchete h2\n"
                                                      "• Manchete h1")}));
        QCOMPARE(w.answered.count(), 3);
        QVERIFY(w.answered.at(2).at(0).toBool());

        w.click();
        w.click();
        QCOMPARE(w.activated.count(), 1);
        QCOMPARE(hashes(w.activated, 0),
                 (QStringList{QStringLiteral("h1"), QStringLiteral("h2"), QStringLiteral("h3")}));

        burst.reset();  // the window was raised
        w.notifier.show(burst.add(alert("h4"), t0 + 3s));
        w.click();
        QCOMPARE(w.activated.count(), 2);
        QCOMPARE(hashes(w.activated, 1), QStringList{QStringLiteral("h4")});
    }

    // A click reports the message on screen: the latest one, not the first of a new
    // burst's predecessor.
    void a_click_after_a_new_burst_reports_only_the_new_message() {
        Wired w;
        BurstGrouper burst;
        const auto t0 = BurstGrouper::Clock::now();
        w.notifier.show(burst.add(alert("a1"), t0));
        w.notifier.show(burst.add(alert("a2"), t0 + 1s));
        w.notifier.show(burst.add(alert("b1"), t0 + 60s));  // long after: a burst of its own
        QCOMPARE(w.shown.last(), QStringLiteral("POSITIVO · impacto 85 | Manchete b1"));
        w.click();
        QCOMPARE(w.activated.count(), 1);
        QCOMPARE(hashes(w.activated, 0), QStringList{QStringLiteral("b1")});
    }
};

QTEST_MAIN(TrayMessageNotifierTest)
#include "tray_message_notifier_test.moc"
