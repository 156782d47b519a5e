// The selection controller with its real collaborators: config.json in a temporary
// directory, the relay simulator for the taxonomy, a parent window offscreen and real
// clicks and keys in the topics and filters windows. What the root is told (a changed
// selection, a changed financial gate) is counted by its hooks.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <memory>

#include "app/ui_support.h"
#include "i18n/i18n.h"
#include "selection/filters_window.h"
#include "selection/selection_controller.h"
#include "selection/topics_window.h"
#include "storage/config.h"
#include "support/qt/config_rig.h"
#include "support/relay_sim.h"
#include "support/test_support.h"
#include "ui/themes.h"

using ostrel::Json;
using namespace ostrel::selection;
using namespace ostrel::testing;

namespace {

// Upper bound for waits on the relay simulator and on window teardown; qWaitFor and QTRY return as
// soon as their condition holds.
constexpr int BOUND_MS = 20000;

// An item tagged with one topic id, the value the topic gate reads in these tests.
Json tagged(const std::string& hash, const std::string& headline, const char* tag) {
    return Json{{"hash", hash}, {"manchete", headline}, {"tags", Json::array({tag})}};
}

Json rule(const char* name, const char* sentence, bool active) {
    return Json{{"name", name}, {"sentence", sentence}, {"active", active}};
}

// A cached taxonomy of two default-on topics (one of them a market topic).
Json cached_taxonomy() {
    // Only economia has is_financial and a label_en; politica has neither.
    return Json::array({
        Json{{"id", "economia"},
             {"label", "Economia"},
             {"label_en", "Economy"},
             {"default_on", true},
             {"is_financial", true}},
        Json{{"id", "politica"}, {"label", "Politica"}, {"default_on", true}},
    });
}

// The controller over config.json of a temporary directory, under a shown parent
// window; restart() builds it again over the same file.
struct Controlled : ConfigRig {
    explicit Controlled(const Json& config) : ConfigRig(config) { build(); }
    void restart() {
        controller.reset();
        reopen();
        build();
    }
    // The parent is shown at a fixed size so windows open over it. The hooks count notifications,
    // and for_each_item hands the remembered items to the controller.
    void build() {
        root->resize(400, 300);
        root->show();
        SelectionController::Hooks hooks{
            .selection_changed = [this] { ++selection_changes; },
            .financial_changed = [this] { ++financial_changes; },
            .for_each_item =
                [this](const SelectionController::ItemFn& fn) {
                    for (const Json& item : remembered) fn(item);
                },
        };
        controller =
            std::make_unique<SelectionController>(*root, conf, ostrel::themes::palette("light"), std::move(hooks));
    }
    // Reads the taxonomy cache that the controller writes beside config.json.
    Json cached_taxonomy_file() const { return Json::parse(read_file(dir.file("topics_taxonomy.json"))); }
    SelectionController& c() { return *controller; }
    TopicsWindow& topics() {
        c().open_topics();
        return *c().windows().topics;
    }
    FiltersWindow& filters() {
        c().open_filters();
        return *c().windows().filters;
    }

    // Items given to for_each_item; the filters window's test button counts matches over them.
    std::vector<Json> remembered;
    int selection_changes = 0;
    int financial_changes = 0;
    std::unique_ptr<SelectionController> controller;
};

// unused_url gives a relay host with no server, so the taxonomy comes from the config alone.
Json offline() { return Json{{"relay_host", unused_url()}, {"topics_taxonomy", cached_taxonomy()}}; }

// Returns null when the window has no row for id.
QCheckBox* topic_box(const TopicsWindow& win, const std::string& id) {
    for (const auto& row : win.rows())
        if (row.id == id) return row.box;
    return nullptr;
}

// Replaces the entry's text by typing, then presses `key` in it.
void type_and_press(QLineEdit* entry, const char* text, Qt::Key key = Qt::Key_Return) {
    entry->setFocus();
    // Selecting all and pressing Backspace clears the old text, so the typed text replaces it.
    entry->selectAll();
    QTest::keyClick(entry, Qt::Key_Backspace);
    QTest::keyClicks(entry, q(text));
    QTest::keyClick(entry, key);
}

}  // namespace

class SelectionControllerTest : public QObject {
    Q_OBJECT

  private slots:
    // Runs before each test and resets the language, which openWindowsFollowTheLanguageAndTheTheme
    // switches to en.
    void init() { neutral_language(); }

