#pragma once
// Groups the edits of a tagged text view into edit blocks of its document. The document
// lays out and signals a change only when a block closes, and that costs about as much
// for one item as for fifty, so edits that follow each other at the same place share one
// block until something needs the layout (painting, a pointer event, scrolling, a
// trim). An edit away from the pending changes closes the block first, so a block only
// ever spans one stretch of text and the document re-lays out no more than that.
#include <QTextCursor>

namespace ostrel::feedview::detail {

class EditBlocks {
  public:
    explicit EditBlocks(QTextCursor& cursor) : cursor_(cursor) {}

    // Before an edit at pos.
    void touch(int pos);
    // After inserting `length` characters at the touched position.
    void inserted(int length);
    // After removing [from, from + length).
    void removed(int from, int length);

    void open();
    void close();
    bool is_open() const { return open_; }

  private:
    void keep_shaping(int from, int to);
    QTextCursor& cursor_;
    bool open_ = false;
    bool dirty_ = false;
    int from_ = 0;  // the changed stretch of the open block
    int to_ = 0;
};

}  // namespace ostrel::feedview::detail
