// The client in the background, on a real App: live items counted in the window title
// while the window is inactive, desktop notifications of the items that alert (one per
// burst, none while the service reports do-not-disturb, none for boot items, items below
// the rule or with the switch off), and a click on one raising the window at its item.
// Against a recording notification service on a private session bus.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include "app/app_fixture.h"
#include "feedview/tagged_text.h"
#include "i18n/i18n.h"
#include "notify/desktop_notifier.h"
#include "notify/notify_controller.h"
#include "notify/tray.h"
#include "private_bus.h"
#include "selection/selection_controller.h"
#include "selection/topics_window.h"
#include "ui/widgets.h"

using ostrel::App;
using ostrel::Json;
using ostrel::feed::make_event;
using ostrel::notify::DesktopNotifier;
using ostrel::testing::AppFixture;
using ostrel::testing::part;

namespace {

constexpr int LIMIT_MS = 20'000;
const char* NO_RELAY = R"({"relay_host": ""})";

// A negative item of impact 85 passes the siren's rule (no topic tags: financial).
Json news(const std::string& hash, const std::string& sentiment = "negativo", int impact = 85) {
    return {{"hash", hash}, {"manchete", "Manchete " + hash}, {"impacto", impact}, {"sentimento", sentiment}};
}

QString title_of(const App& app) { return app.root()->windowTitle(); }

}  // namespace

class NotifyAppTest : public QObject, ostrel::testing::NotificationRecorder {
    Q_OBJECT

    QProcess bus_;
    QProcess service_;
    QProcess tray_host_;
    QWidget elsewhere_;  // another window of the program, which counts as the client's own
    // A window without widgets stands for another application: while it has the focus,
    // no widget window of the program is active.
    QWindow other_application_;

    QString last_summary() const {
        const QJsonArray seen = calls();
        return seen.isEmpty() ? QString() : seen.last().toObject()[QStringLiteral("summary")].toString();
    }

