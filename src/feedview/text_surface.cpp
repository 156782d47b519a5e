/*
 * Implements the QPlainTextEdit that draws a TaggedTextView's text. It maps viewport points to
 * document positions and back by walking laid-out blocks from the first visible one. It scrolls by
 * setting the vertical scroll bar to a visual line number, leaving the text cursor alone. It
 * forwards pointer moves, left-button presses and releases, and viewport leaves to its owner's
 * private handlers. The geometry helpers call blockBoundingRect before reading a block's lines so
 * that the block is laid out. Painting runs the base paint first and then the owner's overlay.
 */
#include "feedview/text_surface.h"
#include "feedview/tagged_text.h"
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>

namespace ostrel::feedview::detail {
namespace {

// The character under a point given relative to the block's layout; -1 between lines,
// left of the text or past the end of a line.
int char_in_block(const QTextBlock& block, QPointF local) {
    const QTextLayout* layout = block.layout();
    // Finds the line whose vertical band holds local.y. A point beyond the line's natural text
    // width gives -1 instead of snapping to the nearest character, so empty space right of a short
    // line hits nothing.
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        if (local.y() < line.y() || local.y() >= line.y() + line.height()) {
            continue;
        }
        if (local.x() < line.x() || local.x() >= line.x() + line.naturalTextWidth()) {
            return -1;
        }
        // CursorOnCharacter picks the character whose box holds x. The index check rejects a
        // result outside this line's text, such as the slot after its last character.
        const int index = line.xToCursor(local.x(), QTextLine::CursorOnCharacter);
        if (index < line.textStart() || index >= line.textStart() + line.textLength()) {
            return -1;
        }
        return block.position() + index;
    }
    return -1;
}

}  // namespace

// The view is read-only with undo off, so text changes only through the owner's cursor. Mouse
// tracking on the viewport delivers moves with no button held, which hover depends on.
TextSurface::TextSurface(TaggedTextView& owner) : QPlainTextEdit(&owner), owner_(owner) {
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WordWrap);
    setTabChangesFocus(true);
    viewport()->setMouseTracking(true);
    viewport()->setCursor(Qt::ArrowCursor);
}

int TextSurface::char_at(QPoint point) const {
    QPointF offset = contentOffset();
    const qreal bottom = viewport()->height();
    // Adds each block's height to the content offset until a block spans point.y. A point in a gap
    // above that block, or below the last block on screen, gives -1.
    for (QTextBlock block = firstVisibleBlock(); block.isValid() && offset.y() < bottom; block = block.next()) {
        // A hidden block is skipped without adding to the offset.
        if (!block.isVisible()) {
            continue;
        }
        const QRectF rect = blockBoundingRect(block).translated(offset);
        if (point.y() < rect.top()) {
            return -1;
        }
        if (point.y() < rect.bottom()) {
            return char_in_block(block, QPointF(point) - rect.topLeft());
        }
        offset.ry() += rect.height();
    }
    return -1;
}

QRect TextSurface::char_rect(int pos) const {
    const QTextBlock block = document()->findBlock(pos);
    // A block's last position is its line break, which block.length() counts but which has no
    // glyph. That position, or one past the text, gives an empty rect.
    if (!block.isValid() || pos >= block.position() + block.length() - 1) {
        return {};
    }
    const QRectF geometry = blockBoundingGeometry(block).translated(contentOffset());
    const int index = pos - block.position();
    const QTextLine line = block.layout()->lineForTextPosition(index);
    if (!line.isValid()) {
        return {};
    }
    // Takes x at both edges of the character. min and max order them for right-to-left text, where
    // left may be 40 and right 32, giving a rect from 32 to 40.
    const qreal left = line.cursorToX(index);
    const qreal right = line.cursorToX(index + 1);
    const QRectF rect(QPointF(std::min(left, right), line.y()),
                      QPointF(std::max(left, right), line.y() + line.height()));
    return rect.translated(geometry.topLeft()).toAlignedRect();
}

bool TextSurface::line_shown(int pos) const {
    const QTextBlock target = document()->findBlock(pos);
    QPointF offset = contentOffset();
    const qreal bottom = viewport()->height();
    for (QTextBlock block = firstVisibleBlock(); block.isValid() && offset.y() < bottom; block = block.next()) {
        const QRectF rect = blockBoundingRect(block).translated(offset);
        // Checks only the visual line holding pos, not the whole wrapped block. A target above the
        // first visible block or below the bottom is never reached, so the result is false.
        if (block == target) {
            const QTextLine line = block.layout()->lineForTextPosition(pos - block.position());
            const qreal top = rect.top() + line.y();
            return top >= 0 && top + line.height() <= bottom;
        }
        offset.ry() += rect.height();
    }
    return false;
}

