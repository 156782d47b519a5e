// The event pump on a real App: de-duplication, the threshold read from the entry's
// text, status rendering, and a pump that survives a failing handler.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <chrono>
#include <sstream>
#include <thread>
#include <vector>

#include "app_fixture.h"
#include "feedview/tagged_text.h"
#include "i18n/i18n.h"

using ostrel::App;
using ostrel::Json;
using ostrel::feed::FeedEvent;
using ostrel::feed::make_event;
using ostrel::testing::AppFixture;
using ostrel::testing::part;

namespace {

// Builds one news record with impact 50 unless given, carrying the hash only when it is non-empty.
// A hash of spaces is therefore still sent as a hash: in the de-duplication test below, the second
// "  " item is dropped like the second h1.
Json news(const std::string& hash, Json impact = 50) {
    Json item = {{"manchete", "Petrobras sobe " + hash}, {"impacto", impact}, {"sentimento", "positivo"}};
    if (!hash.empty()) item["hash"] = hash;
    return item;
}

// Counts the news items the feed has drawn. Items that are filtered out or dropped as duplicates
// never raise it.
int shown(const App& app) { return app.feed().state().news_count; }

// News entries in News.log: each opens with a line of its own holding "---".
int entries_in(const std::string& log) {
    // Only a line that is exactly "---" opens an entry, so a quote line or a field that merely
    // contains dashes is not counted.
    int entries = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        // Strips a trailing carriage return so a log written with CRLF endings still counts its
        // "---" lines.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "---") ++entries;
    }
    return entries;
}

}  // namespace

class AppPumpTest : public QObject {
    Q_OBJECT

  private slots:
    // Qt runs init before every test function, so each test starts from the same language and its
    // Portuguese status and log strings compare as written.
    void init() { ostrel::testing::neutral_language(); }

    void aSeenHashIsDroppedAndItemsWithoutHashAlwaysPass() {
        AppFixture f;
        App& app = *f.app;
        app.queue().put(make_event("news_boot", news("h1")));
        app.queue().put(make_event("news", news("h1")));
        app.queue().put(make_event("news", news("")));
        app.queue().put(make_event("news", news("")));
        app.queue().put(make_event("news", news("  ")));
        app.queue().put(make_event("news", news("  ")));
        // The pump runs on its own here. Waiting for the queue to drain, bounded at ten seconds,
        // ensures all six events were handled before counting. Of the six items, 1 for h1, 2
        // without a hash and 1 for "  " give the 4 shown.
        QTRY_COMPARE_WITH_TIMEOUT(app.queue().size(), size_t{0}, 10000);
        QCOMPARE(shown(app), 4);
    }

    void theOldestHashIsForgottenAtTheCap() {
        AppFixture f;
        App& app = *f.app;
        // Queues 5001 items, h0 through h5000, one more than the seen set can hold.
        for (int i = 0; i <= 5000; ++i) app.queue().put(make_event("news", news("h" + std::to_string(i))));
        // A single pass with the default budget handles all 5001 items.
        app.poll_once();
        QCOMPARE(shown(app), 5001);
        // The set is full and h0, the oldest, has gone, leaving h1 at the front. With 5001 hashes
        // and one evicted, SEEN_CAP is 5000.
        QCOMPARE(app.feed().state().seen_hashes.size(), ostrel::feedview::FeedState::SEEN_CAP);
        QCOMPARE(app.feed().state().seen_order.front(), std::string("h1"));
        // h1 is still remembered and is dropped, while the forgotten h0 passes again, so only one
        // more item is shown.
        app.queue().put(make_event("news", news("h1")));
        app.queue().put(make_event("news", news("h0")));
        app.poll_once();
        QCOMPARE(shown(app), 5002);
    }

