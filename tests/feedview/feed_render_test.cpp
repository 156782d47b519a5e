// Drawing items into the feed, as the feed controller takes them over from the event
// pump: the texts and tags of every step, the link and ticker ranges and what their
// clicks open, the three bounds (lines, remembered items, article registry), quotes and
// the reader's scrolling.
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include "app/ui_support.h"
#include "feed_view_support.h"
#include "i18n/i18n.h"
#include "ui/open_external.h"
#include "ui/widgets.h"

using ostrel::Json;
using ostrel::feedview::TaggedTextView;
using namespace ostrel::testing;

namespace {

// 38 characters of site and path plus 23: 61 characters, one past the length shown whole.
const std::string LINK_61 = "https://www.infomoney.com.br/mercados/" + std::string(23, 'a');

// Whether, at some width of a view holding "Fonte: X   <action>", the action's icon ends
// a line and its word starts the next one.
bool icon_and_word_part(const QString& action, qsizetype gap) {
    TaggedTextView view;
    view.setFont(ostrel::ui::app_font(10));
    const QString lead = QStringLiteral("Fonte: X   ");
    {
        // The inner block ends the edit before the view is shown and measured.
        auto edit = view.edit();
        edit.append(lead + action);
    }
    view.show();
    const int icon = static_cast<int>(lead.size());
    // gap is the no-break space's index within the action, so +1 is the first character of the
    // word; the icon starts right after the lead.
    const int word = static_cast<int>(lead.size() + gap + 1);
    // Narrows from 400 to 40 px in 2-px steps, processing events so the layout follows each
    // resize; different line tops mean a break fell between icon and word.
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
        ostrel::testing::neutral_language();
    }

    void aFullItemDrawsEveryStepWithItsTags() {
        FeedRig rig;
        // A fixed offset, so 12:05Z is drawn as 09:05 on any machine.
        rig.feed().set_local_offset(three_hours_behind());
        rig.take({news("h1", "Petrobras cai após balanço",
                       {{"sentimento", "negativo"},
                        {"impacto", 72},
                        {"ts", "2025-03-14T12:05:00Z"},
                        {"resumo", "Lucro abaixo do esperado."},
                        {"ativos", "ABCD3, XYZW11"},
                        {"fonte", "Valor"},
                        {"link", LINK_61}})});
        // Every run of text with its exact tags. Untagged runs are gaps and line breaks. The
        // 61-character link is cut to 57 characters plus an ellipsis, and ticker runs get one tag
        // per position.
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
        const auto runs = runs_of((*rig.view));
        QVERIFY2(runs == expected, describe(runs));
        QCOMPARE(rig.count->text(), q("1 notícias"));
        QCOMPARE(rig.feed().actions().entries().size(), size_t{1});
        const auto& entry = rig.feed().actions().entries().at(0);
        QCOMPARE(entry.hash, std::string("h1"));
        // The family prefix comes from the negative sentiment and also names the meta, headline
        // and body tags.
        QCOMPARE(entry.pfx, std::string("neg"));
        QCOMPARE(entry.ver_tag, std::string("ver_0"));
        QVERIFY(!entry.loaded && !entry.expanded && !entry.reading);
        // Meta, headline and summary lines carry their family's background across the width.
        const auto looks = snapshot((*rig.view)).line_looks;
        // Seven lines: leading empty, meta, headline, summary, assets, source and trailing empty;
        // "-" means no background.
        QCOMPARE(looks, (QStringList{q("-"), q("#ffebee"), q("#ffebee"), q("#ffebee"), q("-"), q("-"), q("-")}));
    }

    void theItemNumberNamesTheTagsAndTheCounterFollows() {
        FeedRig rig;
        rig.take({news("a", "Um"), news("", "Dois"), news("c", "Três")});
        QCOMPARE(tag_text((*rig.view), q("ver_0")), q("📄\u00a0Ver matéria"));
        QVERIFY(!(*rig.view).knows_tag(q("ver_1")));  // no hash: no actions, no entry
        // The third item keeps number 2 although the second had no actions, so numbering counts
        // every item.
        QCOMPARE(tag_text((*rig.view), q("share_2")), q("🔗\u00a0Compartilhar"));
        QCOMPARE(rig.feed().actions().entries().size(), size_t{2});
        QCOMPARE(rig.count->text(), q("3 notícias"));
    }

