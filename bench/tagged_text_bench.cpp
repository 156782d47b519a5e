// Figures for the feed's tagged text view: rebuilding 600 feed items with layout and
// paint, one live item at the 6000-line cap with exact trimming, the 50-item boot batch,
// and memory over 20,000 items at the cap. The same drawing done with bare QTextCursor
// calls on a QTextEdit and on a QPlainTextEdit shows what the two widgets cost on their own.
#include <QCoreApplication>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <fstream>
#include <unistd.h>
#include <vector>

#include "feedview/tagged_text.h"
#include "support/measure.h"

namespace {

using namespace ostrel::testing;  // measurements

using ostrel::feedview::TaggedTextView;
using ostrel::feedview::TagHit;
using ostrel::feedview::TagScope;
using ostrel::feedview::TagStyle;

// The cap that trim_lines enforces and that fill_to_cap and the raw fill loop count up to.
constexpr int FEED_MAX_LINES = 6000;
// The view size equals the static paint image, so render fills that image exactly.
constexpr int VIEW_WIDTH = 900;
constexpr int VIEW_HEIGHT = 700;
// Shared by the "link" style and by every item's own tags.
const QColor LINK_FG(QStringLiteral("#1565c0"));

// A run of text with the tag names applied to it, in order; RawFeed uses only the first name.
struct Piece {
    QString text;
    QStringList tags;
};

struct Item {
    std::vector<Piece> pieces;
    QStringList own_tags;  // clickable ranges, coloured and bound after drawing
};

// A feed item as the feed draws it: blank line, meta line, headline, summary, two tickers,
// then source, link and two actions on the last line. Seven lines; the summary wraps.
Item feed_item(int n) {
    // The family follows n % 3. For example, n = 4 gives "pos", hence the tags pos_meta,
    // pos_headline and pos_body.
    static const QString FAMILIES[] = {QStringLiteral("neg"), QStringLiteral("pos"), QStringLiteral("neu")};
    const QString& family = FAMILIES[n % 3];
    const QString meta = family + QStringLiteral("_meta");
    const QString headline = family + QStringLiteral("_headline");
    const QString body = family + QStringLiteral("_body");
    const QString link = QStringLiteral("link");
    const QString num = QString::number(n);
    Item item;
    // Five names per item carry its number, e.g. n = 7 gives ativo_7_0, ativo_7_1, link_7, ver_7,
    // share_7. Each item therefore adds five new tags on top of the ten shared ones.
    item.own_tags = {QStringLiteral("ativo_%1_0").arg(num), QStringLiteral("ativo_%1_1").arg(num),
                     QStringLiteral("link_") + num, QStringLiteral("ver_") + num, QStringLiteral("share_") + num};
    // Clickable pieces carry the shared "link" tag first and the item's own tag second.
    item.pieces = {
        {QStringLiteral("\n"), {}},
        {QStringLiteral("NEGATIVO  [72]  2025-03-14 09:05\n"), {meta}},
        {QStringLiteral("Central bank holds rates as inflation cools, item %1\n").arg(num), {headline}},
        {QStringLiteral("Policy makers kept the benchmark rate unchanged for a third meeting, "
                        "citing slower price growth and a softer labour market, while signalling "
                        "that cuts could come later in the year if the trend holds.\n"),
         {body}},
        {QStringLiteral("Ativos: "), {body}},
        {QStringLiteral("ABCD3"), {link, item.own_tags[0]}},
        {QStringLiteral(", "), {body}},
        {QStringLiteral("XYZW11"), {link, item.own_tags[1]}},
        {QStringLiteral("\n"), {}},
        {QStringLiteral("Fonte: Reuters  "), {body}},
        {QStringLiteral("https://news.example.com/markets/central-bank-holds-rates-%1").arg(num),
         {link, item.own_tags[2]}},
        {QStringLiteral("    "), {}},
        {QStringLiteral("Ver"), {link, item.own_tags[3]}},
        {QStringLiteral("   "), {}},
        {QStringLiteral("Compartilhar"), {link, item.own_tags[4]}},
        {QStringLiteral("\n"), {}},
    };
    return item;
}

// Items are numbered first to first + count - 1; reserving avoids reallocation while they are
// built.
std::vector<Item> feed_items(int count, int first = 0) {
    std::vector<Item> items;
    items.reserve(static_cast<std::size_t>(count));
    for (int n = first; n < first + count; ++n) {
        items.push_back(feed_item(n));
    }
    return items;
}

// Styles of the light theme, per tag name (the family's three and the link style).
TagStyle style_of(const QString& tag) {
    // The background depends only on the prefix. "link" returns before using it, so links have no
    // background. Body tags leave size, bold and underline unset. Example: "pos_headline" gives
    // #e8f5e9 behind bold 11 pt text.
    const QColor fg(QStringLiteral("#212121"));
    const QColor bg(tag.startsWith(QStringLiteral("neg"))   ? QStringLiteral("#ffebee")
                    : tag.startsWith(QStringLiteral("pos")) ? QStringLiteral("#e8f5e9")
                                                            : QStringLiteral("#fffde7"));
    if (tag == QStringLiteral("link")) {
        return TagStyle{.foreground = LINK_FG, .point_size = 9, .underline = true};
    }
    if (tag.endsWith(QStringLiteral("_meta"))) {
        return TagStyle{
            .foreground = QColor(QStringLiteral("#c62828")), .background = bg, .point_size = 9, .bold = true};
    }
    if (tag.endsWith(QStringLiteral("_headline"))) {
        return TagStyle{.foreground = fg, .background = bg, .point_size = 11, .bold = true};
    }
    return TagStyle{.foreground = fg, .background = bg};
}

// Three families times three kinds plus "link": the ten tags configured once, with shared scope,
// before any drawing.
QStringList shared_tags() {
    QStringList tags;
    for (const char* family : {"neg", "pos", "neu"}) {
        for (const char* kind : {"_meta", "_headline", "_body"}) {
            tags.append(QString::fromLatin1(family) + QString::fromLatin1(kind));
        }
    }
    tags.append(QStringLiteral("link"));
    return tags;
}

void paint(QWidget& widget) {
    // Allocated once and reused by every call, so no image allocation falls inside a timed pass.
    static QImage image(VIEW_WIDTH, VIEW_HEIGHT, QImage::Format_ARGB32_Premultiplied);
    widget.render(&image);
}

// The client returns to the event loop after every pass; queued signals (scroll bar
// ranges) would otherwise pile up as if memory leaked.
void drain_events(benchmark::State& state) {
    // Pausing keeps the event processing out of the measured time.
    state.PauseTiming();
    QCoreApplication::processEvents();
    state.ResumeTiming();
}

void report_median(benchmark::State& state, const std::vector<double>& wall_ms, const std::vector<double>& cpu_ms) {
    state.counters["median_ms"] = median(wall_ms);
    state.counters["median_cpu_ms"] = median(cpu_ms);
}

// --- the tagged text view --------------------------------------------------------------

class Feed {
  public:
    // Configures all ten shared tags up front, so each draw only has to configure the item's own
    // tags.
    Feed() {
        view_.resize(VIEW_WIDTH, VIEW_HEIGHT);
        view_.setFont(QFont(QStringLiteral("Segoe UI"), 10));
        view_.set_colors(QColor(QStringLiteral("#ffffff")), QColor(QStringLiteral("#212121")));
        for (const QString& tag : shared_tags()) {
            view_.configure_tag(tag, style_of(tag), TagScope::shared);
        }
        view_.show();
    }

