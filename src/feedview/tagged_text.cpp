/*
 * Shows a text whose document lives in a text surface, mirrored position for position by a
 * TagTable, so every edit is applied to both in the same call. Each inserted piece gets an
 * interned tag set. The set's merged style is turned by the FormatCache into a key, whose
 * character format goes on the text and whose line format goes on the lines it breaks. Edits run
 * inside Edit guards: when the outermost guard closes, unused tags are collected and a posted task
 * closes the open edit block before the view paints, while queries and input events close it at
 * once. Pointer calls find the highest-priority tag with a handler under the pointer and drive the
 * hover and click handlers.
 */
#include "feedview/tagged_text.h"

#include <QEvent>
#include <QPalette>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>

#include "feedview/edit_blocks.h"
#include "feedview/tag_formats.h"
#include "feedview/tag_table.h"
#include "feedview/text_surface.h"
#include "ui/ui_thread.h"

namespace ostrel::feedview {

using detail::NO_TAGS;
using detail::SetId;
using detail::TagId;
using detail::TagRecord;

namespace {

bool needs_cleaning(QChar c) {
    // Characters the document would treat as its own. A CR is listed because CR and CRLF must each
    // become a single "\n".
    switch (c.unicode()) {
        case u'\r':
        case 0x2029:  // paragraph separator: the document's own line break
        case 0xFDD0:  // the document's frame markers
        case 0xFDD1:
        case 0xFFFC:  // object replacement
            return true;
        default: return false;
    }
}

// Text as the document will hold it, one position per character: every kind of line
// break becomes "\n" and the characters the document reserves become U+FFFD.
QString plain_text_of(QStringView raw) {
    // Text that needs no cleaning is copied as it is.
    if (std::none_of(raw.begin(), raw.end(), needs_cleaning)) {
        return raw.toString();
    }
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        if (c == u'\r') {
            // CRLF is one break, so the LF is skipped: "a\r\nb" becomes "a\nb", three positions,
            // matching the document's single break character.
            if (i + 1 < raw.size() && raw[i + 1] == u'\n') {
                ++i;
            }
            out += u'\n';
        } else if (c.unicode() == 0x2029) {
            out += u'\n';
        } else {
            out += needs_cleaning(c) ? QChar(QChar::ReplacementCharacter) : c;
        }
    }
    return out;
}

bool same_hit(const auto& a, const auto& b) {
    // Two empty hits are equal. Two present hits match on tag and range only, whatever their
    // clickable flag says.
    if (a.has_value() != b.has_value()) {
        return false;
    }
    return !a || (a->tag == b->tag && a->range == b->range);
}

}  // namespace

