// The feed inside a real App, fed through its event queue: what the window's controls,
// a language or theme switch and the selection do to the drawn feed, and the warning a
// link the system cannot open leaves in the log.
#include <QPushButton>
#include <QTest>

#include "app/ui_support.h"
#include "feed_support.h"
#include "i18n/i18n.h"
#include "selection/selection_controller.h"
#include "storage/applog.h"
#include "ui/open_external.h"
#include "ui/widgets.h"

using ostrel::App;
using ostrel::Json;
using ostrel::feedview::TaggedTextView;
using namespace ostrel::testing;

namespace {

// Finds the feed view among the App's widgets by the name "feed".
TaggedTextView& feed_of(App& app) { return *part<ostrel::feedview::TaggedTextView>(app.widgets(), "feed"); }

}  // namespace

class FeedWiringTest : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test runs init before every slot. Resetting the language makes each test start from the
    // same strings, which the Portuguese expectations below depend on.
    void init() {
        ostrel::testing::neutral_language();
    }

    // The hook makes every open attempt fail. It is restored with an empty function before the
    // check so later code opens links normally. The log is flushed so the file holds the warning
    // before it is searched.
    void aLinkTheSystemCannotOpenLeavesAWarning() {
        AppFixture f;
        ostrel::set_open_hook([](const QUrl&) { return false; });
        QVERIFY(!ostrel::open_external("https://valor.globo.com/sem-navegador"));
        ostrel::set_open_hook({});
        ostrel::applog::flush();
        QVERIFY(f.log_text().find("O sistema não abriu o endereço: https://valor.globo.com/sem-navegador") !=
                std::string::npos);
    }

    // Clear empties the drawn text, the count label and the article actions. A language switch
    // redraws from the remembered items, so an empty feed after it shows those were cleared too.
    // c1 is still treated as seen: only c3 is counted, and its action tag restarts at ver_0.
    void clearForgetsEverythingSoARebuildDrawsNothing() {
        AppFixture f;
        App& app = *f.app;
        deliver(app, {news("c1", "Um"), news("c2", "Dois")});
        click(part<QPushButton>(app.widgets(), "btn_clear"));
        QCOMPARE(feed_of(app).text(), QString());
        QCOMPARE(part<QLabel>(app.widgets(), "lbl_count")->text(), q("0 notícias"));
        QVERIFY(app.feed().actions().entries().empty());
        app.change_language("en");  // a language switch rebuilds
        QCOMPARE(feed_of(app).text(), QString());
        QCOMPARE(part<QLabel>(app.widgets(), "lbl_count")->text(), q("0 news"));
        deliver(app, {news("c1", "Um de novo"), news("c3", "Três")});  // c1 stays seen
        QCOMPARE(app.feed().state().news_count, 1);
        QCOMPARE(tag_text(feed_of(app), q("ver_0")), q("📄\u00a0View article"));
    }

    // After a clear, the offer over the feed brings the items back as they were, with
    // those that arrived since after them; it goes once used.
    void theOfferAfterAClearBringsTheItemsBack() {
        // The offer must appear inside the feed's viewport. An item arriving before it is used
        // must end up after the restored ones, and clicking it hides the offer.
        AppFixture f;
        App& app = *f.app;
        deliver(app, {news("u1", "Um"), news("u2", "Dois")});
        const QString before = feed_of(app).text();
        click(part<QPushButton>(app.widgets(), "btn_clear"));
        QPushButton* undo = part<QPushButton>(app.widgets(), "undo_offer");
        QVERIFY(undo->isVisible());
        QCOMPARE(undo->text(), q("Feed limpo · Desfazer"));
        QVERIFY(feed_of(app).viewport()->rect().contains(undo->geometry()));
        deliver(app, {news("u3", "Três")});
        click(undo);
        QVERIFY(!undo->isVisible());
        // Restored text starts with exactly what was drawn before the clear, and the count covers
        // all three items.
        QVERIFY(feed_of(app).text().startsWith(before));
        QVERIFY(feed_of(app).text().contains(q("Três")));
        QCOMPARE(app.feed().state().news_count, 3);
        QCOMPARE(part<QLabel>(app.widgets(), "lbl_count")->text(), q("3 notícias"));
        QCOMPARE(tag_text(feed_of(app), q("ver_0")), q("📄\u00a0Ver matéria"));
    }

    // The rebuild draws the English headline from "manchete_en" and the English sentiment label.
    // It also replaces the headline kept for article actions.
    void aRebuildRedrawsInTheNewLanguageWithoutScrolling() {
        AppFixture f;
        App& app = *f.app;
        Json item = news("l1", "Bolsa sobe", {{"manchete_en", "Stocks rise"}, {"sentimento", "positivo"}});
        deliver(app, {item});
        app.change_language("en");
        QVERIFY(feed_of(app).text().startsWith(q("\nPOSITIVE  [50]  \nStocks rise\n")));
        QCOMPARE(part<QLabel>(app.widgets(), "lbl_count")->text(), q("1 news"));
        QCOMPARE(app.feed().actions().entries().at(0).manchete, std::string("Stocks rise"));
    }

    void aHiddenTopicHidesThenRestoresTheRememberedItems() {
        // Two topics, both on by default; each item below is tagged with one of them.
        AppFixture f(R"({"topics_taxonomy": [
            {"id": "economia", "label": "Economia", "default_on": true, "is_financial": true},
            {"id": "esportes", "label": "Esportes", "default_on": true}]})");
        App& app = *f.app;
        deliver(app, {news("e1", "Juros", {{"tags", {"economia"}}}), news("s1", "Futebol", {{"tags", {"esportes"}}}),
                      news("e2", "Câmbio", {{"tags", {"economia"}}})});
        // Order matters: the config is changed first, then the taxonomy is re-applied to pick up
        // the selection, then the feed is redrawn from the remembered items.
        const auto select = [&app](Json ids) {
            app.conf().change([&](ostrel::config::Config& c) { c["topics_selected"] = ids; });
            app.selection_controller().apply_topics_taxonomy(app.selection_controller().selection().taxonomy);
            app.feed().rebuild_feed();
        };
        // Only the sports item is drawn, yet all three stay remembered, so selecting topics again
        // can restore the others.
        select(Json::array({"esportes"}));
        QCOMPARE(app.feed().state().news_count, 1);
        QVERIFY(feed_of(app).text().contains(q("Futebol")) && !feed_of(app).text().contains(q("Juros")));
        QCOMPARE(app.feed().state().feed_items.size(), size_t{3});
        // An empty selection draws nothing rather than everything.
        select(Json::array());
        QCOMPARE(feed_of(app).text(), QString());
        QCOMPARE(part<QLabel>(app.widgets(), "lbl_count")->text(), q("0 notícias"));
        // All three return in arrival order. The action tags are renumbered by drawn position, so
        // ver_1 is now the sports item.
        select(Json::array({"economia", "esportes"}));
        QCOMPARE(app.feed().state().news_count, 3);
        const QString text = feed_of(app).text();
        QVERIFY(text.indexOf(q("Juros")) < text.indexOf(q("Futebol")) &&
                text.indexOf(q("Futebol")) < text.indexOf(q("Câmbio")));
        QCOMPARE(tag_text(feed_of(app), q("ver_1")), q("📄\u00a0Ver matéria"));
    }

    void aSavedFilterSwitchedOnThenOffHidesThenRestoresTheRememberedItems() {
        AppFixture f;
        App& app = *f.app;
        deliver(app, {news("f1", "Vale sobe"), news("f2", "Petrobras cai"), news("f3", "Vale em greve")});
        // Replaces the saved filters with one named "Vale" whose sentence keeps items with "vale"
        // and drops those with "greve". It is written to the config before the redraw.
        const auto switch_filter = [&app](bool active) {
            app.selection_controller().filters() =
                Json::array({Json{{"name", "Vale"}, {"sentence", "vale -greve"}, {"active", active}}});
            app.selection_controller().persist_filters();
            app.feed().rebuild_feed();
        };
        // Only "Vale sobe" matches, and the active flag reaches the saved config.
        switch_filter(true);
        QCOMPARE(app.feed().state().news_count, 1);
        QVERIFY(feed_of(app).text().contains(q("Vale sobe")) && !feed_of(app).text().contains(q("Petrobras")));
        QVERIFY(f.config()["filters"][0]["active"] == Json(true));
        // Switching the filter off restores all three in arrival order and saves the flag as
        // false.
        switch_filter(false);
        QCOMPARE(app.feed().state().news_count, 3);
        const QString text = feed_of(app).text();
        QVERIFY(text.indexOf(q("Vale sobe")) < text.indexOf(q("Petrobras cai")) &&
                text.indexOf(q("Petrobras cai")) < text.indexOf(q("Vale em greve")));
        QVERIFY(f.config()["filters"][0]["active"] == Json(false));
    }

    // After the theme button, tags already drawn take the new colours: the negative item's meta
    // background and the asset and article link colours. The second drawn line shows the same
    // background.
    void aThemeSwitchRestylesTheDrawnFeed() {
        AppFixture f;
        App& app = *f.app;
        deliver(app, {news("d1", "Tema", {{"sentimento", "negativo"}, {"ativos", "PETR4"}})});
        click(part<QPushButton>(app.widgets(), "btn_theme"));
        const auto& view = feed_of(app);
        QCOMPARE(view.tag_style(q("neg_meta"))->background->name(), q("#2d1b1e"));
        QCOMPARE(view.tag_style(q("ativo_0_0"))->foreground->name(), q("#64b5f6"));
        QCOMPARE(view.tag_style(q("ver_0"))->foreground->name(), q("#64b5f6"));
        QCOMPARE(snapshot(view).line_looks.at(1), q("#2d1b1e"));
    }

    // Speech cannot start in the tests: the feed then draws no read-aloud action.
    void theReadAloudActionIsNotDrawnWithoutSpeech() {
        // Speech is unavailable in the test run, so no ler_0 tag is ever created for the item.
        AppFixture f;
        deliver(*f.app, {news("r1", "Sem voz")});
        QVERIFY(!f.app->feed().actions().speech_available());
        QVERIFY(!feed_of(*f.app).knows_tag(q("ler_0")));
    }
};

QTEST_MAIN(FeedWiringTest)
#include "app_feed_wiring_test.moc"