    TaggedTextView& view() { return view_; }

    // What drawing a live or silent item does to the view.
    void draw(const Item& item, bool follow) {
        {
            // The braces end `edit`'s lifetime before trim_lines runs, so trimming and scrolling
            // act on the view after the item's appends.
            auto edit = view_.edit();
            for (const Piece& piece : item.pieces) {
                edit.append(piece.text, piece.tags);
            }
            for (const QString& tag : item.own_tags) {
                // Item scope plus an empty click handler, so the measurement covers binding and
                // not any work a handler would do.
                view_.configure_tag(tag, TagStyle{.foreground = LINK_FG}, TagScope::item);
                view_.bind_click(tag, [](const TagHit&) {});
            }
        }
        // Trims after each item, so the view never holds more than the cap between draws.
        view_.trim_lines(FEED_MAX_LINES);
        if (follow) {
            view_.scroll_to_end();
        }
    }

    // Stops once line_count reaches the cap. If the last item pushes past it, trim_lines in draw
    // removes the excess.
    void fill_to_cap() {
        int n = 0;
        while (view_.line_count() < FEED_MAX_LINES) {
            draw(feed_item(n++), true);
        }
        QCoreApplication::processEvents();
    }

  private:
    TaggedTextView view_;
};

// At seven lines each, 600 items make about 4,200 lines, under the 6,000 cap. A rebuild therefore
// measures appending and painting without trimming.
void BM_TaggedRebuild600(benchmark::State& state) {
    Feed feed;
    const std::vector<Item> items = feed_items(600);
    for (auto _ : state) {
        feed.view().clear();
        for (const Item& item : items) {
            feed.draw(item, false);
        }
        paint(feed.view());
        drain_events(state);
    }
    state.counters["lines"] = feed.view().line_count();
}
// Five repetitions, with only their aggregates (mean, median, spread) reported.
BENCHMARK(BM_TaggedRebuild600)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The same clear, draw and paint pass as the rebuild, but with 50 items.
void BM_TaggedBoot50(benchmark::State& state) {
    Feed feed;
    const std::vector<Item> items = feed_items(50);
    for (auto _ : state) {
        feed.view().clear();
        for (const Item& item : items) {
            feed.draw(item, false);
        }
        paint(feed.view());
        drain_events(state);
    }
}
BENCHMARK(BM_TaggedBoot50)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// One live item at the cap: draw, trim exactly, follow the end; with_paint adds drawing
// the screen, as the next event-loop pass would.
void BM_TaggedInsertAtCap(benchmark::State& state) {
    const bool with_paint = state.range(0) != 0;
    Feed feed;
    feed.fill_to_cap();
    // fill_to_cap numbers items from 0 and needs fewer than a thousand of them. Starting at 100000
    // keeps new own-tag names distinct from those still in the view.
    int n = 100000;
    std::vector<double> wall;
    std::vector<double> cpu;
    for (auto _ : state) {
        const Item item = feed_item(n++);
        // The item is built before the clocks start, so only draw and the optional paint are
        // timed. The event processing after the stopwatch is also left out.
        const auto start = Clock::now();
        const double cpu_start = thread_cpu_ms();
        feed.draw(item, true);
        if (with_paint) {
            paint(feed.view());
        }
        cpu.push_back(thread_cpu_ms() - cpu_start);
        wall.push_back(ms_since(start));
        state.SetIterationTime(wall.back() / 1000.0);
        QCoreApplication::processEvents();
    }
    report_median(state, wall, cpu);
    state.counters["lines"] = feed.view().line_count();
}
BENCHMARK(BM_TaggedInsertAtCap)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("paint")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2000);

