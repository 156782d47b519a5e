// The theme as the window paints it: a run-time switch recolours the feed (background,
// drawn items, items drawn afterwards, scroll bars), the bars and an open search window;
// every text of the header, toolbar and status bar reads at 4.5:1 or more in both themes,
// modal dialogs included; at the 700-pixel minimum width nothing of the toolbar is clipped.
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <map>

#include "app_fixture.h"
#include "feedview/feed_support.h"
#include "feedview/search_bar.h"
#include "feedview/tagged_text.h"
#include "i18n/i18n.h"
#include "session/session_controller.h"
#include "support/qt/color.h"
#include "ui/widgets.h"

using ostrel::App;
using ostrel::Json;
using ostrel::feedview::TaggedTextView;
using namespace ostrel::testing;
namespace themes = ostrel::themes;

namespace {

// What a tooltip shows: Qt renders a tooltip that looks like markup as rich text.
QString shown_tooltip(const QWidget* widget) {
    const QString tip = widget->toolTip();
    // Qt::mightBeRichText is a heuristic. When it reports markup, the text goes through a document
    // fragment, so the result is what the tooltip displays: "<b>negrito</b>" comes back as
    // "negrito", and a plain text comes back unchanged.
    return Qt::mightBeRichText(tip) ? QTextDocumentFragment::fromHtml(tip).toPlainText() : tip;
}

// A palette hex string such as "#1c1c1e" becomes a QColor. A string Qt cannot parse gives an
// invalid QColor, which matches no painted pixel.
QColor color(const std::string& hex) { return QColor(QString::fromStdString(hex)); }

// grab() renders the widget the way it paints, so the checks below see the painted colours rather
// than the palette's settings.
QImage shot(QWidget* widget) { return widget->grab().toImage(); }

// The colour most pixels of the rectangle have.
QColor dominant(const QImage& image, QRect rect) {
    // The counts are keyed by packed RGB value. A std::map keeps them in key order, and that order
    // decides ties below.
    std::map<QRgb, int> counts;
    // Clipping stops a rectangle that spills past the image, as a text range near the viewport
    // edge can, from reading pixels outside it.
    rect = rect.intersected(image.rect());
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        // Forcing the alpha byte to opaque makes pixels that differ only in transparency count as
        // one colour.
        for (int x = rect.left(); x <= rect.right(); ++x) ++counts[image.pixel(x, y) | 0xff000000u];
    }
    // max_element keeps the first of equal counts, so on a tie the colour with the lowest packed
    // RGB value wins.
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    // An empty rectangle, or one wholly outside the image, leaves no counts and gives an invalid
    // QColor, which fails any comparison with a palette colour.
    return most == counts.end() ? QColor() : QColor::fromRgb(most->first);
}
// This whole-image form is used where a widget is one surface, such as an entry or a dialog.
QColor dominant(const QImage& image) { return dominant(image, image.rect()); }

// Whether some pixel of the rectangle is the colour (give or take rounding).
bool paints(const QImage& image, QRect rect, const QColor& wanted) {
    // The clipping matches dominant's. The scan stops at the first match, so a single pixel of the
    // wanted colour is enough.
    rect = rect.intersected(image.rect());
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Each channel may differ by 2 and alpha is ignored. A wanted #1c1c1e (28, 28, 30)
            // matches a pixel of (29, 27, 32) but not one of (31, 28, 30).
            if (std::abs(c.red() - wanted.red()) <= 2 && std::abs(c.green() - wanted.green()) <= 2 &&
                std::abs(c.blue() - wanted.blue()) <= 2) {
                return true;
            }
        }
    }
    return false;
}

bool closer_to(const QColor& c, const QColor& near, const QColor& far) {
    // The comparison is strict, so a colour equally far from both counts as not closer, and a tie
    // fails the checks that use this.
    return color_distance(c, near) < color_distance(c, far);
}

// The pixel that stands out most from the background: the ink of the text.
QColor strongest(const QImage& image, const QColor& bg) {
    // Starting from the background means that an image with no pixel farther from it returns the
    // background itself, which then fails any 4.5:1 check.
    QColor best = bg;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Strict greater-than keeps the first of equally distant pixels in row-by-row order.
            // The whole image is scanned, so a border farther from the background than the text
            // would win here.
            if (color_distance(c, bg) > color_distance(best, bg)) best = c;
        }
    }
    return best;
}

