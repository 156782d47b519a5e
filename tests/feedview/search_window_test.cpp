// The search bar and the results window on a real App: the help's timing, the request
// to the relay simulator, the summary texts, the drawing of each result with its own
// clickable ranges, the share action inside the results, and one window reused.
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "feed_support.h"
#include "feedview/search_bar.h"
#include "feedview/search_window.h"
#include "i18n/i18n.h"

using ostrel::App;
using ostrel::Json;
using ostrel::feedview::TaggedTextView;
using namespace ostrel::testing;

namespace {

QString summary(App& app) { return app.search_view().win ? app.search_view().win->summary_label()->text() : QString(); }
TaggedTextView& results(App& app) { return app.search_view().win->results(); }

void search_for(App& app, const char* query, bool with_enter) {
    app.widgets().search_bar->entry->setText(q(query));
    if (with_enter) {
        QTest::keyClick(app.widgets().search_bar->entry, Qt::Key_Return);
    } else {
        click(app.widgets().search_bar->button);
    }
}

const std::string LINK_61 = "https://www.infomoney.com.br/mercados/" + std::string(23, 'a');

}  // namespace

class SearchWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        qputenv("LC_ALL", "C.UTF-8");
        ostrel::i18n::set_language("pt");
    }

    void summariesForOneThirtySevenAndNoneInOneReusedWindow() {
        SimApp s;
        // Stamped in the last hour, so that all of them fall in the relay's default period.
        const auto stamp = [](int minutes_ago) {
            return ostrel::iso_time::format_utc(ostrel::iso_time::now() - std::chrono::minutes(minutes_ago));
        };
        for (int i = 0; i < 37; ++i) {
            s.sim.push_news(
                news("z" + std::to_string(i), "Zebra avança " + std::to_string(i), {{"ts", stamp(40 - i)}}));
        }
        s.sim.push_news(news("u1", "Unicórnio listado", {{"ts", stamp(1)}}));
        App& app = s.app();

        search_for(app, "  zebra ", true);
        QCOMPARE(summary(app), q("Buscando…"));
        QTRY_COMPARE_WITH_TIMEOUT(summary(app), q("37 notícias encontradas para \"zebra\"  ·  período: últimas 24h"),
                                  20000);
        QVERIFY(results(app).knows_tag(q("sshare_36")) && !results(app).knows_tag(q("sshare_37")));
        QVERIFY(results(app).is_shown(0) && !results(app).is_shown(results(app).length()));
        QWidget* window = app.search_view().win;
        QCOMPARE(window->windowTitle(), q("Resultados da busca"));
        QCOMPARE(window->size(), QSize(780, 580));

        search_for(app, "unicornio", false);
        QTRY_COMPARE_WITH_TIMEOUT(summary(app), q("1 notícia encontrada para \"unicornio\"  ·  período: últimas 24h"),
                                  20000);
        QCOMPARE(app.search_view().win.data(), window);
        QCOMPARE(results(app).text().count(q("NEUTRO  [50]")), 1);
        QVERIFY(results(app).text().contains(q("Unicórnio listado\n")));

        search_for(app, "nadaaqui", true);
        QTRY_COMPARE_WITH_TIMEOUT(summary(app), q("0 notícias encontradas para \"nadaaqui\"  ·  período: últimas 24h"),
                                  20000);
        const QString none = QString::fromStdString("\n" + ostrel::i18n::t("search.none") + "\n");
        QCOMPARE(results(app).text(), none);
        QCOMPARE(results(app).tags_at(1), QStringList{q("body")});
        QCOMPARE(app.search_view().win.data(), window);
    }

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
    void theSummaryIsBuiltFromTheReply() {
        QFETCH(QString, reply);
        QFETCH(QString, expected);
        AppFixture f;
        App& app = *f.app;
        app._open_search_window();
        std::optional<Json> parsed;
        if (!reply.isEmpty()) parsed = Json::parse(reply.toStdString());
        app._render_search_results("abc", parsed);
        QCOMPARE(summary(app), expected);
        if (expected.startsWith(q("Falha"))) QCOMPARE(results(app).text(), QString());
    }

    void aResultIsDrawnWithItsOwnTagsAndClicks() {
        BrowserStandIn browser;
        AppFixture f;
        App& app = *f.app;
        app.set_local_offset(three_hours_behind());
        app._open_search_window();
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
        app._render_search_results("selic", reply);
        const std::vector<Run> expected = {
            {q("\n"), {}},
            {q("MISTO  [61]  2025-03-14 09:05\n"), tags({"meta"})},
            {q("<b>Selic</b> sobe\n"), tags({"headline"})},
            {q("Copom eleva juros.\n→ Pressão no câmbio.\nAtivos: "), tags({"body"})},
            {q("PETR4"), tags({"link", "sativo_0_0"})},
            {q(", "), tags({"body"})},
            {q("Selic"), tags({"link", "sativo_0_1"})},
            {q("\n"), {}},
            {q("Fonte: Valor  "), tags({"body"})},
            {QString::fromStdString(LINK_61.substr(0, 57)) + q("…"), tags({"link", "slink_0"})},
            {q("\n"), {}},
            {q("🔗\u00a0Compartilhar"), tags({"link", "sshare_0"})},
            {q("\n\n"), {}},
            {q("NEUTRO  [0]  \n"), tags({"meta"})},
            {q("Sem hash\n"), tags({"headline"})},
            {q("\n"), {}},
        };
        const auto runs = runs_of(results(app));
        QVERIFY2(runs == expected, describe(runs));
        QCOMPARE(app.search_view().win->summary_label()->textFormat(), Qt::PlainText);
        QCOMPARE(results(app).tag_style(q("sativo_0_0"))->foreground->name(), q("#1565c0"));

        click_tag(results(app), q("sativo_0_1"));
        click_tag(results(app), q("slink_0"));
        QCOMPARE(browser.opened().size(), size_t{2});
        QCOMPARE(browser.opened()[0].toString(), q("https://br.tradingview.com/symbols/ECONOMICS-BRINTR/"));
        QCOMPARE(browser.opened()[1].toString(), QString::fromStdString(LINK_61));
    }

    void shareFromTheResultsCopiesReportsAndShowsFeedbackForAWhile() {
        SimApp s;
        App& app = s.app();
        app._open_search_window();
        app._render_search_results(
            "q", Json{{"count", 1}, {"query", "q"}, {"items", {{{"manchete", "A"}, {"hash", "sr1"}}}}});
        const QString before = summary(app);
        click_tag(results(app), q("sshare_0"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromStdString(s.sim.url() + "/s/sr1"));
        QCOMPARE(summary(app), q("✓\u00a0Link copiado"));
        QCOMPARE(tag_text(results(app), q("sshare_0")), q("🔗\u00a0Compartilhar"));
        QTRY_VERIFY_WITH_TIMEOUT(!s.sim.requests("/api/telemetry").empty(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(summary(app), before, 10000);
    }

    void aClosedWindowDropsTheLateReplyAndTheNextSearchOpensANewOne() {
        SimApp s;
        s.sim.push_news(news("t1", "Resultado tardio"));
        App& app = s.app();
        s.sim.set_faults(Json{{"delay_ms", 1000}});
        search_for(app, "tardio", true);
        QPointer<QWidget> first = app.search_view().win.data();
        QVERIFY(first);
        first->close();
        QVERIFY(!app.search_view().win);
        QTRY_COMPARE_WITH_TIMEOUT(app.search_view().in_flight, 0, 20000);
        QVERIFY(!app.search_view().win);
        QTRY_VERIFY(first.isNull());

        s.sim.clear_faults();
        search_for(app, "tardio", true);
        QTRY_COMPARE_WITH_TIMEOUT(summary(app), q("1 notícia encontrada para \"tardio\"  ·  período: últimas 24h"),
                                  20000);
        QCOMPARE(results(app).text().count(q("Resultado tardio")), 1);
    }

    void theHelpShowsWhileTheEntryHasFocusAndHidesLater() {
        AppFixture f;
        App& app = *f.app;
        QWidget* root = app.root();
        root->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(root));
        QLabel* help = app.widgets().search_bar->help;
        QVERIFY(!help->isVisible());
        app.widgets().search_bar->entry->setFocus();
        QTRY_VERIFY(help->isVisible());
        app.widgets().impact_entry->setFocus();
        QVERIFY(help->isVisible());  // the search button still gets its click
        QTRY_VERIFY(!help->isVisible());

        app.widgets().search_bar->entry->setFocus();
        QTRY_VERIFY(help->isVisible());
        search_for(app, "x", true);
        QVERIFY(!help->isVisible());  // a search takes it away at once
    }
};

QTEST_MAIN(SearchWindowTest)
#include "search_window_test.moc"
