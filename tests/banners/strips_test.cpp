// The strips below the header on real widgets, offscreen: what each shows for a given
// day, reply or payload, in which colours, which link it opens, what a dismissal stores
// and that a stored dismissal holds after a restart. "Now" and "today" are injected.
#include <QApplication>
#include <QBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "banners/market_strips.h"
#include "banners/notice_area.h"
#include "banners/strips.h"
#include "banners/update_check.h"
#include "banners/update_strip.h"
#include "i18n/i18n.h"
#include "ui/open_external.h"
#include "ui/ui_thread.h"
#include "util/version.h"

using ostrel::Json;
using namespace ostrel::banners;
namespace iso_time = ostrel::iso_time;

namespace {

// Turns the UTF-8 text of a relay field into a QString, so that text containing markup can be
// compared with a label exactly as it was sent.
QString q(const std::string& utf8) { return QString::fromStdString(utf8); }

// The configuration as the dismissals leave it, and the strips built from it, inside a
// shown window so that visibility and placement are real.
struct Window {
    // Shared with the store lambda that each restart() creates, so dismissals written by one
    // window are still here when the next window is built, and expect_stored reads the same
    // object.
    std::shared_ptr<Json> conf = std::make_shared<Json>(Json::object());
    std::unique_ptr<QWidget> root;
    Strips* strips = nullptr;

    // The first window is built the same way as every later one, so a test's initial state and its
    // post-restart state differ only in what conf holds.
    Window() { restart(); }
    // A new window over the same stored configuration.
    void restart() {
        // Assigning the new root destroys the previous window, and with it the old Strips, which
        // is a child of that window; `strips` must be reassigned below before any use, because it
        // would otherwise point into the destroyed window.
        root = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(root.get());
        // The dismissals are read from conf once, at construction; later writes reach conf only
        // through the lambda, which holds its own shared_ptr copy.
        strips = new Strips(root.get(), read_dismissals(*conf),
                            [stored = conf](const std::string& key, const Json& value) { (*stored)[key] = value; });
        layout->addWidget(strips);
        // A fixed size gives the strips a real geometry, so grab() has pixels to return and the
        // layout places every strip.
        root->resize(900, 300);
        // Showing the window matters because isVisible() is false for any widget inside a hidden
        // top-level window, and the tests use it to tell shown strips from hidden ones.
        root->show();
    }
    // The visible strips from the top down.
    std::vector<QWidget*> visible_order() const {
        std::vector<QWidget*> order;
        // Walks the Strips layout by item index, so the result is in layout order; items with no
        // widget are skipped by the null check, and hidden strips are left out.
        for (int i = 0; i < strips->layout()->count(); ++i) {
            QWidget* w = strips->layout()->itemAt(i)->widget();
            if (w && w->isVisible()) order.push_back(w);
        }
        return order;
    }
};

void expect_stored(const Window& w, const char* key, const Json& value) {
    // value() with a null default makes a missing key compare unequal to any expected value, and
    // the failure message prints both sides as JSON.
    const Json stored = w.conf->value(key, Json());
    QVERIFY2(stored == value, (stored.dump() + " != " + value.dump()).c_str());
}

// The colour a widget is drawn in, away from its text.
QColor drawn_background(QWidget* widget) { return widget->grab().toImage().pixelColor(1, 1); }
// The text colour a widget's style sheet sets.
QColor text_color(QWidget* widget) {
    // Polishing applies the style sheet to the palette first; without it the palette can still
    // hold the default colours, not the ones the sheet sets.
    widget->ensurePolished();
    return widget->palette().color(widget->foregroundRole());
}

// Checks both colour sources: the background as actually painted and the text colour from the
// palette, each parsed from a colour name such as "#ffffff".
void check_colors(QWidget* widget, const char* bg, const char* fg) {
    QCOMPARE(drawn_background(widget), QColor(QLatin1String(bg)));
    QCOMPARE(text_color(widget), QColor(QLatin1String(fg)));
}

// Every holiday built here has market_closed set to true, and the date is kept as text so that a
// test can pass one in a format the strip cannot read.
Json holiday(const std::string& date, const std::string& name, const std::string& country, const std::string& market) {
    return Json{{"date", date}, {"name", name}, {"country", country}, {"market", market}, {"market_closed", true}};
}

// The relay's own "today" travels in the reply, so the strip counts the days to each holiday from
// that value, not from the machine's clock.
Json holidays_reply(const std::string& today, Json events) { return Json{{"today", today}, {"holidays", events}}; }

// The one fixed holiday that the holiday tests count days towards; the data rows below are one,
// two and four days before it, and on its day.
const Json INDEPENDENCE = holiday("2026-07-03", "Independence Day", "US", "NYSE");

// Dereferences the parse result without checking it, so every caller passes an instant in a form
// that parses.
iso_time::Instant at(const std::string& text) { return *iso_time::parse_instant(text); }

// The relay clock put into most notice payloads; the countdown and expiry tests count their
// seconds from this instant.
const std::string T0 = "2026-07-03T10:00:00Z";

// A notice that asks for a countdown towards `expires_at`, which is given as text so that callers
// can build it from a computed instant.
Json countdown_notice(const std::string& expires_at) {
    return Json{{"id", 1}, {"text", "Balanço"}, {"countdown", true}, {"expires_at", expires_at}};
}

// The running version with its patch number moved by `step`.
std::string running_plus(int step) {
    // Only the patch number moves: if the running version were 1.4.2, a step of 1 gives "1.4.3"
    // and a step of 2 gives "1.4.4", both newer than the running one.
    auto v = ostrel::update_check::parse_semver(ostrel::version::VERSION);
    return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch + step);
}

}  // namespace