TaggedTextView::TaggedTextView(QWidget* parent)
    : QWidget(parent), table_(std::make_unique<detail::TagTable>()), formats_(std::make_unique<detail::FormatCache>()) {
    surface_ = new detail::TextSurface(*this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(surface_);
    setFocusProxy(surface_);
    doc_ = surface_->document();
    // Without this the document would keep undo history for every append and trim.
    doc_->setUndoRedoEnabled(false);
    cursor_ = QTextCursor(doc_);
    blocks_ = std::make_unique<detail::EditBlocks>(cursor_);
    // The default style is registered before any tag style.
    formats_->key_for(TagStyle{});
    surface_->installEventFilter(this);
    surface_->viewport()->installEventFilter(this);
    // Scrolling while the pointer rests over the text, other than the position-keeping in
    // trim_lines, puts different text under it. pointer_pressed then treats the next press as a
    // miss.
    connect(surface_->verticalScrollBar(), &QScrollBar::valueChanged, this, ui::guarded([this] {
                if (pointer_in_ && !keeping_place_) moved_under_pointer_ = true;
            }));
}

// Closes any open edit block while the document still exists.
TaggedTextView::~TaggedTextView() { blocks_->close(); }

TaggedTextView::Edit TaggedTextView::edit() { return Edit(*this); }

void TaggedTextView::assert_ui_thread() const { Q_ASSERT(QThread::currentThread() == thread()); }

void TaggedTextView::begin_edit() {
    assert_ui_thread();
    // Guards nest; only the end of the outermost one collects and schedules.
    ++edit_depth_;
}

void TaggedTextView::end_edit() {
    if (--edit_depth_ == 0) {
        table_->collect();
        schedule_sync();
    }
}

// The open block closes on the next pass of the event loop, before the view paints.
void TaggedTextView::schedule_sync() {
    // At most one task is posted at a time, and none when no block is open.
    if (!blocks_->is_open() || sync_posted_) {
        return;
    }
    sync_posted_ = true;
    ui::post(this, [this] {
        sync_posted_ = false;
        // If another edit is open when the task runs, its own end schedules again.
        if (edit_depth_ == 0) {
            sync_layout();
        }
    });
}

void TaggedTextView::sync_layout() const { blocks_->close(); }

bool TaggedTextView::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Paint:
        case QEvent::Resize:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        // Painting, resizing, scrolling and input need a current layout, so the open block is
        // closed first; the event still goes on to the surface.
        case QEvent::MouseMove: sync_layout(); break;
        default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void TaggedTextView::configure_tag(const QString& tag, const TagStyle& style, TagScope scope) {
    assert_ui_thread();
    const TagId id = table_->tag(tag);
    // The tag is created if unknown, and its scope is set even when its style is unchanged.
    table_->set_scope(id, scope);
    TagRecord& rec = table_->record(id);
    if (rec.style == style) {
        return;
    }
    rec.style = style;
    if (rec.runs > 0) {
        // A new generation makes every set's cached key stale, so keys are recomputed lazily. Only
        // a tag with text needs a restyle now.
        ++style_generation_;
        restyle(id);
    }
}

std::optional<TagStyle> TaggedTextView::tag_style(const QString& tag) const {
    const auto id = table_->id_of(tag);
    return id ? table_->record(*id).style : std::nullopt;
}

void TaggedTextView::bind_click(const QString& tag, ClickHandler handler) {
    assert_ui_thread();
    table_->record(table_->tag(tag)).click = std::move(handler);
}

void TaggedTextView::bind_hover(const QString& tag, HoverHandler handler) {
    assert_ui_thread();
    table_->record(table_->tag(tag)).hover = std::move(handler);
}

bool TaggedTextView::activate(const QString& tag) {
    assert_ui_thread();
    const auto id = table_->id_of(tag);
    // Returns false for an unknown tag, a tag with no click handler or a tag with no text.
    if (!id) return false;
    const ClickHandler handler = table_->record(*id).click;  // a copy: the handler may rebind
    const std::vector<TextRange> ranges = table_->ranges(*id);
    if (!handler || ranges.empty()) return false;
    sync_layout();
    // The handler always gets the tag's first range.
    handler(TagHit{tag, ranges.front()});
    return true;
}

void TaggedTextView::set_overlay(std::function<void(QPainter&)> paint) {
    overlay_ = std::move(paint);
    surface_->viewport()->update();
}

std::vector<TextRange> TaggedTextView::tag_ranges(const QString& tag) const {
    const auto id = table_->id_of(tag);
    return id ? table_->ranges(*id) : std::vector<TextRange>{};
}

QStringList TaggedTextView::tags_at(int pos) const {
    std::vector<const TagRecord*> records;
    // A position outside the text yields the empty set and so no names. Names come in priority
    // order, earliest tag first.
    for (const TagId id : table_->set(table_->set_at(pos)).tags) {
        records.push_back(&table_->record(id));
    }
    std::sort(records.begin(), records.end(),
              [](const TagRecord* a, const TagRecord* b) { return a->priority < b->priority; });
    QStringList names;
    for (const TagRecord* rec : records) {
        names.append(rec->name);
    }
    return names;
}

bool TaggedTextView::knows_tag(const QString& tag) const { return table_->id_of(tag).has_value(); }

std::size_t TaggedTextView::tag_count() const { return table_->tag_count(); }

// characterCount includes the final paragraph separator, so an empty document has length 0.
int TaggedTextView::length() const { return doc_->characterCount() - 1; }

int TaggedTextView::line_count() const { return doc_->blockCount(); }

int TaggedTextView::line_end(int pos) const {
    const QTextBlock block = doc_->findBlock(std::clamp(pos, 0, length()));
    // The position of the line's break, or of the document's end for the last line. In "ab\ncd",
    // pos 1 gives 0 + 3 - 1 = 2.
    return block.position() + block.length() - 1;
}

QString TaggedTextView::text() const { return text(TextRange{0, length()}); }

QString TaggedTextView::text(TextRange range) const {
    QTextCursor cursor(doc_);
    cursor.setPosition(std::clamp(range.start, 0, length()));
    cursor.setPosition(std::clamp(range.end, 0, length()), QTextCursor::KeepAnchor);
    QString out = cursor.selectedText();
    // selectedText gives U+2029 for line breaks; they become "\n" again, as in the inserted text.
    out.replace(QChar(QChar::ParagraphSeparator), QChar(u'\n'));
    return out;
}

int TaggedTextView::trim_lines(int max_lines) {
    const int excess = doc_->blockCount() - std::max(1, max_lines);
    if (excess <= 0) {
        return 0;
    }
    sync_layout();  // the cut gets a block of its own
    const QTextBlock kept = doc_->findBlockByNumber(excess);
    const int cut = kept.position();
    // The top of the view, counted from the first kept line, is taken before the cut so the view
    // can return to the same text afterwards.
    const int top = surface_->top_line() - kept.firstLineNumber();
    // The scroll caused by the cut is not the text moving under the pointer.
    keeping_place_ = true;
    // Whole lines go, so the kept first line keeps its own look.
    cursor_.beginEditBlock();
    cursor_.setPosition(0);
    cursor_.setPosition(cut, QTextCursor::KeepAnchor);
    cursor_.removeSelectedText();
    // A cut from position 0 reaches TagTable::trim_front, which only drops runs.
    table_->removed(0, cut);
    cursor_.endEditBlock();
    // Trimming may be called outside an Edit, so item tags whose place was cut away are collected
    // here.
    table_->collect();
    surface_->set_top_line(top);
    keeping_place_ = false;
    return excess;
}

void TaggedTextView::clear() {
    sync_layout();
    // Dropping the whole document also empties its format store.
    doc_->clear();
    // Line format indexes learnt in the old document no longer apply.
    formats_->forget_indices();
    table_->clear();
    // Hits point into the old text; forgetting them keeps a later release from firing a click on
    // stale ranges.
    hover_.reset();
    pressed_.reset();
    surface_->viewport()->setCursor(Qt::ArrowCursor);
}

void TaggedTextView::scroll_to_end() {
    sync_layout();
    surface_->scroll_to_end();
}

void TaggedTextView::scroll_to(int pos) {
    sync_layout();
    surface_->show_line(std::clamp(pos, 0, length()));
}

void TaggedTextView::place_line(int pos, int y) {
    sync_layout();
    pos = std::clamp(pos, 0, length());
    // Only the lines from the new top down to the line are laid out; the end of the
    // text stays as lazy as the rest.
    surface_->set_top_line(surface_->line_above(pos, y));
    // The margins and a line cut at the edge: up one line at a time while the line is
    // still higher than it was; bounded by the lines of the view.
    int steps = surface_->viewport()->height();
    // Each step moves the top up one line while the line of pos is still above y.
    while (steps-- > 0 && surface_->top_line() > 0 && surface_->char_rect(pos).top() < y) {
        const int before = surface_->char_rect(pos).top();
        surface_->set_top_line(surface_->top_line() - 1);
        // Goes back one line when the step overshoots y by more than the line was short of it.
        // With y = 100, the line at 92 and at 112 after the step, 12 > 8, so the step is undone.
        if (surface_->char_rect(pos).top() - y > y - before) {  // one line too far
            surface_->set_top_line(surface_->top_line() + 1);
            break;
        }
    }
}

bool TaggedTextView::is_shown(int pos) const {
    sync_layout();
    return surface_->line_shown(std::clamp(pos, 0, length()));
}

bool TaggedTextView::at_end() const {
    sync_layout();
    const QScrollBar* bar = surface_->verticalScrollBar();
    return bar->value() >= bar->maximum();
}

TextRange TaggedTextView::shown_range() const {
    sync_layout();
    return surface_->shown_range();
}

QScrollBar* TaggedTextView::scroll_bar() const { return surface_->verticalScrollBar(); }

QRect TaggedTextView::character_rect(int pos) const {
    sync_layout();
    return surface_->char_rect(pos);
}

QWidget* TaggedTextView::viewport() const { return surface_->viewport(); }

// A style sheet rather than the palette: the window's own style sheet re-polishes every
// widget below it when the theme changes, which brings back a palette set before.
void TaggedTextView::set_colors(const QColor& base, const QColor& text) {
    // The scroll handle is drawn in the colour midway between background and text, channel by
    // channel.
    const QColor handle = QColor::fromRgbF((base.redF() + text.redF()) / 2, (base.greenF() + text.greenF()) / 2,
                                           (base.blueF() + text.blueF()) / 2);
    surface_->setStyleSheet(QStringLiteral("QPlainTextEdit{background-color:%1;color:%2;border:none;}"
                                           "QScrollBar{background-color:%1;border:none;margin:0;}"
                                           "QScrollBar:vertical{width:12px;}"
                                           "QScrollBar:horizontal{height:12px;}"
                                           "QScrollBar::handle{background-color:%3;border-radius:4px;margin:2px;}"
                                           "QScrollBar::handle:vertical{min-height:24px;}"
                                           "QScrollBar::handle:horizontal{min-width:24px;}"
                                           "QScrollBar::add-line,QScrollBar::sub-line{width:0;height:0;border:none;}"
                                           "QScrollBar::add-page,QScrollBar::sub-page{background:none;}")
                                .arg(base.name(), text.name(), handle.name()));
}

void TaggedTextView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        // The surface keeps its own font, so it is given the view's font when that changes.
        surface_->setFont(font());
    }
    QWidget::changeEvent(event);
}

