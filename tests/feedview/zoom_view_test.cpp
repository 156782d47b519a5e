// The zoom on real views: the keys of each window and Ctrl+wheel step the feed and the
// open results window together, within the bounds; the zoom is saved, and a new run
// (the same configuration) and a results window opened later take it.
#include <QApplication>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QWheelEvent>

#include "feed_view_support.h"
#include "feedview/search_window.h"
#include "feedview/text_tags.h"

using ostrel::Json;
using ostrel::feedview::TaggedTextView;
using ostrel::feedview::TagScope;
using ostrel::feedview::TagStyle;
using namespace ostrel::testing;

namespace {

// A line in a tag of its own size (11 points, as headlines are) then a plain line.
void draw_sample(TaggedTextView& view) {
    view.configure_tag(q("big"), TagStyle{.point_size = 11, .bold = true}, TagScope::shared);
    auto edit = view.edit();
    edit.append(q("Manchete\n"), {q("big")});
    edit.append(q("corpo\n"));
}

double point_size_at(const TaggedTextView& view, int pos) {
    QTextCursor cursor(const_cast<QTextDocument*>(view.document()));
    cursor.setPosition(pos + 1);
    const QTextCharFormat format = cursor.charFormat();
    return format.hasProperty(QTextFormat::FontPointSize) ? format.fontPointSize()
                                                          : view.document()->defaultFont().pointSizeF();
}

// The view's own text and its 11-point tag, both at `percent`.
void expect_zoom(const TaggedTextView& view, int percent) {
    QCOMPARE(view.font().pointSizeF(), 10.0 * percent / 100);
    QCOMPARE(point_size_at(view, 0), 11.0 * percent / 100);
    if (view.length() > 10) QCOMPARE(point_size_at(view, 10), 10.0 * percent / 100);
}

void activate(QWidget* window) {
    QApplication::setActiveWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
}

void press(QWidget* window, Qt::Key key, int times = 1) {
    for (int i = 0; i < times; ++i) QTest::keyClick(window, key, Qt::ControlModifier);
}

void wheel(QWidget* viewport, int delta, Qt::KeyboardModifiers modifiers) {
    const QPointF at = viewport->rect().center();
    QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
}

}  // namespace

class ZoomViewTest : public QObject {
    Q_OBJECT

  private slots:
    void init() { neutral_language(); }

    void theKeysOfEitherWindowStepBothViewsAndSaveTheZoom() {
        SearchRig rig;
        draw_sample(*rig.feed);
        expect_zoom(*rig.feed, 100);
        activate(rig.root.get());

        press(rig.root.get(), Qt::Key_Plus);
        expect_zoom(*rig.feed, 110);
        QVERIFY(rig.conf->get("zoom") == Json(110));

        rig.controller->open_search_window();
        draw_sample(rig.results());
        expect_zoom(rig.results(), 110);  // a window opened later takes the zoom
        activate(rig.window());
        press(rig.window(), Qt::Key_Equal);
        expect_zoom(rig.results(), 120);
        expect_zoom(*rig.feed, 120);
        press(rig.window(), Qt::Key_Minus, 3);
        expect_zoom(rig.results(), 90);
        expect_zoom(*rig.feed, 90);
        press(rig.window(), Qt::Key_0);
        expect_zoom(*rig.feed, 100);
        QVERIFY(rig.conf->get("zoom") == Json(100));

        // Items drawn after a step take the zoom too.
        press(rig.window(), Qt::Key_Plus);
        rig.feed->clear();
        draw_sample(*rig.feed);
        expect_zoom(*rig.feed, 110);
    }

    void theZoomStopsAtBothEnds() {
        SearchRig rig;
        draw_sample(*rig.feed);
        activate(rig.root.get());
        press(rig.root.get(), Qt::Key_Plus, 14);
        expect_zoom(*rig.feed, 200);
        QVERIFY(rig.conf->get("zoom") == Json(200));
        press(rig.root.get(), Qt::Key_Minus, 16);
        expect_zoom(*rig.feed, 70);
        QVERIFY(rig.conf->get("zoom") == Json(70));
    }

    void ctrlWheelOverTheTextSteps() {
        SearchRig rig;
        draw_sample(*rig.feed);
        QWidget* viewport = rig.feed->viewport();
        wheel(viewport, 120, Qt::ControlModifier);
        expect_zoom(*rig.feed, 110);
        wheel(viewport, 60, Qt::ControlModifier);  // half a notch: not yet
        expect_zoom(*rig.feed, 110);
        wheel(viewport, 60, Qt::ControlModifier);
        expect_zoom(*rig.feed, 120);
        wheel(viewport, -240, Qt::ControlModifier);
        expect_zoom(*rig.feed, 100);
        wheel(viewport, -120, Qt::NoModifier);  // scrolling only
        expect_zoom(*rig.feed, 100);
    }

    // A new run from the same configuration starts at the saved zoom; a damaged value
    // starts at 100 %.
    void aRestartTakesTheSavedZoom() {
        SearchRig rig;
        activate(rig.root.get());
        press(rig.root.get(), Qt::Key_Plus, 3);
        rig.restart();
        draw_sample(*rig.feed);
        expect_zoom(*rig.feed, 130);
        QCOMPARE(rig.zoom->percent(), 130);
        rig.controller->open_search_window();
        draw_sample(rig.results());
        expect_zoom(rig.results(), 130);

        rig.conf->change([](ostrel::config::Config& c) { c["zoom"] = "grande"; });
        rig.restart();
        draw_sample(*rig.feed);
        expect_zoom(*rig.feed, 100);
    }
};

QTEST_MAIN(ZoomViewTest)
#include "zoom_view_test.moc"