// The strips are tested directly, without a controller. `opened_` collects every URL the code
// hands to the external-open hook, so the tests can check what would have been opened.
class StripsTest : public QObject {
    Q_OBJECT

    QList<QUrl> opened_;

  private slots:
    // Runs before each test function. The language goes back to English because several tests
    // switch it, and the hook records each URL instead of opening it, returning true as a
    // successful open.
    void init() {
        ostrel::i18n::set_language("en");
        opened_.clear();
        ostrel::set_open_hook([this](const QUrl& url) {
            opened_ << url;
            return true;
        });
    }
    // An empty hook is installed after each test, so no later code records into this object.
    void cleanup() { ostrel::set_open_hook({}); }

    // The row shows that the strip looks two days ahead: four days before the holiday it is
    // hidden, the two days before it use the amber colours, the day itself uses red, and a reader
    // outside the financial gate sees nothing.
    void holidayTextAndColours_data() {
        QTest::addColumn<QString>("today");
        QTest::addColumn<bool>("financial");
        QTest::addColumn<QString>("text");  // empty: hidden
        QTest::addColumn<QString>("bg");
        QTest::addColumn<QString>("fg");
        QTest::newRow("in two days") << "2026-07-01" << true
                                     << "⚠️ In 2 days (Fri 03/07): holiday Independence Day (USA) — NYSE closed"
                                     << "#e6a700"
                                     << "#1a1a1a";
        QTest::newRow("tomorrow") << "2026-07-02" << true
                                  << "⚠️ In 1 day (Fri 03/07): holiday Independence Day (USA) — NYSE closed"
                                  << "#e6a700"
                                  << "#1a1a1a";
        QTest::newRow("today") << "2026-07-03" << true << "🔴 Holiday today: Independence Day (USA) — NYSE closed"
                               << "#c62828"
                               << "#ffffff";
        QTest::newRow("four days ahead") << "2026-06-29" << true << ""
                                         << ""
                                         << "";
        QTest::newRow("not a market reader") << "2026-07-01" << false << ""
                                             << ""
                                             << "";
    }
    // Each row renders a single-holiday reply, with the relay's today taken from the row, into a
    // fresh window.
    void holidayTextAndColours() {
        QFETCH(QString, today);
        QFETCH(bool, financial);
        QFETCH(QString, text);
        Window w;
        HolidayStrip& strip = w.strips->holiday();
        strip.render(holidays_reply(today.toStdString(), Json::array({INDEPENDENCE})), financial);
        QCOMPARE(strip.isVisible(), !text.isEmpty());
        // A hidden row has empty colour columns, so the test ends before fetching them.
        if (text.isEmpty()) return;
        QFETCH(QString, bg);
        QFETCH(QString, fg);
        QCOMPARE(strip.label()->text(), text);
        // The strip's own painted background is checked as well as its label, so the colour covers
        // the whole strip, not only the text.
        QCOMPARE(drawn_background(&strip), QColor(bg));
        check_colors(strip.label(), bg.toLatin1().constData(), fg.toLatin1().constData());
        // The dismiss button's text uses the same foreground as the label.
        QCOMPARE(text_color(strip.dismiss_button()), QColor(fg));
    }

