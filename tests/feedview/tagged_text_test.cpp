// The tagged text view on a real offscreen widget: clicks and hovering on tagged ranges,
// restyling through tags, full-width line backgrounds, ranges across edits, exact
// trimming, plain-text insertion, how edits are grouped into edit blocks, and a long run
// at the line cap.
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <memory>

#include "feedview/tagged_text.h"

using ostrel::feedview::TaggedTextView;
using ostrel::feedview::TagHit;
using ostrel::feedview::TagScope;
using ostrel::feedview::TagStyle;
using ostrel::feedview::TextRange;

using Ranges = std::vector<TextRange>;
Q_DECLARE_METATYPE(Ranges)

namespace {

// Builds QStrings from u"" literals, so characters such as U+2029 and U+FDD0 reach the view
// exactly.
QString s(const char16_t* text) { return QString::fromUtf16(text); }

// These colours are compared against char formats and grabbed pixels. BASE is the view background
// set in init().
const QColor BASE(u"#ffffff");
const QColor META_BG(u"#ffebee");
const QColor META_FG(u"#c62828");
const QColor LINK_FG(u"#1565c0");

// Finds the fragment that covers pos in its block and returns that fragment's format. A position
// no fragment covers gives a default format.
QTextCharFormat char_format_at(const TaggedTextView& view, int pos) {
    const QTextBlock block = view.document()->findBlock(pos);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        if (it.fragment().contains(pos)) {
            return it.fragment().charFormat();
        }
    }
    return {};
}

// Reads the colour as actually painted by grabbing the viewport, so backgrounds can be checked
// beyond the end of the text.
QColor pixel(TaggedTextView& view, QPoint at) { return view.viewport()->grab().toImage().pixelColor(at); }

// Right edge of the viewport, level with the character at pos.
QPoint right_edge_of_line(const TaggedTextView& view, int pos) {
    // Takes a point 3 px inside the right edge, past the text of short lines, so only the line's
    // own background shows there.
    return QPoint(view.viewport()->width() - 3, view.character_rect(pos).center().y());
}

// Both tags are shared, so they survive trims and clear(). neg_meta sets bold and point size 9;
// link sets only a colour and an underline.
void define_theme(TaggedTextView& view, const QColor& meta_bg) {
    view.configure_tag(s(u"neg_meta"),
                       TagStyle{.foreground = META_FG, .background = meta_bg, .point_size = 9, .bold = true},
                       TagScope::shared);
    view.configure_tag(s(u"link"), TagStyle{.foreground = LINK_FG, .underline = true}, TagScope::shared);
}

// A feed-like item n: blank line, meta line whose break carries the meta tag, headline,
// and an action line with two clickable actions of its own.
void append_item(TaggedTextView& view, int n) {
    // Each item takes four lines: blank, meta, headline, actions. Its item-scoped tags are
    // configured after the shared ones, so by the rule in
    // redefiningATagRestylesTextAlreadyCarryingIt their colour wins where they overlap link.
    const QString ver = QStringLiteral("ver_%1").arg(n);
    const QString share = QStringLiteral("share_%1").arg(n);
    {
        auto edit = view.edit();
        edit.append(s(u"\n"));
        edit.append(QStringLiteral("NEGATIVO  [72]  item %1\n").arg(n), {s(u"neg_meta")});
        edit.append(QStringLiteral("Headline %1\n").arg(n));
        edit.append(s(u"    "));
        edit.append(s(u"See"), {s(u"link"), ver});
        edit.append(s(u"   "));
        edit.append(s(u"Share"), {s(u"link"), share});
        edit.append(s(u"\n"));
    }
    for (const QString& tag : {ver, share}) {
        view.configure_tag(tag, TagStyle{.foreground = LINK_FG}, TagScope::item);
        view.bind_click(tag, [](const TagHit&) {});
    }
}

// Appends "line i\n" lines tagged line, all in one edit. Because the text ends with a break, the
// view then has count + 1 lines.
void append_lines(TaggedTextView& view, int count) {
    auto edit = view.edit();
    for (int i = 0; i < count; ++i) {
        edit.append(QStringLiteral("line %1\n").arg(i), {s(u"line")});
    }
}

}  // namespace

