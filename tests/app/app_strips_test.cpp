// The strips below the header on a real App: notices and the version announcement
// arriving through the event queue, the clock driving the countdowns, and dismissals
// that hold across a restart.
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include "app_fixture.h"
#include "banners/market_strips.h"
#include "banners/notice_area.h"
#include "banners/strips_controller.h"
#include "banners/update_strip.h"
#include "feedview/search_bar.h"
#include "support/relay_sim.h"
#include "ui/open_external.h"
#include "util/iso_time.h"

using ostrel::App;
using ostrel::Json;
using ostrel::feed::make_event;
using namespace ostrel::testing;
namespace iso_time = ostrel::iso_time;

namespace {

// The upper bound, in milliseconds, for every wait on the asynchronous queue, clock and relay.
constexpr int BOUND_MS = 15000;

Json countdown_payload() {
    // Expiring two hours ahead leaves the countdown running for the whole test.
    const auto expiry = iso_time::now() + std::chrono::hours(2);
    Json notice = {
        {"id", "n1"}, {"text", "Manutenção"}, {"countdown", true}, {"expires_at", iso_time::format_utc(expiry)}};
    return Json{{"notices", Json::array({notice})}};
}

Json announcement(const std::string& latest) {
    return Json{{"latest", latest}, {"url", "https://example.com/download"}};
}

// Checks visibility relative to the parent, so a strip that is shown counts as visible even when
// its ancestors are not.
bool shown(const QWidget& strip) { return strip.isVisibleTo(strip.parentWidget()); }

// The strip's index in the strips' layout. A lower index sits higher on screen.
int place(const App& app, QWidget& strip) { return app.strips_controller().strips().layout()->indexOf(&strip); }

void restart(AppFixture& f) {
    // Destroys the old App before building the new one on the same config file, so only saved
    // state carries across the restart.
    f.app.reset();
    f.app = std::make_unique<App>(f.dir.file("config.json"), AppFixture::fast_timing());
    f.app->root()->show();
}

}  // namespace

class AppStripsTest : public QObject {
    Q_OBJECT

  private slots:
    void init() { ostrel::testing::neutral_language(); }

