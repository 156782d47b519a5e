#pragma once
// The scrolling rich-text view that the feed and the search results are drawn in:
// read-only text with named tags that give it styles, click and hover bindings, and
// ranges that can be looked up at any time. Built on QPlainTextEdit, which lays out only
// the lines on screen, so appending and trimming stay cheap however long the text is.
//
// Text is inserted as plain text only (never markup). Per-item identity (an item's own
// tag names) lives in the view's tag table, never in the document's formats: the formats
// depend only on the styles in effect, so their number stays bounded.
//
// Drawing an item and keeping the view bounded:
//     {
//         auto edit = view.edit();
//         edit.append(meta + u'\n', {QStringLiteral("neg_meta")});
//         edit.append(label, {QStringLiteral("link"), ver_tag});
//     }
//     view.configure_tag(ver_tag, TagStyle{.foreground = link_fg}, TagScope::item);
//     view.bind_click(ver_tag, [](const TagHit& hit) { ... });
//     view.trim_lines(6000);
//     view.scroll_to_end();
// Positions move with every edit, so keep tag names, not positions: relabel with
// edit.replace(view.tag_ranges(tag).front(), text, tags), and find the end of an item's
// action line with view.line_end(view.tag_ranges(ver_tag).back().end).
#include "feedview/text_tags.h"
#include <QRect>
#include <QStringList>
#include <QTextCursor>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QScrollBar;
class QTextDocument;

namespace ostrel::feedview {

namespace detail {
class EditBlocks;
class FormatCache;
class TagTable;
class TextSurface;
}  // namespace detail

// All members run on the UI thread.
class TaggedTextView : public QWidget {
    Q_OBJECT

  public:
    class Edit;

    explicit TaggedTextView(QWidget* parent = nullptr);
    ~TaggedTextView() override;

    // The only way to change the text. Edits go into an edit block of the document;
    // edits that follow each other at the same place, in one pass of the event loop,
    // share it, and it closes before anything needs the layout (painting, pointer
    // events, scrolling, trimming) or on the next pass of the event loop.
    [[nodiscard]] Edit edit();

    // Defines or redefines a tag's style; text already carrying the tag takes it at once.
    // The scope is always stated: a shared tag given item scope loses its style once its
    // text is trimmed away, an item tag given shared scope is never forgotten.
    void configure_tag(const QString& tag, const TagStyle& style, TagScope scope);
    std::optional<TagStyle> tag_style(const QString& tag) const;
    // A click of the primary button on a range of the tag calls the handler; the pointer
    // shows a hand over it. Binding again replaces the handler; an empty one unbinds.
    void bind_click(const QString& tag, ClickHandler handler);
    // Called when the pointer enters and leaves a range of the tag.
    void bind_hover(const QString& tag, HoverHandler handler);
    // Runs the tag's click handler as a click on its first range would (the keyboard's
    // way to a clickable range). False when the tag has no handler or no text.
    bool activate(const QString& tag);
    // Painted over the text after each paint of the viewport, in viewport coordinates.
    void set_overlay(std::function<void(QPainter&)> paint);

    // The ranges of the tag in text order, adjacent ones joined; none for an unknown tag.
    std::vector<TextRange> tag_ranges(const QString& tag) const;
    QStringList tags_at(int pos) const;
    bool knows_tag(const QString& tag) const;
    std::size_t tag_count() const;

    // Number of characters, line breaks included.
    int length() const;
    // Line breaks plus one.
    int line_count() const;
    // Position of the line break that ends the line holding pos (length() on the last line).
    int line_end(int pos) const;
    QString text() const;
    QString text(TextRange range) const;

    // Deletes whole lines from the top so that at most max_lines remain, in an edit block
    // of its own; the text shown at the top of the view stays there when it is kept.
    // Returns the number of lines deleted.
    int trim_lines(int max_lines);
    // Deletes all text and forgets every item tag.
    void clear();