    // Dismissing on the day before stores the holiday's own date, not the day of the click; after
    // a restart that date keeps the strip hidden on the holiday itself.
    void holidayDismissalHoldsForThatDateOnly() {
        Window w;
        w.strips->holiday().render(holidays_reply("2026-07-02", Json::array({INDEPENDENCE})), true);
        QTest::mouseClick(w.strips->holiday().dismiss_button(), Qt::LeftButton);
        QVERIFY(!w.strips->holiday().isVisible());
        expect_stored(w, "dismissed_holiday", Json("2026-07-03"));

        w.restart();
        HolidayStrip& strip = w.strips->holiday();
        strip.render(holidays_reply("2026-07-03", Json::array({INDEPENDENCE})), true);  // today's strip too
        QVERIFY(!strip.isVisible());
        // A later holiday has a different date, so the stored dismissal does not cover it and the
        // strip shows it.
        const Json later = holiday("2026-07-10", "Outro", "BR", "B3");
        strip.render(holidays_reply("2026-07-08", Json::array({INDEPENDENCE, later})), true);
        QVERIFY(strip.isVisible());
        QVERIFY(strip.label()->text().contains(QStringLiteral("Outro (Brazil) — B3 closed")));
    }

    // A reply the strip cannot read leaves the last good rendering as it was, while a missing
    // reply hides the strip.
    void unusableHolidayReplyKeepsTheStrip() {
        Window w;
        HolidayStrip& strip = w.strips->holiday();
        strip.render(holidays_reply("2026-07-01", Json::array({INDEPENDENCE})), true);
        const QString before = strip.label()->text();
        // The holiday's date is in a day-first form rather than the year-first form the other
        // replies use.
        const Json bad = holidays_reply("2026-07-01", Json::array({holiday("03/07/2026", "X", "US", "NYSE")}));
        // guard returns false for this render, and the checks below show that the failed render
        // left the label and visibility untouched.
        QVERIFY(!ostrel::ui::guard([&] { strip.render(bad, true); }));
        QVERIFY(strip.isVisible());
        QCOMPARE(strip.label()->text(), before);
        strip.render(std::nullopt, true);  // a failed request: no holidays
        QVERIFY(!strip.isVisible());
    }

    // Friday and Monday lie outside the weekend; a Saturday outside the financial gate stays
    // hidden, like the holiday strip.
    void weekendOnSaturdayAndSunday_data() {
        QTest::addColumn<QString>("today");
        QTest::addColumn<bool>("financial");
        QTest::addColumn<bool>("shown");
        QTest::newRow("Friday") << "2026-07-03" << true << false;
        QTest::newRow("Saturday") << "2026-07-04" << true << true;
        QTest::newRow("Sunday") << "2026-07-05" << true << true;
        QTest::newRow("Monday") << "2026-07-06" << true << false;
        QTest::newRow("Saturday, not a market reader") << "2026-07-04" << false << false;
    }
    // The weekend strip gets today as plain date text together with the gate, not a holiday reply.
    void weekendOnSaturdayAndSunday() {
        QFETCH(QString, today);
        QFETCH(bool, financial);
        QFETCH(bool, shown);
        Window w;
        WeekendStrip& strip = w.strips->weekend();
        strip.render(today.toStdString(), financial);
        QCOMPARE(strip.isVisible(), shown);
        if (!shown) return;
        QCOMPARE(strip.label()->text(), QStringLiteral("💤 Markets closed — weekend. NYSE and B3 reopen on Monday."));
        QCOMPARE(drawn_background(&strip), QColor(QStringLiteral("#37474f")));
        check_colors(strip.label(), "#37474f", "#ffffff");
        // The pressed colour is checked in the dismiss button's style sheet text, because grabbing
        // the widget paints only its resting state.
        QVERIFY(strip.dismiss_button()->styleSheet().contains(QStringLiteral(":pressed{background-color:#455a64;}")));
    }