    void aNoticeEventShowsTheNoticeAndTheClockTicksItsCountdown() {
        // An empty relay_host keeps the app from contacting a relay, so only queued events reach
        // the strips.
        AppFixture f(R"({"relay_host": ""})");
        App& app = *f.app;
        auto& notices = app.strips_controller().strips().notices();
        QVERIFY(!shown(notices));
        app.queue().put(make_event(ostrel::feed::events::NOTICE, countdown_payload()));
        QTRY_VERIFY_WITH_TIMEOUT(shown(notices), BOUND_MS);
        QCOMPARE(notices.rows().size(), size_t{1});
        QLabel* countdown = notices.rows().front()->countdown();
        QVERIFY(countdown);
        const QString first = countdown->text();
        QVERIFY(!first.isEmpty());
        // The clock changes the countdown's text with no further event.
        QTRY_VERIFY_WITH_TIMEOUT(countdown->text() != first, BOUND_MS);

        // An empty payload clears the area.
        app.queue().put(make_event(ostrel::feed::events::NOTICE));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(notices), BOUND_MS);
    }

    // Tab reaches the strips' buttons between the header's and the search bar's, top to
    // bottom and left to right; Enter and Space press them.
    void theStripsButtonsAnswerTheKeyboard() {
        auto opened = std::make_shared<std::vector<QUrl>>();
        // Records each URL instead of opening it. The shared vector lets the test read what the
        // copied lambda stored.
        ostrel::set_open_hook([opened](const QUrl& url) {
            opened->push_back(url);
            return true;
        });
        AppFixture f(R"({"relay_host": ""})");
        App& app = *f.app;
        // Keyboard focus and key clicks need the window to be active.
        QApplication::setActiveWindow(app.root());
        QVERIFY(QTest::qWaitForWindowActive(app.root()));
        Json notice = {{"id", "n2"}, {"text", "Leilão"}, {"link", "https://example.com/leilao"}};
        app.queue().put(make_event(ostrel::feed::events::NOTICE, Json{{"notices", Json::array({notice})}}));
        QTRY_VERIFY_WITH_TIMEOUT(shown(app.strips_controller().strips().notices()), BOUND_MS);
        app.queue().put(make_event(ostrel::feed::events::VERSION, announcement("99.0.0")));
        auto& update = app.strips_controller().strips().update();
        QTRY_VERIFY_WITH_TIMEOUT(shown(update), BOUND_MS);
        auto* row = app.strips_controller().strips().notices().rows().front();
        // The update strip sits above the notices, so its two buttons come first in tab order.
        const QList<QWidget*> expected = {update.download_button(), update.dismiss_button(), row->open_button(),
                                          row->dismiss_button()};

        QWidget* help = part<QPushButton>(app.widgets(), "btn_help");
        help->setFocus(Qt::TabFocusReason);
        QList<QWidget*> walk;
        // At most 12 Tab presses toward the search entry, so a broken tab order fails the test
        // instead of looping forever.
        for (int i = 0; i < 12 && QApplication::focusWidget() !=
                                      part<ostrel::feedview::SearchBar>(app.widgets(), "search_bar")->entry;
             ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walk << QApplication::focusWidget();
        }
        QCOMPARE(walk.takeLast(),
                 static_cast<QWidget*>(part<ostrel::feedview::SearchBar>(app.widgets(), "search_bar")->entry));
        for (QWidget* w : walk) QVERIFY(app.strips_controller().strips().isAncestorOf(w));  // a weekend strip may show too
        // Drops any button from another strip, keeping only the expected four in the order they
        // were reached.
        walk.removeIf([&](QWidget* w) { return !expected.contains(w); });
        QCOMPARE(walk, expected);
        // Backtab from the search entry returns to the last strip button, the notice's dismiss.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), row->dismiss_button());

        row->open_button()->setFocus(Qt::TabFocusReason);
        // Return on the open button passes the notice's link to the hook exactly once.
        QTest::keyClick(row->open_button(), Qt::Key_Return);
        QCOMPARE(opened->size(), size_t{1});
        QCOMPARE(opened->front(), QUrl(QStringLiteral("https://example.com/leilao")));
        row->dismiss_button()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(row->dismiss_button(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(app.strips_controller().strips().notices()), BOUND_MS);
        update.dismiss_button()->setFocus(Qt::TabFocusReason);
        // Space on the update's dismiss button hides the strip immediately, with no wait.
        QTest::keyClick(update.dismiss_button(), Qt::Key_Space);
        QVERIFY(!shown(update));
        // Clears the hook so later tests open URLs normally.
        ostrel::set_open_hook({});
    }

    void aNewerVersionAppearsAboveTheVisibleNotices() {
        AppFixture f(R"({"relay_host": ""})");
        App& app = *f.app;
        app.queue().put(make_event(ostrel::feed::events::NOTICE, countdown_payload()));
        QTRY_VERIFY_WITH_TIMEOUT(shown(app.strips_controller().strips().notices()), BOUND_MS);
        auto& update = app.strips_controller().strips().update();
        // These two events would have no visible effect, so the test waits for the queue to drain
        // before concluding they were ignored.
        app.queue().put(make_event(ostrel::feed::events::VERSION, announcement("0.0.1")));  // older: ignored
        app.queue().put(make_event(ostrel::feed::events::VERSION));                         // no payload: ignored
        QTRY_COMPARE_WITH_TIMEOUT(app.queue().size(), size_t{0}, BOUND_MS);
        QVERIFY(!shown(update));
        app.queue().put(make_event(ostrel::feed::events::VERSION, announcement("99.0.0")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(update), BOUND_MS);
        QCOMPARE(update.url(), std::string("https://example.com/download"));
        // The newer version is placed above the notice area.
        QVERIFY(place(app, update) < place(app, app.strips_controller().strips().notices()));
    }

    void aDismissedVersionStaysAwayAfterARestartWhileANewerOneShows() {
        AppFixture f(R"({"relay_host": ""})");
        f.app->queue().put(make_event(ostrel::feed::events::VERSION, announcement("99.0.0")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(f.app->strips_controller().strips().update()), BOUND_MS);
        // Dismissing saves the version in the config, which is what lets it survive the restart.
        f.app->strips_controller().dismiss_update();
        QVERIFY(!shown(f.app->strips_controller().strips().update()));
        QVERIFY(f.config().value("dismissed_version", Json()) == Json("99.0.0"));

        restart(f);
        App& app = *f.app;
        app.queue().put(make_event(ostrel::feed::events::VERSION, announcement("99.0.0")));
        QTRY_COMPARE_WITH_TIMEOUT(app.queue().size(), size_t{0}, BOUND_MS);
        QVERIFY(!shown(app.strips_controller().strips().update()));
        // Only the exact dismissed version is suppressed; 99.0.1 still shows.
        app.queue().put(make_event(ostrel::feed::events::VERSION, announcement("99.0.1")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(app.strips_controller().strips().update()), BOUND_MS);
    }

    void startUpAsksTheRelayForItsVersionAndHolidaysWithoutSigningIn() {
        // The simulated relay announces 99.1.0 as the latest version.
        RelaySim sim({"--latest", "99.1.0", "--quiet"});
        ostrel::AppTiming timing = AppFixture::fast_timing();
        // The first banner request is made 10 ms after start-up.
        timing.banner_first_ms = 10;
        AppFixture f(Json{{"relay_host", sim.url()}}.dump(), timing);  // no token: the dialog is cancelled
        QTRY_VERIFY_WITH_TIMEOUT(shown(f.app->strips_controller().strips().update()), BOUND_MS);
        QCOMPARE(f.app->strips_controller().strips().update().latest(), std::string("99.1.0"));
        // The holidays request also reaches the relay, even though no sign-in took place.
        QTRY_VERIFY_WITH_TIMEOUT(!sim.requests("/api/holidays").empty(), BOUND_MS);
    }
};

QTEST_MAIN(AppStripsTest)
#include "app_strips_test.moc"