    // Another application takes the focus: no window of this program is active.
    void leave(const App& app) {
        // Activations the start asked for (the window shown, the sign-in dialog closed)
        // come first.
        QCoreApplication::processEvents();
        other_application_.show();
        other_application_.requestActivate();
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeWindow() == nullptr && !app.root()->isActiveWindow(), LIMIT_MS);
    }
    // The user comes back from the other application.
    void come_back(const App& app) {
        other_application_.hide();
        app.root()->activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(app.root()->isActiveWindow(), LIMIT_MS);
    }
    static void put(App& app, const char* kind, const Json& item) {
        app.queue().put(make_event(kind, item));
        app.poll_once();
    }

  private slots:
    // A private session bus for this process, set before Qt first connects to one.
    void initTestCase() {
        ostrel::testing::start_bus_and_service(bus_, service_, LIMIT_MS);
        if (QTest::currentTestFailed()) return;
        tray_host_.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(OSTREL_TRAY_HOST)});
        QVERIFY(tray_host_.waitForStarted(LIMIT_MS));
        QTRY_VERIFY_WITH_TIMEOUT(QDBusConnection::sessionBus().interface()->isServiceRegistered(
                                     QStringLiteral("org.kde.StatusNotifierWatcher")),
                                 LIMIT_MS);
        elsewhere_.resize(200, 100);
        other_application_.resize(200, 100);
    }
    void cleanupTestCase() {
        for (QProcess* p : {&tray_host_, &service_, &bus_}) {
            p->kill();
            p->waitForFinished(LIMIT_MS);
        }
    }
    void init() {
        ostrel::testing::neutral_language();
        QVERIFY(control().call(QStringLiteral("Reset")).type() == QDBusMessage::ReplyMessage);
    }

    void an_alerting_item_while_inactive_is_one_notification_and_counts_until_active() {
        AppFixture f(NO_RELAY);
        App& app = *f.app;
        leave(app);
        put(app, "news", news("h1"));
        QTRY_COMPARE_WITH_TIMEOUT(calls().size(), 1, LIMIT_MS);
        const QJsonObject call = calls().at(0).toObject();
        QCOMPARE(call[QStringLiteral("app_name")].toString(), QStringLiteral("OstrelMonitor"));
        QCOMPARE(call[QStringLiteral("summary")].toString(), QStringLiteral("NEGATIVO · impacto 85"));
        QCOMPARE(call[QStringLiteral("body")].toString(), QStringLiteral("Manchete h1"));
        QCOMPARE(title_of(app), QStringLiteral("(1) Ostrel"));
        put(app, "news", news("h2", "positivo", 10));  // below the rule: counted, not shown
        QCOMPARE(title_of(app), QStringLiteral("(2) Ostrel"));

        come_back(app);
        QCOMPARE(title_of(app), QStringLiteral("Ostrel"));
        QCOMPARE(app.notifications().unread(), 0);
        // While the window is active nothing counts and nothing is shown; the next alert
        // after leaving starts a notification of its own.
        put(app, "news", news("h3"));
        QCOMPARE(title_of(app), QStringLiteral("Ostrel"));
        leave(app);
        put(app, "news", news("h4"));
        QTRY_COMPARE_WITH_TIMEOUT(calls().size(), 2, LIMIT_MS);
        QCOMPARE(calls().at(1).toObject()[QStringLiteral("body")].toString(), QStringLiteral("Manchete h4"));
        QCOMPARE(calls().at(1).toObject()[QStringLiteral("replaces_id")].toInt(), 0);
        QCOMPARE(title_of(app), QStringLiteral("(1) Ostrel"));
    }

    // The user in one of the client's windows other than the main one: an alerting item
    // counts nothing and shows nothing; once another application is active, it does.
    void a_window_of_the_client_active_keeps_everything_quiet_data() {
        QTest::addColumn<QString>("window");
        QTest::newRow("main window") << "main";
        QTest::newRow("shortcuts list") << "shortcuts";
        QTest::newRow("topics window") << "topics";
        QTest::newRow("another window of the program") << "other";
    }
    void a_window_of_the_client_active_keeps_everything_quiet() {
        QFETCH(QString, window);
        AppFixture f(NO_RELAY);
        App& app = *f.app;
        leave(app);
        QWidget* own = app.root();
        if (window == QLatin1String("shortcuts")) {
            ostrel::testing::click(part<QPushButton>(app.widgets(), "btn_help"));
            QTRY_VERIFY_WITH_TIMEOUT((own = QApplication::activeModalWidget()) != nullptr, LIMIT_MS);
        } else if (window == QLatin1String("topics")) {
            app.selection_controller().open_topics();
            own = app.selection_controller().windows().topics;
            QVERIFY(own != nullptr);
        } else if (window == QLatin1String("other")) {
            own = &elsewhere_;
            elsewhere_.show();
        }
        own->activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeWindow() == own->window(), LIMIT_MS);
        put(app, "news", news("here"));
        QCOMPARE(title_of(app), QStringLiteral("Ostrel"));
        QCOMPARE(app.notifications().unread(), 0);
        leave(app);
        put(app, "news", news("away"));
        QTRY_COMPARE_WITH_TIMEOUT(calls().size(), 1, LIMIT_MS);
        QCOMPARE(calls().at(0).toObject()[QStringLiteral("body")].toString(), QStringLiteral("Manchete away"));
        QCOMPARE(title_of(app), QStringLiteral("(1) Ostrel"));
        own->window()->activateWindow();
        QTRY_COMPARE_WITH_TIMEOUT(title_of(app), QStringLiteral("Ostrel"), LIMIT_MS);
        elsewhere_.hide();
    }

    void a_burst_of_five_is_one_notification_with_the_count() {
        AppFixture f(NO_RELAY);
        App& app = *f.app;
        leave(app);
        for (int i = 0; i < 5; ++i) app.queue().put(make_event("news", news("b" + std::to_string(i))));
        app.poll_once();
        QTRY_COMPARE_WITH_TIMEOUT(last_summary(), QStringLiteral("5 notícias importantes"), LIMIT_MS);
        QCOMPARE(open_count(), 1u);
        QCOMPARE(calls().last().toObject()[QStringLiteral("body")].toString(),
                 QStringLiteral("• Manchete b4\n• Manchete b3\n• Manchete b2\n…"));
        QCOMPARE(title_of(app), QStringLiteral("(5) Ostrel"));
    }

    // Items that must not notify, then one alerting live item: once its notification is
    // there, the earlier ones have been seen and none of them was shown.
    void boot_items_items_below_the_rule_and_the_switch_off_never_notify_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("sentiment");
        QTest::addColumn<int>("impact");
        QTest::addColumn<bool>("switch_off");
        QTest::addColumn<int>("unread");  // with the alerting item after it
        QTest::newRow("boot item") << "news_boot"
                                   << "negativo" << 85 << false << 1;
        QTest::newRow("negative below the siren") << "news"
                                                  << "negativo" << 59 << false << 2;
        QTest::newRow("positive below the bell") << "news"
                                                 << "positivo" << 74 << false << 2;
        QTest::newRow("neutral at the top") << "news"
                                            << "neutro" << 100 << false << 2;
        QTest::newRow("notifications switched off") << "news"
                                                    << "negativo" << 100 << true << 2;
    }
    void boot_items_items_below_the_rule_and_the_switch_off_never_notify() {
        QFETCH(QString, kind);
        QFETCH(QString, sentiment);
        QFETCH(int, impact);
        QFETCH(bool, switch_off);
        QFETCH(int, unread);
        AppFixture f(NO_RELAY);
        App& app = *f.app;
        QPushButton* toggle = part<QPushButton>(app.widgets(), "btn_notify");
        if (switch_off) {
            ostrel::testing::click(toggle);
            QCOMPARE(f.config().value("notifications", true), false);
        }
        leave(app);
        put(app, kind.toStdString().c_str(), news("quiet", sentiment.toStdString(), impact));
        if (switch_off) {
            ostrel::testing::click(toggle);  // a click does not make the window active
            QCOMPARE(f.config().value("notifications", false), true);
            QVERIFY(!app.root()->isActiveWindow());
        }
        put(app, "news", news("marker"));
        QTRY_COMPARE_WITH_TIMEOUT(calls().size(), 1, LIMIT_MS);
        QCOMPARE(calls().at(0).toObject()[QStringLiteral("body")].toString(), QStringLiteral("Manchete marker"));
        QCOMPARE(title_of(app), QStringLiteral("(%1) Ostrel").arg(unread));
    }

    void an_inhibited_service_shows_nothing_but_the_title_still_counts() {
        QVERIFY(control().call(QStringLiteral("SetInhibited"), true).type() == QDBusMessage::ReplyMessage);
        AppFixture f(NO_RELAY);
        App& app = *f.app;
        QSignalSpy answered(app.notifications().notifier(), &DesktopNotifier::answered);
        leave(app);
        put(app, "news", news("h1"));
        QTRY_COMPARE_WITH_TIMEOUT(answered.count(), 1, LIMIT_MS);
        QCOMPARE(answered.at(0).at(0).toBool(), false);
        QCOMPARE(calls().size(), 0);
        QCOMPARE(title_of(app), QStringLiteral("(1) Ostrel"));
    }

    // A click on a one-item notification raises the window at the item and opens its
    // article (without a relay, the fetch fails and says so at the item); a click
    // on a burst's notification raises the window at its first item, articles closed.
    // Another program's notification does nothing.
    void a_click_raises_the_window_at_the_item_and_a_foreign_one_does_nothing() {
        AppFixture f(NO_RELAY);
        App& app = *f.app;
        for (int i = 0; i < 60; ++i) put(app, "news", news("early" + std::to_string(i), "neutro", 0));
        QSignalSpy activated(app.notifications().notifier(), &DesktopNotifier::activated);
        // A click is ours once the service's answer with its id has reached the notifier.
        QSignalSpy answered(app.notifications().notifier(), &DesktopNotifier::answered);
        leave(app);
        put(app, "news", news("h1"));
        for (int i = 0; i < 60; ++i) put(app, "news", news("late" + std::to_string(i), "neutro", 0));
        QTRY_COMPARE_WITH_TIMEOUT(calls().size(), 1, LIMIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(answered.count(), 1, LIMIT_MS);
        const uint ours = calls().at(0).toObject()[QStringLiteral("id")].toInt();
        auto& feed = *part<ostrel::feedview::TaggedTextView>(app.widgets(), "feed");
        feed.scroll_to_end();
        const auto& entries = app.feed().actions().entries();
        const auto range_of = [&](const std::string& hash) {
            for (const auto& [n, e] : entries) {
                if (e.hash == hash) return feed.tag_ranges(QString::fromStdString(e.ver_tag)).front();
            }
            return ostrel::feedview::TextRange{};
        };
        QVERIFY(!feed.is_shown(range_of("h1").start));

        control().call(QStringLiteral("Invoke"), ours + 100, QStringLiteral("default"));
        control().call(QStringLiteral("Invoke"), ours, QStringLiteral("default"));
        QTRY_VERIFY_WITH_TIMEOUT(app.root()->isActiveWindow(), LIMIT_MS);
        QCOMPARE(activated.count(), 1);
        QVERIFY(feed.is_shown(range_of("h1").start));
        // The fetch fails without a relay, and says so at the item.
        const QString failed =
            QString::fromStdString(ostrel::i18n::t("feed.load_failed", {{"action", ostrel::i18n::t("feed.see")}}));
        QTRY_COMPARE_WITH_TIMEOUT(feed.text(range_of("h1")), failed, LIMIT_MS);

        // A burst of two: the window at its first item, no article opened.
        part<ostrel::ui::ElidingLabel>(app.widgets(), "connection_line")->show_text(QString());
        leave(app);
        put(app, "news", news("h2"));
        for (int i = 0; i < 60; ++i) put(app, "news", news("more" + std::to_string(i), "neutro", 0));
        put(app, "news", news("h3"));
        QTRY_COMPARE_WITH_TIMEOUT(last_summary(), QStringLiteral("2 notícias importantes"), LIMIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(answered.count(), 3, LIMIT_MS);
        const uint burst = calls().last().toObject()[QStringLiteral("id")].toInt();
        feed.scroll_to_end();
        QVERIFY(!feed.is_shown(range_of("h2").start));
        control().call(QStringLiteral("Invoke"), burst, QStringLiteral("default"));
        QTRY_VERIFY_WITH_TIMEOUT(app.root()->isActiveWindow(), LIMIT_MS);
        QCOMPARE(activated.count(), 2);
        QVERIFY(feed.is_shown(range_of("h2").start));
        QCOMPARE(part<ostrel::ui::ElidingLabel>(app.widgets(), "connection_line")->text(), QString());
        for (const auto& [n, e] : entries) QVERIFY(!e.expanded && !e.view_loading);
    }

    // With a tray host on the bus the client has a tray: its item registers with the
    // host, its tooltip says the connection state and the unread count, its menu shows
    // and hides the window, flips the same switches as the toolbar and ends the client.
    void the_tray_says_the_state_and_count_and_its_menu_acts() {
        AppFixture f(NO_RELAY);
        App& app = *f.app;
        ostrel::notify::Tray* tray = app.notifications().tray();
        if (tray == nullptr) QSKIP("no tray on this platform (the xcb run under Xvfb has one)");
        QDBusInterface host(QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
                            QStringLiteral("org.kde.StatusNotifierWatcher"));
        QTRY_VERIFY_WITH_TIMEOUT(!host.property("RegisteredStatusNotifierItems").toStringList().isEmpty(), LIMIT_MS);

        app.set_conn_status("ok", ostrel::feed::Connection::connected);
        leave(app);
        put(app, "news", news("t1", "positivo", 10));
        put(app, "news", news("t2", "positivo", 10));
        QCOMPARE(tray->tooltip(), QStringLiteral("OstrelMonitor\n● conectado · 2 não lidas"));
        app.set_conn_status("lost", ostrel::feed::Connection::none);
        QCOMPARE(tray->tooltip(), QStringLiteral("OstrelMonitor\n● reconectando… · 2 não lidas"));
        come_back(app);
        QCOMPARE(tray->tooltip(), QStringLiteral("OstrelMonitor\n● reconectando…"));

        QList<QAction*> entries;
        for (QAction* a : tray->menu().actions()) {
            if (!a->isSeparator()) entries << a;
        }
        QCOMPARE(entries.size(), 4);
        QAction* show_hide = entries[0];
        QAction* alarm = entries[1];
        QAction* voice = entries[2];
        QAction* quit = entries[3];
        QCOMPARE(show_hide->text(), QStringLiteral("Ocultar janela"));
        QCOMPARE(quit->text(), QStringLiteral("Sair"));
        // The tray's switches are the toolbar's: the same preference, saved, drawn in both.
        QVERIFY(alarm->isChecked() && !voice->isChecked());
        alarm->trigger();
        QCOMPARE(app.preferences().switches().alarm, false);
        QCOMPARE(f.config().value("sound_alarm", true), false);
        ostrel::testing::click(part<QPushButton>(app.widgets(), "btn_voice"));
        QVERIFY(voice->isChecked());

        show_hide->trigger();
        QVERIFY(!app.root()->isVisible());
        QCOMPARE(show_hide->text(), QStringLiteral("Mostrar janela"));
        show_hide->trigger();
        QVERIFY(app.root()->isVisible());
        QCOMPARE(show_hide->text(), QStringLiteral("Ocultar janela"));

        quit->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(app.root() == nullptr, LIMIT_MS);
    }
};

QTEST_MAIN(NotifyAppTest)
#include "app_notify_test.moc"