    // The dismissal stores the Saturday it was made on, and after a restart the Sunday that
    // follows stays hidden while the Saturday a week later shows again, so a dismissal covers one
    // whole weekend.
    void weekendDismissalHoldsUntilTheNextWeekend() {
        Window w;
        w.strips->weekend().render("2026-07-04", true);
        QTest::mouseClick(w.strips->weekend().dismiss_button(), Qt::LeftButton);
        QVERIFY(!w.strips->weekend().isVisible());
        expect_stored(w, "dismissed_weekend", Json("2026-07-04"));

        w.restart();
        w.strips->weekend().render("2026-07-05", true);
        QVERIFY(!w.strips->weekend().isVisible());
        w.strips->weekend().render("2026-07-11", true);
        QVERIFY(w.strips->weekend().isVisible());
    }

    // The same day is rendered twice with only the language changed between the calls, so a render
    // rebuilds the label text even when nothing else changed.
    void weekendRelabelsOnRender() {
        Window w;
        w.strips->weekend().render("2026-07-04", true);
        ostrel::i18n::set_language("pt");
        w.strips->weekend().render("2026-07-04", true);
        QVERIFY(w.strips->weekend().label()->text().startsWith(QStringLiteral("💤 Mercados fechados")));
    }

    // The notice expires 3661.4 s after T0, shown as 01:01:01, so the fraction of a second is
    // dropped. At +3660 s, 1.4 s are left and the text reads 00:00:01; at +3661 s, 0.4 s are left
    // and it already reads publishing rather than 00:00:00.
    void countdownTicksEachSecond() {
        Window w;
        NoticeArea& area = w.strips->notices();
        // One hour, one minute and 1.4 seconds before the expiry.
        const auto expiry = at(T0) + std::chrono::seconds(3660) + std::chrono::milliseconds(1400);
        area.set_payload(Json{{"notices", Json::array({countdown_notice(iso_time::format_utc(expiry))})}, {"now", T0}});
        // A countdown in the payload makes the area ask for ticks; with no notices it stops
        // asking, as expiredNoticesDisappear checks.
        QVERIFY(area.wants_ticks());
        QCOMPARE(area.rows().size(), size_t{1});
        NoticeRow* row = area.rows()[0];
        QLabel* countdown = row->countdown();
        QVERIFY(countdown);
        QCOMPARE(row->label()->text(), QStringLiteral("Balanço"));
        QCOMPARE(countdown->text(), QStringLiteral(" · publishing in 01:01:01"));

        const std::vector<std::pair<long, const char*>> ticks{{1, " · publishing in 01:01:00"},
                                                              {2, " · publishing in 01:00:59"},
                                                              {3, " · publishing in 01:00:58"},
                                                              {3660, " · publishing in 00:00:01"},
                                                              {3661, " · publishing…"}};
        for (const auto& [second, text] : ticks) {
            area.tick(at(T0) + std::chrono::seconds(second));
            QCOMPARE(countdown->text(), QString::fromUtf8(text));
        }
        // At the expiry and an hour after it, tick keeps the same row and only its text changes;
        // removing expired notices is left to set_payload and render.
        area.tick(expiry);  // the moment it passes
        QCOMPARE(countdown->text(), QStringLiteral(" · publishing…"));
        area.tick(expiry + std::chrono::hours(1));
        QCOMPARE(countdown->text(), QStringLiteral(" · publishing…"));
        QCOMPARE(area.rows().size(), size_t{1});
        QCOMPARE(area.rows()[0], row);  // only the text changed

        // The new language takes effect at the next tick: at +2 s it shows 01:00:59 in Portuguese.
        ostrel::i18n::set_language("pt");
        area.tick(at(T0) + std::chrono::seconds(2));
        QCOMPARE(countdown->text(), QStringLiteral(" · publica em 01:00:59"));
    }

    // A countdown label is made only when the notice asks for one: the first has no expiry and the
    // second does not ask, so neither gets a label. The third asks but has an expiry that cannot
    // be read, so its label exists and stays empty, even after a tick.
    void countdownLabelOnlyWithCountdownAndExpiry() {
        Window w;
        NoticeArea& area = w.strips->notices();
        const Json notices = Json::array({Json{{"id", 1}, {"countdown", true}},
                                          Json{{"id", 2}, {"countdown", false}, {"expires_at", "2026-07-04"}},
                                          Json{{"id", 3}, {"countdown", true}, {"expires_at", "amanhã"}}});
        area.set_payload(Json{{"notices", notices}, {"now", T0}});
        QCOMPARE(area.rows().size(), size_t{3});
        QVERIFY(!area.rows()[0]->countdown());
        QVERIFY(!area.rows()[1]->countdown());
        QVERIFY(area.rows()[2]->countdown());
        QCOMPARE(area.rows()[2]->countdown()->text(), QString());
        area.tick(at(T0));
        QCOMPARE(area.rows()[2]->countdown()->text(), QString());
    }

