// The feed from the keyboard on a real App signed in at the relay simulator: J, K, Home
// and End walk a framed current item that stays in view, Tab and Shift+Tab go through
// its links and out of the feed, Enter and Space activate them, a click hides the frame;
// the keyboard is in the feed at start and after a click on the marker or a journal switch.
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "app/ui_support.h"
#include "feed_support.h"
#include "feedview/feed_controller.h"
#include "feedview/feed_keys.h"
#include "feedview/reader_place.h"
#include "i18n/i18n.h"
#include "ui/widgets.h"

using ostrel::App;
using ostrel::Json;
using ostrel::feedview::FeedKeys;
using ostrel::feedview::TaggedTextView;
using namespace ostrel::testing;

namespace {

constexpr int ITEMS = 30;
constexpr int BOUND_MS = 20000;

const QString HIDE = QString::fromUtf8("📄\u00a0Ocultar matéria");

Json item(int i) {
    const std::string n = std::to_string(i);
    return news("k" + n, "Manchete " + n,
                {{"ativos", "PETR4, VALE3"},
                 {"fonte", "Valor"},
                 {"link", "https://valor.example/" + n},
                 {"corpo", "Texto completo " + n}});
}

const FeedKeys& keys(App& app) { return app.feed().keys(); }

QWidget* surface(TaggedTextView& feed) { return feed.focusProxy(); }

// The colour at the left edge of the viewport, halfway down the current item.
QColor frame_pixel(App& app) {
    TaggedTextView& feed = *part<ostrel::feedview::TaggedTextView>(app.widgets(), "feed");
    const auto range = keys(app).item_range(*keys(app).current());
    const int top = feed.character_rect(range->start).top();
    const int bottom = feed.character_rect(range->end - 1).bottom();
    return feed.viewport()->grab().toImage().pixelColor(1, (top + bottom) / 2);
}

// Delivers ITEMS items to the App and makes its window the active one.
bool active_with_items(SimApp& s) {
    for (int i = 0; i < ITEMS; ++i) deliver(s.app(), {item(i)});
    QApplication::setActiveWindow(s.app().root());
    return QTest::qWaitForWindowActive(s.app().root());
}

QColor link_color(App& app) { return QColor(QString::fromStdString(app.preferences().colors().link_fg)); }

}  // namespace

class FeedKeysTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        ostrel::testing::neutral_language();
    }

    void keysWalkTheItemsAndKeepTheCurrentOneInViewWithAFrame() {
        SimApp s;
        App& app = s.app();
        QVERIFY(active_with_items(s));
        TaggedTextView& feed = s.feed();
        // Tab into the feed: the first item on screen (the feed shows its end) is current.
        part<ostrel::feedview::SearchBar>(app.widgets(), "search_bar")->button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(part<ostrel::feedview::SearchBar>(app.widgets(), "search_bar")->button, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), surface(feed));
        QVERIFY(keys(app).current().has_value());
        QVERIFY(*keys(app).current() > 0);
        QVERIFY(feed.is_shown(keys(app).item_range(*keys(app).current())->start));

        const struct {
            Qt::Key key;
            int expected;
        } steps[] = {
            {Qt::Key_Home, 0},        {Qt::Key_K, 0},  // stays at the first
            {Qt::Key_J, 1},           {Qt::Key_J, 2},         {Qt::Key_K, 1},
            {Qt::Key_End, ITEMS - 1}, {Qt::Key_J, ITEMS - 1},  // stays at the last
            {Qt::Key_Home, 0},
        };
        for (const auto& step : steps) {
            QTest::keyClick(surface(feed), step.key);
            QCOMPARE(keys(app).current(), std::optional<int>(step.expected));
            const auto range = keys(app).item_range(step.expected);
            QVERIFY(range.has_value());
            QVERIFY2(feed.is_shown(range->start) && feed.is_shown(range->end - 1), qPrintable(feed.text(*range)));
            QVERIFY(feed.text(*range).contains(QStringLiteral("Manchete %1\n").arg(step.expected)));
            QVERIFY(keys(app).showing());
            QCOMPARE(frame_pixel(app), link_color(app));
        }
        // A new item at the end changes nothing of the walk.
        deliver(app, {item(ITEMS)});
        QCOMPARE(keys(app).current(), std::optional<int>(0));

        // A click on the text hides the frame; the keys bring it back.
        QTest::mouseClick(feed.viewport(), Qt::LeftButton, {}, QPoint(feed.viewport()->width() / 2, 3));
        QVERIFY(!keys(app).showing());
        QVERIFY(frame_pixel(app) != link_color(app));
        QTest::keyClick(surface(feed), Qt::Key_J);
        QCOMPARE(keys(app).current(), std::optional<int>(1));
        QVERIFY(keys(app).showing());
    }

    void tabGoesThroughTheCurrentItemsLinksAndEnterActivatesThem() {
        BrowserStandIn browser;
        SimApp s;
        App& app = s.app();
        s.publish(item(0));
        s.publish(item(1));
        TaggedTextView& feed = s.feed();
        QApplication::setActiveWindow(app.root());
        QVERIFY(QTest::qWaitForWindowActive(app.root()));
        feed.setFocus(Qt::OtherFocusReason);
        QTest::keyClick(surface(feed), Qt::Key_Home);
        QCOMPARE(keys(app).current(), std::optional<int>(0));

        QStringList expected = {q("ativo_0_0"), q("ativo_0_1"), q("link_0"), q("ver_0")};
        if (app.feed().actions().speech_available()) expected << q("ler_0");
        expected << q("share_0");
        QCOMPARE(keys(app).links(0), expected);
        for (const QString& link : expected) {
            QTest::keyClick(surface(feed), Qt::Key_Tab);
            QCOMPARE(keys(app).chosen_link(), link);
            QCOMPARE(QApplication::focusWidget(), surface(feed));
        }
        // Back through them to the item itself, then out of the feed.
        for (qsizetype i = expected.size() - 2; i >= 0; --i) {
            QTest::keyClick(surface(feed), Qt::Key_Backtab);
            QCOMPARE(keys(app).chosen_link(), expected[i]);
        }
        QTest::keyClick(surface(feed), Qt::Key_Backtab);
        QCOMPARE(keys(app).chosen_link(), QString());
        QCOMPARE(QApplication::focusWidget(), surface(feed));
        QTest::keyClick(surface(feed), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), part<ostrel::feedview::SearchBar>(app.widgets(), "search_bar")->button);

        // Enter and Space open the chosen asset and source links.
        feed.setFocus(Qt::TabFocusReason);
        QTest::keyClick(surface(feed), Qt::Key_Tab);
        QTest::keyClick(surface(feed), Qt::Key_Tab);
        QCOMPARE(keys(app).chosen_link(), q("ativo_0_1"));
        QTest::keyClick(surface(feed), Qt::Key_Return);
        QCOMPARE(browser.opened().size(), size_t{1});
        QVERIFY(browser.opened().back().toString().contains(QStringLiteral("VALE3")));
        QTest::keyClick(surface(feed), Qt::Key_Tab);
        QTest::keyClick(surface(feed), Qt::Key_Space);
        QCOMPARE(browser.opened().size(), size_t{2});
        QCOMPARE(browser.opened().back(), QUrl(QStringLiteral("https://valor.example/0")));

        // On the next item, with no link chosen, Enter opens the article under it.
        QTest::keyClick(surface(feed), Qt::Key_J);
        QCOMPARE(keys(app).current(), std::optional<int>(1));
        QCOMPARE(keys(app).chosen_link(), QString());
        QTest::keyClick(surface(feed), Qt::Key_Enter, Qt::KeypadModifier);
        QTRY_COMPARE_WITH_TIMEOUT(tag_text(feed, q("ver_1")), HIDE, BOUND_MS);
        // The open article belongs to the current item, and it is left at once by Tab
        // past the last link.
        const auto range = keys(app).item_range(1);
        QVERIFY(feed.text(*range).endsWith(QStringLiteral("Texto completo 1")));
        for (int i = 0; i < expected.size(); ++i) QTest::keyClick(surface(feed), Qt::Key_Tab);
        QCOMPARE(keys(app).chosen_link(), q("share_1"));
        QTest::keyClick(surface(feed), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), part<ostrel::ui::ClickLabel>(app.widgets(), "lbl_log_excel"));
    }

    // A click on an item makes it the current one, without a frame: K and J go on from there.
    void aClickMakesTheItemCurrent() {
        SimApp s;
        App& app = s.app();
        QVERIFY(active_with_items(s));
        TaggedTextView& feed = s.feed();
        QTest::keyClick(surface(feed), Qt::Key_End);
        QCOMPARE(keys(app).current(), std::optional<int>(ITEMS - 1));
        const int target = ITEMS - 2;
        const auto range = keys(app).item_range(target);
        QVERIFY(range && feed.is_shown(range->start));
        QTest::mouseClick(feed.viewport(), Qt::LeftButton, {}, feed.character_rect(range->start + 2).center());
        QCOMPARE(keys(app).current(), std::optional<int>(target));
        QVERIFY(!keys(app).showing());
        QTest::keyClick(surface(feed), Qt::Key_K);
        QCOMPARE(keys(app).current(), std::optional<int>(target - 1));
        QVERIFY(keys(app).showing());
    }

    // The window opens with the keyboard in the feed: J walks the items at once and the
    // impact entry keeps its text.
    void theWindowOpensWithTheKeyboardInTheFeed() {
        SimApp s;
        App& app = s.app();
        QVERIFY(active_with_items(s));
        TaggedTextView& feed = s.feed();
        QCOMPARE(QApplication::focusWidget(), surface(feed));
        const QString threshold = part<QLineEdit>(app.widgets(), "impact_entry")->text();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_J);
        const auto first = keys(app).current();
        QVERIFY(first.has_value());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_K);
        QCOMPARE(keys(app).current(), std::optional<int>(*first - 1));
        QVERIFY(keys(app).showing());
        QCOMPARE(part<QLineEdit>(app.widgets(), "impact_entry")->text(), threshold);
    }

    // After a click on the marker of new items or on a journal switch, J and K walk the
    // feed and Space is the feed's: the journals stay as they were.
    void aClickOnTheMarkerOrAJournalSwitchLeavesTheKeyboardInTheFeed() {
        SimApp s;
        App& app = s.app();
        QVERIFY(active_with_items(s));
        TaggedTextView& feed = s.feed();
        const auto journals = [&app] {
            const auto& sw = app.preferences().switches();
            return std::pair{sw.log_text, sw.log_excel};
        };
        QCOMPARE(journals(), std::pair(true, true));

        feed.scroll_bar()->triggerAction(QAbstractSlider::SliderToMinimum);
        deliver(app, {item(ITEMS), item(ITEMS + 1)});
        QPushButton* marker = part<ostrel::feedview::ReaderPlace>(app.widgets(), "reader")->marker();
        QVERIFY(marker->isVisible());
        click(marker);
        QVERIFY(feed.at_end());
        QCOMPARE(QApplication::focusWidget(), surface(feed));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_J);
        const auto first = keys(app).current();
        QVERIFY(first.has_value());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_K);
        QCOMPARE(keys(app).current(), std::optional<int>(*first - 1));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(QApplication::focusWidget(), surface(feed));
        QCOMPARE(journals(), std::pair(true, true));

        click(part<ostrel::ui::ClickLabel>(app.widgets(), "lbl_log_excel"));
        QCOMPARE(journals(), std::pair(true, false));
        QCOMPARE(QApplication::focusWidget(), surface(feed));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(journals(), std::pair(true, false));
    }
};

QTEST_MAIN(FeedKeysTest)
#include "app_feed_keys_test.moc"
