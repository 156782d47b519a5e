// The strips below the header on a real App: notices and the version announcement
// arriving through the event queue, the clock driving the countdowns, and dismissals
// that hold across a restart.
#include <QLabel>
#include <QLayout>
#include <QTest>

#include "app_fixture.h"
#include "support/relay_sim.h"
#include "banners/market_strips.h"
#include "banners/notice_area.h"
#include "banners/strips_controller.h"
#include "banners/update_strip.h"
#include "util/iso_time.h"

using ostrel::App;
using ostrel::Json;
using ostrel::feed::make_event;
using namespace ostrel::testing;
namespace iso_time = ostrel::iso_time;

namespace {

constexpr int BOUND_MS = 15000;

Json countdown_payload() {
    const auto expiry = iso_time::now() + std::chrono::hours(2);
    Json notice = {
        {"id", "n1"}, {"text", "Manutenção"}, {"countdown", true}, {"expires_at", iso_time::format_utc(expiry)}};
    return Json{{"notices", Json::array({notice})}};
}

Json announcement(const std::string& latest) {
    return Json{{"latest", latest}, {"url", "https://example.com/download"}};
}

bool shown(const QWidget& strip) { return strip.isVisibleTo(strip.parentWidget()); }

int place(const App& app, QWidget& strip) { return app.strips().layout()->indexOf(&strip); }

void restart(AppFixture& f) {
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
        AppFixture f(R"({"relay_host": ""})");
        App& app = *f.app;
        auto& notices = app.strips().notices();
        QVERIFY(!shown(notices));
        app.queue().put(make_event(ostrel::feed::events::NOTICE, countdown_payload()));
        QTRY_VERIFY_WITH_TIMEOUT(shown(notices), BOUND_MS);
        QCOMPARE(notices.rows().size(), size_t{1});
        QLabel* countdown = notices.rows().front()->countdown();
        QVERIFY(countdown);
        const QString first = countdown->text();
        QVERIFY(!first.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(countdown->text() != first, BOUND_MS);

        // An empty payload clears the area.
        app.queue().put(make_event(ostrel::feed::events::NOTICE));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(notices), BOUND_MS);
    }

    void aNewerVersionAppearsAboveTheVisibleNotices() {
        AppFixture f(R"({"relay_host": ""})");
        App& app = *f.app;
        app.queue().put(make_event(ostrel::feed::events::NOTICE, countdown_payload()));
        QTRY_VERIFY_WITH_TIMEOUT(shown(app.strips().notices()), BOUND_MS);
        auto& update = app.strips().update();
        app.queue().put(make_event(ostrel::feed::events::VERSION, announcement("0.0.1")));  // older: ignored
        app.queue().put(make_event(ostrel::feed::events::VERSION));                         // no payload: ignored
        QTRY_COMPARE_WITH_TIMEOUT(app.queue().size(), size_t{0}, BOUND_MS);
        QVERIFY(!shown(update));
        app.queue().put(make_event(ostrel::feed::events::VERSION, announcement("99.0.0")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(update), BOUND_MS);
        QCOMPARE(update.url(), std::string("https://example.com/download"));
        QVERIFY(place(app, update) < place(app, app.strips().notices()));
    }

    void aDismissedVersionStaysAwayAfterARestartWhileANewerOneShows() {
        AppFixture f(R"({"relay_host": ""})");
        f.app->queue().put(make_event(ostrel::feed::events::VERSION, announcement("99.0.0")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(f.app->strips().update()), BOUND_MS);
        f.app->strips_controller().dismiss_update();
        QVERIFY(!shown(f.app->strips().update()));
        QVERIFY(f.config().value("dismissed_version", Json()) == Json("99.0.0"));

        restart(f);
        App& app = *f.app;
        app.queue().put(make_event(ostrel::feed::events::VERSION, announcement("99.0.0")));
        QTRY_COMPARE_WITH_TIMEOUT(app.queue().size(), size_t{0}, BOUND_MS);
        QVERIFY(!shown(app.strips().update()));
        app.queue().put(make_event(ostrel::feed::events::VERSION, announcement("99.0.1")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(app.strips().update()), BOUND_MS);
    }

    void startUpAsksTheRelayForItsVersionAndHolidaysWithoutSigningIn() {
        RelaySim sim({"--latest", "99.1.0", "--quiet"});
        ostrel::AppTiming timing = AppFixture::fast_timing();
        timing.banner_first_ms = 10;
        AppFixture f(Json{{"relay_host", sim.url()}}.dump(), timing);  // no token: the dialog is cancelled
        QTRY_VERIFY_WITH_TIMEOUT(shown(f.app->strips().update()), BOUND_MS);
        QCOMPARE(f.app->strips().update().latest(), std::string("99.1.0"));
        QTRY_VERIFY_WITH_TIMEOUT(!sim.requests("/api/holidays").empty(), BOUND_MS);
    }
};

QTEST_MAIN(AppStripsTest)
#include "app_strips_test.moc"
