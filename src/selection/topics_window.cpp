/*
 * Builds a window of tick boxes, one per entry of tag_display_order, with sub-topics indented and
 * marked. Each box starts ticked when its id is in the selection given at construction. Rows are
 * kept in display order, and each box's toggled signal carries its row index to toggled. On an
 * untick, toggled also clears the ticked rows beneath it with their signals blocked and reports
 * all the ids in one on_toggle_ call. relabel rebuilds every label from the stored entries; Done
 * and an unmodified Escape both close the window.
 */
#include "selection/topics_window.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

#include "i18n/i18n.h"
#include "selection/topics.h"
#include "ui/ui_thread.h"
#include "ui/widgets.h"
#include "ui/window_parts.h"

namespace ostrel::selection {

namespace {

constexpr const char* CHILD_MARK = "└ ";

std::string box_text(const Json& entry, int depth) {
    std::string text = depth > 0 ? CHILD_MARK : "";
    text += topics::tag_label(entry);
    // Financial topics get a translated suffix after their label.
    if (truthy(entry.value("is_financial", Json(false)))) text += i18n::t("topics.market_suffix");
    return text;
}

}  // namespace

TopicsWindow::TopicsWindow(QWidget* parent, const themes::Palette& colors, const Json& taxonomy,
                           const std::vector<std::string>& selected, OnToggle on_toggle)
    : QWidget(parent), on_toggle_(std::move(on_toggle)) {
    init_window(*this, QStringLiteral("topics_win"), i18n::t("topics.title"), colors);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    heading_ = text_label(this, i18n::t("topics.heading"), ui::app_font(10, true), QMargins(12, 12, 12, 2));
    note_ = text_label(this, i18n::t("topics.note"), ui::app_font(9), QMargins(12, 0, 12, 8), "dim");
    layout->addWidget(heading_);
    layout->addWidget(note_);

    for (const auto& [entry, depth] : topics::tag_display_order(taxonomy)) {
        // tag_display_order lists only entries with a non-empty text id, so this get<std::string>
        // finds one.
        const std::string id = entry["id"].get<std::string>();
        add_row(entry, depth, std::find(selected.begin(), selected.end(), id) != selected.end());
    }

    done_ = flat_button(this, i18n::t("topics.done"), 12);
    connect(done_, &QPushButton::clicked, this, ui::guarded([this] { close(); }));
    auto* done_row = new QHBoxLayout();
    done_row->setContentsMargins(12, 12, 12, 12);
    done_row->addStretch(1);
    done_row->addWidget(done_);
    layout->addLayout(done_row);

    // Focus starts on the first box so the list can be used from the keyboard.
    if (!rows_.empty()) rows_.front().box->setFocus();
}

void TopicsWindow::apply_colors(const themes::Palette& colors) { apply_window_colors(*this, colors); }

void TopicsWindow::relabel() {
    setWindowTitle(ui::qs(i18n::t("topics.title")));
    heading_->setText(ui::qs(i18n::t("topics.heading")));
    note_->setText(ui::qs(i18n::t("topics.note")));
    for (const Row& row : rows_) set_plain_text(row.box, box_text(row.entry, row.depth));
    set_plain_text(done_, i18n::t("topics.done"));
}

void TopicsWindow::keyPressEvent(QKeyEvent* event) {
    // Escape with any modifier held falls through to the base handler.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TopicsWindow::add_row(const Json& entry, int depth, bool ticked) {
    auto* box = new QCheckBox(this);
    set_plain_text(box, box_text(entry, depth));
    box->setChecked(ticked);
    auto* row = new QHBoxLayout();
    // Depth 0 gives 16 px of left padding and depth 1 gives 38 px.
    row->setContentsMargins(ROOT_PAD + DEPTH_PAD * depth, 1, 8, 1);
    row->addWidget(box);
    // Rows are appended to the constructor's vertical layout after the heading and note, before
    // the Done row is added.
    static_cast<QVBoxLayout*>(layout())->addLayout(row);

    // The row index is captured instead of a pointer; rows_ only grows, so the index stays valid.
    const std::size_t at = rows_.size();
    connect(box, &QCheckBox::toggled, this, [this, at](bool on) { ui::guard([&] { toggled(at, on); }); });
    rows_.push_back(Row{entry["id"].get<std::string>(), depth, box, entry});
}

// Unticking a topic unticks the sub-topics listed under it, reported as one change.
void TopicsWindow::toggled(std::size_t at, bool on) {
    std::vector<std::string> ids{rows_[at].id};
    // The scan stops at the first row no deeper than the unticked one, the next root; a tick
    // reports only its own id.
    for (std::size_t i = at + 1; !on && i < rows_.size() && rows_[i].depth > rows_[at].depth; ++i) {
        if (!rows_[i].box->isChecked()) continue;
        // Blocked so that clearing a child emits no toggled of its own; children already unticked
        // are skipped and not reported.
        const QSignalBlocker quiet(rows_[i].box);
        rows_[i].box->setChecked(false);
        ids.push_back(rows_[i].id);
    }
    if (on_toggle_) on_toggle_(ids, on);
}

}  // namespace ostrel::selection
