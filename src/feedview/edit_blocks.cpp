#include "feedview/edit_blocks.h"
#include <algorithm>

namespace ostrel::feedview::detail {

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
        open_ = false;
        dirty_ = false;
        cursor_.endEditBlock();
    }
}

}  // namespace ostrel::feedview::detail