// The text colour the widget's style gives it.
QColor text_color(QWidget* widget) {
    // Style sheets reach the palette when the widget is polished. Without this call, a widget
    // never shown could report the default palette's colour.
    widget->ensurePolished();
    // foregroundRole is the role the widget paints its text with, for example ButtonText for a
    // push button and Text for a line edit.
    return widget->palette().color(widget->foregroundRole());
}

// The viewport rectangle of a tag's last range (one line of it).
QRect range_rect(const TaggedTextView& view, const QString& tag) {
    // back() needs the tag to have at least one range in the view.
    const auto range = view.tag_ranges(tag).back();
    QRect rect;
    // Only the first six characters are united, which keeps the rectangle on one line. A range
    // from 10 to 40 gives characters 10 to 15, and a 3-character range gives all three.
    for (int pos = range.start; pos < range.end && pos < range.start + 6; ++pos) {
        rect |= view.character_rect(pos);
    }
    return rect;
}

Json item(const std::string& hash, const std::string& headline) {
    // The sentiment "negativo" is what puts the headline under the neg_ tags that the checks below
    // read.
    return Json{{"hash", hash}, {"manchete", headline}, {"impacto", 50}, {"sentimento", "negativo"}};
}

// The newest item of the feed shows its headline in `fg` on the family background, its
// view action in the link colour, on the feed's background.
void expect_feed_painted(App& app, const themes::Palette& c, int n) {
    TaggedTextView& view = *part<ostrel::feedview::TaggedTextView>(app.widgets(), "feed");
    const QImage image = shot(view.viewport());
    // The headline's most common colour must be the family background neg_bg, and somewhere inside
    // it at least one pixel must be the text colour fg.
    const QRect headline = range_rect(view, QStringLiteral("neg_headline"));
    QCOMPARE(dominant(image, headline), color(c.neg_bg));
    QVERIFY(paints(image, headline, color(c.fg)));
    // n is the index in the view-link tag: 0 for the item delivered before the switch, 1 for the
    // one delivered after it.
    QVERIFY(paints(image, range_rect(view, QStringLiteral("ver_%1").arg(n)), color(c.link_fg)));
    // The bottom 12 pixels lie below the few delivered items, so they show the bare feed
    // background.
    QCOMPARE(dominant(image, QRect(0, image.height() - 12, image.width(), 12)), color(c.feed_bg));
    QScrollBar* bar = view.findChild<QAbstractScrollArea*>()->verticalScrollBar();
    // The bar must be visible; a hidden bar's grab would not show the painted colour.
    QVERIFY(bar != nullptr && bar->isVisible());
    // Its top-left pixel must be the feed background in both themes.
    QCOMPARE(shot(bar).pixelColor(0, 0), color(c.feed_bg));
}

void expect_bars_painted(App& app, const themes::Palette& c) {
    const auto& w = app.widgets();
    // Pixel (1, 1) samples each bar's surface one pixel in from its corner.
    QCOMPARE(shot(part<QFrame>(w, "statusbar")).pixelColor(1, 1), color(c.status_bg));
    QCOMPARE(shot(part<ostrel::feedview::SearchBar>(w, "search_bar")->bar).pixelColor(1, 1), color(c.header_bg));
    // The search entry's most common colour is the feed background, like the impact entry's in the
    // contrast test.
    QCOMPARE(dominant(shot(part<ostrel::feedview::SearchBar>(w, "search_bar")->entry)), color(c.feed_bg));
    QCOMPARE(shot(part<QFrame>(w, "header")).pixelColor(1, 1), color(c.header_bg));
}

void expect_results_painted(App& app, const themes::Palette& c) {
    auto* win = app.search().window();
    // A failed QVERIFY returns from this helper, so the dereference below is reached only when a
    // window exists.
    QVERIFY(win != nullptr);
    TaggedTextView& view = win->results();
    const QImage image = shot(view.viewport());
    const QRect headline = range_rect(view, QStringLiteral("neg_headline"));
    QCOMPARE(dominant(image, headline), color(c.neg_bg));
    QVERIFY(paints(image, headline, color(c.fg)));
    // The first result's sshare_0 range must carry the link colour.
    QVERIFY(paints(image, range_rect(view, QStringLiteral("sshare_0")), color(c.link_fg)));
    // The summary label sits on the plain window background bg, not on the feed background.
    QCOMPARE(shot(win->summary_label()).pixelColor(1, 1), color(c.bg));
}

