// The strips controller on real strips, a real configuration file and the relay
// simulator: the market strips follow the financial gate it is given, the weekend strip
// follows the injected calendar and keeps a dismissal across a restart, and the holiday
// and version workers reach the strips (the version through the event queue).
#include <QBoxLayout>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "app/ui_support.h"
#include "banners/dismissals.h"
#include "banners/market_strips.h"
#include "banners/strips.h"
#include "banners/strips_controller.h"
#include "banners/update_strip.h"
#include "storage/config.h"
#include "support/qt/config_rig.h"
#include "support/relay_sim.h"
#include "support/test_support.h"
#include "util/iso_time.h"

using ostrel::Json;
using namespace ostrel::banners;
using namespace ostrel::testing;
namespace iso_time = ostrel::iso_time;

namespace {

constexpr int BOUND_MS = 20000;

bool shown(const QWidget& strip) { return strip.isVisibleTo(strip.parentWidget()); }

// The strips in a shown window over config.json of a temporary directory, and their
// controller; restart() builds both again over the same file.
struct Controlled : ConfigRig {
    explicit Controlled(const std::string& relay = {}) : ConfigRig(Json{{"relay_host", relay}}) { build(); }
    void restart() {
        controller.reset();
        reopen();
        build();
    }
    void build() {
        auto* layout = new QVBoxLayout(root.get());
        strips = new Strips(root.get(), read_dismissals(conf->snapshot()),
                            [store = conf](const std::string& key, const Json& value) {
                                store->change([&](ostrel::config::Config& c) { c[key] = value; });
                            });
        layout->addWidget(strips);
        controller = std::make_unique<StripsController>(
            *strips, conf, [this] { return financial; }, 60'000);
        root->show();
    }
    // Puts the local "today" `days` after the coming Saturday (today when it is one).
    void live_on(int days) {
        const auto today_utc = std::chrono::floor<std::chrono::days>(iso_time::now());
        const int ahead = (5 - iso_time::weekday(today_utc) + 7) % 7 + days;
        controller->set_local_offset([ahead](iso_time::Instant) { return iso_time::Offset(std::chrono::days(ahead)); });
    }

    bool financial = true;
    Strips* strips = nullptr;
    std::unique_ptr<StripsController> controller;
};

}  // namespace

class StripsControllerTest : public QObject {
    Q_OBJECT

  private slots:
    void init() { neutral_language(); }

    void aHolidayTodayShowsOnlyToAReaderOfMarketTopics() {
        const Json reply = holiday_today_reply();
        for (const bool financial : {true, false}) {
            Controlled c;
            c.financial = financial;
            c.controller->render_holiday_banner(reply);
            QCOMPARE(shown(c.strips->holiday()), financial);
            c.controller->render_holiday_banner(std::nullopt);  // a failed request
            QVERIFY(!shown(c.strips->holiday()));
        }
    }

    void theWeekendStripShowsOnSaturdayAndSundayAndADismissalLastsTheWeekend() {
        Controlled c;
        struct Day {
            int after_saturday;
            bool weekend;
        };
        for (const Day d : {Day{-1, false}, Day{0, true}, Day{1, true}, Day{2, false}}) {
            c.live_on(d.after_saturday);
            c.controller->render_weekend_banner();
            QCOMPARE(shown(c.strips->weekend()), d.weekend);
        }

        c.live_on(0);
        c.controller->render_weekend_banner();
        QTest::mouseClick(c.strips->weekend().dismiss_button(), Qt::LeftButton);
        QVERIFY(!shown(c.strips->weekend()));
        c.restart();
        c.live_on(1);  // the Sunday of the same weekend
        c.controller->render_weekend_banner();
        QVERIFY(!shown(c.strips->weekend()));
        c.live_on(7);  // the next weekend
        c.controller->render_weekend_banner();
        QVERIFY(shown(c.strips->weekend()));
    }

    // The gate is asked again on each refresh: a selection that stops being financial
    // hides both market strips, one that becomes financial again shows them.
    void aRefreshFollowsTheFinancialGate() {
        RelaySim sim({"--history", "0", "--rate", "0", "--quiet", "--holiday-in", "2"});
        Controlled c(sim.url());
        c.live_on(0);
        c.controller->refresh_market_strips();
        QTRY_VERIFY_WITH_TIMEOUT(shown(c.strips->holiday()), BOUND_MS);
        QVERIFY(shown(c.strips->weekend()));
        c.financial = false;
        c.controller->refresh_market_strips();
        QVERIFY(!shown(c.strips->weekend()));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(c.strips->holiday()), BOUND_MS);
        c.financial = true;
        c.controller->refresh_market_strips();
        QTRY_VERIFY_WITH_TIMEOUT(shown(c.strips->holiday()), BOUND_MS);
    }

    // The version check's reply shows the announcement, and a dismissal is stored for good.
    void theVersionCheckShowsTheAnnouncementAndADismissalIsStored() {
        RelaySim sim({"--latest", "99.1.0", "--quiet"});
        Controlled c(sim.url());
        c.controller->check_version_async();
        QTRY_VERIFY_WITH_TIMEOUT(shown(c.strips->update()), BOUND_MS);
        QCOMPARE(c.strips->update().latest(), std::string("99.1.0"));
        c.controller->dismiss_update();
        QVERIFY(!shown(c.strips->update()));
        QVERIFY(c.conf->get("dismissed_version") == Json("99.1.0"));
    }
};

QTEST_MAIN(StripsControllerTest)
#include "strips_controller_test.moc"
