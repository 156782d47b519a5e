// Keeping the reader's place on a real App fed through its event queue: an open article
// and a view scrolled up stay where they are while items and quotes arrive (also while
// lines are trimmed at the cap), the marker counts them and goes to the end when
// clicked; at the end with nothing open, new items are followed; the pointer resting on
// a link holds the view, so the click lands on what it aimed at.
#include <QApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include "app/ui_support.h"
#include "feed_support.h"
#include "feedview/reader_place.h"
#include "i18n/i18n.h"

using ostrel::App;
using ostrel::Json;
using ostrel::feedview::ReaderPlace;
using ostrel::feedview::TaggedTextView;
using namespace ostrel::testing;

namespace {

const QString HIDE = QString::fromUtf8("📄\u00a0Ocultar matéria");

// Live items with hashes h<from>..h<from + count - 1>.
std::vector<Json> items(int from, int count, const std::string& prefix = "h") {
    std::vector<Json> out;
    for (int i = from; i < from + count; ++i)
        out.push_back(news(prefix + std::to_string(i), "Manchete " + std::to_string(i)));
    return out;
}

ReaderPlace& reader_of(App& app) { return *part<ostrel::feedview::ReaderPlace>(app.widgets(), "reader"); }

// Viewport position of the character at pos.
QPoint place_of(TaggedTextView& view, int pos) { return view.character_rect(pos).topLeft(); }

}  // namespace

class ReaderPlaceTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        ostrel::testing::neutral_language();
    }

    // The feed already at its 6,000-line cap, so every arrival also trims the top.
    void anOpenArticleStaysPutWhileItemsAndAQuoteArriveAndTheMarkerCountsThem() {
        SimApp s;
        App& app = s.app();
        TaggedTextView& feed = s.feed();
        deliver(app, items(0, 1600, "boot"), "news_boot");
        deliver(app, {Json::object()}, "boot_done");
        QVERIFY(feed.at_end());
        s.publish(news("art", "Vale anuncia recompra", {{"corpo", "Primeiro parágrafo.\nSegundo parágrafo."}}));
        const int n = app.feed().state().news_count - 1;
        const QString ver = QStringLiteral("ver_%1").arg(n);
        click_tag(feed, ver);
        QTRY_COMPARE_WITH_TIMEOUT(tag_text(feed, ver), HIDE, 20000);
        const QString body = QStringLiteral("artbody_%1").arg(n);
        const auto first_char = [&] { return feed.tag_ranges(body).front().start + 1; };  // after its line break
        QVERIFY(feed.is_shown(first_char()));
        const QPoint before = place_of(feed, first_char());

        std::vector<Json> arrivals = items(0, 10);
        deliver(app, arrivals);
        deliver(app, {Json{{"cotacao_t0", "5.01"}, {"cotacao_t5", "5.02"}}}, "quote");

        QCOMPARE(feed.line_count(), 6000);  // lines were trimmed at the top meanwhile
        QCOMPARE(place_of(feed, first_char()), before);
        QVERIFY(feed.is_shown(first_char()));
        QVERIFY(!feed.at_end());
        QPushButton* marker = reader_of(app).marker();
        QVERIFY(marker->isVisible());
        QCOMPARE(marker->text(), QString::fromUtf8("↓ 11 novas"));
        QVERIFY(feed.viewport()->geometry().contains(marker->geometry().center()));

        click(marker);
        QVERIFY(feed.at_end());
        QVERIFY(!marker->isVisible());
        QCOMPARE(reader_of(app).unseen(), 0);
    }

    void atTheEndWithNothingOpenNewItemsAndQuotesAreFollowed() {
        AppFixture f;
        App& app = *f.app;
        TaggedTextView& feed = *part<ostrel::feedview::TaggedTextView>(app.widgets(), "feed");
        deliver(app, items(0, 40));
        QVERIFY(feed.scroll_bar()->maximum() > 0);
        QVERIFY(feed.at_end());
        deliver(app, items(40, 3));
        deliver(app, {Json{{"cotacao_t0", "1"}}}, "quote");
        QVERIFY(feed.at_end());
        QVERIFY(!reader_of(app).marker()->isVisible());
        QVERIFY(feed.shown_range().end >= feed.length() - 1);
    }

    void scrolledUpTheViewStaysUntilTheUserReturnsToTheEnd_data() {
        QTest::addColumn<bool>("by_wheel");
        QTest::newRow("page up") << false;
        QTest::newRow("wheel") << true;
    }
    void scrolledUpTheViewStaysUntilTheUserReturnsToTheEnd() {
        QFETCH(bool, by_wheel);
        AppFixture f;
        App& app = *f.app;
        TaggedTextView& feed = *part<ostrel::feedview::TaggedTextView>(app.widgets(), "feed");
        deliver(app, items(0, 40));
        QWidget* surface = feed.focusProxy();
        if (by_wheel) {
            const QPointF at(50, 50);
            QWheelEvent wheel(at, feed.viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(feed.viewport(), &wheel);
        } else {
            QTest::keyClick(surface, Qt::Key_PageUp);
        }
        QVERIFY(!feed.at_end());
        QVERIFY(!reader_of(app).following());
        const int top = feed.shown_range().start;
        deliver(app, items(40, 3));
        QCOMPARE(feed.shown_range().start, top);
        QCOMPARE(reader_of(app).marker()->text(), QString::fromUtf8("↓ 3 novas"));

        app.change_language("en");  // a rebuild redraws the feed: nothing counted is below now
        QVERIFY(!reader_of(app).marker()->isVisible());
        deliver(app, items(43, 1));
        QCOMPARE(reader_of(app).marker()->text(), QString::fromUtf8("↓ 1 new"));
        QTest::keyClick(surface, Qt::Key_End);  // the user's own way back
        QVERIFY(feed.at_end());
        QVERIFY(!reader_of(app).marker()->isVisible());
        deliver(app, items(44, 2));
        QVERIFY(feed.at_end());
    }

    // The language switch draws the feed anew: the reader at the end stays at the end, a
    // reader scrolled up (or at the very top) still sees the items it saw.
    void aLanguageSwitchKeepsTheItemsOnScreen_data() {
        QTest::addColumn<int>("page_ups");
        QTest::addColumn<bool>("to_top");
        QTest::newRow("at the end") << 0 << false;
        QTest::newRow("one page up") << 1 << false;
        QTest::newRow("four pages up") << 4 << false;
        QTest::newRow("at the top") << 0 << true;
    }
    void aLanguageSwitchKeepsTheItemsOnScreen() {
        QFETCH(int, page_ups);
        QFETCH(bool, to_top);
        AppFixture f;
        App& app = *f.app;
        TaggedTextView& feed = *part<ostrel::feedview::TaggedTextView>(app.widgets(), "feed");
        std::vector<Json> both;
        for (int i = 0; i < 60; ++i) {
            both.push_back(news("h" + std::to_string(i), "Manchete " + std::to_string(i),
                                {{"manchete_en", "Headline " + std::to_string(i)}}));
        }
        deliver(app, both);
        QWidget* surface = feed.focusProxy();
        for (int i = 0; i < page_ups; ++i) QTest::keyClick(surface, Qt::Key_PageUp);
        if (to_top) feed.scroll_bar()->triggerAction(QAbstractSlider::SliderToMinimum);  // the bar dragged up
        // The numbers of the headlines on screen.
        const auto shown = [&feed] {
            QList<int> numbers;
            static const QRegularExpression headline(QStringLiteral("^(?:Manchete|Headline) (\\d+)$"),
                                                     QRegularExpression::MultilineOption);
            auto it = headline.globalMatch(feed.text(feed.shown_range()));
            while (it.hasNext()) numbers.append(it.next().captured(1).toInt());
            return numbers;
        };
        const QList<int> before = shown();
        const bool at_end = feed.at_end();
        QCOMPARE(at_end, page_ups == 0 && !to_top);
        QVERIFY(before.size() >= 3);

        app.change_language("en");
        QVERIFY(feed.text(feed.shown_range()).contains(QStringLiteral("Headline")));
        const QList<int> after = shown();
        QCOMPARE(feed.at_end(), at_end);
        if (at_end) QCOMPARE(after.back(), 59);
        if (to_top) QCOMPARE(after.front(), 0);
        // The same items, give or take one cut at either edge.
        for (int i = 1; i + 1 < before.size(); ++i) {
            QVERIFY2(after.contains(before[i]), qPrintable(QStringLiteral("item %1 not on screen").arg(before[i])));
        }
    }

    void aPointerRestingOnALinkHoldsTheViewAndTheClickLandsThere() {
        BrowserStandIn browser;
        AppFixture f;
        App& app = *f.app;
        TaggedTextView& feed = *part<ostrel::feedview::TaggedTextView>(app.widgets(), "feed");
        std::vector<Json> linked;
        for (int i = 0; i < 40; ++i) {
            linked.push_back(news("l" + std::to_string(i), "Item " + std::to_string(i),
                                  {{"link", "https://example.com/" + std::to_string(i)}}));
        }
        deliver(app, linked);
        const auto range = feed.tag_ranges(QStringLiteral("link_38")).front();
        const QPoint at = feed.character_rect(range.start + 2).center();
        QTest::mouseMove(feed.viewport(), at);
        QVERIFY(feed.pointer_on_action());
        deliver(app, items(0, 5));
        QCOMPARE(feed.character_rect(range.start + 2).center(), at);
        QCOMPARE(reader_of(app).unseen(), 5);
        QTest::mouseClick(feed.viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(browser.opened().size(), size_t{1});
        QCOMPARE(browser.opened()[0].toString(), QStringLiteral("https://example.com/38"));

        QTest::mouseMove(feed.viewport(), QPoint(feed.viewport()->width() - 4, 4));  // off the links
        QVERIFY(!feed.pointer_on_action());
        deliver(app, items(5, 1));
        QVERIFY(feed.at_end());
        QVERIFY(!reader_of(app).marker()->isVisible());
    }
};

QTEST_MAIN(ReaderPlaceTest)
#include "app_reader_place_test.moc"