double contrast(const QColor& a, const QColor& b) {
    // name() gives the #rrggbb form without alpha, so the ratio is measured on opaque colours.
    return themes::contrast_ratio(a.name().toStdString(), b.name().toStdString());
}

// The text of the widget, in the colour its style gives it, reads at 4.5:1 or more on
// the colour it is painted on (or on `under`, for a widget without a background).
void expect_readable(QWidget* widget, bool text_is_an_emoji = false, QColor under = {}) {
    const QImage image = shot(widget);
    // An invalid `under`, the default, falls back to the grab's most common colour.
    const QColor bg = under.isValid() ? under : dominant(image);
    const QColor fg = text_color(widget);
    // The widget's class and its "text" property label the failure message. A widget without that
    // property adds an empty text.
    const QString what = QString::fromLatin1(widget->metaObject()->className()) + QStringLiteral(" ") +
                         widget->property("text").toString();
    // The first check compares the style's text colour against the background; the message shows
    // both colours and the ratio on failure.
    QVERIFY2(contrast(fg, bg) >= 4.5,
             qPrintable(what + QStringLiteral(": ") + fg.name() + QStringLiteral(" on ") + bg.name() +
                        QStringLiteral(" = ") + QString::number(contrast(fg, bg))));
    // The second check looks at what was actually painted. An emoji glyph's colours need not come
    // from the palette, so this check is skipped for one.
    if (!text_is_an_emoji) {
        const QColor ink = strongest(image, bg);
        // The ink must reach 4.5:1 and also lie nearer the style colour than the background. This
        // rules out a stronger pixel from a frame or an icon in another colour.
        QVERIFY2(contrast(ink, bg) >= 4.5 && closer_to(ink, fg, bg),
                 qPrintable(what + QStringLiteral(" painted in ") + ink.name() + QStringLiteral(" = ") +
                            QString::number(contrast(ink, bg))));
    }
}

// One row per theme, named after it, in the column "theme".
void rows_for_both_themes() {
    // QFETCH(QString, theme) reads this column, and each test with this data runs once per row.
    QTest::addColumn<QString>("theme");
    QTest::newRow("light") << "light";
    QTest::newRow("dark") << "dark";
}

std::string theme_config(const QString& theme, const std::string& more = {}) {
    // The JSON is built by plain concatenation with no escaping. Theme "dark" with more `,
    // "sound_alarm": false` gives {"theme": "dark", "sound_alarm": false}, so a non-empty `more`
    // must begin with a comma.
    return R"({"theme": ")" + theme.toStdString() + "\"" + more + "}";
}

void settle(QWidget* root) {
    // Several passes let events posted by earlier events run too. activate() then applies any
    // pending layout, so the geometry is final before it is measured.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    if (root->layout()) root->layout()->activate();
}

}  // namespace

// Each private slot is a test function, a slot ending in _data supplies its rows, and init runs
// before every function and every row.
class AppThemeTest : public QObject {
    Q_OBJECT

  private slots:
    void init() { ostrel::testing::neutral_language(); }

    // From the theme of the row to the other one.
    void aSwitchRepaintsTheFeedItsItemsAndTheBars_data() { rows_for_both_themes(); }
    void aSwitchRepaintsTheFeedItsItemsAndTheBars() {
        QFETCH(QString, theme);
        AppFixture f(theme_config(theme));
        App& app = *f.app;
        // The palette of the configured theme, kept so it can be compared with the one in force
        // after the switch.
        const themes::Palette& before = themes::palette(theme.toStdString());
        deliver(app, {item("t1", "Antes da troca")});
        // The search window is opened and filled directly with one result, with no network search,
        // so its colours can be checked before and after the switch.
        app.search().open_search_window();
        app.search().render_search_results("troca", Json{{"items", Json::array({item("s1", "Resultado da busca")})}});
        expect_feed_painted(app, before, 0);
        expect_bars_painted(app, before);
        expect_results_painted(app, before);

        // The theme button switches to the other theme: light becomes dark and dark becomes light.
        click(part<QPushButton>(app.widgets(), "btn_theme"));
        const themes::Palette& after = app.preferences().colors();
        // The two themes' palettes are distinct objects, so the address differs only if the
        // palette in force really changed.
        QVERIFY(&after != &before);
        expect_feed_painted(app, after, 0);
        expect_bars_painted(app, after);
        expect_results_painted(app, after);
        // An item delivered after the switch must be painted in the new colours too. It is the
        // second item, hence link index 1.
        deliver(app, {item("t2", "Depois da troca")});
        expect_feed_painted(app, after, 1);
    }