void TaggedTextView::set_text_scale(double scale) {
    assert_ui_thread();
    if (scale == formats_->scale()) {
        return;
    }
    // Rescaling keeps every key, so each run can apply again the character format of the key it
    // already has.
    formats_->set_scale(scale);
    // Every run takes its format again; neighbours drawn alike change together.
    sync_layout();
    cursor_.beginEditBlock();
    TextRange pending{0, 0};
    int pending_key = -1;
    // Touching runs with the same key take a single format call: [0, 5) and [5, 9) with key 2,
    // then [9, 12) with key 3, make two calls.
    const auto flush = [&] {
        if (pending.empty()) {
            return;
        }
        cursor_.setPosition(pending.start);
        cursor_.setPosition(pending.end, QTextCursor::KeepAnchor);
        cursor_.setCharFormat(formats_->chars(pending_key));
    };
    table_->for_each_run([&](TextRange range, detail::SetId set) {
        // A set that was never applied falls back to key 0.
        const int key = std::max(table_->set(set).applied_key, 0);
        if (key == pending_key && range.start == pending.end) {
            pending.end = range.end;
            return;
        }
        flush();
        pending = range;
        pending_key = key;
    });
    flush();
    cursor_.endEditBlock();
}


QStringList TaggedTextView::styled_item_tags() const { return table_->styled_item_tags(); }