    void scroll_to_end();
    // Scrolls as little as needed to show the character at pos.
    void scroll_to(int pos);
    // Scrolls so that the line holding pos shows at height y of the viewport, or as near
    // as the text above it and the end allow.
    void place_line(int pos, int y);
    // Whether the end of the text is on screen (the view is scrolled to its end).
    bool at_end() const;
    // The text on screen, whole lines or not.
    TextRange shown_range() const;
    // The vertical scroll bar: its actions are the user's own scrolling.
    QScrollBar* scroll_bar() const;
    // Whether the pointer rests on a clickable range (the hand is shown).
    bool pointer_on_action() const { return hover_ && hover_->clickable; }
    // Whether the line holding pos is entirely on screen.
    bool is_shown(int pos) const;
    // Viewport rectangle of the character at pos (empty when it has none).
    QRect character_rect(int pos) const;
    QWidget* viewport() const;

    // The background and the text colour of the view and of its scroll bars (whose handle
    // is a blend of the two). Any later change replaces them everywhere at once.
    void set_colors(const QColor& base, const QColor& text);
    // The sizes that tag styles give are multiplied by `scale` (1 at first); text already
    // drawn takes the new sizes at once. The view's own font is the caller's to scale.
    void set_text_scale(double scale);
    // Names of the item tags that have a style.
    QStringList styled_item_tags() const;

    // Read access for checks: format store size, undo steps.
    const QTextDocument* document() const { return doc_; }

  protected:
    // The view's font is its text's: the surface takes it explicitly, since a style sheet
    // on the surface or a window above it stops it from inheriting a later change.
    void changeEvent(QEvent* event) override;

  private:
    friend class detail::TextSurface;

    TextRange insert_text(int pos, QStringView text, const QStringList& tags);
    void remove_text(TextRange range);
    void assert_ui_thread() const;
    void begin_edit();
    void end_edit();
    void schedule_sync();
    void sync_layout() const;
    bool eventFilter(QObject* watched, QEvent* event) override;
    int style_key(std::uint32_t set);
    void apply_line_format(int pos, int lines, int key);
    void restyle(std::uint32_t tag);
    void restyle_run(TextRange range, int old_key, int new_key);
    void keep_line_format(int pos, const QTextBlockFormat& format, int index);

    struct Hit {
        QString tag;
        TextRange range;
        bool clickable = false;
    };
    std::optional<Hit> bound_hit(int pos) const;
    void pointer_moved(int pos);
    void pointer_pressed(int pos);
    void pointer_released(int pos);
    void pointer_left();
    void set_hover(std::optional<Hit> hit);

    detail::TextSurface* surface_ = nullptr;
    QTextDocument* doc_ = nullptr;
    QTextCursor cursor_;
    std::unique_ptr<detail::TagTable> table_;
    std::unique_ptr<detail::FormatCache> formats_;
    std::unique_ptr<detail::EditBlocks> blocks_;
    bool sync_posted_ = false;
    std::uint64_t style_generation_ = 1;
    int edit_depth_ = 0;
    std::optional<Hit> hover_;
    std::optional<Hit> pressed_;
    // A click only counts on text that stayed under the pointer: once the text scrolls
    // under a pointer at rest, the next press only shows what is there now.
    bool pointer_in_ = false;
    bool moved_under_pointer_ = false;
    bool keeping_place_ = false;  // a trim keeps the text on screen where it was
    std::function<void(QPainter&)> overlay_;
};

// An open edit of the view (see TaggedTextView::edit). Positions are those of the text
// at the moment of the call.
class TaggedTextView::Edit {
  public:
    ~Edit();
    Edit(const Edit&) = delete;
    Edit& operator=(const Edit&) = delete;

    // Inserts plain text carrying exactly the given tags; "\r\n" and "\r" become line
    // breaks. Returns the range it now occupies.
    TextRange insert(int pos, QStringView text, const QStringList& tags = {});
    TextRange append(QStringView text, const QStringList& tags = {});
    void remove(TextRange range);
    // Deletes the range and inserts text at its start.
    TextRange replace(TextRange range, QStringView text, const QStringList& tags = {});

  private:
    friend class TaggedTextView;
    explicit Edit(TaggedTextView& view);
    TaggedTextView& view_;
};

}  // namespace ostrel::feedview