    void toolbarHeaderAndStatusTextsReadInBothThemes_data() { rows_for_both_themes(); }
    void toolbarHeaderAndStatusTextsReadInBothThemes() {
        QFETCH(QString, theme);
        // With the alarm starting off, the loop below reads the alarm button off first and on
        // second.
        AppFixture f(theme_config(theme, R"(, "sound_alarm": false)"));
        App& app = *f.app;
        const auto& w = app.widgets();
        const themes::Palette& c = app.preferences().colors();
        // The style colours of the impact label, the impact entry and the language box must equal
        // the palette's fg exactly.
        QCOMPARE(text_color(part<QLabel>(w, "lbl_impact")), color(c.fg));
        QCOMPARE(text_color(part<QLineEdit>(w, "impact_entry")), color(c.fg));
        QCOMPARE(dominant(shot(part<QLineEdit>(w, "impact_entry"))), color(c.feed_bg));
        QCOMPARE(text_color(part<QComboBox>(w, "opt_lang")), color(c.fg));
        // The account label may start empty; giving it text means its ink can be measured.
        part<QLabel>(w, "lbl_token_info")->setText(QStringLiteral("Conta de teste"));
        for (QWidget* text : std::initializer_list<QWidget*>{
                 part<QLabel>(w, "title"), part<QLabel>(w, "lbl_impact"), part<QLineEdit>(w, "impact_entry"),
                 part<QPushButton>(w, "btn_alarm"), part<QPushButton>(w, "btn_voice"),
                 part<QPushButton>(w, "btn_topics"), part<QPushButton>(w, "btn_filters"),
                 part<QComboBox>(w, "opt_lang"), part<QPushButton>(w, "btn_clear"),
                 part<ostrel::feedview::SearchBar>(w, "search_bar")->button, part<QLabel>(w, "lbl_token_info"),
                 part<QLabel>(w, "lbl_count"), part<QLabel>(w, "lbl_version")}) {
            expect_readable(text);
        }
        // The theme button shows an emoji, so only its style colour is checked.
        expect_readable(part<QPushButton>(w, "btn_theme"), true);
        using ostrel::feed::Connection;
        // Each state may colour the connection line differently, and each colour must read on the
        // header.
        for (const Connection state : {Connection::none, Connection::connected, Connection::expired}) {
            app.set_conn_status("estado da conexão", state);
            expect_readable(part<ostrel::ui::ElidingLabel>(w, "connection_line"));
        }
        // All four switches are clicked between the readings, so every switch is read once in each
        // state.
        for (int round = 0; round < 2; ++round) {  // on, then off (and the alarm on)
            expect_readable(part<ostrel::ui::ClickLabel>(w, "lbl_log_text"));
            expect_readable(part<ostrel::ui::ClickLabel>(w, "lbl_log_excel"));
            click(part<ostrel::ui::ClickLabel>(w, "lbl_log_text"));
            click(part<ostrel::ui::ClickLabel>(w, "lbl_log_excel"));
            click(part<QPushButton>(w, "btn_alarm"));
            click(part<QPushButton>(w, "btn_voice"));
            expect_readable(part<QPushButton>(w, "btn_alarm"));
            expect_readable(part<QPushButton>(w, "btn_voice"));
        }
    }

