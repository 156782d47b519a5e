// Drawing items into the feed of a real App, fed through its event queue: the texts and
// tags of every step, the link and ticker ranges and what their clicks open, and the
// three bounds (lines, remembered items, article registry), clear and rebuild.
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include "feed_support.h"
#include "app/widgets.h"
#include "feedview/open_external.h"
#include "i18n/i18n.h"
#include "selection/selection_controller.h"
#include "storage/applog.h"

using ostrel::App;
using ostrel::Json;
using ostrel::feedview::TaggedTextView;
using namespace ostrel::testing;

namespace {

TaggedTextView& feed_of(App& app) { return *app.widgets().feed; }

const std::string LINK_61 = "https://www.infomoney.com.br/mercados/" + std::string(23, 'a');

// Whether, at some width of a view holding "Fonte: X   <action>", the action's icon ends
// a line and its word starts the next one.
bool icon_and_word_part(const QString& action, qsizetype gap) {
    TaggedTextView view;
    view.setFont(ostrel::ui::app_font(10));
    const QString lead = QStringLiteral("Fonte: X   ");
    {
        auto edit = view.edit();
        edit.append(lead + action);
    }
    view.show();
    const int icon = static_cast<int>(lead.size());
    const int word = static_cast<int>(lead.size() + gap + 1);
    for (int width = 400; width >= 40; width -= 2) {
        view.resize(width, 300);
        QCoreApplication::processEvents();
        if (view.character_rect(icon).top() != view.character_rect(word).top()) return true;
    }
    return false;
}

}  // namespace

class FeedRenderTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        qputenv("LC_ALL", "C.UTF-8");
        ostrel::i18n::set_language("pt");
    }

    void aFullItemDrawsEveryStepWithItsTags() {
        AppFixture f;
        App& app = *f.app;
        app.set_local_offset(three_hours_behind());
        deliver(app, {news("h1", "Petrobras cai após balanço",
                           {{"sentimento", "negativo"},
                            {"impacto", 72},
                            {"ts", "2025-03-14T12:05:00Z"},
                            {"resumo", "Lucro abaixo do esperado."},
                            {"ativos", "ABCD3, XYZW11"},
                            {"fonte", "Valor"},
                            {"link", LINK_61}})});
        const std::vector<Run> expected = {
            {q("\n"), {}},
            {q("NEGATIVO  [72]  2025-03-14 09:05\n"), tags({"neg_meta"})},
            {q("Petrobras cai após balanço\n"), tags({"neg_headline"})},
            {q("Lucro abaixo do esperado.\nAtivos: "), tags({"neg_body"})},
            {q("ABCD3"), tags({"link", "ativo_0_0"})},
            {q(", "), tags({"neg_body"})},
            {q("XYZW11"), tags({"link", "ativo_0_1"})},
            {q("\n"), {}},
            {q("Fonte: Valor  "), tags({"neg_body"})},
            {QString::fromStdString(LINK_61.substr(0, 57)) + q("…"), tags({"link", "link_0"})},
            {q("    "), {}},
            {q("📄\u00a0Ver matéria"), tags({"link", "ver_0"})},
            {q("   "), {}},
            {q("🔗\u00a0Compartilhar"), tags({"link", "share_0"})},
            {q("\n"), {}},
        };
        const auto runs = runs_of(feed_of(app));
        QVERIFY2(runs == expected, describe(runs));
        QCOMPARE(app.widgets().lbl_count->text(), q("1 notícias"));
        QCOMPARE(app.feed().actions().entries().size(), size_t{1});
        const auto& entry = app.feed().actions().entries().at(0);
        QCOMPARE(entry.hash, std::string("h1"));
        QCOMPARE(entry.pfx, std::string("neg"));
        QCOMPARE(entry.ver_tag, std::string("ver_0"));
        QVERIFY(!entry.loaded && !entry.expanded && !entry.reading);
        // Meta, headline and summary lines carry their family's background across the width.
        const auto looks = snapshot(feed_of(app)).line_looks;
        QCOMPARE(looks, (QStringList{q("-"), q("#ffebee"), q("#ffebee"), q("#ffebee"), q("-"), q("-"), q("-")}));
    }

    void theItemNumberNamesTheTagsAndTheCounterFollows() {
        AppFixture f;
        App& app = *f.app;
        deliver(app, {news("a", "Um"), news("", "Dois"), news("c", "Três")});
        QCOMPARE(tag_text(feed_of(app), q("ver_0")), q("📄\u00a0Ver matéria"));
        QVERIFY(!feed_of(app).knows_tag(q("ver_1")));  // no hash: no actions, no entry
        QCOMPARE(tag_text(feed_of(app), q("share_2")), q("🔗\u00a0Compartilhar"));
        QCOMPARE(app.feed().actions().entries().size(), size_t{2});
        QCOMPARE(app.widgets().lbl_count->text(), q("3 notícias"));
    }

    void anItemWithoutHashEndsWithSourceAndLinkOnly() {
        AppFixture f;
        App& app = *f.app;
        deliver(app, {news("", "Sem hash", {{"fonte", "Folha"}, {"link", "https://a.example/x"}})});
        const QStringList lines = lines_of(feed_of(app));
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines[3], q("Fonte: Folha  https://a.example/x"));
        QVERIFY(app.feed().actions().entries().empty());
    }

    void sentimentDecidesTheFamilyAndTheLabel_data() {
        QTest::addColumn<QString>("sentimento");
        QTest::addColumn<QString>("meta_tag");
        QTest::addColumn<QString>("label");
        QTest::newRow("capitalised") << "Positivo"
                                     << "pos_meta"
                                     << "POSITIVO";
        QTest::newRow("unknown word") << "bullish"
                                      << "neu_meta"
                                      << "NEUTRO";
        QTest::newRow("absent") << ""
                                << "neu_meta"
                                << "NEUTRO";
        QTest::newRow("negative") << "NEGATIVO"
                                  << "neg_meta"
                                  << "NEGATIVO";
    }
    void sentimentDecidesTheFamilyAndTheLabel() {
        QFETCH(QString, sentimento);
        QFETCH(QString, meta_tag);
        QFETCH(QString, label);
        AppFixture f;
        App& app = *f.app;
        Json item = news("s", "Manchete", {{"impacto", 5}});
        if (sentimento.isEmpty())
            item.erase("sentimento");
        else
            item["sentimento"] = sentimento.toStdString();
        deliver(app, {item});
        QCOMPARE(tag_text(feed_of(app), meta_tag), label + q("  [5]  \n"));
    }

    void linksUpToSixtyCharactersShowWholeAndEveryShownLinkOpensWhole_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("shown");
        const QString l60 = QString::fromStdString(LINK_61.substr(0, 60));
        QTest::newRow("60") << l60 << l60;
        QTest::newRow("61") << l60 + q("b") << l60.left(57) + q("…");
        QTest::newRow("capital scheme") << q("HTTPS://B.EXAMPLE/Y") << q("HTTPS://B.EXAMPLE/Y");
    }
    void linksUpToSixtyCharactersShowWholeAndEveryShownLinkOpensWhole() {
        QFETCH(QString, link);
        QFETCH(QString, shown);
        BrowserStandIn browser;
        AppFixture f;
        App& app = *f.app;
        deliver(app, {news("k", "Link", {{"link", "  " + link.toStdString() + " "}})});
        QCOMPARE(tag_text(feed_of(app), q("link_0")), shown);
        click_tag(feed_of(app), q("link_0"));
        QCOMPARE(browser.opened().size(), size_t{1});
        QCOMPARE(browser.opened().front().toString().toLower(), link.toLower());
    }

    void linksThatAreNotWebAddressesAreNotDrawn() {
        AppFixture f;
        App& app = *f.app;
        deliver(app,
                {news("", "A", {{"link", "www.example.com"}, {"fonte", "X"}}),
                 news("", "B", {{"link", "javascript:alert(1)"}}), news("", "C", {{"link", "file:///etc/passwd"}})});
        QVERIFY(!feed_of(app).knows_tag(q("link_0")) && !feed_of(app).knows_tag(q("link_1")) &&
                !feed_of(app).knows_tag(q("link_2")));
        QVERIFY(!feed_of(app).text().contains(q("javascript")));
        QVERIFY(feed_of(app).text().contains(q("Fonte: X  \n")));
    }

    void onlyWebAddressesWithAHostAreOpened_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://valor.globo.com/x?a=1" << true;
        QTest::newRow("http, capitals, blanks") << " HTTP://Example.com/Ação " << true;
        QTest::newRow("no host") << "https:///etc/passwd" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("mailto") << "mailto:a@b.c" << false;
        QTest::newRow("no scheme") << "www.example.com" << false;
        QTest::newRow("empty") << "" << false;
    }
    void onlyWebAddressesWithAHostAreOpened() {
        QFETCH(QString, address);
        QFETCH(bool, opened);
        BrowserStandIn browser;
        QCOMPARE(ostrel::open_external(address.toStdString()), opened);
        QCOMPARE(browser.opened().size(), size_t{opened ? 1u : 0u});
    }

    void aLinkTheSystemCannotOpenLeavesAWarning() {
        AppFixture f;
        ostrel::set_open_hook([](const QUrl&) { return false; });
        QVERIFY(!ostrel::open_external("https://valor.globo.com/sem-navegador"));
        ostrel::set_open_hook({});
        ostrel::applog::flush();
        QVERIFY(f.log_text().find("O sistema não abriu o endereço: https://valor.globo.com/sem-navegador") !=
                std::string::npos);
    }

    // At every width of a narrow view, each action's icon is on the line of its word; the
    // same text with an ordinary blank does break there at some width.
    void actionLinksNeverBreakBetweenIconAndWord() {
        for (const char* key : {"feed.see", "feed.hide", "feed.read", "feed.stop", "feed.share", "feed.link_copied"}) {
            const QString action = QString::fromStdString(ostrel::i18n::t(key));
            const qsizetype gap = action.indexOf(QChar(0x00A0));
            QVERIFY(gap > 0);
            QVERIFY(!icon_and_word_part(action, gap));
            QVERIFY(icon_and_word_part(QString(action).replace(gap, 1, u' '), gap));
        }
    }

    void twoTickersAreTwoRangesThatOpenTheirPages() {
        BrowserStandIn browser;
        AppFixture f;
        App& app = *f.app;
        deliver(app, {news("t", "Tickers", {{"ativos", "PETR4, Dólar"}})});
        QCOMPARE(tag_text(feed_of(app), q("ativo_0_0")), q("PETR4"));
        QCOMPARE(tag_text(feed_of(app), q("ativo_0_1")), q("Dólar"));
        QCOMPARE(feed_of(app).tag_ranges(q("ativo_0_0")).size(), size_t{1});
        click_tag(feed_of(app), q("ativo_0_1"));
        click_tag(feed_of(app), q("ativo_0_0"));
        QCOMPARE(browser.opened().size(), size_t{2});
        QCOMPARE(browser.opened()[0].toString(), q("https://br.tradingview.com/symbols/USDBRL/"));
        QCOMPARE(browser.opened()[1].toString(), q("https://www.google.com/finance/quote/PETR4:BVMF"));
        // Hovering a ticker shows the hand.
        const auto range = feed_of(app).tag_ranges(q("ativo_0_0")).front();
        QTest::mouseMove(feed_of(app).viewport(), feed_of(app).character_rect(range.start + 1).center());
        QCOMPARE(feed_of(app).viewport()->cursor().shape(), Qt::PointingHandCursor);
    }

    void relayMarkupIsShownAsText() {
        BrowserStandIn browser;
        AppFixture f;
        App& app = *f.app;
        const std::string markup = "<b>Alta</b> <a href=\"file:///etc/passwd\">veja</a> &amp; <img src=x>";
        deliver(app, {news("m", markup, {{"resumo", "<script>alert(1)</script>"}, {"fonte", "<i>Fonte</i>"}})});
        const QString text = feed_of(app).text();
        QVERIFY(text.contains(QString::fromStdString(markup)));
        QVERIFY(text.contains(q("<script>alert(1)</script>")));
        QVERIFY(text.contains(q("Fonte: <i>Fonte</i>")));
        QVERIFY(browser.opened().empty());
    }

    void aQuoteIsOneLineThatIsNeitherCountedNorRemembered() {
        AppFixture f;
        App& app = *f.app;
        app.set_local_offset(three_hours_behind());
        deliver(app, {news("q1", "Antes")});
        deliver(
            app,
            {Json{{"ts", "2025-03-14T13:05:09Z"}, {"cotacao_t0", 5.12}, {"cotacao_t5", "5,14"}}, Json{{"ts", nullptr}}},
            "quote");
        const QStringList lines = lines_of(feed_of(app));
        QCOMPARE(lines[lines.size() - 3], q("[COT] 2025-03-14 10:05  5.12  5,14"));
        QCOMPARE(lines[lines.size() - 2], q("[COT]     "));
        QCOMPARE(feed_of(app).tags_at(feed_of(app).length() - 1), QStringList{q("cot_line")});
        QCOMPARE(app.feed().state().news_count, 1);
        QCOMPARE(app.feed().state().feed_items.size(), size_t{1});
        app.feed().rebuild_feed();
        QVERIFY(!feed_of(app).text().contains(q("[COT]")));
    }

    void theViewKeepsExactlySixThousandLines() {
        AppFixture f;
        App& app = *f.app;
        // 5,999 quote lines and the empty line after the last break: 6,000 lines.
        for (int i = 0; i < 5999; ++i) app.feed().insert_quote(Json{{"cotacao_t0", i}});
        QCOMPARE(feed_of(app).line_count(), 6000);
        QCOMPARE(lines_of(feed_of(app)).front(), q("[COT]   0  "));
        app.feed().insert_quote(Json{{"cotacao_t0", 5999}});  // 6,001: the first line goes
        QCOMPARE(feed_of(app).line_count(), 6000);
        QCOMPARE(lines_of(feed_of(app)).front(), q("[COT]   1  "));
        // An item of ten lines (a headline of five) makes 6,010: the first ten go.
        deliver(app, {news("big", "1\n2\n3\n4\n5", {{"resumo", "r"}, {"ativos", "PETR4"}})});
        QCOMPARE(feed_of(app).line_count(), 6000);
        QCOMPARE(lines_of(feed_of(app)).front(), q("[COT]   11  "));
        QCOMPARE(lines_of(feed_of(app)).at(5988), q("[COT]   5999  "));
        QCOMPARE(lines_of(feed_of(app)).at(5989), QString());
        QCOMPARE(lines_of(feed_of(app)).at(5990), q("NEUTRO  [50]  "));
    }

    void theRegistryIsPrunedToTheNewest1500At2001Entries() {
        AppFixture f;
        App& app = *f.app;
        for (int i = 0; i < 2000; ++i) app.feed().insert_news(news("p" + std::to_string(i), "x"), true);
        QCOMPARE(app.feed().actions().entries().size(), size_t{2000});
        app.feed().insert_news(news("p2000", "x"), true);
        QCOMPARE(app.feed().actions().entries().size(), size_t{1500});
        QCOMPARE(app.feed().actions().entries().begin()->first, 501);
        QCOMPARE(app.feed().actions().entries().rbegin()->first, 2000);
        QCOMPARE(app.feed().state().feed_items.size(), size_t{600});
        QCOMPARE(app.feed().state().feed_items.front()["hash"].get<std::string>(), std::string("p1401"));
    }

    void clearForgetsEverythingSoARebuildDrawsNothing() {
        AppFixture f;
        App& app = *f.app;
        deliver(app, {news("c1", "Um"), news("c2", "Dois")});
        click(app.widgets().btn_clear);
        QCOMPARE(feed_of(app).text(), QString());
        QCOMPARE(app.widgets().lbl_count->text(), q("0 notícias"));
        QVERIFY(app.feed().actions().entries().empty());
        app.change_language("en");  // a language switch rebuilds
        QCOMPARE(feed_of(app).text(), QString());
        QCOMPARE(app.widgets().lbl_count->text(), q("0 news"));
        deliver(app, {news("c1", "Um de novo"), news("c3", "Três")});  // c1 stays seen
        QCOMPARE(app.feed().state().news_count, 1);
        QCOMPARE(tag_text(feed_of(app), q("ver_0")), q("📄\u00a0View article"));
    }

    void aRebuildRedrawsInTheNewLanguageWithoutScrolling() {
        AppFixture f;
        App& app = *f.app;
        Json item = news("l1", "Bolsa sobe", {{"manchete_en", "Stocks rise"}, {"sentimento", "positivo"}});
        deliver(app, {item});
        app.change_language("en");
        QVERIFY(feed_of(app).text().startsWith(q("\nPOSITIVE  [50]  \nStocks rise\n")));
        QCOMPARE(app.widgets().lbl_count->text(), q("1 news"));
        QCOMPARE(app.feed().actions().entries().at(0).manchete, std::string("Stocks rise"));
    }

    void aHiddenTopicHidesThenRestoresTheRememberedItems() {
        AppFixture f(R"({"topics_taxonomy": [
            {"id": "economia", "label": "Economia", "default_on": true, "is_financial": true},
            {"id": "esportes", "label": "Esportes", "default_on": true}]})");
        App& app = *f.app;
        deliver(app, {news("e1", "Juros", {{"tags", {"economia"}}}), news("s1", "Futebol", {{"tags", {"esportes"}}}),
                      news("e2", "Câmbio", {{"tags", {"economia"}}})});
        const auto select = [&app](Json ids) {
            app.conf().change([&](ostrel::config::Config& c) { c["topics_selected"] = ids; });
            app.selection_controller().apply_topics_taxonomy(app.selection_controller().selection().taxonomy);
            app.feed().rebuild_feed();
        };
        select(Json::array({"esportes"}));
        QCOMPARE(app.feed().state().news_count, 1);
        QVERIFY(feed_of(app).text().contains(q("Futebol")) && !feed_of(app).text().contains(q("Juros")));
        QCOMPARE(app.feed().state().feed_items.size(), size_t{3});
        select(Json::array());
        QCOMPARE(feed_of(app).text(), QString());
        QCOMPARE(app.widgets().lbl_count->text(), q("0 notícias"));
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
        const auto switch_filter = [&app](bool active) {
            app.selection_controller().filters() =
                Json::array({Json{{"name", "Vale"}, {"sentence", "vale -greve"}, {"active", active}}});
            app.selection_controller().persist_filters();
            app.feed().rebuild_feed();
        };
        switch_filter(true);
        QCOMPARE(app.feed().state().news_count, 1);
        QVERIFY(feed_of(app).text().contains(q("Vale sobe")) && !feed_of(app).text().contains(q("Petrobras")));
        QVERIFY(f.config()["filters"][0]["active"] == Json(true));
        switch_filter(false);
        QCOMPARE(app.feed().state().news_count, 3);
        const QString text = feed_of(app).text();
        QVERIFY(text.indexOf(q("Vale sobe")) < text.indexOf(q("Petrobras cai")) &&
                text.indexOf(q("Petrobras cai")) < text.indexOf(q("Vale em greve")));
        QVERIFY(f.config()["filters"][0]["active"] == Json(false));
    }

    void theOldestOf601RememberedItemsIsForgotten() {
        AppFixture f;
        App& app = *f.app;
        for (int i = 0; i <= 600; ++i)
            app.feed().insert_news(news("r" + std::to_string(i), "item " + std::to_string(i)), true);
        app.feed().rebuild_feed();
        QCOMPARE(app.feed().state().news_count, 600);
        QVERIFY(!feed_of(app).text().contains(q("item 0\n")));
        QVERIFY(feed_of(app).text().contains(q("item 1\n")));
    }

    void liveItemsScrollToTheEndAndBootItemsDoNot() {
        AppFixture f;
        App& app = *f.app;
        std::vector<Json> boot;
        for (int i = 0; i < 60; ++i) boot.push_back(news("b" + std::to_string(i), "boot " + std::to_string(i)));
        deliver(app, boot, "news_boot");
        QVERIFY(!feed_of(app).is_shown(feed_of(app).length()));
        deliver(app, {Json()}, "boot_done");
        QVERIFY(feed_of(app).is_shown(feed_of(app).length()));
        feed_of(app).scroll_to(0);
        deliver(app, {news("live", "ao vivo")});
        QVERIFY(feed_of(app).is_shown(feed_of(app).length()));
    }

    void aThemeSwitchRestylesTheDrawnFeed() {
        AppFixture f;
        App& app = *f.app;
        deliver(app, {news("d1", "Tema", {{"sentimento", "negativo"}, {"ativos", "PETR4"}})});
        click(app.widgets().btn_theme);
        const auto& view = feed_of(app);
        QCOMPARE(view.tag_style(q("neg_meta"))->background->name(), q("#2d1b1e"));
        QCOMPARE(view.tag_style(q("ativo_0_0"))->foreground->name(), q("#64b5f6"));
        QCOMPARE(view.tag_style(q("ver_0"))->foreground->name(), q("#64b5f6"));
        QCOMPARE(snapshot(view).line_looks.at(1), q("#2d1b1e"));
    }
};

QTEST_MAIN(FeedRenderTest)
#include "feed_render_test.moc"
