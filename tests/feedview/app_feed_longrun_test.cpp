// A client left running: 20,000 live items at the 6,000-line cap keep the document's
// format store, its undo history, the view's tag table, the registry, the remembered
// items and the process's memory bounded.
#include <QTest>
#include <QTextDocument>

#include "app/ui_support.h"
#include "feed_support.h"
#include "i18n/i18n.h"
#include "support/measure.h"

using ostrel::App;
using ostrel::Json;
using namespace ostrel::testing;

namespace {

// Builds item i with a distinct "lr" hash. Its sentiment cycles through three values and its
// impact through 0..100, so the run keeps reusing the same small set of styles instead of one per
// item.
Json live_item(int i) {
    static const char* SENTIMENTS[] = {"negativo", "positivo", "neutro"};
    const std::string n = std::to_string(i);
    return news("lr" + n, "Ibovespa renova máxima pela " + n + "ª vez no ano",
                {{"sentimento", SENTIMENTS[i % 3]},
                 {"impacto", i % 101},
                 {"ts", "2025-03-14T12:05:00Z"},
                 {"resumo", "Fluxo estrangeiro e queda dos juros futuros sustentam a alta das ações."},
                 {"ativos", "PETR4, VALE3, Dólar"},
                 {"fonte", "InfoMoney"},
                 {"link", "https://www.infomoney.com.br/mercados/ibovespa-" + n}});
}

}  // namespace

class FeedLongRunTest : public QObject {
    Q_OBJECT

  private slots:
    void twentyThousandLiveItemsAtTheCapStayBounded() {
        ostrel::testing::neutral_language();
        AppFixture f;
        App& app = *f.app;
        const auto& view = *part<ostrel::feedview::TaggedTextView>(app.widgets(), "feed");
        // Inserts items [from, to) straight into the feed controller. Events are processed at i =
        // 0, 500, 1000…, so layout and painting run along the way as in a live client.
        const auto insert = [&app](int from, int to) {
            for (int i = from; i < to; ++i) {
                app.feed().insert_news(live_item(i), false);
                if (i % 500 == 0) QCoreApplication::processEvents();  // paint now and then
            }
        };
        // 5,000 items already fill the line cap. The baselines below are therefore taken at steady
        // state, and the next 15,000 items measure growth only.
        insert(0, 5000);
        QCOMPARE(view.line_count(), ostrel::feedview::FeedState::FEED_MAX_LINES);
        const auto formats = view.document()->allFormats().size();
        const auto tags = view.tag_count();
        const long rss = resident_kib();

        insert(5000, 20000);
        QCOMPARE(view.line_count(), ostrel::feedview::FeedState::FEED_MAX_LINES);
        // Logs before and after figures so a failing bound can be read from the output.
        qInfo("formats %lld -> %lld, tags %zu -> %zu, resident %ld KiB -> %ld KiB (+%ld KiB)",
              static_cast<long long>(formats), static_cast<long long>(view.document()->allFormats().size()), tags,
              view.tag_count(), rss, resident_kib(), resident_kib() - rss);
        // Small fixed allowances: at most 4 new formats and 64 new tags after 15,000 more items,
        // so formats and tags must be reused or released as lines are trimmed.
        QVERIFY(view.document()->allFormats().size() <= formats + 4);
        QVERIFY(view.tag_count() <= tags + 64);
        // With undo disabled, removing lines at the cap must leave no undo steps behind.
        QCOMPARE(view.document()->availableUndoSteps(), 0);
        QVERIFY(!view.document()->isUndoRedoEnabled());
        QVERIFY(app.feed().actions().entries().size() <= ostrel::feedview::ArticleActions::ARTICLES_CAP);
        // After 20,000 arrivals the remembered list must sit exactly at its cap, not merely below
        // it.
        QCOMPARE(app.feed().state().feed_items.size(), ostrel::feedview::FeedState::FEED_ITEMS_CAP);
        // 16 MiB is 16 × 1024 = 16,384 KiB of resident growth allowed for the last 15,000 items.
        QVERIFY2(resident_kib() - rss < 16 * 1024, "resident memory grew by 16 MiB or more");
    }
};

QTEST_MAIN(FeedLongRunTest)
#include "app_feed_longrun_test.moc"