    // The connection line keeps its state's colour through a switch of theme.
    void theConnectionStateKeepsItsColourThroughASwitch() {
        // An empty `more` leaves the configuration as {"theme": "light"}.
        AppFixture f(theme_config(QStringLiteral("light"), ""));
        App& app = *f.app;
        using ostrel::feed::Connection;
        for (const Connection state : {Connection::connected, Connection::expired}) {
            app.set_conn_status("estado da conexão", state);
            for (int round = 0; round < 2; ++round) {
                // The first toggle goes to dark and the second back to light. Each state is
                // therefore checked in both themes, against the palette then in force.
                app.toggle_theme();
                const themes::Palette& c = app.preferences().colors();
                const QColor expected = color(state == Connection::connected ? c.connected_fg : c.expired_fg);
                QCOMPARE(text_color(part<ostrel::ui::ElidingLabel>(app.widgets(), "connection_line")), expected);
                // Beyond the style colour, the painted ink on the header background must lean
                // toward that state's colour.
                QVERIFY(closer_to(
                    strongest(shot(part<ostrel::ui::ElidingLabel>(app.widgets(), "connection_line")), color(c.header_bg)),
                    expected, color(c.header_bg)));
            }
        }
    }

    void modalDialogsFollowTheTheme_data() { rows_for_both_themes(); }
    void modalDialogsFollowTheTheme() {
        QFETCH(QString, theme);
        AppFixture f(theme_config(theme));
        App& app = *f.app;
        const themes::Palette& c = app.preferences().colors();
        QStringList seen;
        // The callback runs for each modal dialog the app opens, while it is open, and `seen`
        // records the dialog classes in order.
        f.dialogs.inspect_with([&](QWidget* dialog) {
            seen << QString::fromLatin1(dialog->metaObject()->className());
            // The dialog's surface is the window background bg.
            QCOMPARE(dominant(shot(dialog)), color(c.bg));
            for (auto* label : dialog->findChildren<QLabel*>()) {
                // Labels without text have no ink and would fail the ink check. The rest are
                // measured on bg, since they have no fill of their own.
                if (!label->text().isEmpty()) expect_readable(label, false, color(c.bg));
            }
            for (auto* button : dialog->findChildren<QPushButton*>()) expect_readable(button);
            for (auto* entry : dialog->findChildren<QLineEdit*>()) {
                QCOMPARE(dominant(shot(entry)), color(c.feed_bg));
                QCOMPARE(text_color(entry), color(c.fg));
            }
        });
        // These two session events must open exactly a message box and then an input dialog, in
        // that order.
        app.session().on_device_conflict();
        app.session().on_token_expired();
        QCOMPARE(seen, QStringList({QStringLiteral("QMessageBox"), QStringLiteral("QInputDialog")}));
    }