    // Notice A expires 10 s after T0.
    void expiredNoticesDisappear() {
        Window w;
        NoticeArea& area = w.strips->notices();
        const Json notices = Json::array({Json{{"id", "a"}, {"text", "A"}, {"expires_at", "2026-07-03T10:00:10Z"}},
                                          Json{{"id", "b"}, {"text", "B"}}});
        area.set_payload(Json{{"notices", notices}, {"now", T0}});
        QCOMPARE(area.rows().size(), size_t{2});
        // This "now" is the same instant as A's expiry, written with a -03:00 offset, so offsets
        // are taken into account and a notice whose expiry equals now is dropped.
        area.set_payload(Json{{"notices", notices}, {"now", "2026-07-03T07:00:10-03:00"}});
        QCOMPARE(area.rows().size(), size_t{1});
        QCOMPARE(area.rows()[0]->label()->text(), QStringLiteral("B"));

        // Without the relay's clock, the client's decides.
        area.set_clock([] { return at("2026-07-03T10:00:09Z"); });
        // With no "now" in the payload, the injected clock is used; one second before A's expiry,
        // both notices remain.
        area.set_payload(Json{{"notices", notices}});
        QCOMPARE(area.rows().size(), size_t{2});
        area.set_clock([] { return at("2026-07-03T10:00:10Z"); });
        // render() alone, without a new payload, checks expiry again against the clock, which now
        // stands at A's expiry.
        area.render();
        QCOMPARE(area.rows().size(), size_t{1});

        // An empty array, a null notices field and a null payload each hide the area, clear its
        // rows and stop its ticks; a full payload is set again before each, so every case starts
        // from a shown area.
        for (const Json& empty : {Json{{"notices", Json::array()}}, Json{{"notices", nullptr}}, Json()}) {
            area.set_payload(Json{{"notices", notices}, {"now", T0}});
            QVERIFY(area.isVisible());
            area.set_payload(empty);
            QVERIFY(!area.isVisible());
            QVERIFY(area.rows().empty());
            QVERIFY(!area.wants_ticks());
        }
    }

    // A level the area does not list, such as "urgent", gets the same colours as "info".
    void levelsGiveTheirColours_data() {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("bg");
        QTest::addColumn<QString>("fg");
        QTest::newRow("info") << "info"
                              << "#1565c0"
                              << "#ffffff";
        QTest::newRow("warning") << "warning"
                                 << "#e6a700"
                                 << "#1a1a1a";
        QTest::newRow("critical") << "critical"
                                  << "#c62828"
                                  << "#ffffff";
        QTest::newRow("urgent") << "urgent"
                                << "#1565c0"
                                << "#ffffff";
    }
    // The open button is drawn in reverse: white background, with the level's colour as its text
    // colour.
    void levelsGiveTheirColours() {
        QFETCH(QString, level);
        QFETCH(QString, bg);
        QFETCH(QString, fg);
        Window w;
        // The countdown, expiry and link are included so that the row builds all four children
        // whose colours are checked.
        const Json notice = Json{{"id", 1},
                                 {"text", "X"},
                                 {"level", level.toStdString()},
                                 {"countdown", true},
                                 {"expires_at", "2026-07-04T00:00:00Z"},
                                 {"link", "https://relay.example/a"}};
        w.strips->notices().set_payload(Json{{"notices", Json::array({notice})}, {"now", T0}});
        NoticeRow* row = w.strips->notices().rows().at(0);
        const std::string b = bg.toStdString();
        const std::string f = fg.toStdString();
        QCOMPARE(drawn_background(row), QColor(bg));
        check_colors(row->label(), b.c_str(), f.c_str());
        check_colors(row->countdown(), b.c_str(), f.c_str());
        QCOMPARE(text_color(row->dismiss_button()), QColor(fg));
        check_colors(row->open_button(), "#ffffff", b.c_str());
        QCOMPARE(row->open_button()->text(), QStringLiteral("Open"));
    }