void TextSurface::show_line(int pos) {
    if (line_shown(pos)) {
        return;
    }
    QTextBlock block = document()->findBlock(pos);
    if (!block.isValid()) {
        return;
    }
    // Forces layout so that the block's QTextLayout has lines to query.
    blockBoundingRect(block);  // lays the block out
    int index = block.layout()->lineForTextPosition(pos - block.position()).lineNumber();
    // Scroll bar values count visual lines, so firstLineNumber plus the line index is this line's
    // scroll value. A line at or above the current top becomes the top.
    if (block.firstLineNumber() + index <= top_line()) {
        set_top_line(block.firstLineNumber() + index);
        return;
    }
    // The line goes to the bottom: walk up while the lines above it still fit.
    qreal room = viewport()->height() - block.layout()->lineAt(index).height();
    for (;;) {
        if (index == 0) {
            const QTextBlock previous = block.previous();
            if (!previous.isValid()) {
                break;
            }
            blockBoundingRect(previous);
            // A block laid out with no lines takes no room and is passed over.
            if (previous.layout()->lineCount() == 0) {
                block = previous;
                continue;
            }
            // Crossing into the previous block spends that block's last line.
            const qreal height = previous.layout()->lineAt(previous.layout()->lineCount() - 1).height();
            if (height > room) {
                break;
            }
            block = previous;
            index = block.layout()->lineCount() - 1;
            room -= height;
            continue;
        }
        const qreal height = block.layout()->lineAt(index - 1).height();
        if (height > room) {
            break;
        }
        --index;
        room -= height;
    }
    set_top_line(block.firstLineNumber() + index);
}

// From the line holding pos up, while the lines above it fill no more than `height`
// (the nearer of the two heights around it): the line that goes to the top. Lays out
// only the blocks it walks through.
int TextSurface::line_above(int pos, qreal height) {
    QTextBlock block = document()->findBlock(pos);
    if (!block.isValid()) {
        return top_line();
    }
    blockBoundingRect(block);
    int index = block.layout()->lineForTextPosition(pos - block.position()).lineNumber();
    qreal above = 0;
    for (;;) {
        QTextBlock line_block = block;
        // Steps to the line above, crossing back through earlier blocks and laying each out until
        // one has lines. At the first block, the current line is the answer.
        int line = index - 1;
        while (line < 0) {
            line_block = line_block.previous();
            if (!line_block.isValid()) {
                return block.firstLineNumber() + index;
            }
            blockBoundingRect(line_block);
            line = line_block.layout()->lineCount() - 1;
        }
        const qreal line_height = line_block.layout()->lineAt(line).height();
        // A line counts as above while at least half of it fits. With height 45 and 20-high lines,
        // 40 + 10 > 45 stops after two lines, because 40 is nearer to 45 than 60 is.
        if (above + line_height / 2 > height) {
            return block.firstLineNumber() + index;
        }
        above += line_height;
        block = line_block;
        index = line;
    }
}

TextRange TextSurface::shown_range() const {
    // cursorForPosition snaps to the nearest position at each corner. max keeps the range from
    // running backwards.
    const int first = cursorForPosition(QPoint(0, 0)).position();
    const QRect area = viewport()->rect();
    const int last = cursorForPosition(area.bottomRight()).position();
    return TextRange{first, std::max(first, last)};
}

void TextSurface::scroll_to_end() { verticalScrollBar()->setValue(verticalScrollBar()->maximum()); }

int TextSurface::top_line() const { return verticalScrollBar()->value(); }

// Clamps at 0; QScrollBar itself bounds values above its maximum.
void TextSurface::set_top_line(int line) { verticalScrollBar()->setValue(std::max(0, line)); }

void TextSurface::mouseMoveEvent(QMouseEvent* event) {
    // The base handler runs first so that selection dragging keeps working. The owner then gets
    // the position under the pointer, or -1 off the text.
    QPlainTextEdit::mouseMoveEvent(event);
    owner_.pointer_moved(char_at(event->position().toPoint()));
}

void TextSurface::mousePressEvent(QMouseEvent* event) {
    QPlainTextEdit::mousePressEvent(event);
    // Only the left button reaches the owner, which matches click bindings on the primary button.
    if (event->button() == Qt::LeftButton) {
        owner_.pointer_pressed(char_at(event->position().toPoint()));
    }
}

void TextSurface::mouseReleaseEvent(QMouseEvent* event) {
    QPlainTextEdit::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) {
        owner_.pointer_released(char_at(event->position().toPoint()));
    }
}

void TextSurface::paintEvent(QPaintEvent* event) {
    // The overlay is painted after the text so it lies on top. The painter opens on the viewport,
    // so coordinates are the viewport's.
    QPlainTextEdit::paintEvent(event);
    if (owner_.overlay_) {
        QPainter painter(viewport());
        owner_.overlay_(painter);
    }
}

bool TextSurface::viewportEvent(QEvent* event) {
    // Lets the owner end any hover when the pointer leaves. The event still reaches the base
    // class.
    if (event->type() == QEvent::Leave) {
        owner_.pointer_left();
    }
    return QPlainTextEdit::viewportEvent(event);
}

}  // namespace ostrel::feedview::detail
