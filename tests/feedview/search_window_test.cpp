// The search controller with its real collaborators (a search bar and a feed view in a
// shown window, config.json, the relay simulator): the help's timing, the request, the
// summary texts, the drawing of each result with its own clickable ranges, the share
// action inside the results, one window reused, and the texts of a language switch.
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "feed_view_support.h"
#include "feedview/search_window.h"
#include "feedview/share.h"
#include "i18n/i18n.h"

using ostrel::Json;
using ostrel::feedview::ShareOutcome;
using ostrel::feedview::TaggedTextView;
using namespace ostrel::testing;

namespace {

// The prefix is 38 characters and the 23 'a's bring it to 61. That is longer than the drawn link,
// which keeps the first 57 characters followed by an ellipsis.
const std::string LINK_61 = "https://www.infomoney.com.br/mercados/" + std::string(23, 'a');

// With no history, no rate and quiet output, the simulator holds only what a test pushes.
RelaySim quiet_sim() { return RelaySim({"--history", "0", "--rate", "0", "--quiet"}); }

}  // namespace

class SearchWindowTest : public QObject {
    Q_OBJECT

  private slots:
    // Resets the language before each test, so the Portuguese texts compared below don't depend on
    // a language switch made by another test.
    void init() { neutral_language(); }

    // Runs three searches in one window: 37 hits, then 1, then none. The window pointer is
    // compared after each search to prove the window is reused.
    void summariesForOneThirtySevenAndNoneInOneReusedWindow() {
        RelaySim sim = quiet_sim();
        // Stamped in the last hour, so that all of them fall in the relay's default period.
        const auto stamp = [](int minutes_ago) {
            return ostrel::iso_time::format_utc(ostrel::iso_time::now() - std::chrono::minutes(minutes_ago));
        };
        // Item i is stamped 40 - i minutes ago, so z0 is the oldest (40 minutes) and z36 the
        // newest (4 minutes), all older than u1 at 1 minute.
        for (int i = 0; i < 37; ++i) {
            sim.push_news(news("z" + std::to_string(i), "Zebra avança " + std::to_string(i), {{"ts", stamp(40 - i)}}));
        }
        sim.push_news(news("u1", "Unicórnio listado", {{"ts", stamp(1)}}));
        SearchRig rig(sim_config(sim));

        // The padded query is checked further down to arrive trimmed. The summary switches to
        // "Buscando…" at once, before any reply.
        rig.search_for("  zebra ", true);
        QCOMPARE(rig.summary(), q("Buscando…"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.summary(), q("37 notícias encontradas para \"zebra\"  ·  período: últimas 24h"),
                                  20000);
        // Share tags are numbered from 0, so 37 results give sshare_0 through sshare_36 and no
        // sshare_37.
        QVERIFY(rig.results().knows_tag(q("sshare_36")) && !rig.results().knows_tag(q("sshare_37")));
        // The results open scrolled to the top: the first character is visible and the end is not.
        QVERIFY(rig.results().is_shown(0) && !rig.results().is_shown(rig.results().length()));
        QWidget* window = rig.window();
        QCOMPARE(window->windowTitle(), q("Resultados da busca"));
        QCOMPARE(window->size(), QSize(780, 580));
        // Exactly one search request is recorded, and its limit is sent as the string "200".
        const auto sent = sim.requests("/api/search");
        QCOMPARE(sent.size(), size_t{1});
        QCOMPARE(sent[0]["query"].value("q", ""), std::string("zebra"));  // trimmed
        QCOMPARE(sent[0]["query"].value("limit", ""), std::string("200"));

        rig.search_for("unicornio", false);
        QTRY_COMPARE_WITH_TIMEOUT(rig.summary(), q("1 notícia encontrada para \"unicornio\"  ·  período: últimas 24h"),
                                  20000);
        QCOMPARE(rig.window(), window);
        // The second search replaces the first one's results in the same window, so only one
        // "NEUTRO  [50]" meta line is left.
        QCOMPARE(rig.results().text().count(q("NEUTRO  [50]")), 1);
        QVERIFY(rig.results().text().contains(q("Unicórnio listado\n")));

        rig.search_for("nadaaqui", true);
        QTRY_COMPARE_WITH_TIMEOUT(rig.summary(), q("0 notícias encontradas para \"nadaaqui\"  ·  período: últimas 24h"),
                                  20000);
        // With no items, the results hold only the translated "none" text between two breaks,
        // tagged body; position 1 is its first character.
        const QString none = QString::fromStdString("\n" + ostrel::i18n::t("search.none") + "\n");
        QCOMPARE(rig.results().text(), none);
        QCOMPARE(rig.results().tags_at(1), QStringList{q("body")});
        QCOMPARE(rig.window(), window);
    }

    // Rows: count wins over the number of items; without count, the items are counted; an empty
    // query from the relay drops the "para" part; the relay's query replaces the typed one; the
    // period suffix appears only when the reply has one. A reply with neither count nor items is a
    // failure, and so is an empty reply string, which leaves parsed unset in the test below.
    void theSummaryIsBuiltFromTheReply_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("expected");
        QTest::newRow("count 1, typed query") << R"({"count": 1, "items": [{}]})"
                                              << "1 notícia encontrada para \"abc\"";
        QTest::newRow("no count: the items") << R"({"items": [{}, {}], "period": "últimas 2h"})"
                                             << "2 notícias encontradas para \"abc\"  ·  período: últimas 2h";
        QTest::newRow("empty query shown") << R"({"count": 37, "query": "", "period": "últimos 4 dias", "items": null})"
                                           << "37 notícias encontradas  ·  período: últimos 4 dias";
        QTest::newRow("relay's query") << R"({"count": 0, "query": "x y"})"
                                       << "0 notícias encontradas para \"x y\"";
        QTest::newRow("empty reply") << "{}"
                                     << "Falha na busca — verifique a conexão e tente de novo.";
        QTest::newRow("failure") << ""
                                 << "Falha na busca — verifique a conexão e tente de novo.";
    }
    // Calls render_search_results directly, with no request. A failure summary must also leave the
    // results empty.
    void theSummaryIsBuiltFromTheReply() {
        QFETCH(QString, reply);
        QFETCH(QString, expected);
        SearchRig rig;
        rig.controller->open_search_window();
        std::optional<Json> parsed;
        if (!reply.isEmpty()) parsed = Json::parse(reply.toStdString());
        rig.controller->render_search_results("abc", parsed);
        QCOMPARE(rig.summary(), expected);
        if (expected.startsWith(q("Falha"))) QCOMPARE(rig.results().text(), QString());
    }