TextRange TaggedTextView::insert_text(int pos, QStringView raw, const QStringList& tags) {
    // The text goes into the document and the table at the same clamped position, so both keep the
    // same length.
    pos = std::clamp(pos, 0, length());
    const QString text = plain_text_of(raw);
    // Empty text creates no tags and no set.
    if (text.isEmpty()) {
        return TextRange{pos, pos};
    }
    std::vector<TagId> ids;
    ids.reserve(static_cast<std::size_t>(tags.size()));
    for (const QString& name : tags) {
        ids.push_back(table_->tag(name));
    }
    // An empty tag list gives the empty set.
    const SetId set = table_->intern(std::move(ids));
    const int key = style_key(set);
    blocks_->touch(pos);
    cursor_.setPosition(pos);
    cursor_.insertText(text, formats_->chars(key));
    // The length actually inserted is taken from the cursor, so the table records what the
    // document holds.
    const int inserted = cursor_.position() - pos;
    blocks_->inserted(inserted);
    table_->inserted(pos, inserted, set);
    // restyle compares against this key to tell which runs need a new format.
    table_->set(set).applied_key = key;
    if (const auto breaks = text.count(u'\n'); breaks > 0) {
        // Every "\n" inserted ends a line, starting from the line that holds pos, and those lines
        // take the set's line format.
        apply_line_format(pos, static_cast<int>(breaks), key);
    }
    return TextRange{pos, pos + inserted};
}

void TaggedTextView::remove_text(TextRange range) {
    range.start = std::clamp(range.start, 0, length());
    range.end = std::clamp(range.end, range.start, length());
    if (range.empty()) {
        return;
    }
    // The joined line ends with the break that ended the range's last line, so it takes
    // that line's look.
    const QTextBlock last = doc_->findBlock(range.end);
    // The range crosses a line break exactly when its end lies in a later line than its start.
    const bool joins_lines = last.position() > range.start;
    // Taken before the removal, because that line's block is merged away by it.
    const QTextBlockFormat last_format = last.blockFormat();
    const int last_index = last.blockFormatIndex();
    blocks_->touch(range.start);
    cursor_.setPosition(range.start);
    cursor_.setPosition(range.end, QTextCursor::KeepAnchor);
    cursor_.removeSelectedText();
    blocks_->removed(range.start, range.length());
    table_->removed(range.start, range.length());
    if (joins_lines) {
        keep_line_format(range.start, last_format, last_index);
    }
}