    // Relay text is shown as plain text, so markup appears literally. A link that is not a web
    // address opens nothing, one with spaces around it is trimmed before it opens, and an empty
    // link gives no open button at all.
    void relayTextIsPlainAndOnlyWebLinksOpen() {
        Window w;
        const std::string markup = "<b>Aviso</b> file:///etc/passwd";
        const Json notices = Json::array({Json{{"id", 1}, {"text", markup}, {"link", "file:///etc/passwd"}},
                                          Json{{"id", 2}, {"text", "ok"}, {"link", " https://relay.example/n "}},
                                          Json{{"id", 3}, {"text", "sem link"}, {"link", ""}}});
        w.strips->notices().set_payload(Json{{"notices", notices}, {"now", T0}});
        const auto& rows = w.strips->notices().rows();
        QCOMPARE(rows[0]->label()->text(), q(markup));
        QCOMPARE(rows[0]->label()->textFormat(), Qt::PlainText);
        QTest::mouseClick(rows[0]->open_button(), Qt::LeftButton);
        QVERIFY(opened_.isEmpty());
        QTest::mouseClick(rows[1]->open_button(), Qt::LeftButton);
        QCOMPARE(opened_, QList<QUrl>{QUrl(QStringLiteral("https://relay.example/n"))});
        QVERIFY(!rows[2]->open_button());

        UpdateStrip& update = w.strips->update();
        // The update strip follows the same rules for its message and its download address.
        update.maybe_show(Json{{"latest", running_plus(1)}, {"message", markup}, {"url", "file:///tmp/x.exe"}});
        QCOMPARE(update.label()->text(), q(markup));
        QCOMPARE(update.label()->textFormat(), Qt::PlainText);
        QTest::mouseClick(update.download_button(), Qt::LeftButton);
        // The count is still one, from the second notice, so the update's address opened nothing.
        QCOMPARE(opened_.size(), 1);
    }

    // Ids are matched with their JSON type: dismissing the first row stores the number 7 and
    // removes both numeric-7 rows, leaving the string "7" row first. The row without an id stores
    // null when dismissed. After a restart only the string-"7" row is left, and dismissing it
    // hides the area.
    void noticeDismissalIsStoredForGood() {
        Window w;
        const Json notices = Json::array({Json{{"id", 7}, {"text", "sete"}}, Json{{"id", "7"}, {"text", "texto"}},
                                          Json{{"id", 7}, {"text", "de novo"}}, Json{{"text", "sem id"}}});
        const Json payload{{"notices", notices}, {"now", T0}};
        w.strips->notices().set_payload(payload);
        QTest::mouseClick(w.strips->notices().rows()[0]->dismiss_button(), Qt::LeftButton);
        expect_stored(w, "dismissed_notice_ids", Json::array({7}));
        QCOMPARE(w.strips->notices().rows().size(), size_t{2});
        QCOMPARE(w.strips->notices().rows()[0]->label()->text(), QStringLiteral("texto"));
        QTest::mouseClick(w.strips->notices().rows()[1]->dismiss_button(), Qt::LeftButton);
        expect_stored(w, "dismissed_notice_ids", Json::array({7, nullptr}));

        w.restart();
        w.strips->notices().set_payload(payload);
        QCOMPARE(w.strips->notices().rows().size(), size_t{1});
        QTest::mouseClick(w.strips->notices().rows()[0]->dismiss_button(), Qt::LeftButton);
        QVERIFY(!w.strips->notices().isVisible());
    }

    // Announcing the running version itself shows nothing; only a newer one shows. The dismissed
    // version stays hidden after a restart, while a still newer one appears again with the relay's
    // message in place of the default text.
    void versionBannerShowsNewerVersionsOnly() {
        Window w;
        UpdateStrip& update = w.strips->update();
        update.maybe_show(Json{{"latest", std::string(ostrel::version::VERSION)}, {"url", "https://x.example/1"}});
        QVERIFY(!update.isVisible());

        // The notices are shown first, so the order check below proves that the update strip,
        // which appears later, is placed above them.
        w.strips->notices().set_payload(Json{{"notices", Json::array({Json{{"id", 1}, {"text", "n"}}})}, {"now", T0}});
        update.maybe_show(Json{{"latest", running_plus(1)}, {"url", " https://x.example/dl "}});
        QVERIFY(update.isVisible());
        QCOMPARE(update.label()->text(), q("New version " + running_plus(1) + " available."));
        QCOMPARE(w.visible_order(), (std::vector<QWidget*>{&update, &w.strips->notices()}));
        QCOMPARE(drawn_background(&update), QColor(QStringLiteral("#6A00FF")));
        check_colors(update.label(), "#6A00FF", "#ffffff");
        check_colors(update.download_button(), "#ffffff", "#6A00FF");
        QTest::mouseClick(update.download_button(), Qt::LeftButton);
        QCOMPARE(opened_, QList<QUrl>{QUrl(QStringLiteral("https://x.example/dl"))});

        QTest::mouseClick(update.dismiss_button(), Qt::LeftButton);
        QVERIFY(!update.isVisible());
        expect_stored(w, "dismissed_version", Json(running_plus(1)));

        w.restart();
        UpdateStrip& again = w.strips->update();
        again.maybe_show(Json{{"latest", running_plus(1)}});
        QVERIFY(!again.isVisible());
        again.maybe_show(Json{{"latest", running_plus(2)}, {"message", "Baixe já"}});
        QVERIFY(again.isVisible());
        QCOMPARE(again.label()->text(), QStringLiteral("Baixe já"));
        // This reply has no "url", so the click leaves the count at the single earlier open.
        QTest::mouseClick(again.download_button(), Qt::LeftButton);  // no address: nothing opens
        QCOMPARE(opened_.size(), 1);
    }