    // An empty relay_host makes the search fail. Waiting for in_flight to reach 0 ensures the
    // attempt has finished before the summary is checked.
    void aSearchWithoutARelayAddressFails() {
        SearchRig rig(Json{{"relay_host", ""}, {"token", RelaySim::TOKEN}});
        rig.search_for("qualquer", true);
        QTRY_COMPARE_WITH_TIMEOUT(rig.controller->in_flight(), 0, 20000);
        QCOMPARE(rig.summary(), q("Falha na busca — verifique a conexão e tente de novo."));
        QCOMPARE(rig.results().text(), QString());
    }

    // The offset of three_hours_behind turns 12:05Z into 09:05 on the meta line, and impact 61.9
    // is drawn as [61]. "Misto" is drawn with the neu_ tags. The second item has only a headline:
    // it gets NEUTRO [0], no time and, without a hash, no share line.
    void aResultIsDrawnWithItsOwnTagsAndClicks() {
        BrowserStandIn browser;
        SearchRig rig;
        rig.controller->set_local_offset(three_hours_behind());
        rig.controller->open_search_window();
        const Json reply = {{"items",
                             {{{"sentimento", "Misto"},
                               {"impacto", 61.9},
                               {"ts", "2025-03-14T12:05:00Z"},
                               {"manchete", "<b>Selic</b> sobe"},
                               {"resumo", "Copom eleva juros."},
                               {"analise", "Pressão no câmbio."},
                               {"ativos", "PETR4, Selic"},
                               {"fonte", "Valor"},
                               {"link", LINK_61},
                               {"hash", " h1 "}},
                              {{"manchete", "Sem hash"}}}}};
        rig.controller->render_search_results("selic", reply);
        // Asset tags are numbered per result and per asset, so sativo_0_1 is result 0's second
        // asset. The breaks after the assets line, the source line and the share line carry no
        // tag.
        const std::vector<Run> expected = {
            {q("\n"), {}},
            {q("MISTO  [61]  2025-03-14 09:05\n"), tags({"neu_meta"})},
            {q("<b>Selic</b> sobe\n"), tags({"neu_headline"})},
            {q("Copom eleva juros.\n→ Pressão no câmbio.\nAtivos: "), tags({"neu_body"})},
            {q("PETR4"), tags({"link", "sativo_0_0"})},
            {q(", "), tags({"neu_body"})},
            {q("Selic"), tags({"link", "sativo_0_1"})},
            {q("\n"), {}},
            {q("Fonte: Valor  "), tags({"neu_body"})},
            {QString::fromStdString(LINK_61.substr(0, 57)) + q("…"), tags({"link", "slink_0"})},
            {q("\n"), {}},
            {q("🔗\u00a0Compartilhar"), tags({"link", "sshare_0"})},
            {q("\n\n"), {}},
            {q("NEUTRO  [0]  \n"), tags({"neu_meta"})},
            {q("Sem hash\n"), tags({"neu_headline"})},
            {q("\n"), {}},
        };
        const auto runs = runs_of(rig.results());
        QVERIFY2(runs == expected, describe(runs));
        QCOMPARE(rig.window()->summary_label()->textFormat(), Qt::PlainText);
        // Assets are drawn in the link colour, and every sentiment's tags are styled from the
        // light palette even when no result uses them.
        QCOMPARE(rig.results().tag_style(q("sativo_0_0"))->foreground->name(), q("#1565c0"));
        // Each result in its sentiment's colours, as in the feed.
        const auto& light = ostrel::themes::palette("light");
        QCOMPARE(*rig.results().tag_style(q("neu_headline"))->background, QColor(q(light.neu_bg.c_str())));
        QCOMPARE(*rig.results().tag_style(q("neg_meta"))->foreground, QColor(q(light.neg_fg.c_str())));

        // The asset click opens the symbol page shown below. The source link opens the full
        // 61-character address, not the shortened text.
        click_tag(rig.results(), q("sativo_0_1"));
        click_tag(rig.results(), q("slink_0"));
        QCOMPARE(browser.opened().size(), size_t{2});
        QCOMPARE(browser.opened()[0].toString(), q("https://br.tradingview.com/symbols/ECONOMICS-BRINTR/"));
        QCOMPARE(browser.opened()[1].toString(), QString::fromStdString(LINK_61));
    }