    void aFetchedTaxonomyReplacesTheFallbackIsCachedAndLeavesTheFeed() {
        RelaySim sim({"--history", "0", "--rate", "0", "--quiet"});
        Controlled s(Json{{"relay_host", sim.url()}});
        // Before the fetch only the built-in taxonomy is known, and it selects only economia, so a
        // politics item is refused.
        QCOMPARE(s.c().selection().selected, std::vector<std::string>{"economia"});  // the built-in one
        QVERIFY(!s.c().admits(tagged("p1", "Voto", "politica")));
        s.c().check_tags_async();
        QVERIFY(QTest::qWaitFor([&] { return s.c().selection().taxonomy.size() > 1; }, BOUND_MS));
        // In a file of its own: config.json, written at every preference change, stays small.
        QVERIFY(s.cached_taxonomy_file() == s.c().selection().taxonomy);
        QVERIFY(!s.config().contains("topics_taxonomy"));
        const auto& selected = s.c().selection().selected;
        QVERIFY(std::find(selected.begin(), selected.end(), "politica") != selected.end());
        QVERIFY(s.c().admits(tagged("p1", "Voto", "politica")));
        // The new taxonomy is reported once through the financial hook, and not as a selection
        // change.
        QCOMPARE(s.financial_changes, 1);
        QCOMPARE(s.selection_changes, 0);  // the feed is not drawn again

        // The next start has it before the relay answers.
        s.restart();
        // After restart the cached file gives the full taxonomy before check_tags_async is called.
        QVERIFY(s.c().selection().taxonomy.size() > 1);
        QVERIFY(s.c().admits(tagged("p1", "Voto", "politica")));
    }

    // A copy an older version kept in config.json is used until the relay's taxonomy
    // arrives, which moves to its own file and takes the copy out of config.json.
    void aTaxonomyInTheConfigurationMovesToItsOwnFile() {
        RelaySim sim({"--history", "0", "--rate", "0", "--quiet"});
        Controlled s(Json{{"relay_host", sim.url()}, {"topics_taxonomy", cached_taxonomy()}});
        QVERIFY(s.c().selection().taxonomy == cached_taxonomy());
        s.c().check_tags_async();
        QVERIFY(QTest::qWaitFor([&] { return s.financial_changes == 1; }, BOUND_MS));
        QVERIFY(!s.config().contains("topics_taxonomy"));
        QVERIFY(s.cached_taxonomy_file() == s.c().selection().taxonomy);
        QVERIFY(s.c().selection().taxonomy != cached_taxonomy());
    }

    void storedIdsTheRelayNoLongerHasAreIgnoredUntilTheNextToggle() {
        RelaySim sim({"--history", "0", "--rate", "0", "--quiet"});
        const Json stored = Json::array({"antigo", "politica"});
        Controlled s(Json{{"relay_host", sim.url()}, {"topics_selected", stored}});
        s.c().check_tags_async();
        QVERIFY(QTest::qWaitFor([&] { return s.c().selection().taxonomy.size() > 1; }, BOUND_MS));
        // "antigo" is not in the fetched taxonomy, so the live selection drops it, while
        // config.json keeps the stored list as it was.
        QCOMPARE(s.c().selection().selected, std::vector<std::string>{"politica"});
        QVERIFY(s.config()["topics_selected"] == stored);

        click_box(topic_box(s.topics(), "economia"));
        // The first toggle rewrites the list from the live selection, appending economia at the
        // end.
        QVERIFY(s.config()["topics_selected"] == Json::array({"politica", "economia"}));
    }

    void ticksChangeTheGateAndSurviveARestart() {
        Controlled s(offline());
        const Json economy = tagged("e1", "Juros sobem", "economia");
        const Json politics = tagged("p1", "Voto no senado", "politica");
        QPointer<TopicsWindow> win = &s.topics();
        QVERIFY(&s.topics() == win.data());  // a second click raises the open window
        QVERIFY(s.c().admits(politics));

        click_box(topic_box(*win, "politica"));
        // Unticking politica makes both admits and topic_allows refuse the politics item.
        QVERIFY(!s.c().admits(politics) && !s.c().topic_allows(politics));
        QVERIFY(s.c().admits(economy));
        QVERIFY(s.config()["topics_selected"] == Json::array({"economia"}));
        QCOMPARE(s.selection_changes, 1);
        click_box(topic_box(*win, "politica"));
        QVERIFY(s.c().admits(politics));
        QVERIFY(s.c().has_financial_active());
        click_box(topic_box(*win, "economia"));
        // economia is the only topic marked is_financial, so unticking it clears
        // has_financial_active; item_financial still follows the item's tag.
        QVERIFY(!s.c().has_financial_active());
        QVERIFY(s.c().item_financial(economy) && !s.c().item_financial(politics));
        // Three clicks, three selection changes.
        QCOMPARE(s.selection_changes, 3);

        s.restart();
        QCOMPARE(s.c().selection().selected, std::vector<std::string>{"politica"});
        QVERIFY(win.isNull());  // the windows went with the controller
    }