class TaggedTextTest : public QObject {
    Q_OBJECT

  private:
    // A fresh view is made in init() and dropped in cleanup(), so no tags, styles or bindings
    // carry over between tests.
    std::unique_ptr<TaggedTextView> view_;
    TaggedTextView& view() { return *view_; }

    // Clicks the centre of the character's rect; the position must be on screen.
    void click_at(int pos) {
        QTest::mouseClick(view().viewport(), Qt::LeftButton, {}, view().character_rect(pos).center());
    }

  private slots:
    // Waiting for exposure ensures the view has been shown, which the character_rect and pixel
    // grabs below rely on.
    void init() {
        view_ = std::make_unique<TaggedTextView>();
        view().resize(480, 320);
        view().set_colors(BASE, QColor(u"#212121"));
        view().show();
        QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
    }

    void cleanup() { view_.reset(); }

    // Positions: "Read  " is 0–5 and "Share" is 6–10, giving range {6, 11}. Three blanks take
    // 11–13, "See" 14–16, the break 17, and "next line" starts at 18.
    void clicksReachTheBindingOfTheRangeUnderThePointer() {
        define_theme(view(), META_BG);
        {
            auto edit = view().edit();
            edit.append(s(u"Read  "));
            edit.append(s(u"Share"), {s(u"link"), s(u"share_0")});
            edit.append(s(u"   "));
            edit.append(s(u"See"), {s(u"link"), s(u"ver_0")});
            edit.append(s(u"\nnext line"));
        }
        std::vector<TagHit> hits;
        view().bind_click(s(u"share_0"), [&hits](const TagHit& hit) { hits.push_back(hit); });
        view().bind_click(s(u"ver_0"), [&hits](const TagHit& hit) { hits.push_back(hit); });

        click_at(8);  // inside "Share"
        QCOMPARE(hits.size(), std::size_t{1});
        QCOMPARE(hits[0].tag, s(u"share_0"));
        QCOMPARE(hits[0].range, (TextRange{6, 11}));

        click_at(15);  // "See"
        QCOMPARE(hits.size(), std::size_t{2});
        QCOMPARE(hits[1].tag, s(u"ver_0"));

        click_at(1);   // untagged text
        click_at(12);  // blank between the actions
        click_at(18);  // next line
        QTest::mouseClick(view().viewport(), Qt::LeftButton, {},
                          right_edge_of_line(view(), 0));  // past the end of the line
        QCOMPARE(hits.size(), std::size_t{2});

        // Pressing on one action and releasing on another is no click.
        QTest::mousePress(view().viewport(), Qt::LeftButton, {}, view().character_rect(8).center());
        QTest::mouseRelease(view().viewport(), Qt::LeftButton, {}, view().character_rect(15).center());
        QCOMPARE(hits.size(), std::size_t{2});
    }

