/*
 * Lets the keyboard walk the feed item by item and link by link, and draws frames around the
 * current item and link over the view. Items, their numbers and their tags come from the article
 * registry; each item's extent in the text is found from its action tags and its meta line. The
 * current item is held by both number and hash, so after a rebuild renumbers the registry it is
 * found again by hash. Filters on the text surface take keys and focus, and a filter on the
 * viewport takes clicks, which move the current item but hide the frames; painting happens in the
 * view's overlay.
 */
#include "feedview/feed_keys.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>

#include "feedview/article_actions.h"
#include "feedview/tagged_text.h"

namespace ostrel::feedview {

namespace {

constexpr int FRAME_WIDTH = 2;
// How far above its actions an item's first line may be (headline, summary, analysis,
// assets, source, each possibly wrapped by line breaks of its own).
constexpr int MAX_ITEM_LINES = 64;

QString qs(const std::string& text) { return QString::fromStdString(text); }

bool from_keyboard(Qt::FocusReason reason) {
    // Tab, Backtab, shortcut and other reasons count as keyboard focus; focus from a mouse click
    // does not turn on the frames.
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason ||
           reason == Qt::OtherFocusReason;
}

}  // namespace

// Asset tags are numbered from 0 per item; links stops at the first missing index, so the numbers
// must run without gaps.
QString asset_tag(int n, int i) { return QStringLiteral("ativo_%1_%2").arg(n).arg(i); }
QString source_tag(int n) { return QStringLiteral("link_%1").arg(n); }

FeedKeys::FeedKeys(TaggedTextView& view, const ArticleActions& actions) : view_(view), actions_(actions) {
    // The focus proxy is the surface that receives keys and focus; the viewport receives mouse
    // presses.
    view_.focusProxy()->installEventFilter(this);
    view_.viewport()->installEventFilter(this);
    view_.set_overlay([this](QPainter& painter) { paint(painter); });
}

void FeedKeys::set_color(const QColor& color) {
    color_ = color;
    repaint_view();
}

std::optional<int> FeedKeys::current() const {
    if (n_ < 0) return std::nullopt;
    const auto& entries = actions_.entries();
    const auto drawn = [this](const ArticleEntry& e) { return !view_.tag_ranges(qs(e.ver_tag)).empty(); };
    // The fast path: the stored number still holds the same hash and its action is still drawn.
    if (const auto it = entries.find(n_); it != entries.end() && it->second.hash == hash_ && drawn(it->second)) {
        return n_;
    }
    // The feed was rebuilt: the same item under its new number.
    for (const auto& [n, e] : entries) {
        if (e.hash == hash_ && drawn(e)) return n;
    }
    return std::nullopt;
}

bool FeedKeys::showing() const { return by_keyboard_ && view_.focusProxy()->hasFocus() && current().has_value(); }

std::optional<TextRange> FeedKeys::item_range(int n) const {
    const auto it = actions_.entries().find(n);
    if (it == actions_.entries().end()) return std::nullopt;
    const ArticleEntry& e = it->second;
    const auto actions = view_.tag_ranges(qs(e.ver_tag));
    if (actions.empty()) return std::nullopt;
    // Up from the actions' line to the item's meta line.
    const QString meta = qs(e.pfx + "_meta");
    QTextBlock block = view_.document()->findBlock(actions.front().start);
    int start = block.position();
    // The actions' own block counts towards the limit; if no meta line turns up within it, the
    // item starts at its actions' line.
    for (int i = 0; i < MAX_ITEM_LINES && block.isValid(); ++i, block = block.previous()) {
        // A block of length 1 holds only its separator and cannot carry the tag.
        if (block.length() > 1 && view_.tags_at(block.position()).contains(meta)) {
            start = block.position();
            break;
        }
    }
    int end = actions.back().end;
    // The end is the furthest end of any of the item's action tags or of an open article's body,
    // extended to the end of that line.
    for (const std::string& tag : {e.ler_tag, e.share_tag, e.body_tag}) {
        for (const TextRange& r : view_.tag_ranges(qs(tag))) end = std::max(end, r.end);
    }
    return TextRange{start, view_.line_end(end)};
}

QStringList FeedKeys::links(int n) const {
    QStringList out;
    const auto it = actions_.entries().find(n);
    if (it == actions_.entries().end()) return out;
    const ArticleEntry& e = it->second;
    // This sets the Tab order: assets, then source, view, read aloud and share. Tags with no drawn
    // range are then removed.
    for (int i = 0; view_.knows_tag(asset_tag(n, i)); ++i) out << asset_tag(n, i);
    out << source_tag(n) << qs(e.ver_tag) << qs(e.ler_tag) << qs(e.share_tag);
    out.removeIf([this](const QString& tag) { return view_.tag_ranges(tag).empty(); });
    return out;
}

bool FeedKeys::eventFilter(QObject* watched, QEvent* event) {
    const bool on_surface = watched == view_.focusProxy();
    switch (event->type()) {
        case QEvent::KeyPress:
            if (on_surface && key_pressed(*static_cast<QKeyEvent*>(event))) return true;
            break;
        case QEvent::FocusIn:
            if (on_surface && from_keyboard(static_cast<QFocusEvent*>(event)->reason())) {
                by_keyboard_ = true;
                if (!current()) {
                    // Arriving by keyboard with no current item picks the first item on screen.
                    if (const auto n = first_shown()) go_to(*n);
                }
                repaint_view();
            }
            break;
        case QEvent::FocusOut:
            if (on_surface) repaint_view();
            break;
        case QEvent::MouseButtonPress:
            if (!on_surface) clicked(static_cast<QMouseEvent*>(event)->position().toPoint());
            break;
        default: break;
    }
    // Events not handled above still go on to the view.
    return QObject::eventFilter(watched, event);
}

bool FeedKeys::key_pressed(const QKeyEvent& key) {
    // The keypad flag is ignored so keypad keys act like the main ones; any modifier other than
    // Shift leaves the key to the view.
    const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
    const bool shift = mods == Qt::ShiftModifier;
    if (mods != Qt::NoModifier && !shift) return false;
    const auto& entries = actions_.entries();
    switch (key.key()) {
        case Qt::Key_J:
        case Qt::Key_K:
            if (shift) return false;
            step(key.key() == Qt::Key_J ? 1 : -1);
            return true;
        case Qt::Key_Home:
        case Qt::Key_End: {
            if (shift) return false;
            std::optional<int> target;
            for (const auto& [n, e] : entries) {
                if (!item_range(n)) continue;
                target = n;
                if (key.key() == Qt::Key_Home) break;
            }
            // The view's own Home and End scroll to the top and the end (the reader's way
            // back to following the feed): the first or last item is there.
            if (target) go_to(*target, false);
            // The item is chosen without scrolling and the key is not consumed, so the view still
            // does its own scroll.
            return false;
        }
        case Qt::Key_Tab:
        case Qt::Key_Backtab: {
            if (!current()) return false;
            by_keyboard_ = true;
            const bool back = shift || key.key() == Qt::Key_Backtab;
            const bool stays = step_link(back ? -1 : 1);
            repaint_view();
            // The key is consumed only while step_link stays inside the feed; otherwise the view's
            // own Tab moves focus on.
            return stays;
        }
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space: {
            const auto n = current();
            if (!n || shift) return false;
            by_keyboard_ = true;
            // With no link chosen, the item's view action is activated.
            const QString tag = link_.isEmpty() ? qs(entries.at(*n).ver_tag) : link_;
            view_.activate(tag);
            repaint_view();
            return true;
        }
        default: return false;
    }
}

// The item clicked becomes the current one, so J and K go on from there; the frames go
// until the keyboard drives the feed again.
void FeedKeys::clicked(QPoint at) {
    // A click outside any item keeps the current item but still ends keyboard mode.
    if (const auto n = item_at(at)) {
        n_ = *n;
        hash_ = actions_.entries().at(*n).hash;
        link_.clear();
    }
    if (by_keyboard_) {
        by_keyboard_ = false;
        repaint_view();
    }
}

std::optional<int> FeedKeys::item_at(QPoint viewport_point) const {
    const auto* surface = qobject_cast<const QPlainTextEdit*>(view_.focusProxy());
    if (surface == nullptr) return std::nullopt;
    const int pos = surface->cursorForPosition(viewport_point).position();
    // Items are drawn in order: the first that ends at or after the point (an open
    // article's text comes after its actions).
    for (const auto& [n, e] : actions_.entries()) {
        const auto actions = view_.tag_ranges(qs(e.ver_tag));
        // An entry whose actions end before the point is skipped unless its article is open,
        // because the article body lies after the actions.
        if (actions.empty() || (actions.back().end < pos && !e.expanded)) continue;
        const auto range = item_range(n);
        if (!range || range->end < pos) continue;
        // The first item that reaches the point decides. A point before that item's start lies
        // between items, for example on a quote line, and gives none.
        return range->start <= pos ? std::optional<int>(n) : std::nullopt;
    }
    return std::nullopt;
}

void FeedKeys::go_to(int n, bool scroll) {
    n_ = n;
    hash_ = actions_.entries().at(n).hash;
    link_.clear();
    by_keyboard_ = true;
    // With scroll false (Home and End), scrolling is left to the view.
    if (const auto range = scroll ? item_range(n) : std::nullopt) {
        // The whole item when it fits, else its first lines.
        view_.scroll_to(std::max(range->start, range->end - 1));
        view_.scroll_to(range->start);
    }
    repaint_view();
}

// One item on (1) or back (-1), staying at either end; from none, the first item on screen.
void FeedKeys::step(int direction) {
    const auto from = current();
    if (!from) {
        if (const auto n = first_shown()) go_to(*n);
        return;
    }
    const auto& entries = actions_.entries();
    auto it = entries.find(*from);
    for (;;) {
        if (direction > 0) {
            // At either end, go_to on the same item keeps it current and scrolls it back into
            // view.
            if (++it == entries.end()) return go_to(*from);
        } else {
            if (it == entries.begin()) return go_to(*from);
            --it;
        }
        // Entries with no range, whose action has been trimmed away, are skipped.
        if (item_range(it->first)) return go_to(it->first);
    }
}

bool FeedKeys::step_link(int direction) {
    // key_pressed checks for a current item before calling this.
    const QStringList all = links(*current());
    const qsizetype at = all.indexOf(link_);
    qsizetype next = at + direction;
    if (at < 0 && direction < 0) next = -1;
    // With links a, b and c: Tab with none chosen picks a. Tab at c clears the link and returns
    // false, so focus leaves the feed. Shift+Tab at a clears the link and returns true, staying on
    // the item. Shift+Tab with none chosen leaves at once.
    if (next < 0 || next >= all.size()) {
        const bool was_chosen = at >= 0;
        link_.clear();
        // Back from the first link stays on the item; past the last one the feed is left.
        return direction < 0 && was_chosen;
    }
    link_ = all[next];
    // links keeps only tags with a drawn range, so front() exists.
    view_.scroll_to(view_.tag_ranges(link_).front().start);
    return true;
}

std::optional<int> FeedKeys::first_shown() const {
    const TextRange shown = view_.shown_range();
    std::optional<int> before;
    for (const auto& [n, e] : actions_.entries()) {
        const auto range = item_range(n);
        if (!range) continue;
        // The first item starting at or below the top is taken if it starts on screen. If it
        // starts below the view, the item before it fills the screen and is taken instead, when
        // there is one. If no item starts below the top, the last item, which runs through the
        // top, is the answer.
        if (range->start >= shown.start) return range->start <= shown.end || !before ? n : *before;
        before = n;
    }
    return before;
}

void FeedKeys::paint(QPainter& painter) const {
    if (!showing()) return;
    const auto range = item_range(*current());
    if (!range || range->empty()) return;
    const QRect first = view_.character_rect(range->start);
    const QRect last = view_.character_rect(range->end - 1);
    const QRect area = view_.viewport()->rect();
    painter.setPen(QPen(color_, FRAME_WIDTH));
    painter.setBrush(Qt::NoBrush);
    // The frame spans the viewport width, inset by half the pen width, from one pixel above the
    // first character to one pixel below the last. It is drawn only when both character rectangles
    // are non-empty.
    if (!first.isEmpty() && !last.isEmpty()) {
        const int inset = FRAME_WIDTH / 2;
        painter.drawRect(
            QRect(QPoint(area.left() + inset, first.top() - 1), QPoint(area.right() - inset, last.bottom() + 1)));
    }
    if (link_.isEmpty()) return;
    const auto ranges = view_.tag_ranges(link_);
    if (ranges.empty()) return;
    QRect box;
    // The link's box is the union of its characters' rectangles across its first range.
    for (int pos = ranges.front().start; pos < ranges.front().end; ++pos) box |= view_.character_rect(pos);
    if (!box.isEmpty()) painter.drawRect(box.adjusted(-2, 0, 1, -1));
}

// This only schedules a repaint of the viewport, where the overlay draws.
void FeedKeys::repaint_view() const { view_.viewport()->update(); }

}  // namespace ostrel::feedview
