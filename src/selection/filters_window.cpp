#include "selection/filters_window.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/ui_thread.h"
#include "app/widgets.h"
#include "i18n/i18n.h"
#include "selection/filters.h"
#include "selection/window_parts.h"

namespace ostrel::selection {

using ui::qs;
using ui::ss;

namespace {

constexpr int HELP_WRAP = 600;

QLineEdit* entry(QWidget* parent, int chars, const std::string& text = {}) {
    auto* line = new QLineEdit(qs(text), parent);
    set_width_chars(line, chars);
    return line;
}

// A frame whose widgets sit side by side from the left, two pixels apart.
QHBoxLayout* row_layout(QWidget* frame, QMargins margins) {
    auto* layout = new QHBoxLayout(frame);
    layout->setContentsMargins(margins);
    layout->setSpacing(4);
    return layout;
}

std::string text_field(const Json& rule, const char* key) {
    auto it = rule.find(key);
    return it != rule.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

FiltersWindow::FiltersWindow(QWidget* parent, const themes::Palette& colors, Hooks hooks)
    : QWidget(parent), hooks_(std::move(hooks)) {
    init_window(*this, QStringLiteral("filters_win"), i18n::t("filters.title"), colors);
    resize(WIDTH, HEIGHT);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(text_label(this, i18n::t("filters.title"), ui::app_font(12, true), QMargins(12, 10, 12, 2)));
    QLabel* help = text_label(this, i18n::t("filters.help"), ui::app_font(9), QMargins(12, 0, 12, 0));
    help->setWordWrap(true);
    help->setMaximumWidth(HELP_WRAP + 24);
    layout->addWidget(help);

    list_area_ = new QScrollArea(this);
    list_area_->setFrameShape(QFrame::NoFrame);
    list_area_->setWidgetResizable(true);
    list_area_->viewport()->setAutoFillBackground(false);  // the window's background shows through
    auto* list_frame = new QVBoxLayout();
    list_frame->setContentsMargins(12, 8, 12, 8);
    list_frame->addWidget(list_area_);
    layout->addLayout(list_frame, 1);

    w_.test_note = text_label(this, "", ui::app_font(9), QMargins(12, 0, 12, 0), "link");
    layout->addWidget(w_.test_note);
    layout->addWidget(build_add_row());

    w_.close = flat_button(this, i18n::t("filters.close"), 6);
    connect(w_.close, &QPushButton::clicked, this, ui::guarded([this] { close(); }));
    auto* close_row = new QHBoxLayout();
    close_row->setContentsMargins(12, 0, 12, 8);
    close_row->addStretch(1);
    close_row->addWidget(w_.close);
    layout->addLayout(close_row);

    draw_list();
}

QWidget* FiltersWindow::build_add_row() {
    auto* frame = new QWidget(this);
    auto* layout = row_layout(frame, QMargins(12, 0, 12, 8));
    w_.add_name = entry(frame, NAME_CHARS);
    set_role(w_.add_name, "dim");  // the name is optional: its entry is the dimmed one
    w_.add_sentence = entry(frame, SENTENCE_CHARS);
    w_.add = flat_button(frame, i18n::t("filters.add"), 6);
    connect(w_.add, &QPushButton::clicked, this, ui::guarded([this] { add(); }));
    layout->addWidget(w_.add_name);
    layout->addWidget(w_.add_sentence);
    layout->addWidget(w_.add);
    layout->addStretch(1);
    return frame;
}

void FiltersWindow::draw_list() {
    // The old rows go later: this may run from a click on one of their buttons.
    if (QWidget* old = list_area_->takeWidget()) old->deleteLater();
    rows_.clear();
    w_.empty_note = nullptr;

    auto* list = new QWidget();
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const Json& saved = hooks_.filters();
    if (!saved.is_array() || saved.empty()) {
        w_.empty_note = text_label(list, i18n::t("filters.empty"), font(), QMargins());
        layout->addWidget(w_.empty_note);
    } else {
        for (size_t i = 0; i < saved.size(); ++i) rows_.push_back(add_row(list, i, saved[i]));
    }
    layout->addStretch(1);
    list_area_->setWidget(list);
    list->setAutoFillBackground(false);
}

void FiltersWindow::apply_colors(const themes::Palette& colors) { apply_window_colors(*this, colors); }

FiltersWindow::Row FiltersWindow::add_row(QWidget* list, size_t i, const Json& rule) {
    auto* frame = new QWidget(list);
    auto* layout = row_layout(frame, QMargins(0, 2, 0, 2));
    Row row;
    row.active = new QCheckBox(frame);
    row.active->setChecked(filters::is_active_rule(rule));
    row.active->setFocusPolicy(Qt::StrongFocus);
    row.name = entry(frame, NAME_CHARS, text_field(rule, "name"));
    row.sentence = entry(frame, SENTENCE_CHARS, text_field(rule, "sentence"));
    row.save = flat_button(frame, i18n::t("filters.save"), 6);
    row.test = flat_button(frame, i18n::t("filters.test"), 6);
    row.remove = flat_button(frame, i18n::t("filters.delete"), 6);
    for (QWidget* widget :
         std::initializer_list<QWidget*>{row.active, row.name, row.sentence, row.save, row.test, row.remove}) {
        layout->addWidget(widget);
    }
    layout->addStretch(1);
    static_cast<QVBoxLayout*>(list->layout())->addWidget(frame);

    connect(row.active, &QCheckBox::toggled, this, [this, i](bool on) { ui::guard([&] { toggle(i, on); }); });
    connect(row.save, &QPushButton::clicked, this, ui::guarded([this, i] { save(i); }));
    connect(row.test, &QPushButton::clicked, this, ui::guarded([this, i] { test(i); }));
    connect(row.remove, &QPushButton::clicked, this, ui::guarded([this, i] { remove(i); }));
    return row;
}

void FiltersWindow::follow(filters::EditEffect effect) {
    if (effect == filters::EditEffect::nothing) return;
    hooks_.persist();
    if (effect == filters::EditEffect::store_and_rebuild) hooks_.rebuild();
}

void FiltersWindow::toggle(size_t i, bool on) { follow(filters::set_active(hooks_.filters(), i, on)); }

void FiltersWindow::save(size_t i) {
    const Row& row = rows_.at(i);
    follow(filters::save_rule(hooks_.filters(), i, ss(row.name->text()), ss(row.sentence->text())));
}

void FiltersWindow::test(size_t i) {
    const std::string sentence = ss(rows_.at(i).sentence->text());
    size_t n = 0;
    size_t total = 0;
    hooks_.for_each_item([&](const feed::NewsItem& item) {
        ++total;
        if (filters::matches_sentence(item, sentence)) ++n;
    });
    w_.test_note->setText(
        qs(i18n::t("filters.test_result", {{"n", std::to_string(n)}, {"total", std::to_string(total)}})));
}

void FiltersWindow::remove(size_t i) {
    const auto effect = filters::delete_rule(hooks_.filters(), i);
    follow(effect);
    if (effect != filters::EditEffect::nothing) draw_list();
}

void FiltersWindow::add() {
    const auto effect = filters::add_rule(hooks_.filters(), ss(w_.add_name->text()), ss(w_.add_sentence->text()));
    if (effect == filters::EditEffect::nothing) return;
    hooks_.persist();
    w_.add_name->clear();
    w_.add_sentence->clear();
    draw_list();
    hooks_.rebuild();
}

}  // namespace ostrel::selection