    // A click on share copies the relay url plus /s/ and the hash, and replaces the summary with a
    // feedback line while the share link keeps its text. It then reports a share event to
    // /api/telemetry, and the earlier summary comes back within 10 seconds.
    void shareFromTheResultsCopiesReportsAndShowsFeedbackForAWhile() {
        RelaySim sim = quiet_sim();
        SearchRig rig(sim_config(sim));
        rig.controller->open_search_window();
        rig.controller->render_search_results(
            "q", Json{{"count", 1}, {"query", "q"}, {"items", {{{"manchete", "A"}, {"hash", "sr1"}}}}});
        const QString before = rig.summary();
        click_tag(rig.results(), q("sshare_0"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromStdString(sim.url() + "/s/sr1"));
        QCOMPARE(rig.summary(), q("✓\u00a0Link copiado"));
        QCOMPARE(tag_text(rig.results(), q("sshare_0")), q("🔗\u00a0Compartilhar"));
        QTRY_VERIFY_WITH_TIMEOUT(!sim.requests("/api/telemetry").empty(), 20000);
        const Json report = sim.requests("/api/telemetry").front();
        QVERIFY(Json::parse(report["body"].get<std::string>()) == (Json{{"event", "share"}, {"detail", "sr1"}}));
        QTRY_COMPARE_WITH_TIMEOUT(rig.summary(), before, 10000);
    }

    // The one share path: the address without the relay's trailing slashes, nothing at
    // all without an address or a hash.
    void shareArticleCopiesOnlyWithAnAddressAndAHash_data() {
        // The suffix "none" makes the test body pass an empty relay address. The "//" suffix
        // checks that trailing slashes are stripped, so the copied address has a single /s/.
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("hash");
        QTest::addColumn<bool>("copies");
        QTest::newRow("address and hash") << ""
                                          << "h9" << true;
        QTest::newRow("trailing slashes") << "//"
                                          << "h9" << true;
        QTest::newRow("no hash") << ""
                                 << "" << false;
        QTest::newRow("no address") << "none"
                                    << "h9" << false;
    }
    // The clipboard is preset, so a NOTHING outcome can be shown to leave it untouched.
    void shareArticleCopiesOnlyWithAnAddressAndAHash() {
        QFETCH(QString, suffix);
        QFETCH(QString, hash);
        QFETCH(bool, copies);
        RelaySim sim = quiet_sim();
        const std::string relay = suffix == q("none") ? std::string() : sim.url() + suffix.toStdString();
        QGuiApplication::clipboard()->setText(q("antes"));
        const ShareOutcome outcome =
            ostrel::feedview::share_article(relay, hash.toStdString(), {RelaySim::TOKEN, "dev", ""});
        QCOMPARE(outcome, copies ? ShareOutcome::COPIED : ShareOutcome::NOTHING);
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 copies ? QString::fromStdString(sim.url() + "/s/h9") : q("antes"));
        if (copies) QTRY_VERIFY_WITH_TIMEOUT(!sim.requests("/api/telemetry").empty(), 20000);
    }