// After 2,000 items of warm-up, 20,000 more are drawn. The report shows RSS growth with the
// document's format count, undo steps and tag count, which reveal whether per-item state piles up
// as lines are trimmed away.
void BM_TaggedMemoryAtCap(benchmark::State& state) {
    Feed feed;
    feed.fill_to_cap();
    int n = 100000;
    const auto run = [&feed, &n](int items) {
        for (int i = 0; i < items; ++i) {
            feed.draw(feed_item(n++), true);
            QCoreApplication::processEvents();  // paints the window, as the client does
        }
    };
    run(2000);  // reach the steady state first
    const long before = resident_kib();
    for (auto _ : state) {
        run(20000);
    }
    state.counters["rss_growth_kib"] = static_cast<double>(resident_kib() - before);
    state.counters["formats"] = static_cast<double>(feed.view().document()->allFormats().size());
    state.counters["undo_steps"] = feed.view().document()->availableUndoSteps();
    state.counters["tags"] = static_cast<double>(feed.view().tag_count());
}
BENCHMARK(BM_TaggedMemoryAtCap)->Unit(benchmark::kMillisecond)->Iterations(1);

// --- bare widgets, same drawing, for comparison -----------------------------------------

template <class Widget>
class RawFeed {
  public:
    // Turns each shared TagStyle into a character format; a background also becomes a block format
    // so the whole line is shaded. Undo is off, so edits keep no history.
    RawFeed() {
        widget_.resize(VIEW_WIDTH, VIEW_HEIGHT);
        widget_.setFont(QFont(QStringLiteral("Segoe UI"), 10));
        widget_.setReadOnly(true);
        widget_.setUndoRedoEnabled(false);
        widget_.setFrameShape(QFrame::NoFrame);
        widget_.setWordWrapMode(QTextOption::WordWrap);
        widget_.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        widget_.show();
        cursor_ = QTextCursor(widget_.document());
        for (const QString& tag : shared_tags()) {
            const TagStyle style = style_of(tag);
            QTextCharFormat chars;
            // Safe to dereference for these tags, because every return in style_of sets a
            // foreground.
            chars.setForeground(*style.foreground);
            if (style.background) {
                chars.setBackground(*style.background);
                lines_[tag].setBackground(*style.background);
            }
            if (style.point_size) {
                chars.setFontPointSize(*style.point_size);
            }
            if (style.bold) {
                chars.setFontWeight(QFont::Bold);
            }
            if (style.underline) {
                chars.setFontUnderline(true);
            }
            chars_[tag] = chars;
        }
    }