    void anItemWithoutHashEndsWithSourceAndLinkOnly() {
        FeedRig rig;
        rig.take({news("", "Sem hash", {{"fonte", "Folha"}, {"link", "https://a.example/x"}})});
        const QStringList lines = lines_of((*rig.view));
        // Empty line, meta, headline, source line and trailing empty; no action gaps follow the
        // link.
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines[3], q("Fonte: Folha  https://a.example/x"));
        QVERIFY(rig.feed().actions().entries().empty());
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
        FeedRig rig;
        Json item = news("s", "Manchete", {{"impacto", 5}});
        // An empty row value means the field is removed entirely.
        if (sentimento.isEmpty())
            item.erase("sentimento");
        else
            item["sentimento"] = sentimento.toStdString();
        rig.take({item});
        // No time, so the meta text ends with two blanks, and its line break carries the tag too.
        QCOMPARE(tag_text((*rig.view), meta_tag), label + q("  [5]  \n"));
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
        FeedRig rig;
        // Blanks around the link are trimmed both in what is shown and in what is opened.
        rig.take({news("k", "Link", {{"link", "  " + link.toStdString() + " "}})});
        QCOMPARE(tag_text((*rig.view), q("link_0")), shown);
        click_tag((*rig.view), q("link_0"));
        QCOMPARE(browser.opened().size(), size_t{1});
        // Compared in lower case, since the capital-scheme row allows the opened address to differ
        // from the input only in case.
        QCOMPARE(browser.opened().front().toString().toLower(), link.toLower());
    }

    void linksThatAreNotWebAddressesAreNotDrawn() {
        FeedRig rig;
        rig.take({news("", "A", {{"link", "www.example.com"}, {"fonte", "X"}}),
                  news("", "B", {{"link", "javascript:alert(1)"}}), news("", "C", {{"link", "file:///etc/passwd"}})});
        QVERIFY(!(*rig.view).knows_tag(q("link_0")) && !(*rig.view).knows_tag(q("link_1")) &&
                !(*rig.view).knows_tag(q("link_2")));
        // A rejected link is not drawn even as plain text.
        QVERIFY(!(*rig.view).text().contains(q("javascript")));
        // The source line keeps its two trailing blanks with no link after them.
        QVERIFY((*rig.view).text().contains(q("Fonte: X  \n")));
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
        // The return value tells whether the address was handed on; the recorded openings must
        // agree.
        QCOMPARE(ostrel::open_external(address.toStdString()), opened);
        QCOMPARE(browser.opened().size(), size_t{opened ? 1u : 0u});
    }

    // At every width of a narrow view, each action's icon is on the line of its word; the
    // same text with an ordinary blank does break there at some width.
    void actionLinksNeverBreakBetweenIconAndWord() {
        // Every action label key, in both states where an action has two.
        for (const char* key : {"feed.see", "feed.hide", "feed.read", "feed.stop", "feed.share", "feed.link_copied"}) {
            const QString action = QString::fromStdString(ostrel::i18n::t(key));
            const qsizetype gap = action.indexOf(QChar(0x00A0));
            QVERIFY(gap > 0);
            QVERIFY(!icon_and_word_part(action, gap));
            // The same label with an ordinary blank does break at some width, which shows the
            // width sweep can reach a break at all.
            QVERIFY(icon_and_word_part(QString(action).replace(gap, 1, u' '), gap));
        }
    }

    void twoTickersAreTwoRangesThatOpenTheirPages() {
        BrowserStandIn browser;
        FeedRig rig;
        rig.take({news("t", "Tickers", {{"ativos", "PETR4, Dólar"}})});
        QCOMPARE(tag_text((*rig.view), q("ativo_0_0")), q("PETR4"));
        QCOMPARE(tag_text((*rig.view), q("ativo_0_1")), q("Dólar"));
        QCOMPARE((*rig.view).tag_ranges(q("ativo_0_0")).size(), size_t{1});
        // Clicked in reverse order, so opened[0] is the currency page and opened[1] the stock's
        // quote page.
        click_tag((*rig.view), q("ativo_0_1"));
        click_tag((*rig.view), q("ativo_0_0"));
        QCOMPARE(browser.opened().size(), size_t{2});
        QCOMPARE(browser.opened()[0].toString(), q("https://br.tradingview.com/symbols/USDBRL/"));
        QCOMPARE(browser.opened()[1].toString(), q("https://www.google.com/finance/quote/PETR4:BVMF"));
        // Hovering a ticker shows the hand.
        const auto range = (*rig.view).tag_ranges(q("ativo_0_0")).front();
        // Moves over the second character of the ticker range.
        QTest::mouseMove((*rig.view).viewport(), (*rig.view).character_rect(range.start + 1).center());
        QCOMPARE((*rig.view).viewport()->cursor().shape(), Qt::PointingHandCursor);
    }

    void relayMarkupIsShownAsText() {
        BrowserStandIn browser;
        FeedRig rig;
        const std::string markup = "<b>Alta</b> <a href=\"file:///etc/passwd\">veja</a> &amp; <img src=x>";
        rig.take({news("m", markup, {{"resumo", "<script>alert(1)</script>"}, {"fonte", "<i>Fonte</i>"}})});
        const QString text = (*rig.view).text();
        // Markup from the relay appears verbatim as text, and nothing in it is opened.
        QVERIFY(text.contains(QString::fromStdString(markup)));
        QVERIFY(text.contains(q("<script>alert(1)</script>")));
        QVERIFY(text.contains(q("Fonte: <i>Fonte</i>")));
        QVERIFY(browser.opened().empty());
    }

    void aQuoteIsOneLineThatIsNeitherCountedNorRemembered() {
        FeedRig rig;
        rig.feed().set_local_offset(three_hours_behind());
        rig.take({news("q1", "Antes")});
        // The second quote has a null time and no prices, giving a line of only the tag and
        // blanks.
        for (const Json& quote : {Json{{"ts", "2025-03-14T13:05:09Z"}, {"cotacao_t0", 5.12}, {"cotacao_t5", "5,14"}},
                                  Json{{"ts", nullptr}}})
            rig.feed().insert_quote(quote);
        // What is quoted, when the relay names it; the tag in the active language.
        const Json named{{"ts", "2025-03-14T13:05:09Z"}, {"ativo", "PETR4"}, {"cotacao_t0", 31.2}, {"cotacao_t5", 31.45}};
        rig.feed().insert_quote(named);
        // The same quote under English gets the tag in that language; then the language is
        // switched back.
        ostrel::i18n::set_language("en");
        rig.feed().insert_quote(named);
        ostrel::i18n::set_language("pt");
        const QStringList lines = lines_of((*rig.view));
        // Counted from the end, since the last line is the empty one after the final break;
        // numbers and strings are shown as given.
        QCOMPARE(lines[lines.size() - 5], q("[COT] 2025-03-14 10:05  5.12  5,14"));
        QCOMPARE(lines[lines.size() - 4], q("[COT]     "));
        QCOMPARE(lines[lines.size() - 3], q("[COT] 2025-03-14 10:05  PETR4  31.2  31.45"));
        QCOMPARE(lines[lines.size() - 2], q("[QUOTE] 2025-03-14 10:05  PETR4  31.2  31.45"));
        // The last character carries only the quote tag.
        QCOMPARE((*rig.view).tags_at((*rig.view).length() - 1), QStringList{q("cot_line")});
        QCOMPARE(rig.feed().state().news_count, 1);
        // Quotes change neither the news count nor the remembered items.
        QCOMPARE(rig.feed().state().feed_items.size(), size_t{1});
        rig.feed().rebuild_feed();
        // A rebuild draws only remembered items, so every quote line goes.
        QVERIFY(!(*rig.view).text().contains(q("[COT]")));
    }

    void theViewKeepsExactlySixThousandLines() {
        FeedRig rig;
        // 5,999 quote lines and the empty line after the last break: 6,000 lines.
        for (int i = 0; i < 5999; ++i) rig.feed().insert_quote(Json{{"cotacao_t0", i}});
        QCOMPARE((*rig.view).line_count(), 6000);
        QCOMPARE(lines_of((*rig.view)).front(), q("[COT]   0  "));
        rig.feed().insert_quote(Json{{"cotacao_t0", 5999}});  // 6,001: the first line goes
        QCOMPARE((*rig.view).line_count(), 6000);
        QCOMPARE(lines_of((*rig.view)).front(), q("[COT]   1  "));
        // An item of ten lines (a headline of five) makes 6,010: the first ten go.
        rig.take({news("big", "1\n2\n3\n4\n5", {{"resumo", "r"}, {"ativos", "PETR4"}})});
        QCOMPARE((*rig.view).line_count(), 6000);
        QCOMPARE(lines_of((*rig.view)).front(), q("[COT]   11  "));
        QCOMPARE(lines_of((*rig.view)).at(5988), q("[COT]   5999  "));
        QCOMPARE(lines_of((*rig.view)).at(5989), QString());
        QCOMPARE(lines_of((*rig.view)).at(5990), q("NEUTRO  [50]  "));
    }

    void theRegistryIsPrunedToTheNewest1500At2001Entries() {
        FeedRig rig;
        // Each item gets a registry entry keyed by its number, 0 to 1999.
        for (int i = 0; i < 2000; ++i) rig.feed().insert_news(news("p" + std::to_string(i), "x"), true);
        QCOMPARE(rig.feed().actions().entries().size(), size_t{2000});
        // The 2,001st entry triggers pruning to the newest 1,500, keys 501 to 2000.
        rig.feed().insert_news(news("p2000", "x"), true);
        QCOMPARE(rig.feed().actions().entries().size(), size_t{1500});
        QCOMPARE(rig.feed().actions().entries().begin()->first, 501);
        QCOMPARE(rig.feed().actions().entries().rbegin()->first, 2000);
        // Remembered items are capped at 600, the newest: p1401 to p2000.
        QCOMPARE(rig.feed().state().feed_items.size(), size_t{600});
        QCOMPARE(rig.feed().state().feed_items.front().hash, std::string("p1401"));
    }

    void theOldestOf601RememberedItemsIsForgotten() {
        FeedRig rig;
        for (int i = 0; i <= 600; ++i)
            rig.feed().insert_news(news("r" + std::to_string(i), "item " + std::to_string(i)), true);
        rig.feed().rebuild_feed();
        QCOMPARE(rig.feed().state().news_count, 600);
        // The line break keeps "item 1" from matching inside "item 10" or "item 100".
        QVERIFY(!(*rig.view).text().contains(q("item 0\n")));
        QVERIFY((*rig.view).text().contains(q("item 1\n")));
    }

    void liveItemsScrollToTheEndAndBootItemsDoNot() {
        FeedRig rig;
        std::vector<Json> boot;
        for (int i = 0; i < 60; ++i) boot.push_back(news("b" + std::to_string(i), "boot " + std::to_string(i)));
        // Items taken as boot items do not scroll the view to its end.
        rig.take(boot, false);
        QVERIFY(!(*rig.view).is_shown((*rig.view).length()));
        // Ending the boot scrolls to the end once.
        rig.feed().boot_done();
        QVERIFY((*rig.view).is_shown((*rig.view).length()));
        (*rig.view).scroll_to(0);
        rig.take({news("live", "ao vivo")});
        QVERIFY((*rig.view).is_shown((*rig.view).length()));
    }
};

QTEST_MAIN(FeedRenderTest)
#include "feed_render_test.moc"