    // The button still reads Download after a relabel under Spanish while no version is shown; the
    // same call, once a version is announced, switches it to Portuguese.
    void downloadRelabelsOnceAVersionIsAnnounced() {
        Window w;
        UpdateStrip& update = w.strips->update();
        ostrel::i18n::set_language("es");
        update.relabel();
        QCOMPARE(update.download_button()->text(), QStringLiteral("Download"));
        update.maybe_show(Json{{"latest", running_plus(1)}});
        QVERIFY(update.label()->text().startsWith(QStringLiteral("Nueva versión")));
        ostrel::i18n::set_language("pt");
        update.relabel();
        QCOMPARE(update.download_button()->text(), QStringLiteral("Baixar"));
        // The client's own text follows the language; a message of the relay stays as sent.
        QCOMPARE(update.label()->text(),
                 QString::fromStdString(ostrel::i18n::t("update.new_version", {{"latest", running_plus(1)}})));
        // A message from the relay replaces the client's own text and is not touched by later
        // relabels.
        update.maybe_show(Json{{"latest", running_plus(2)}, {"message", "Atualize já"}});
        ostrel::i18n::set_language("en");
        update.relabel();
        QCOMPARE(update.label()->text(), QStringLiteral("Atualize já"));
        ostrel::i18n::set_language("pt");
    }

    // A strip that becomes visible moves to the top of the strips; one that is already visible
    // keeps its place when rendered again, while each render of the notices moves them to the top.
    void aStripThatAppearsGoesToTheTop() {
        Window w;
        Strips& s = *w.strips;
        s.weekend().render("2026-07-04", true);
        s.holiday().render(holidays_reply("2026-07-01", Json::array({INDEPENDENCE})), true);
        QCOMPARE(w.visible_order(), (std::vector<QWidget*>{&s.holiday(), &s.weekend()}));
        s.weekend().render("2026-07-05", true);  // already visible: keeps its place
        s.update().maybe_show(Json{{"latest", running_plus(1)}});
        QCOMPARE(w.visible_order(), (std::vector<QWidget*>{&s.update(), &s.holiday(), &s.weekend()}));
        s.notices().set_payload(Json{{"notices", Json::array({Json{{"id", 1}}})}, {"now", T0}});
        QCOMPARE(w.visible_order(), (std::vector<QWidget*>{&s.notices(), &s.update(), &s.holiday(), &s.weekend()}));
        s.update().maybe_show(Json{{"latest", running_plus(2)}});  // visible: keeps its place
        s.notices().render();                                      // every render moves the notices to the top
        QCOMPARE(w.visible_order(), (std::vector<QWidget*>{&s.notices(), &s.update(), &s.holiday(), &s.weekend()}));
        // The Monday render hides the weekend strip, so the next Saturday's render makes it appear
        // again, and it moves above the notices.
        s.weekend().render("2026-07-06", true);
        s.weekend().render("2026-07-11", true);
        QCOMPARE(w.visible_order(), (std::vector<QWidget*>{&s.weekend(), &s.notices(), &s.update(), &s.holiday()}));
    }
};

// QTEST_MAIN supplies main, creating the application object the widgets need and running each
// private slot as a test; the moc include provides the meta-object code for a Q_OBJECT class
// defined in a source file.
QTEST_MAIN(StripsTest)
#include "strips_test.moc"