void TaggedTextView::keep_line_format(int pos, const QTextBlockFormat& format, int index) {
    const QTextBlock block = doc_->findBlock(pos);
    // The format is set again only when the joined line's index differs from the one it had.
    if (block.blockFormatIndex() != index) {
        cursor_.setPosition(block.position());
        cursor_.setBlockFormat(format);
    }
}

// Lines whose break was just inserted with the style of `key`: from the line holding pos,
// `lines` of them.
void TaggedTextView::apply_line_format(int pos, int lines, int key) {
    QTextBlock block = doc_->findBlock(pos);
    for (int i = 0; i < lines && block.isValid(); ++i, block = block.next()) {
        // A line already using the key's known index is skipped. Before the first set, the index
        // is -1 and matches no line.
        if (block.blockFormatIndex() == formats_->line_index(key)) {
            continue;
        }
        cursor_.setPosition(block.position());
        cursor_.setBlockFormat(formats_->line(key));
        // After the first set, the document's index for this look is known, so later lines compare
        // cheaply.
        formats_->learn_line_index(key, block.blockFormatIndex());
    }
}

int TaggedTextView::style_key(std::uint32_t id) {
    detail::TagSetRecord& set = table_->set(id);
    // A key stays valid until configure_tag starts a new generation.
    if (set.style_key >= 0 && set.style_generation == style_generation_) {
        return set.style_key;
    }
    std::vector<const TagRecord*> records;
    for (const TagId tag : set.tags) {
        records.push_back(&table_->record(tag));
    }
    std::sort(records.begin(), records.end(),
              [](const TagRecord* a, const TagRecord* b) { return a->priority < b->priority; });
    TagStyle merged;
    // Styled tags are laid over the result in ascending priority, so the latest tag's style wins
    // where styles overlap.
    for (const TagRecord* rec : records) {
        if (rec->style) {
            merged = rec->style->over(merged);
        }
    }
    set.style_key = formats_->key_for(merged);
    set.style_generation = style_generation_;
    return set.style_key;
}

void TaggedTextView::restyle(std::uint32_t tag) {
    struct Change {
        TextRange range;
        int old_key;
        int new_key;
    };
    std::vector<Change> changes;
    std::vector<SetId> sets;
    // A set can have several runs, so it may appear more than once here.
    table_->for_each_run(tag, [&](TextRange range, SetId set) {
        const int old_key = table_->set(set).applied_key;
        const int new_key = style_key(set);
        if (old_key != new_key) {
            changes.push_back(Change{range, old_key, new_key});
            sets.push_back(set);
        }
    });
    if (changes.empty()) {
        return;  // e.g. an item's own colour that its shared tag already gives it
    }
    // Restyling reaches all over the text: a block of its own.
    sync_layout();
    cursor_.beginEditBlock();
    for (const Change& change : changes) {
        restyle_run(change.range, change.old_key, change.new_key);
    }
    cursor_.endEditBlock();
    // Keys are recorded only after every run is restyled. Otherwise a second run of a set already
    // updated would compare equal and keep its old format.
    for (const SetId set : sets) {
        table_->set(set).applied_key = style_key(set);
    }
}

void TaggedTextView::restyle_run(TextRange range, int old_key, int new_key) {
    // The character format is set only when the two looks differ in it.
    if (!formats_->same_chars(old_key, new_key)) {
        cursor_.setPosition(range.start);
        cursor_.setPosition(range.end, QTextCursor::KeepAnchor);
        cursor_.setCharFormat(formats_->chars(new_key));
    }
    if (formats_->same_line(old_key, new_key)) {
        return;
    }
    // Only lines whose break lies inside [start, end) are restyled. In "ab\ncdef\ngh" with range
    // [3, 10), the breaks are at 2, 7 and 10, so only the line whose break is at 7 changes.
    for (QTextBlock block = doc_->findBlock(range.start); block.isValid(); block = block.next()) {
        const int line_break = block.position() + block.length() - 1;
        if (line_break >= range.end) {
            break;
        }
        if (line_break >= range.start) {
            cursor_.setPosition(block.position());
            cursor_.setBlockFormat(formats_->line(new_key));
        }
    }
}