    // Unticking a topic unticks its sub-topics too, as one change of the selection; the
    // window opens over its main window.
    void untickingATopicUnticksItsSubTopicsAsOneChange() {
        Json config = offline();
        // juros is a sub-topic of economia, and all three are ticked at start.
        config["topics_taxonomy"].push_back(Json{{"id", "juros"}, {"label", "Juros"}, {"parent", "economia"}});
        config["topics_selected"] = Json::array({"economia", "juros", "politica"});
        Controlled s(config);
        // The parent is moved so the check that the window covers its centre means something.
        s.root->setGeometry(300, 200, 800, 600);
        TopicsWindow& win = s.topics();
        QVERIFY(QTest::qWaitForWindowExposed(&win));
        QVERIFY(win.frameGeometry().contains(s.root->frameGeometry().center()));

        click_box(topic_box(win, "economia"));
        QVERIFY(!topic_box(win, "juros")->isChecked());
        QVERIFY(topic_box(win, "politica")->isChecked());
        QVERIFY(s.config()["topics_selected"] == Json::array({"politica"}));
        QCOMPARE(s.selection_changes, 1);
        // Ticking it again ticks it alone.
        click_box(topic_box(win, "economia"));
        QVERIFY(!topic_box(win, "juros")->isChecked());
        QVERIFY(s.config()["topics_selected"] == Json::array({"politica", "economia"}));
        QCOMPARE(s.selection_changes, 2);
    }

    void aNewFilterIsOnAtOnceStoredAndInTheGate() {
        Controlled s(offline());
        const Json oil = tagged("e1", "Petroleo sobe", "economia");
        const Json dollar = tagged("e2", "Dolar cai", "economia");
        QPointer<FiltersWindow> win = &s.filters();
        QVERIFY(&s.filters() == win.data());
        QVERIFY(!s.c().filters_active());

        // Return in the add field adds the sentence as a new filter, on at once.
        type_and_press(win->widgets().add_sentence, "petroleo");
        QCOMPARE(s.c().selection().filters.size(), size_t{1});
        QVERIFY(s.c().filters_active());
        QVERIFY(s.config()["filters"] == s.c().selection().filters);
        // The topic gate lets both economia items through, so only the filter separates them.
        QVERIFY(s.c().admits(oil) && !s.c().admits(dollar));
        QCOMPARE(s.selection_changes, 1);

        // Test counts over the remembered items the root hands over.
        s.remembered = {oil, dollar, tagged("e3", "PETROLEO cai", "economia")};
        click(win->rows().at(0).test);
        // Two of the three remembered headlines contain "petroleo" in any case.
        QCOMPARE(win->rows().at(0).count->text(), q("2 de 3 notícias carregadas casam com este filtro."));

        s.restart();
        QVERIFY(s.c().filters_active() && !s.c().admits(dollar));
    }

    void aSentenceOffTheGrammarIsNeitherSavedNorApplied() {
        Controlled s(offline());
        const Json oil = tagged("e1", "Petroleo sobe", "economia");
        FiltersWindow& win = s.filters();
        type_and_press(win.widgets().add_sentence, "\"abc OU");
        // The error shown is the message for the open quote.
        QVERIFY(win.widgets().add_error->isVisibleTo(&win));
        QCOMPARE(win.widgets().add_error->text(), QString::fromStdString(ostrel::i18n::t("filters.error.quote")));
        // Nothing is added, and config.json gets no filters key at all.
        QVERIFY(s.c().selection().filters.empty() && !s.config().contains("filters"));
        QVERIFY(s.c().admits(oil));
        QCOMPARE(s.selection_changes, 0);

        type_and_press(win.widgets().add_sentence, "petroleo");
        const Json saved = s.config()["filters"];
        // Editing the saved row's sentence into an invalid one shows the operator error and leaves
        // the stored entry as it was.
        type_and_press(win.rows().at(0).sentence, "petroleo OU");
        QCOMPARE(win.rows().at(0).error->text(), QString::fromStdString(ostrel::i18n::t("filters.error.operator")));
        QVERIFY(s.config()["filters"] == saved);
        QVERIFY(s.c().selection().filters == saved);
        // The one change comes from the valid add; the rejected edit adds none.
        QCOMPARE(s.selection_changes, 1);
    }

