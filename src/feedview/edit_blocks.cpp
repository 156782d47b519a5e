#include "feedview/edit_blocks.h"
#include <algorithm>

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace ostrel::feedview::detail {

namespace {

// A block's layout normally drops its shaped glyphs once laid out, and every paint then
// shapes the text again; for a colour emoji (the actions of each item) that means
// decoding its bitmap. Changed blocks keep their glyphs, at most this many per edit
// block: enough for the items of a pump pass, and a rebuild keeps only the top of the
// feed, which is what is on screen.
constexpr int MAX_KEPT = 64;

}  // namespace

void EditBlocks::touch(int pos) {
    if (open_ && dirty_ && (pos < from_ || pos > to_)) {
        close();
    }
    open();
    if (!dirty_) {
        from_ = to_ = pos;
        dirty_ = true;
    }
}

void EditBlocks::inserted(int length) { to_ += length; }

void EditBlocks::removed(int from, int length) { to_ = std::max({from_, from, to_ - length}); }

void EditBlocks::open() {
    if (!open_) {
        cursor_.beginEditBlock();
        open_ = true;
    }
}

void EditBlocks::close() {
    if (open_) {
        if (dirty_) keep_shaping(from_, to_);
        open_ = false;
        dirty_ = false;
        cursor_.endEditBlock();
    }
}

void EditBlocks::keep_shaping(int from, int to) {
    QTextDocument* doc = cursor_.document();
    int kept = 0;
    for (QTextBlock block = doc->findBlock(from); block.isValid() && block.position() <= to && kept < MAX_KEPT;
         block = block.next(), ++kept) {
        block.layout()->setCacheEnabled(true);
    }
}

}  // namespace ostrel::feedview::detail
