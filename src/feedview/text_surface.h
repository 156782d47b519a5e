#pragma once
// The QPlainTextEdit inside a TaggedTextView: finds the character under the pointer,
// scrolls without moving the text cursor (so a selection survives new text), and hands
// pointer events to its owner.
#include <QPlainTextEdit>

#include "feedview/text_tags.h"

namespace ostrel::feedview {
class TaggedTextView;
}

namespace ostrel::feedview::detail {

class TextSurface : public QPlainTextEdit {
  public:
    explicit TextSurface(TaggedTextView& owner);

    // Document position of the character under a viewport point; -1 off the text.
    int char_at(QPoint point) const;
    QRect char_rect(int pos) const;
    bool line_shown(int pos) const;
    void show_line(int pos);
    void scroll_to_end();
    // From the first character on screen to the last one.
    TextRange shown_range() const;
    // Visual line at the top of the view, as counted by the vertical scroll bar.
    int top_line() const;
    void set_top_line(int line);
    // The visual line to put at the top so that the line holding pos shows about
    // `height` below it.
    int line_above(int pos, qreal height);

  protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    TaggedTextView& owner_;
};

}  // namespace ostrel::feedview::detail