    void undoOfADeleteRestoresTheFilterAndTheSavedConfig() {
        const Json two = Json::array({rule("Ouro", "ouro", true), rule("Juros", "juros", false)});
        Json config = offline();
        config["filters"] = two;
        Controlled s(config);
        const Json gold = tagged("e1", "Ouro sobe", "economia");
        const Json rates = tagged("e2", "Juros sobem", "economia");
        // Only "Ouro" is active, so the rates item is refused.
        QVERIFY(s.c().admits(gold) && !s.c().admits(rates));

        FiltersWindow& win = s.filters();
        click(win.rows().at(0).remove);
        QVERIFY(s.config()["filters"] == Json::array({rule("Juros", "juros", false)}));
        // Removing the only active filter lifts the filter gate.
        QVERIFY(s.c().admits(rates));  // no active filter left
        click(win.widgets().undo);
        QVERIFY(s.config()["filters"] == two);
        QVERIFY(s.c().admits(gold) && !s.c().admits(rates));
        // The delete and its undo each count as one selection change.
        QCOMPARE(s.selection_changes, 2);
        // The restored filter is back in the first row.
        QCOMPARE(win.rows().at(0).name->text(), q("Ouro"));
    }

    void escapeClosesEitherWindowAndCloseWindowsBoth() {
        Controlled s(offline());
        QPointer<TopicsWindow> topics = &s.topics();
        // Escape pressed in a child widget closes the whole window.
        QTest::keyClick(topics->rows().at(0).box, Qt::Key_Escape);
        // Polls until the window is destroyed and the controller no longer holds it.
        QTRY_VERIFY_WITH_TIMEOUT(topics.isNull() && !s.c().windows().topics, BOUND_MS);
        QPointer<FiltersWindow> filters = &s.filters();
        QTest::keyClick(filters->widgets().add_name, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(filters.isNull() && !s.c().windows().filters, BOUND_MS);

        topics = &s.topics();
        filters = &s.filters();
        s.c().close_windows();
        QTRY_VERIFY_WITH_TIMEOUT(topics.isNull() && filters.isNull(), BOUND_MS);
        // Closing windows never counts as a selection change.
        QCOMPARE(s.selection_changes, 0);
    }

    void openWindowsFollowTheLanguageAndTheTheme() {
        Controlled s(offline());
        TopicsWindow& topics = s.topics();
        FiltersWindow& filters = s.filters();
        ostrel::i18n::set_language("en");
        // relabel retitles windows that are already open in the new language.
        s.c().relabel();
        QCOMPARE(topics.windowTitle(), q("Feed topics"));
        // The English label carries a "(market)" suffix for the financial topic.
        QCOMPARE(topic_box(topics, "economia")->text(), q("Economy (market)"));
        QCOMPARE(filters.windowTitle(), q("My filters"));
        QCOMPARE(filters.widgets().add->text(), q("Add"));

        const auto& dark = ostrel::themes::palette("dark");
        // apply_colors restyles the open windows with the dark palette's background.
        s.c().apply_colors(dark);
        for (QWidget* win : {static_cast<QWidget*>(&topics), static_cast<QWidget*>(&filters)}) {
            QVERIFY(win->styleSheet().contains(QString::fromStdString(dark.bg)));
        }
        s.c().close_windows();
        QTRY_VERIFY_WITH_TIMEOUT(!s.c().windows().topics && !s.c().windows().filters, BOUND_MS);
        // A window opened after the change also takes the dark palette.
        QVERIFY(s.topics().styleSheet().contains(QString::fromStdString(dark.bg)));  // a later one too
    }
};

QTEST_MAIN(SelectionControllerTest)
#include "selection_controller_test.moc"
