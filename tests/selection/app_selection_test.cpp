// The selection wired into the real App: the taxonomy fetched from the relay simulator
// after start-up, ticks and filters that redraw the feed and the market strips, open
// windows that follow a language switch. The selection's own rules are tested on its
// controller alone (selection_controller_test).
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "banners/market_strips.h"
#include "banners/strips.h"
#include "banners/strips_controller.h"
#include "feedview/feed_support.h"
#include "i18n/i18n.h"
#include "selection/filters_window.h"
#include "selection/selection_controller.h"
#include "selection/topics_window.h"

using namespace ostrel;
using namespace ostrel::testing;

namespace {

// Reads the text currently drawn by the widget named "feed".
QString feed_text(App& app) { return snapshot(*part<ostrel::feedview::TaggedTextView>(app.widgets(), "feed")).text; }

// A news item tagged with one topic id, so the topic selection decides whether it shows.
Json tagged(const std::string& hash, const std::string& headline, const char* tag) {
    return news(hash, headline, {{"tags", Json::array({tag})}});
}

// A cached taxonomy of two default-on topics and a relay that never answers.
std::string offline_config() {
    // Only "economia" is marked is_financial, which the holiday-strip test relies on.
    const Json tax = Json::array({
        Json{{"id", "economia"}, {"label", "Economia"}, {"default_on", true}, {"is_financial", true}},
        Json{{"id", "politica"}, {"label", "Politica"}, {"default_on", true}},
    });
    return Json{{"relay_host", unused_url()}, {"topics_taxonomy", tax}}.dump();
}

// Checked against the parent, so a strip counts as shown even when the top-level window itself is
// not on screen.
bool shown(const QWidget& strip) { return strip.isVisibleTo(strip.parentWidget()); }

// Returns nullptr when no row has that id.
QCheckBox* topic_box(const selection::TopicsWindow& win, const std::string& id) {
    for (const auto& row : win.rows())
        if (row.id == id) return row.box;
    return nullptr;
}

}  // namespace

class SelectionAppTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { neutral_language(); }

    void fetched_taxonomy_replaces_the_fallback_and_is_cached() {
        SimApp s;
        // A taxonomy with more than one entry marks the fetch as done. The cached file must then
        // equal the taxonomy in memory.
        QVERIFY(QTest::qWaitFor([&] { return s.app().selection_controller().selection().taxonomy.size() > 1; }, 20000));
        QVERIFY(Json::parse(read_file(s.fixture->dir.file("topics_taxonomy.json"))) ==
                s.app().selection_controller().selection().taxonomy);
        const auto& selected = s.app().selection_controller().selection().selected;
        QVERIFY(std::find(selected.begin(), selected.end(), "politica") != selected.end());
        deliver(s.app(), {tagged("p1", "Politica em alta", "politica")});
        QVERIFY(feed_text(s.app()).contains(q("Politica em alta")));
    }

    void ticks_redraw_the_feed_and_survive_a_restart() {
        auto f = std::make_unique<AppFixture>(offline_config());
        App& app = *f->app;
        deliver(app, {tagged("e1", "Juros sobem", "economia"), tagged("p1", "Voto no senado", "politica")});
        QVERIFY(feed_text(app).contains(q("Voto no senado")));

        // A second click on the same button keeps the window already open rather than making
        // another.
        click(part<QPushButton>(app.widgets(), "btn_topics"));
        QPointer<selection::TopicsWindow> win = app.selection_controller().windows().topics;
        QVERIFY(win);
        click(part<QPushButton>(app.widgets(), "btn_topics"));
        QVERIFY(app.selection_controller().windows().topics == win);

        // Unticking "politica" redraws the feed at once and writes the selection to the config.
        click_box(topic_box(*win, "politica"));
        QVERIFY(!feed_text(app).contains(q("Voto no senado")));
        QVERIFY(feed_text(app).contains(q("Juros sobem")));
        QVERIFY(f->config()["topics_selected"] == Json::array({"economia"}));
        click_box(topic_box(*win, "politica"));
        QVERIFY(feed_text(app).contains(q("Voto no senado")));
        // This leaves only "politica" ticked.
        click_box(topic_box(*win, "economia"));

        const std::string path = f->dir.file("config.json");
        // The first App is destroyed before a second one is built from the same config file. The
        // selection it saved is then what the new App loads.
        f->app.reset();
        App again(path, AppFixture::fast_timing());
        QVERIFY(again.selection_controller().selection().selected == std::vector<std::string>{"politica"});
    }

    void a_new_filter_is_on_at_once_and_redraws_the_feed() {
        AppFixture f(offline_config());
        App& app = *f.app;
        deliver(app, {tagged("e1", "Petroleo sobe", "economia"), tagged("e2", "Dolar cai", "economia")});

        click(part<QPushButton>(app.widgets(), "btn_filters"));
        QPointer<selection::FiltersWindow> win = app.selection_controller().windows().filters;
        QVERIFY(win);
        click(part<QPushButton>(app.widgets(), "btn_filters"));
        QVERIFY(app.selection_controller().windows().filters == win);

        // A filter added through the window is active at once and saved to the config. The feed
        // then keeps only the item matching "petroleo".
        QTest::keyClicks(win->widgets().add_sentence, q("petroleo"));
        click(win->widgets().add);
        QVERIFY(app.selection_controller().selection().filters.size() == 1);
        QVERIFY(app.selection_controller().selection().filters[0].value("active", false));
        QVERIFY(f.config()["filters"] == app.selection_controller().selection().filters);
        QVERIFY(feed_text(app).contains(q("Petroleo sobe")));
        QVERIFY(!feed_text(app).contains(q("Dolar cai")));
    }
    // A filter in force shows on the toolbar; a feed it empties says so, with the count
    // of what it hides, until an item passes or the filter is switched off.
    void an_active_filter_shows_on_the_toolbar_and_over_the_feed_it_empties() {
        // The config reuses the offline relay and taxonomy and adds one filter already active.
        const Json conf = Json::parse(offline_config());
        AppFixture f(Json{{"relay_host", conf["relay_host"]},
                          {"topics_taxonomy", conf["topics_taxonomy"]},
                          {"filters", Json::array({{{"name", "Óleo"}, {"sentence", "petroleo"}, {"active", true}}})}}
                         .dump());
        App& app = *f.app;
        QPushButton* button = part<QPushButton>(app.widgets(), "btn_filters");
        const QLabel* note = app.feed().empty_note();
        const auto tip = [](const char* key) { return QString::fromStdString(i18n::t(key)); };
        QCOMPARE(button->toolTip(), tip("bar.filters_on_tip"));
        QVERIFY(app.widgets().filters_shown_active());
        QVERIFY(!note->isVisible());  // nothing arrived: nothing is hidden yet
        // The look with the filter on, kept to compare against once it is switched off.
        const QImage looks_on = button->grab().toImage();

        // Both items fail the filter, so the feed is empty and the note reports 2 hidden.
        // Switching language retranslates the note with the same count.
        deliver(app, {tagged("e1", "Dolar cai", "economia"), tagged("e2", "Bolsa sobe", "economia")});
        QVERIFY(feed_text(app).trimmed().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(note->isVisible(), 5000);
        QCOMPARE(note->text(), QString::fromStdString(i18n::t("feed.all_filtered", {{"n", "2"}})));
        app.change_language("en");
        QCOMPARE(note->text(), q("The active filters hide every news item (2 hidden)"));
        app.change_language("pt");

        // An item that passes hides the note.
        deliver(app, {tagged("e3", "Petroleo sobe", "economia")});
        QVERIFY(!note->isVisible());
        // After clearing, one more hidden item makes the note read 1 rather than 3.
        click(part<QPushButton>(app.widgets(), "btn_clear"));
        deliver(app, {tagged("e4", "Juros sobem", "economia")});
        QTRY_VERIFY_WITH_TIMEOUT(note->isVisible(), 5000);
        QCOMPARE(note->text(), QString::fromStdString(i18n::t("feed.all_filtered", {{"n", "1"}})));

        click(button);
        QPointer<selection::FiltersWindow> win = app.selection_controller().windows().filters;
        QVERIFY(win);
        // Switching the only filter off restores the plain tooltip and the toolbar look, and hides
        // the note.
        click_box(win->rows().at(0).active);
        QVERIFY(!app.selection_controller().filters_active());
        QVERIFY(!app.widgets().filters_shown_active());
        QCOMPARE(button->toolTip(), tip("bar.filters_tip"));
        QVERIFY(button->grab().toImage() != looks_on);
        QVERIFY(!note->isVisible());
    }

    // A new filter hides some items: a reader scrolled up still sees, where they were,
    // the items on screen that the filter lets through.
    void a_new_filter_keeps_the_readers_place_among_what_it_lets_through() {
        AppFixture f(offline_config());
        App& app = *f.app;
        feedview::TaggedTextView& view = *part<ostrel::feedview::TaggedTextView>(app.widgets(), "feed");
        std::vector<Json> items;
        // Sixty items alternate, so even numbers are Petroleo and odd numbers are Dolar. Three
        // Page Ups move the view away from the end.
        for (int i = 0; i < 60; ++i) {
            const std::string topic = i % 2 == 0 ? "Petroleo" : "Dolar";
            items.push_back(tagged("i" + std::to_string(i), topic + " " + std::to_string(i), "economia"));
        }
        deliver(app, items);
        for (int i = 0; i < 3; ++i) QTest::keyClick(view.focusProxy(), Qt::Key_PageUp);
        // Collects the numbers of the headlines of the given word that are currently in view.
        const auto shown = [&view](const char* word) {
            QList<int> numbers;
            const QRegularExpression headline(QStringLiteral("^%1 (\\d+)$").arg(QLatin1String(word)),
                                              QRegularExpression::MultilineOption);
            auto it = headline.globalMatch(view.text(view.shown_range()));
            while (it.hasNext()) numbers.append(it.next().captured(1).toInt());
            return numbers;
        };
        const QList<int> before = shown("Petroleo");
        QVERIFY(before.size() >= 2 && !view.at_end());

        click(part<QPushButton>(app.widgets(), "btn_filters"));
        QPointer<selection::FiltersWindow> win = app.selection_controller().windows().filters;
        QTest::keyClicks(win->widgets().add_sentence, q("petroleo"));
        click(win->widgets().add);
        QVERIFY(shown("Dolar").isEmpty());
        const QList<int> after = shown("Petroleo");
        // before[1], the second Petroleo item that was in view, must still be on screen once the
        // Dolar items are gone. The view must also still not be at the end.
        QVERIFY2(after.contains(before[1]), qPrintable(QStringLiteral("item %1 not on screen").arg(before[1])));
        QVERIFY(!view.at_end());
    }

    void unticking_the_last_market_topic_hides_the_holiday_strip() {
        // The simulator announces a holiday, and banner_first_ms of 10 lets the strips poll early.
        RelaySim sim({"--history", "0", "--rate", "0", "--quiet", "--holiday-in", "2"});
        AppTiming timing = AppFixture::fast_timing();
        timing.banner_first_ms = 10;
        const Json conf = Json::parse(offline_config());
        AppFixture f(Json{{"relay_host", sim.url()}, {"topics_taxonomy", conf["topics_taxonomy"]}}.dump(), timing);
        App& app = *f.app;
        QWidget& holiday = app.strips_controller().strips().holiday();
        QVERIFY(QTest::qWaitFor([&] { return shown(holiday); }, 20000));

        click(part<QPushButton>(app.widgets(), "btn_topics"));
        QPointer<selection::TopicsWindow> win = app.selection_controller().windows().topics;
        // "economia" is the only financial topic, so unticking it leaves none active and the
        // holiday strip hides. Ticking it again brings the strip back.
        click_box(topic_box(*win, "economia"));
        QVERIFY(!app.selection_controller().has_financial_active());
        QVERIFY(QTest::qWaitFor([&] { return !shown(holiday); }, 20000));
        click_box(topic_box(*win, "economia"));
        QVERIFY(QTest::qWaitFor([&] { return shown(holiday); }, 20000));
    }

    // Both windows stay open across the switch and retitle themselves. The switch back to "pt"
    // leaves the language as it was at the start of the test.
    void open_windows_follow_a_language_switch() {
        AppFixture f(offline_config());
        App& app = *f.app;
        click(part<QPushButton>(app.widgets(), "btn_topics"));
        click(part<QPushButton>(app.widgets(), "btn_filters"));
        const auto& windows = app.selection_controller().windows();
        QVERIFY(windows.topics && windows.filters);
        QCOMPARE(windows.topics->windowTitle(), q("Tópicos do feed"));
        app.change_language("en");
        QCOMPARE(windows.topics->windowTitle(), q("Feed topics"));
        QCOMPARE(windows.topics->done_button()->text(), q("Done"));
        QCOMPARE(windows.filters->windowTitle(), q("My filters"));
        QCOMPARE(windows.filters->widgets().add->text(), q("Add"));
        app.change_language("pt");
    }
};

QTEST_MAIN(SelectionAppTest)
#include "app_selection_test.moc"