    // A 1-second relay delay keeps the reply in flight while the window is closed. The late reply
    // must neither reopen a window nor be drawn, and the closed window must be deleted, which the
    // QPointer shows by going null.
    void aClosedWindowDropsTheLateReplyAndTheNextSearchOpensANewOne() {
        RelaySim sim = quiet_sim();
        sim.push_news(news("t1", "Resultado tardio"));
        SearchRig rig(sim_config(sim));
        sim.set_faults(Json{{"delay_ms", 1000}});
        rig.search_for("tardio", true);
        QPointer<QWidget> first = rig.window();
        QVERIFY(first);
        first->close();
        QVERIFY(!rig.window());
        QTRY_COMPARE_WITH_TIMEOUT(rig.controller->in_flight(), 0, 20000);
        QVERIFY(!rig.window());
        QTRY_VERIFY(first.isNull());

        // With the faults cleared, the same query opens a new window that shows the item exactly
        // once.
        sim.clear_faults();
        rig.search_for("tardio", true);
        QTRY_COMPARE_WITH_TIMEOUT(rig.summary(), q("1 notícia encontrada para \"tardio\"  ·  período: últimas 24h"),
                                  20000);
        QCOMPARE(rig.results().text().count(q("Resultado tardio")), 1);
    }

    // The help follows the entry's focus with a delay. Leaving the entry keeps it visible at first
    // and hides it later, while a search hides it at once.
    void theHelpShowsWhileTheEntryHasFocusAndHidesLater() {
        SearchRig rig;
        rig.root->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(rig.root.get()));
        QLabel* help = rig.bar->help;
        rig.feed->setFocus();  // the window gave the entry the focus first
        QTRY_VERIFY(!help->isVisible());
        rig.bar->entry->setFocus();
        QTRY_VERIFY(help->isVisible());
        rig.feed->setFocus();
        QVERIFY(help->isVisible());  // the search button still gets its click
        QTRY_VERIFY(!help->isVisible());

        rig.bar->entry->setFocus();
        QTRY_VERIFY(help->isVisible());
        rig.search_for("x", true);
        QVERIFY(!help->isVisible());  // a search takes it away at once
    }

    // Escape in the entry moves focus to the feed view given to the controller as the last widget.
    void escapeInTheEntryGoesToTheFeed() {
        SearchRig rig;
        rig.root->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(rig.root.get()));
        rig.bar->entry->setFocus();
        QTRY_VERIFY(rig.bar->entry->hasFocus());
        QTest::keyClick(rig.bar->entry, Qt::Key_Escape);
        QVERIFY(rig.feed->hasFocus());
    }

    // The bar and an open window follow a language switch; a result drawn afterwards is
    // in the new language.
    void aLanguageSwitchRelabelsTheBarAndTheOpenWindow() {
        // The window is opened before the switch, so relabel() has a window to retitle. The
        // expected texts come from i18n::t, so they follow the new language.
        SearchRig rig;
        rig.controller->open_search_window();
        ostrel::i18n::set_language("en");
        rig.controller->relabel();
        QCOMPARE(rig.bar->button->text(), QString::fromStdString(ostrel::i18n::t("bar.search_btn")));
        QCOMPARE(rig.bar->help->text(), QString::fromStdString(ostrel::i18n::t("search.help")));
        QCOMPARE(rig.window()->windowTitle(), QString::fromStdString(ostrel::i18n::t("search.win_title")));
        QVERIFY(rig.window()->windowTitle() != q("Resultados da busca"));
        // A reply with count 2 and no query or period uses the typed "x" and adds no period
        // suffix.
        rig.controller->render_search_results("x", Json{{"count", 2}, {"items", Json::array()}});
        QCOMPARE(rig.summary(), QString::fromStdString(ostrel::i18n::t("search.found_n", {{"n", "2"}}) +
                                                       ostrel::i18n::t("search.found_for", {{"q", "x"}})));
    }

    // A controller that goes first takes its open window with it (whose closing would
    // otherwise call back into it).
    void theControllerTakesItsWindowAlong() {
        // After the controller is reset, the QPointer shows the window went with it. The focus
        // changes afterwards must not reach the entry hook of a controller that no longer exists.
        SearchRig rig;
        rig.controller->open_search_window();
        QPointer<QWidget> window = rig.window();
        rig.controller.reset();
        QVERIFY(window.isNull());
        rig.bar->entry->setFocus();  // the entry's hook went with the controller
        rig.feed->setFocus();
    }
};

QTEST_MAIN(SearchWindowTest)
#include "search_window_test.moc"