    // The pointer rests over ver_6, then the view scrolls four lines so ver_7 lies under it. The
    // first click only updates hover to what is now shown, and the second identical click fires
    // for ver_7.
    void aPressOnTextThatScrolledUnderARestingPointerOnlyShowsIt() {
        define_theme(view(), META_BG);
        for (int n = 0; n < 60; ++n) append_item(view(), n);
        std::vector<QString> clicked;
        for (int n = 0; n < 60; ++n) {
            view().bind_click(QStringLiteral("ver_%1").arg(n),
                              [&clicked](const TagHit& hit) { clicked.push_back(hit.tag); });
        }
        QScrollBar* bar = view().scroll_bar();
        view().scroll_to(0);  // lays the text out
        bar->setValue(20);    // four lines an item: item 5 at the top
        const QPoint at = view().character_rect(view().tag_ranges(s(u"ver_6")).front().start + 1).center();
        QTest::mouseMove(view().viewport(), at);
        bar->setValue(24);  // new text moved item 7 under the resting pointer
        QTest::mouseClick(view().viewport(), Qt::LeftButton, {}, at);
        QVERIFY(clicked.empty());
        QCOMPARE(view().viewport()->cursor().shape(), Qt::PointingHandCursor);  // what is there now
        QTest::mouseClick(view().viewport(), Qt::LeftButton, {}, at);           // aimed at what is shown now
        QCOMPARE(clicked, std::vector<QString>{s(u"ver_7")});

        // A trim that keeps the text on screen where it was moves nothing under the pointer.
        QTest::mouseMove(view().viewport(), at);
        // A cap of line_count() - 8 removes exactly 8 lines (two items). The scroll must move with
        // the trim so ver_7 stays under the pointer and the click is not swallowed.
        QCOMPARE(view().trim_lines(view().line_count() - 8), 8);
        QTest::mouseClick(view().viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(clicked, (std::vector<QString>{s(u"ver_7"), s(u"ver_7")}));
    }

    // The handler edits its own range during the click. "Share" at {2, 7} becomes the 12-character
    // "Link copied!" at {2, 14}. Passing hit.tag again keeps the binding, so a click at 10, inside
    // the new text, restores "Share".
    void aHandlerCanRelabelItsOwnRangeAndStayBound() {
        define_theme(view(), META_BG);
        {
            auto edit = view().edit();
            edit.append(s(u"x "));
            edit.append(s(u"Share"), {s(u"link"), s(u"share_3")});
            edit.append(s(u" y\n"));
        }
        int clicks = 0;
        view().bind_click(s(u"share_3"), [this, &clicks](const TagHit& hit) {
            ++clicks;
            auto edit = view().edit();
            edit.replace(hit.range, clicks == 1 ? s(u"Link copied!") : s(u"Share"), {s(u"link"), hit.tag});
        });
        click_at(3);
        QCOMPARE(view().text(), s(u"x Link copied! y\n"));
        QCOMPARE(view().tag_ranges(s(u"share_3")), (Ranges{{2, 14}}));
        click_at(10);
        QCOMPARE(clicks, 2);
        QCOMPARE(view().text(), s(u"x Share y\n"));
    }

    // The hover callback fires once on entering and once on leaving. The hand cursor appears only
    // over a range with a click binding.
    void hoverShowsTheHandOnlyOverClickableRanges() {
        define_theme(view(), META_BG);
        {
            auto edit = view().edit();
            edit.append(s(u"plain "));
            edit.append(s(u"ABCD3"), {s(u"link"), s(u"ativo_0_0")});
            edit.append(s(u" more\n"));
        }
        std::vector<std::pair<QString, bool>> events;
        view().bind_click(s(u"ativo_0_0"), [](const TagHit&) {});
        view().bind_hover(s(u"ativo_0_0"),
                          [&events](const TagHit& hit, bool entered) { events.emplace_back(hit.tag, entered); });
        QTest::mouseMove(view().viewport(), view().character_rect(8).center());
        QTRY_COMPARE(view().viewport()->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseMove(view().viewport(), view().character_rect(2).center());
        QTRY_COMPARE(view().viewport()->cursor().shape(), Qt::ArrowCursor);
        const std::vector<std::pair<QString, bool>> expected{{s(u"ativo_0_0"), true}, {s(u"ativo_0_0"), false}};
        QCOMPARE(events, expected);
    }

    // Redefining a shared tag restyles text that already carries it. The new style has no bold,
    // and the FontWeight property is removed rather than left over from the first style. The meta
    // line's break carries the tag, so its new background also reaches the right edge.
    void redefiningATagRestylesTextAlreadyCarryingIt() {
        define_theme(view(), META_BG);
        {
            auto edit = view().edit();
            edit.append(s(u"NEGATIVO\n"), {s(u"neg_meta")});
            edit.append(s(u"See"), {s(u"link"), s(u"ver_0")});
            edit.append(s(u"\n"));
        }
        QCOMPARE(char_format_at(view(), 2).foreground().color(), META_FG);
        QVERIFY(char_format_at(view(), 2).font().bold());

        const QColor dark_bg(u"#2d1b1e");
        const QColor dark_fg(u"#ff4466");
        view().configure_tag(s(u"neg_meta"), TagStyle{.foreground = dark_fg, .background = dark_bg}, TagScope::shared);
        QCOMPARE(char_format_at(view(), 2).foreground().color(), dark_fg);
        QCOMPARE(char_format_at(view(), 2).background().color(), dark_bg);
        QVERIFY(!char_format_at(view(), 2).hasProperty(QTextFormat::FontWeight));
        QCOMPARE(pixel(view(), right_edge_of_line(view(), 0)), dark_bg);

        // An item's own tag was created after the shared one, so its colour wins.
        view().configure_tag(s(u"ver_0"), TagStyle{.foreground = QColor(u"#00ff88")}, TagScope::item);
        QCOMPARE(char_format_at(view(), 10).foreground().color(), QColor(u"#00ff88"));
        QVERIFY(char_format_at(view(), 10).fontUnderline());
        QCOMPARE(view().tags_at(10), (QStringList{s(u"link"), s(u"ver_0")}));
    }

    void aTaggedLineBreakPaintsItsBackgroundAcrossTheWidth() {
        define_theme(view(), META_BG);
        view().configure_tag(s(u"neg_body"), TagStyle{.background = META_BG}, TagScope::shared);
        {
            auto edit = view().edit();
            edit.append(s(u"NEGATIVO [72]\n"), {s(u"neg_meta")});     // line 0
            edit.append(s(u"Assets: "), {s(u"neg_body")});            // line 1:
            edit.append(s(u"ABCD3"), {s(u"link"), s(u"ativo_0_0")});  // untagged break
            edit.append(s(u"\nplain\n"));                             // line 2
        }
        QCOMPARE(pixel(view(), right_edge_of_line(view(), 0)), META_BG);
        QCOMPARE(pixel(view(), right_edge_of_line(view(), 15)), BASE);
        QCOMPARE(pixel(view(), right_edge_of_line(view(), 28)), BASE);
        QCOMPARE(pixel(view(), view().character_rect(14).topLeft() + QPoint(1, 1)), META_BG);
    }

    // Removing {3, 8} deletes "st\nme" from "first\nmeta\n". The merged line now ends with the
    // meta break and takes its background, while position 7 lies on "third".
    void joiningLinesKeepsTheLookOfTheLastLineBreak() {
        define_theme(view(), META_BG);
        {
            auto edit = view().edit();
            edit.append(s(u"first\n"));
            edit.append(s(u"meta\n"), {s(u"neg_meta")});
            edit.append(s(u"third\n"));
        }
        {
            auto edit = view().edit();
            edit.remove(TextRange{3, 8});  // "st\nme": line 0 joins the meta line
        }
        QCOMPARE(view().text(), s(u"firta\nthird\n"));
        QCOMPARE(pixel(view(), right_edge_of_line(view(), 0)), META_BG);
        QCOMPARE(pixel(view(), right_edge_of_line(view(), 7)), BASE);
    }

    // Markup stays literal. \r\n, a lone \r and U+2029 each become \n, and U+FDD0 becomes U+FFFD,
    // so three breaks give 4 lines. "<b>x</b> &amp;" is 14 characters, hence the body range {0,
    // 14}.
    void textIsInsertedAsPlainText() {
        {
            auto edit = view().edit();
            edit.append(s(u"<b>x</b> &amp;"), {s(u"body")});
            edit.append(s(u"\r\na\rb\u2029c\ufdd0"));
        }
        QCOMPARE(view().text(), s(u"<b>x</b> &amp;\na\nb\nc\ufffd"));
        QCOMPARE(view().length(), view().text().size());
        QCOMPARE(view().line_count(), 4);
        QCOMPARE(view().tag_ranges(s(u"body")), (Ranges{{0, 14}}));
        QVERIFY(!char_format_at(view(), 1).font().bold());
    }

    // The start is "aaa" x at 0–2, "bbb" y at 3–5, a break at 6, and "ccc" x,z at 7–9. Untagged
    // text inserted at the x/y boundary belongs to neither tag, "--" at 1 splits x into {0,1} and
    // {3,5}, and "dd" at the end adds x {15, 17}.
    void rangesFollowInsertionsAndDeletions() {
        {
            auto edit = view().edit();
            edit.append(s(u"aaa"), {s(u"x")});
            edit.append(s(u"bbb"), {s(u"y")});
            edit.append(s(u"\n"));
            edit.append(s(u"ccc"), {s(u"x"), s(u"z")});
            edit.append(s(u"\n"));
        }
        QCOMPARE(view().tag_ranges(s(u"x")), (Ranges{{0, 3}, {7, 10}}));
        QCOMPARE(view().tag_ranges(s(u"y")), (Ranges{{3, 6}}));
        {
            auto edit = view().edit();
            edit.insert(3, s(u"ZZ"));  // between x and y
            edit.insert(1, s(u"--"));  // splits x
            edit.insert(view().length(), s(u"dd"), {s(u"x")});
        }
        QCOMPARE(view().text(), s(u"a--aaZZbbb\nccc\ndd"));
        QCOMPARE(view().tag_ranges(s(u"x")), (Ranges{{0, 1}, {3, 5}, {11, 14}, {15, 17}}));
        QCOMPARE(view().tag_ranges(s(u"y")), (Ranges{{7, 10}}));
        QCOMPARE(view().tag_ranges(s(u"z")), (Ranges{{11, 14}}));
        {
            auto edit = view().edit();
            // The removal leaves "a" at 3 next to "cc" at 4–5. Both carry x, so they merge into
            // the single range {3, 6}.
            edit.remove(TextRange{4, 12});  // "aZZbbb\nc"
        }
        QCOMPARE(view().text(), s(u"a--acc\ndd"));
        QCOMPARE(view().tag_ranges(s(u"x")), (Ranges{{0, 1}, {3, 6}, {7, 9}}));
        QVERIFY(view().tag_ranges(s(u"y")).empty());
        QCOMPARE(view().tag_ranges(s(u"z")), (Ranges{{4, 6}}));
        QCOMPARE(view().tags_at(4), (QStringList{s(u"x"), s(u"z")}));
        QCOMPARE(view().line_end(1), 6);
    }

    // cut is the start of item 1's meta line. Item 0's four lines plus item 1's blank line make
    // the 5 trimmed lines, and every surviving range shifts left by cut.
    void rangesFollowTrimming() {
        define_theme(view(), META_BG);
        for (int n = 0; n < 3; ++n) {
            append_item(view(), n);
        }
        const Ranges before = view().tag_ranges(s(u"ver_2"));
        // The first item and the blank line of the second: the meta line comes to the top.
        const int cut = view().text().indexOf(s(u"\n\nNEGATIVO")) + 2;
        QCOMPARE(view().trim_lines(view().line_count() - 5), 5);
        QVERIFY(view().text().startsWith(s(u"NEGATIVO  [72]  item 1\n")));
        QCOMPARE(view().tag_ranges(s(u"ver_2")), (Ranges{{before[0].start - cut, before[0].end - cut}}));
        QVERIFY(view().tag_ranges(s(u"ver_0")).empty());
        QCOMPARE(view().text(view().tag_ranges(s(u"share_1"))[0]), s(u"Share"));
        QCOMPARE(pixel(view(), right_edge_of_line(view(), 0)), META_BG);
    }

    // The count includes the empty line after the last break. 6000 appended lines make 6001, one
    // over the cap. 6009 lines remove 10, and 5999 lines make exactly 6000, so nothing is removed.
    // 4 lines make 5, and a cap of 2 removes 3.
    void trimmingKeepsExactlyTheNewestLines_data() {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("cap");
        QTest::addColumn<int>("removed");
        QTest::newRow("one over the cap") << 6000 << 6000 << 1;
        QTest::newRow("ten over the cap") << 6009 << 6000 << 10;
        QTest::newRow("at the cap") << 5999 << 6000 << 0;
        QTest::newRow("small cap") << 4 << 2 << 3;
    }

    // The first kept line must be "line <removed>", and the line tag must still cover the whole
    // remaining text as one range.
    void trimmingKeepsExactlyTheNewestLines() {
        QFETCH(int, lines);
        QFETCH(int, cap);
        QFETCH(int, removed);
        append_lines(view(), lines);  // plus the empty line after the last break
        QCOMPARE(view().trim_lines(cap), removed);
        QCOMPARE(view().line_count(), std::min(cap, lines + 1));
        QVERIFY(view().text().startsWith(QStringLiteral("line %1\n").arg(removed)));
        QCOMPARE(view().tag_ranges(s(u"line")), (Ranges{{0, view().length()}}));
    }

    // Each trim to 4 lines keeps only the newest item. Item tags are forgotten once their text is
    // gone, while shared tags survive, and clear() drops item tags but keeps shared styles, which
    // still apply to text appended afterwards.
    void trimmingForgetsItemTagsButKeepsSharedOnes() {
        define_theme(view(), META_BG);
        append_item(view(), 0);
        append_item(view(), 1);
        view().trim_lines(4);
        append_item(view(), 2);  // later edits collect what the trim left behind
        view().trim_lines(4);
        QVERIFY(!view().knows_tag(s(u"ver_0")));
        QVERIFY(view().knows_tag(s(u"ver_2")));
        QVERIFY(view().tag_style(s(u"neg_meta")).has_value());
        view().clear();
        QCOMPARE(view().text(), QString());
        QVERIFY(!view().knows_tag(s(u"ver_2")));
        QVERIFY(view().tag_style(s(u"link")).has_value());
        append_item(view(), 0);
        QCOMPARE(char_format_at(view(), 2).foreground().color(), META_FG);
    }

    void trimmingKeepsTheTextAtTheTopOfTheView() {
        append_lines(view(), 300);
        view().scroll_to_end();
        QVERIFY(view().is_shown(view().length()));
        view().scroll_to(view().text().indexOf(s(u"line 150\n")));
        const int shown = view().text().indexOf(s(u"line 150\n"));
        QVERIFY(view().is_shown(shown));
        view().trim_lines(250);
        QVERIFY(view().is_shown(view().text().indexOf(s(u"line 150\n"))));
        view().scroll_to(0);
        QVERIFY(view().is_shown(0));
    }

    // Appends inside edit blocks report no contentsChange yet. The trim first closes them as one
    // change of 19 characters (two 7-character lines plus "more\n"), then reports its own removal
    // of 21 characters.
    void editsOfOnePassShareABlockAndTrimsGetTheirOwn() {
        append_lines(view(), 2);
        QVERIFY(view().is_shown(0));  // lays the text out
        const int before = view().length();
        std::vector<std::tuple<int, int, int>> changes;
        connect(view().document(), &QTextDocument::contentsChange,
                [&changes](int from, int removed, int added) { changes.emplace_back(from, removed, added); });
        append_lines(view(), 2);
        {
            auto edit = view().edit();
            edit.append(s(u"more\n"));
        }
        QVERIFY(changes.empty());
        QCOMPARE(view().trim_lines(3), 3);
        const std::vector<std::tuple<int, int, int>> expected{{before, 0, view().length() + 21 - before},
                                                              {0, 21, 0}};  // three lines of 7
        QCOMPARE(changes, expected);

        changes.clear();
        {
            auto edit = view().edit();
            edit.append(s(u"last"));
        }
        QTRY_COMPARE(changes.size(), std::size_t{1});  // closed by the event loop
    }

    // With 20000 items and the cap at 6000 lines, the format count reached after 2000 items must
    // not grow afterwards, and undo stays off so no history builds up. CAP / 4 = 1500 items fit on
    // screen; the tag bound allows two more partly kept items.
    void longRunAtTheCapKeepsFormatsAndTagsBounded() {
        define_theme(view(), META_BG);
        constexpr int CAP = 6000;
        constexpr int ITEMS = 20000;
        qsizetype formats_after_warm_up = 0;
        for (int n = 0; n < ITEMS; ++n) {
            append_item(view(), n);
            view().trim_lines(CAP);
            if (n == 2000) {
                formats_after_warm_up = view().document()->allFormats().size();
            }
        }
        QCOMPARE(view().line_count(), CAP);
        QCOMPARE(view().document()->allFormats().size(), formats_after_warm_up);
        QVERIFY(formats_after_warm_up < 16);
        QCOMPARE(view().document()->availableUndoSteps(), 0);
        QVERIFY(!view().document()->isUndoRedoEnabled());
        // Four lines per item, two tags of its own each, plus the shared ones.
        QVERIFY(view().tag_count() <= 2 * (CAP / 4 + 2) + 4);
        QVERIFY(!view().knows_tag(s(u"ver_0")));
        // The newest item's share range is still intact at the end.
        QCOMPARE(view().text(view().tag_ranges(QStringLiteral("share_%1").arg(ITEMS - 1))[0]), s(u"Share"));
    }
};

QTEST_MAIN(TaggedTextTest)
#include "tagged_text_test.moc"