    // The language menu opened: every row paints its language's name, readable on the
    // row's background, the current row included.
    void theOpenLanguageMenuShowsEveryLanguage_data() { rows_for_both_themes(); }
    void theOpenLanguageMenuShowsEveryLanguage() {
        QFETCH(QString, theme);
        AppFixture f(theme_config(theme));
        App& app = *f.app;
        QComboBox* menu = part<QComboBox>(app.widgets(), "opt_lang");
        // The popup needs a shown, exposed top-level window to open from.
        app.root()->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.root()));
        menu->showPopup();
        QAbstractItemView* view = menu->view();
        // The popup may appear asynchronously. Both the list and its own top-level window must be
        // visible within 5 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(view->isVisible() && view->window()->isVisible(), 5000);
        settle(view->window());
        // When OSTREL_TEST_SHOTS names a folder, the open menu is saved there as
        // lang-menu-<theme>.png. Nothing is checked on that image.
        if (qEnvironmentVariableIsSet("OSTREL_TEST_SHOTS")) {
            shot(view->window())
                .save(qEnvironmentVariable("OSTREL_TEST_SHOTS") + QStringLiteral("/lang-menu-") + theme +
                      QStringLiteral(".png"));
        }
        const QImage image = shot(view->viewport());
        QCOMPARE(menu->count(), 3);
        for (int row = 0; row < menu->count(); ++row) {
            // Each row's rectangle is in viewport coordinates, clipped to the grab, so a row cut
            // off by the viewport is judged on its visible part.
            const QRect rect = view->visualRect(view->model()->index(row, 0)).intersected(image.rect());
            // A row shorter than one line, or narrower than its text, would clip the language's
            // name.
            QVERIFY2(rect.height() >= view->fontMetrics().height() &&
                         rect.width() >= view->fontMetrics().horizontalAdvance(menu->itemText(row)),
                     qPrintable(menu->itemText(row)));
            const QImage cell = image.copy(rect);
            // The row's own background, including the current row's highlight, is its most common
            // colour, and the ink is judged against it.
            const QColor bg = dominant(cell);
            const QColor ink = strongest(cell, bg);
            QVERIFY2(contrast(ink, bg) >= 4.5, qPrintable(menu->itemText(row) + QStringLiteral(": ") + ink.name() +
                                                          QStringLiteral(" on ") + bg.name()));
            // Enough ink for a word, not a stray pixel of a frame.
            int inked = 0;
            for (int y = 0; y < cell.height(); ++y) {
                // A pixel counts as ink at 3:1, looser than the 4.5:1 above, so anti-aliased glyph
                // edges count as well.
                for (int x = 0; x < cell.width(); ++x) inked += contrast(cell.pixelColor(x, y), bg) >= 3.0 ? 1 : 0;
            }
            QVERIFY2(inked >= 20, qPrintable(menu->itemText(row) + QStringLiteral(": ") + QString::number(inked)));
        }
        menu->hidePopup();
    }

    // A lost connection reads whole at the minimum width, in the fault colour, in every
    // language and both themes.
    void aLostConnectionShowsWholeInTheFaultColourAtTheMinimumWidth_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("theme");
        // Three languages times two themes give six rows, named like "pt light" and "es dark".
        for (const char* lang : {"pt", "en", "es"}) {
            for (const char* theme : {"light", "dark"}) {
                QTest::newRow((std::string(lang) + " " + theme).c_str()) << lang << theme;
            }
        }
    }
    void aLostConnectionShowsWholeInTheFaultColourAtTheMinimumWidth() {
        QFETCH(QString, lang);
        QFETCH(QString, theme);
        AppFixture f(R"({"language": ")" + lang.toStdString() + R"(", "theme": ")" + theme.toStdString() + R"("})");
        App& app = *f.app;
        const auto& w = app.widgets();
        // 700 pixels is the window's minimum width; the height here is 480.
        app.root()->resize(700, 480);
        // As the stream reports it: the longest wait it announces.
        app.queue().put(
            ostrel::feed::make_status_event(ostrel::feed::StatusMessage{"status.reconnecting", Json{{"s", 88}}}));
        // The expected text comes from the same translation with the wait as the string "88", so
        // the label must show exactly that.
        const QString text = QString::fromStdString(ostrel::i18n::t("status.reconnecting", {{"s", "88"}}));
        // Delivery through the queue is asynchronous, so the label gets up to 5 seconds to show
        // the text.
        QTRY_COMPARE_WITH_TIMEOUT(part<ostrel::ui::ElidingLabel>(w, "connection_line")->text(), text, 5000);
        settle(app.root());
        // The window must not have grown past 700 pixels to fit the text.
        QCOMPARE(app.root()->width(), 700);
        // The whole text's advance must fit the label's contents rectangle; on failure the message
        // shows both widths.
        QVERIFY2(part<ostrel::ui::ElidingLabel>(w, "connection_line")->fontMetrics().horizontalAdvance(text) <=
                     part<ostrel::ui::ElidingLabel>(w, "connection_line")->contentsRect().width(),
                 qPrintable(
                     QStringLiteral("%1 px for %2 px of text")
                         .arg(part<ostrel::ui::ElidingLabel>(w, "connection_line")->contentsRect().width())
                         .arg(part<ostrel::ui::ElidingLabel>(w, "connection_line")->fontMetrics().horizontalAdvance(text))));
        QVERIFY(part<ostrel::ui::ElidingLabel>(w, "connection_line")->toolTip().isEmpty());  // not elided
        const themes::Palette& c = app.preferences().colors();
        // A reconnecting stream is painted in the palette's expired_fg.
        QCOMPARE(text_color(part<ostrel::ui::ElidingLabel>(w, "connection_line")), color(c.expired_fg));
        expect_readable(part<ostrel::ui::ElidingLabel>(w, "connection_line"));
        // The toolbar's frame must end inside the header, so no control is pushed past its right
        // edge.
        QVERIFY(part<QFrame>(w, "controls")->geometry().right() < part<QFrame>(w, "header")->width());
    }

    void atTheMinimumWidthTheToolbarShowsEveryTextAndTheStatusIsElided_data() {
        QTest::addColumn<QString>("lang");
        QTest::newRow("pt") << "pt";
        QTest::newRow("en") << "en";
        QTest::newRow("es") << "es";
    }
    void atTheMinimumWidthTheToolbarShowsEveryTextAndTheStatusIsElided() {
        QFETCH(QString, lang);
        AppFixture f(R"({"language": ")" + lang.toStdString() + R"("})");
        App& app = *f.app;
        const auto& w = app.widgets();
        // The same 700 by 480 size as above, now with a status set directly rather than through
        // the queue.
        app.root()->resize(700, 480);
        const QString status = QString::fromStdString(ostrel::i18n::t("status.device_conflict"));
        app.set_conn_status(ostrel::i18n::t("status.device_conflict"), ostrel::feed::Connection::none);
        settle(app.root());
        QCOMPARE(app.root()->width(), 700);
        // Each of the eight buttons must get at least its size hint and room for its whole text.
        for (QPushButton* b : {part<QPushButton>(w, "btn_alarm"), part<QPushButton>(w, "btn_voice"),
                               part<QPushButton>(w, "btn_notify"), part<QPushButton>(w, "btn_topics"),
                               part<QPushButton>(w, "btn_filters"), part<QPushButton>(w, "btn_theme"),
                               part<QPushButton>(w, "btn_clear"), part<QPushButton>(w, "btn_window")}) {
            QVERIFY2(b->width() >= b->sizeHint().width(), qPrintable(b->text()));
            QVERIFY2(b->contentsRect().width() >= b->fontMetrics().horizontalAdvance(b->text()), qPrintable(b->text()));
        }
        // The impact label must hold its text's advance, and the language box must get its size
        // hint.
        QVERIFY(part<QLabel>(w, "lbl_impact")->width() >=
                part<QLabel>(w, "lbl_impact")->fontMetrics().horizontalAdvance(part<QLabel>(w, "lbl_impact")->text()));
        QVERIFY(part<QComboBox>(w, "opt_lang")->width() >= part<QComboBox>(w, "opt_lang")->sizeHint().width());
        QVERIFY(part<QFrame>(w, "controls")->geometry().right() < part<QFrame>(w, "header")->width());

        QCOMPARE(part<ostrel::ui::ElidingLabel>(w, "connection_line")->text(), status);
        // When the status is wider than the label, the label elides it and puts the full text in
        // the tooltip. When it fits, there is no tooltip.
        if (part<ostrel::ui::ElidingLabel>(w, "connection_line")->fontMetrics().horizontalAdvance(status) >
            part<ostrel::ui::ElidingLabel>(w, "connection_line")->contentsRect().width()) {
            QCOMPARE(shown_tooltip(part<ostrel::ui::ElidingLabel>(w, "connection_line")), status);
        } else {
            QVERIFY(part<ostrel::ui::ElidingLabel>(w, "connection_line")->toolTip().isEmpty());
        }
        // The longest status of all does not fit beside the toolbar: it reads whole on a
        // row of its own.
        if (lang == QStringLiteral("es")) {
            // In Spanish the status is not elided; instead it lies below the toolbar's frame.
            QVERIFY(part<ostrel::ui::ElidingLabel>(w, "connection_line")->toolTip().isEmpty());
            QVERIFY(part<ostrel::ui::ElidingLabel>(w, "connection_line")->geometry().top() >
                    part<QFrame>(w, "controls")->geometry().bottom());
        }
        // A short status that fits must clear any tooltip left by an elided one.
        app.set_conn_status("ok", ostrel::feed::Connection::connected);
        QVERIFY(part<ostrel::ui::ElidingLabel>(w, "connection_line")->toolTip().isEmpty());
        // A text that looks like markup shows in the tooltip as it is.
        const QString markup =
            QStringLiteral("<b>negrito</b> <img src=\"x.png\"> &amp; ") + QString(120, QLatin1Char('x'));
        app.set_conn_status(markup.toStdString(), ostrel::feed::Connection::none);
        settle(app.root());
        // shown_tooltip would strip the tags from a tooltip that Qt treats as rich text. Getting
        // the raw markup back means the stored tooltip renders it literally.
        QCOMPARE(shown_tooltip(part<ostrel::ui::ElidingLabel>(w, "connection_line")), markup);
    }
};

// QTEST_MAIN creates the application object and runs every private slot. The moc include below
// supplies the slots' meta-object code.
QTEST_MAIN(AppThemeTest)
#include "app_theme_test.moc"