    void theThresholdIsTheEntryTextAsTyped_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("impacts");  // JSON list of impacto values
        QTest::addColumn<int>("expected");
        // The threshold rows: 150 hides even 100, letters and an empty entry apply no threshold,
        // so null and "" pass, and " 60 " still applies 60.
        QTest::newRow("unconfirmed 150 hides all") << "150"
                                                   << R"([100, 99, "100"])" << 0;
        QTest::newRow("letters let all pass") << "abc"
                                              << R"([0, null, "", 5])" << 4;
        QTest::newRow("empty lets all pass") << ""
                                             << R"([0, 1])" << 2;
        QTest::newRow("60 as typed") << " 60 "
                                     << R"([59, 60, "80", 60.9, 59.9, "75.5", null])" << 3;
    }
    // Reads the threshold from the entry's text at the moment each item arrives. The pass runs
    // only after the text is set, so every item in the row sees the same entry.
    void theThresholdIsTheEntryTextAsTyped() {
        QFETCH(QString, entry);
        QFETCH(QString, impacts);
        QFETCH(int, expected);
        AppFixture f;
        App& app = *f.app;
        part<QLineEdit>(app.widgets(), "impact_entry")->setText(entry);
        int i = 0;
        // Every item gets a distinct hash, t0, t1 and so on, so de-duplication cannot hide any of
        // them and only the threshold decides.
        for (const auto& impact : Json::parse(impacts.toStdString())) {
            app.queue().put(make_event("news", news("t" + std::to_string(i++), impact)));
        }
        app.poll_once();
        QCOMPARE(shown(app), expected);
        QVERIFY(f.config_text().empty());  // typing saves nothing
    }

    void aFailingHandlerIsLoggedAndThePumpGoesOn() {
        AppFixture f;
        App& app = *f.app;
        // Registers a handler for a kind of its own that always throws, to check that the pump
        // keeps running after a handler fails.
        app.on_event(ostrel::feed::EventKind{"explode"},
                     [](const FeedEvent&) { throw std::runtime_error("handler broke"); });
        app.queue().put(make_event("explode"));
        app.queue().put(make_event("news", news("after")));
        app.queue().put(make_event("message", Json{{"x", 1}}));
        // The news queued after the failing event is still drawn, so the exception did not stop
        // the rest of the queue.
        QTRY_COMPARE_WITH_TIMEOUT(shown(app), 1, 10000);
        const std::string log = f.log_text();
        // The failure is logged at ERROR level from root, and the exception's type and message
        // appear in the log.
        QVERIFY(log.find("| ERROR   | root | Exceção em callback Qt") != std::string::npos);
        QVERIFY(log.find("std::runtime_error: handler broke") != std::string::npos);
        // A later pass still works, so the pump was not left stopped by the earlier throw.
        app.queue().put(make_event("news", news("later")));
        QTRY_COMPARE_WITH_TIMEOUT(shown(app), 2, 10000);
    }

    void everyNewItemIsJournaledShownOrNotButDuplicatesAreNot() {
        AppFixture f;
        App& app = *f.app;
        // A threshold of 90 keeps j1, at the default 50, off screen but not out of the journal.
        part<QLineEdit>(app.widgets(), "impact_entry")->setText(QStringLiteral("90"));
        app.queue().put(make_event("news_boot", news("j1")));
        app.queue().put(make_event("news", news("j1")));
        app.queue().put(make_event("news", news("j2", 95)));
        app.queue().put(
            make_event("quote", Json{{"ts", "2025-03-14T13:05:09Z"}, {"cotacao_t0", 5.12}, {"cotacao_t5", 5.14}}));
        app.poll_once();
        // Only j2, at 95, reaches the feed. The news_boot j1 is journaled but hidden, and the
        // repeated j1 is dropped entirely.
        QCOMPARE(shown(app), 1);
        const std::string log = ostrel::testing::read_file(f.dir.file("News.log"));
        QCOMPARE(entries_in(log), 2);  // j1 once, j2; the quote is a line of its own
        QVERIFY(log.find("manchete: Petrobras sobe j1\n") != std::string::npos);
        QVERIFY(log.find("manchete: Petrobras sobe j2\n") != std::string::npos);
        // Equal first and last positions mean j1's headline was written exactly once.
        QCOMPARE(log.find("Petrobras sobe j1"), log.rfind("Petrobras sobe j1"));
        // The quote's timestamp is written to the minute, without the seconds or the Z, followed
        // by both prices.
        QVERIFY(log.find("[COTAÇÃO] 2025-03-14 13:05  5.12  5.14\n") != std::string::npos);
    }

    // With quotes hidden (saved at once), a quote is journalled but not drawn.
    void hiddenQuotesAreJournalledButNotDrawn() {
        AppFixture f;
        App& app = *f.app;
        // Triggering the action saves hide_quotes to the config at once and checks the action.
        part<QAction>(app.widgets(), "act_hide_quotes")->trigger();
        QVERIFY(f.config()["hide_quotes"] == Json(true));
        QVERIFY(part<QAction>(app.widgets(), "act_hide_quotes")->isChecked());
        app.queue().put(make_event("quote", Json{{"ts", "2025-03-14T13:05:09Z"}, {"cotacao_t0", 5.12}}));
        app.poll_once();
        // The quote is journaled, yet the feed view stays empty.
        QCOMPARE(part<ostrel::feedview::TaggedTextView>(app.widgets(), "feed")->text(), QString());
        QVERIFY(ostrel::testing::read_file(f.dir.file("News.log")).find("[COTAÇÃO] 2025-03-14 13:05  5.12") !=
                std::string::npos);
        // A second trigger turns the hiding off, so the next quote is drawn.
        part<QAction>(app.widgets(), "act_hide_quotes")->trigger();
        app.queue().put(make_event("quote", Json{{"ts", "2025-03-14T13:05:09Z"}, {"cotacao_t0", 5.12}}));
        app.poll_once();
        QVERIFY(part<ostrel::feedview::TaggedTextView>(app.widgets(), "feed")->text().contains(QStringLiteral("5.12")));
    }

    void topicsThenImpactThenSavedFiltersDecide() {
        // One topic is on by default and one is off. One filter is active and excludes "greve";
        // the other is inactive.
        AppFixture f(R"({"token": "", "topics_taxonomy": [
                          {"id": "economia", "label": "Economia", "default_on": true, "is_financial": true},
                          {"id": "esportes", "label": "Esportes", "default_on": false}],
                        "filters": [{"name": "Vale", "sentence": "vale -greve", "active": true},
                                    {"name": "off", "sentence": "petrobras", "active": false}]})");
        App& app = *f.app;
        auto item = [](const char* hash, const char* headline, Json tags) {
            return Json{{"hash", hash}, {"manchete", headline}, {"impacto", 50}, {"tags", tags}};
        };
        app.queue().put(make_event("news", item("a", "Vale sobe", Json::array({"economia"}))));
        app.queue().put(make_event("news", item("b", "Vale sobe", Json::array({"esportes"}))));
        app.queue().put(make_event("news", item("c", "Vale em greve", Json::array({"economia"}))));
        app.queue().put(make_event("news", item("d", "Petrobras sobe", nullptr)));
        app.queue().put(make_event("news", item("e", "VALE renova máxima", "economia, esportes")));
        app.poll_once();
        // b carries only the off topic and c contains "greve". The inactive petrobras filter does
        // not let d through. e passes with its tags given as a comma-separated string and its
        // headline in capitals.
        QCOMPARE(shown(app), 2);  // a and e
    }

    void statusColoursFollowTheKey() {
        AppFixture f;
        App& app = *f.app;
        QLabel* label = part<ostrel::ui::ElidingLabel>(app.widgets(), "connection_line");
        // A status event carries an i18n key and optional arguments, and the label renders the
        // translated text in a colour chosen by the key.
        app.queue().put(ostrel::feed::make_status_event({"status.connected", nullptr}));
        app.poll_once();
        QCOMPARE(label->text(), QStringLiteral("● conectado"));
        QCOMPARE(label->property("ostrel_fg").toString(), QStringLiteral("#137333"));
        // The s argument fills the seconds in the reconnecting text.
        app.queue().put(ostrel::feed::make_status_event({"status.reconnecting", Json{{"s", 4}}}));
        app.poll_once();
        QCOMPARE(label->text(), QStringLiteral("reconectando em 4s…"));
        QCOMPARE(label->property("ostrel_fg").toString(), QStringLiteral("#c62828"));  // trouble: the fault colour
        app.queue().put(ostrel::feed::make_status_event({"status.connecting", nullptr}));
        app.poll_once();
        QCOMPARE(label->property("ostrel_fg").toString(), QStringLiteral("#666666"));  // under way: dimmed
        // Setting the status directly, without the queue, also recolours the label. An expired
        // connection takes the fault colour.
        app.set_conn_status("x", ostrel::feed::Connection::expired);
        QCOMPARE(label->property("ostrel_fg").toString(), QStringLiteral("#c62828"));
    }

    // A status without a message shows nothing; news whose data is not a record is
    // neither drawn nor journaled.
    void eventsWithoutTheirRecordShowNothing() {
        AppFixture f;
        App& app = *f.app;
        // The label is first given text so that clearing it can be seen.
        app.set_conn_status("● conectado", ostrel::feed::Connection::connected);
        // A status whose data is a bare string, not a record, clears the label rather than showing
        // the string.
        app.queue().put(make_event("status", Json("texto cru do relay")));
        // Null, string, array and number data are each tried as both news and news_boot, and none
        // of them is drawn or journaled.
        for (Json data : {Json(nullptr), Json("x"), Json::array({1}), Json(3)}) {
            app.queue().put(make_event("news", data));
            app.queue().put(make_event("news_boot", data));
        }
        app.queue().put(make_event("news", news("r1")));
        app.poll_once();
        QCOMPARE(part<ostrel::ui::ElidingLabel>(app.widgets(), "connection_line")->text(), QString());
        QCOMPARE(shown(app), 1);
        const std::string log = ostrel::testing::read_file(f.dir.file("News.log"));
        // The journal is not empty, yet only r1's headline appears in it, exactly once.
        QCOMPARE(std::count(log.begin(), log.end(), '\n') > 0, true);
        QCOMPARE(log.find("manchete:"), log.rfind("manchete:"));
        QVERIFY(log.find("Petrobras sobe r1") != std::string::npos);
    }

    // With nothing queued the pump sleeps; a put from another thread wakes it, and a pass
    // never begins sooner than the cadence after the one before.
    void anEmptyQueueLetsThePumpSleepUntilAPutWakesIt() {
        ostrel::AppTiming timing = AppFixture::fast_timing();
        // A 100 ms cadence, so the gap between passes can be measured.
        timing.poll_ms = 100;
        AppFixture f({}, timing);
        App& app = *f.app;
        std::vector<std::chrono::steady_clock::time_point> passes;
        // Each probe records when its pass began, so the spacing between passes can be checked
        // afterwards.
        app.on_event(ostrel::feed::EventKind{"probe"},
                     [&](const FeedEvent&) { passes.push_back(app.pump_pass_started()); });
        for (std::size_t i = 1; i <= 3; ++i) {
            QTRY_VERIFY_WITH_TIMEOUT(app.pump_asleep(), 10000);
            // The put comes from another thread, and joining it ensures the event is queued before
            // waiting for its pass.
            std::thread([&app] { app.queue().put(make_event("probe")); }).join();
            QTRY_COMPARE_WITH_TIMEOUT(passes.size(), i, 10000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(app.pump_asleep(), 10000);
        for (std::size_t i = 1; i < passes.size(); ++i) {
            // Each pass starts at least poll_ms, 100 ms, after the one before, even though the put
            // arrived while the pump was asleep.
            QVERIFY(passes[i] - passes[i - 1] >= std::chrono::milliseconds(timing.poll_ms));
        }
    }

    // A pass ends when its time is up and says whether events remain; none is lost.
    void aPassEndsAfterItsBudgetWithEveryEventKept() {
        AppFixture f;
        App& app = *f.app;
        for (const char* hash : {"b1", "b2", "b3"}) app.queue().put(make_event("news", news(hash)));
        // With a zero budget the pass handles one event, b1, and returns true because b2 and b3
        // remain queued.
        QVERIFY(app.poll_once(std::chrono::milliseconds(0)));
        QCOMPARE(shown(app), 1);
        // A default-budget pass handles the other two and returns false once the queue is empty.
        QVERIFY(!app.poll_once());
        QCOMPARE(shown(app), 3);
    }
};

QTEST_MAIN(AppPumpTest)
#include "app_pump_test.moc"