    Widget& widget() { return widget_; }

    // Each piece uses only its first tag's formats; untagged pieces get the default formats that
    // QHash::value returns. After a piece ending in a newline, the cursor goes back to pos and
    // sets the block format on the line that newline just closed.
    void draw(const Item& item, bool follow) {
        QTextDocument* doc = widget_.document();
        cursor_.beginEditBlock();
        for (const Piece& piece : item.pieces) {
            const QString tag = piece.tags.isEmpty() ? QString() : piece.tags.first();
            const int pos = doc->characterCount() - 1;  // movePosition(End) would lay out
            cursor_.setPosition(pos);
            cursor_.insertText(piece.text, chars_.value(tag));
            if (piece.text.endsWith(u'\n')) {
                cursor_.setPosition(pos);
                cursor_.setBlockFormat(lines_.value(tag));
            }
        }
        cursor_.endEditBlock();
        // Removes whole leading blocks. For example, 6,007 blocks gives excess 7, and the
        // selection from 0 to the start of block 7 deletes blocks 0 to 6.
        const int excess = doc->blockCount() - FEED_MAX_LINES;
        if (excess > 0) {
            cursor_.beginEditBlock();
            cursor_.setPosition(0);
            cursor_.setPosition(doc->findBlockByNumber(excess).position(), QTextCursor::KeepAnchor);
            cursor_.removeSelectedText();
            cursor_.endEditBlock();
        }
        if (follow) {
            // Following means putting the scroll bar at its maximum, the end of the document.
            widget_.verticalScrollBar()->setValue(widget_.verticalScrollBar()->maximum());
        }
    }

    void clear() { widget_.document()->clear(); }

  private:
    Widget widget_;
    // Kept across draws, so each draw only repositions it.
    QTextCursor cursor_;
    // Keyed by tag name. A missing key yields an empty format, which is what untagged pieces rely
    // on.
    QHash<QString, QTextCharFormat> chars_;
    QHash<QString, QTextBlockFormat> lines_;
};

// The rebuild in one edit block, the best each widget can do with it.
template <class Widget>
void BM_RawRebuild600(benchmark::State& state) {
    // One outer edit block around all 600 draws; each draw's own edit blocks run inside it.
    RawFeed<Widget> feed;
    const std::vector<Item> items = feed_items(600);
    for (auto _ : state) {
        feed.clear();
        QTextCursor batch(feed.widget().document());
        batch.beginEditBlock();
        for (const Item& item : items) {
            feed.draw(item, false);
        }
        batch.endEditBlock();
        paint(feed.widget());
        drain_events(state);
    }
}
BENCHMARK_TEMPLATE(BM_RawRebuild600, QTextEdit)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_TEMPLATE(BM_RawRebuild600, QPlainTextEdit)->Unit(benchmark::kMillisecond)->Iterations(10);

template <class Widget>
void BM_RawInsertAtCap(benchmark::State& state) {
    // The fill counts blocks directly, since a bare widget has no line_count.
    RawFeed<Widget> feed;
    int n = 0;
    while (feed.widget().document()->blockCount() < FEED_MAX_LINES) {
        feed.draw(feed_item(n++), true);
    }
    QCoreApplication::processEvents();
    std::vector<double> wall;
    std::vector<double> cpu;
    for (auto _ : state) {
        const Item item = feed_item(n++);
        const auto start = Clock::now();
        const double cpu_start = thread_cpu_ms();
        feed.draw(item, true);
        paint(feed.widget());
        cpu.push_back(thread_cpu_ms() - cpu_start);
        wall.push_back(ms_since(start));
        state.SetIterationTime(wall.back() / 1000.0);
        QCoreApplication::processEvents();
    }
    report_median(state, wall, cpu);
}
// Each widget has its own fixed iteration count.
BENCHMARK_TEMPLATE(BM_RawInsertAtCap, QTextEdit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK_TEMPLATE(BM_RawInsertAtCap, QPlainTextEdit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(500);

}  // namespace