std::optional<TaggedTextView::Hit> TaggedTextView::bound_hit(int pos) const {
    if (pos < 0) {
        return std::nullopt;
    }
    const TagRecord* best = nullptr;
    TagId best_id = 0;
    // Positions outside the text carry the empty set and give no hit.
    for (const TagId id : table_->set(table_->set_at(pos)).tags) {
        const TagRecord& rec = table_->record(id);
        // Only tags with a click or hover handler count, and the highest priority wins.
        if ((rec.click || rec.hover) && (best == nullptr || rec.priority > best->priority)) {
            best = &rec;
            best_id = id;
        }
    }
    if (best == nullptr) {
        return std::nullopt;
    }
    // The range is the tag's whole stretch around pos, and the hit is clickable only with a click
    // handler.
    return Hit{best->name, table_->range_around(pos, best_id), static_cast<bool>(best->click)};
}

void TaggedTextView::pointer_moved(int pos) {
    pointer_in_ = true;
    // The pointer now aims at the text as it is.
    moved_under_pointer_ = false;
    set_hover(bound_hit(pos));
}

void TaggedTextView::pointer_left() {
    pointer_in_ = false;
    moved_under_pointer_ = false;
    set_hover(std::nullopt);
}

void TaggedTextView::set_hover(std::optional<Hit> hit) {
    if (same_hit(hover_, hit)) {
        return;
    }
    // hover_ is replaced before any handler runs, so a handler that reaches the view sees the new
    // state. The tag that was left is notified before the one entered.
    const std::optional<Hit> left = std::exchange(hover_, hit);
    surface_->viewport()->setCursor(hit && hit->clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    const auto notify = [this](const Hit& target, bool entered) {
        // Handlers are looked up by name at call time; a tag dropped in the meantime is skipped.
        const auto id = table_->id_of(target.tag);
        if (!id) {
            return;
        }
        const HoverHandler handler = table_->record(*id).hover;  // may rebind itself
        if (handler) {
            handler(TagHit{target.tag, target.range}, entered);
        }
    };
    if (left) {
        notify(*left, false);
    }
    if (hit) {
        notify(*hit, true);
    }
}

void TaggedTextView::pointer_pressed(int pos) {
    // A press after the text scrolled under a still pointer is discarded, and the hover is
    // refreshed so that the next press counts.
    if (std::exchange(moved_under_pointer_, false)) {
        // The user aimed at what was there before the text moved.
        pressed_.reset();
        set_hover(bound_hit(pos));
        return;
    }
    pressed_ = bound_hit(pos);
    // Only clickable hits are kept as pressed.
    if (pressed_ && !pressed_->clickable) {
        pressed_.reset();
    }
}

void TaggedTextView::pointer_released(int pos) {
    // pressed_ is cleared before the handler runs, so a re-entrant press starts fresh.
    const std::optional<Hit> pressed = std::exchange(pressed_, std::nullopt);
    const std::optional<Hit> released = bound_hit(pos);
    // A click fires only when press and release land on the same tag and the same range.
    if (!pressed || !same_hit(pressed, released)) {
        return;
    }
    const auto id = table_->id_of(released->tag);
    const ClickHandler handler = table_->record(*id).click;  // may rebind or edit
    if (handler) {
        handler(TagHit{released->tag, released->range});
    }
}

// The guard counts one edit for as long as it lives; its destructor ends it.
TaggedTextView::Edit::Edit(TaggedTextView& view) : view_(view) { view_.begin_edit(); }

TaggedTextView::Edit::~Edit() { view_.end_edit(); }

TextRange TaggedTextView::Edit::insert(int pos, QStringView text, const QStringList& tags) {
    return view_.insert_text(pos, text, tags);
}

TextRange TaggedTextView::Edit::append(QStringView text, const QStringList& tags) {
    return view_.insert_text(view_.length(), text, tags);
}

void TaggedTextView::Edit::remove(TextRange range) { view_.remove_text(range); }

TextRange TaggedTextView::Edit::replace(TextRange range, QStringView text, const QStringList& tags) {
    // Removal leaves range.start in place, so the new text goes exactly where the old text began.
    view_.remove_text(range);
    return view_.insert_text(range.start, text, tags);
}

}  // namespace ostrel::feedview
