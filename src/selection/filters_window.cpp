/*
 * Builds and runs the window that edits the saved filter list. The constructor lays out a heading,
 * help text, a scrolling list of rows, an undo bar, the add row and a Close button. draw_list
 * rebuilds every row from hooks_.filters(), binding each row's buttons and entries to its
 * position. Each edit action checks the sentence first, then calls a filters edit function and
 * passes the returned EditEffect to follow, which persists and, when asked, rebuilds the feed. A
 * delete keeps the removed rule in deleted_ for undo, and the single-shot timer or the next edit
 * drops it.
 */
#include "selection/filters_window.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "i18n/i18n.h"
#include "selection/filters.h"
#include "ui/ui_thread.h"
#include "ui/widgets.h"
#include "ui/window_parts.h"

namespace ostrel::selection {

using ui::qs;
using ui::ss;

namespace {

// Width cap for the help text; the constructor adds 24 to it, the sum of the 12-pixel left and
// right margins it passes with the help label.
constexpr int HELP_WRAP = 600;

// A line entry sized to `chars` characters, filled with `text` (empty by default).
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

// A line under a row: hidden while it has nothing to say.
QLabel* note_label(QWidget* parent, const char* role) {
    QLabel* label = text_label(parent, "", ui::app_font(9), QMargins(2, 0, 0, 0), role);
    label->setWordWrap(true);
    label->hide();
    return label;
}

// Shows the label only while it has text, so an empty string both clears and hides it.
void set_note(QLabel* label, const std::string& text) {
    label->setText(qs(text));
    label->setVisible(!text.empty());
}

// Yields "" when the key is missing or its value is not text, so rows and the undo note never fail
// on a malformed record.
std::string text_field(const Json& rule, const char* key) {
    auto it = rule.find(key);
    return it != rule.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// draw_list runs last because it needs list_area_, and the undo timer must exist before any delete
// can start it.
FiltersWindow::FiltersWindow(QWidget* parent, const themes::Palette& colors, Hooks hooks)
    : QWidget(parent), hooks_(std::move(hooks)) {
    init_window(*this, QStringLiteral("filters_win"), i18n::t("filters.title"), colors);
    resize(WIDTH, HEIGHT);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    w_.heading = text_label(this, i18n::t("filters.title"), ui::app_font(12, true), QMargins(12, 10, 12, 2));
    layout->addWidget(w_.heading);
    w_.help = text_label(this, i18n::t("filters.help"), ui::app_font(9), QMargins(12, 0, 12, 0));
    w_.help->setWordWrap(true);
    w_.help->setMaximumWidth(HELP_WRAP + 24);
    layout->addWidget(w_.help);

    // Resizable, so the list widget takes the viewport's width; the stretch that draw_list adds
    // keeps rows at the top.
    list_area_ = new QScrollArea(this);
    list_area_->setFrameShape(QFrame::NoFrame);
    list_area_->setWidgetResizable(true);
    list_area_->viewport()->setAutoFillBackground(false);  // the window's background shows through
    auto* list_frame = new QVBoxLayout();
    list_frame->setContentsMargins(12, 8, 12, 8);
    list_frame->addWidget(list_area_);
    layout->addLayout(list_frame, 1);

    layout->addWidget(build_undo_bar());
    layout->addWidget(build_add_row());

    w_.close = flat_button(this, i18n::t("filters.close"), 6);
    connect(w_.close, &QPushButton::clicked, this, ui::guarded([this] { close(); }));
    auto* close_row = new QHBoxLayout();
    close_row->setContentsMargins(12, 0, 12, 8);
    close_row->addStretch(1);
    close_row->addWidget(w_.close);
    layout->addLayout(close_row);

    // Single-shot: one delete offers undo once, and remove restarts it for the next delete.
    undo_timer_ = new QTimer(this);
    undo_timer_->setSingleShot(true);
    undo_timer_->setInterval(UNDO_MS);
    connect(undo_timer_, &QTimer::timeout, this, ui::guarded([this] { forget_deleted(); }));

    draw_list();
}

// The new interval applies from the next start of the timer.
void FiltersWindow::set_undo_period(int ms) { undo_timer_->setInterval(ms); }

QWidget* FiltersWindow::build_undo_bar() {
    w_.undo_bar = new QWidget(this);
    auto* layout = row_layout(w_.undo_bar, QMargins(12, 0, 12, 6));
    w_.undo_note = text_label(w_.undo_bar, "", ui::app_font(9), QMargins());
    w_.undo = flat_button(w_.undo_bar, i18n::t("filters.undo"), 6);
    connect(w_.undo, &QPushButton::clicked, this, ui::guarded([this] { undo(); }));
    layout->addWidget(w_.undo_note);
    layout->addWidget(w_.undo);
    layout->addStretch(1);
    w_.undo_bar->hide();
    return w_.undo_bar;
}

QWidget* FiltersWindow::build_add_row() {
    auto* frame = new QWidget(this);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(12, 0, 12, 8);
    column->setSpacing(1);

    w_.add_name = entry(frame, NAME_CHARS);
    // The name entry gets the "dim" role.
    set_role(w_.add_name, "dim");  // the name is optional: its entry is the dimmed one
    w_.add_sentence = entry(frame, SENTENCE_CHARS);
    w_.add = flat_button(frame, i18n::t("filters.add"), 6);
    connect(w_.add, &QPushButton::clicked, this, ui::guarded([this] { add(); }));
    for (QLineEdit* field : {w_.add_name, w_.add_sentence}) {
        connect(field, &QLineEdit::returnPressed, this, ui::guarded([this] { add(); }));
    }
    // The assignment empties add_error_key_ and passes that same empty string to set_note, so the
    // reason is hidden and relabel will not show it again.
    connect(w_.add_sentence, &QLineEdit::textChanged, this,
            ui::guarded([this] { set_note(w_.add_error, add_error_key_ = ""); }));

    // The captions sit over their entries, as wide as they are.
    auto* captions = new QHBoxLayout();
    captions->setContentsMargins(0, 0, 0, 0);
    captions->setSpacing(4);
    w_.name_caption = text_label(frame, i18n::t("filters.name"), ui::app_font(9), QMargins(), "dim");
    w_.sentence_caption = text_label(frame, i18n::t("filters.sentence"), ui::app_font(9), QMargins(), "dim");
    // Read after entry() has set the entries' widths, so each caption spans its entry exactly.
    w_.name_caption->setFixedWidth(w_.add_name->width());
    w_.sentence_caption->setFixedWidth(w_.add_sentence->width());
    // Buddies tie each caption to its entry, so a mnemonic on the caption moves focus there.
    w_.name_caption->setBuddy(w_.add_name);
    w_.sentence_caption->setBuddy(w_.add_sentence);
    captions->addWidget(w_.name_caption);
    captions->addWidget(w_.sentence_caption);
    captions->addStretch(1);
    w_.add_name->setAccessibleName(qs(i18n::t("filters.name")));
    w_.add_sentence->setAccessibleName(qs(i18n::t("filters.sentence")));

    auto* fields = new QHBoxLayout();
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(4);
    fields->addWidget(w_.add_name);
    fields->addWidget(w_.add_sentence);
    fields->addWidget(w_.add);
    fields->addStretch(1);

    w_.add_error = note_label(frame, "error");
    column->addLayout(captions);
    column->addLayout(fields);
    column->addWidget(w_.add_error);
    return frame;
}

void FiltersWindow::draw_list() {
    // The old rows go later: this may run from a click on one of their buttons.
    if (QWidget* old = list_area_->takeWidget()) old->deleteLater();
    // Rows are rebuilt from scratch, so row i always stands for saved[i]. Lambdas of old rows
    // capture indexes into the old list.
    rows_.clear();
    // Reset so relabel does not touch the note of a list that is being replaced.
    w_.empty_note = nullptr;

    auto* list = new QWidget();
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const Json& saved = hooks_.filters();
    // A stored value that is not an array counts as no filters: the empty note is shown and no row
    // is made.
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

void FiltersWindow::relabel() {
    setWindowTitle(qs(i18n::t("filters.title")));
    w_.heading->setText(qs(i18n::t("filters.title")));
    w_.help->setText(qs(i18n::t("filters.help")));
    if (w_.empty_note) w_.empty_note->setText(qs(i18n::t("filters.empty")));
    for (Row& row : rows_) {
        set_plain_text(row.save, i18n::t("filters.save"));
        set_plain_text(row.test, i18n::t("filters.test"));
        set_plain_text(row.remove, i18n::t("filters.delete"));
        row.name->setAccessibleName(qs(i18n::t("filters.name")));
        row.sentence->setAccessibleName(qs(i18n::t("filters.sentence")));
        // Test's count is cleared rather than translated.
        set_note(row.count, "");
        // Only a reason that is still showing is retranslated, by its stored key.
        if (!row.error_key.empty()) set_note(row.error, i18n::t(row.error_key));
    }
    if (deleted_) w_.undo_note->setText(qs(i18n::t("filters.deleted", {{"name", text_field(deleted_->rule, "name")}})));
    set_plain_text(w_.undo, i18n::t("filters.undo"));
    w_.name_caption->setText(qs(i18n::t("filters.name")));
    w_.sentence_caption->setText(qs(i18n::t("filters.sentence")));
    w_.add_name->setAccessibleName(qs(i18n::t("filters.name")));
    w_.add_sentence->setAccessibleName(qs(i18n::t("filters.sentence")));
    set_plain_text(w_.add, i18n::t("filters.add"));
    if (!add_error_key_.empty()) set_note(w_.add_error, i18n::t(add_error_key_));
    set_plain_text(w_.close, i18n::t("filters.close"));
}

void FiltersWindow::keyPressEvent(QKeyEvent* event) {
    // Only a bare Escape closes the window. Escape with a modifier goes on to QWidget's handling.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

FiltersWindow::Row FiltersWindow::add_row(QWidget* list, size_t i, const Json& rule) {
    auto* frame = new QWidget(list);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 2, 0, 2);
    column->setSpacing(1);
    auto* layout = new QHBoxLayout();
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    Row row;
    row.active = new QCheckBox(frame);
    row.active->setChecked(filters::is_active_rule(rule));
    row.active->setFocusPolicy(Qt::StrongFocus);
    row.name = entry(frame, NAME_CHARS, text_field(rule, "name"));
    row.sentence = entry(frame, SENTENCE_CHARS, text_field(rule, "sentence"));
    row.name->setAccessibleName(qs(i18n::t("filters.name")));
    row.sentence->setAccessibleName(qs(i18n::t("filters.sentence")));
    row.save = flat_button(frame, i18n::t("filters.save"), 6);
    row.test = flat_button(frame, i18n::t("filters.test"), 6);
    row.remove = flat_button(frame, i18n::t("filters.delete"), 6);
    for (QWidget* widget :
         std::initializer_list<QWidget*>{row.active, row.name, row.sentence, row.save, row.test, row.remove}) {
        layout->addWidget(widget);
    }
    layout->addStretch(1);
    row.count = note_label(frame, "link");
    row.error = note_label(frame, "error");
    column->addLayout(layout);
    column->addWidget(row.count);
    column->addWidget(row.error);
    // draw_list gave `list` a QVBoxLayout, so the cast holds.
    static_cast<QVBoxLayout*>(list->layout())->addWidget(frame);

    // toggled carries a bool, so the guard is applied inside a lambda that takes it.
    connect(row.active, &QCheckBox::toggled, this, [this, i](bool on) { ui::guard([&] { toggle(i, on); }); });
    connect(row.save, &QPushButton::clicked, this, ui::guarded([this, i] { save(i); }));
    connect(row.test, &QPushButton::clicked, this, ui::guarded([this, i] { test(i); }));
    connect(row.remove, &QPushButton::clicked, this, ui::guarded([this, i] { remove(i); }));
    for (QLineEdit* field : {row.name, row.sentence}) {
        connect(field, &QLineEdit::returnPressed, this, ui::guarded([this, i] { save(i); }));
        // What Test counted was the text before.
        connect(field, &QLineEdit::textChanged, this, ui::guarded([this, i] {
                    // The bounds check lets a signal from an old row, still alive until
                    // deleteLater, fire after rows_ has shrunk or been rebuilt, without indexing
                    // past the end.
                    if (i < rows_.size()) set_note(rows_[i].count, "");
                }));
    }
    connect(row.sentence, &QLineEdit::textChanged, this, ui::guarded([this, i] {
                if (i < rows_.size()) set_note(rows_[i].error, rows_[i].error_key = "");
            }));
    return row;
}

void FiltersWindow::follow(filters::EditEffect effect) {
    // With nothing changed, nothing is stored. store_and_rebuild also redraws the feed; any other
    // effect is only persisted.
    if (effect == filters::EditEffect::nothing) return;
    hooks_.persist();
    if (effect == filters::EditEffect::store_and_rebuild) hooks_.rebuild();
}

bool FiltersWindow::accept_sentence(QLabel* label, std::string& shown_key, const std::string& sentence) {
    const auto flaw = filters::check(sentence);
    // The key is kept alongside the label so relabel can retranslate the reason later.
    shown_key = flaw.value_or("");
    set_note(label, flaw ? i18n::t(*flaw) : "");
    return !flaw;
}

// Also called by every edit: once the list changes again, the remembered position may no longer
// fit it, so undo is withdrawn.
void FiltersWindow::forget_deleted() {
    deleted_.reset();
    undo_timer_->stop();
    w_.undo_bar->hide();
}

// The row is not redrawn: the checkbox already shows the new state.
void FiltersWindow::toggle(size_t i, bool on) {
    forget_deleted();
    follow(filters::set_active(hooks_.filters(), i, on));
}

void FiltersWindow::save(size_t i) {
    Row& row = rows_.at(i);
    const std::string sentence = ss(row.sentence->text());
    // A refused sentence leaves the saved list and any pending undo untouched.
    if (!accept_sentence(row.error, row.error_key, sentence)) return;
    forget_deleted();
    follow(filters::save_rule(hooks_.filters(), i, ss(row.name->text()), sentence));
}

void FiltersWindow::test(size_t i) {
    Row& row = rows_.at(i);
    const std::string sentence = ss(row.sentence->text());
    // Cleared first, so a refused sentence leaves no stale count.
    set_note(row.count, "");
    if (!accept_sentence(row.error, row.error_key, sentence)) return;
    size_t n = 0;
    size_t total = 0;
    // For example, 3 of 12 remembered items matching gives n = 3, total = 12 in the message.
    hooks_.for_each_item([&](const feed::NewsItem& item) {
        ++total;
        if (filters::matches_sentence(item, sentence)) ++n;
    });
    set_note(row.count, i18n::t("filters.test_result", {{"n", std::to_string(n)}, {"total", std::to_string(total)}}));
}

void FiltersWindow::remove(size_t i) {
    const Json& saved = hooks_.filters();
    // The rule is copied before delete_rule changes the list; afterwards saved[i] would be a
    // different filter or out of range.
    Json rule = saved.is_array() && i < saved.size() ? saved[i] : Json();
    const auto effect = filters::delete_rule(hooks_.filters(), i);
    if (effect == filters::EditEffect::nothing) return;
    follow(effect);
    // Redrawn after the list has changed, so the rows match the new positions.
    draw_list();
    // Set after draw_list and after follow, so the undo bar describes the filter just removed.
    deleted_ = Deleted{i, std::move(rule)};
    w_.undo_note->setText(qs(i18n::t("filters.deleted", {{"name", text_field(deleted_->rule, "name")}})));
    w_.undo_bar->show();
    undo_timer_->start();
}

void FiltersWindow::undo() {
    if (!deleted_) return;
    // Moved out before forget_deleted resets the optional; otherwise the rule would be lost.
    const Deleted back = std::move(*deleted_);
    forget_deleted();
    // The rule goes back at its old position `back.at`.
    const auto effect = filters::insert_rule(hooks_.filters(), back.at, back.rule);
    if (effect == filters::EditEffect::nothing) return;
    follow(effect);
    draw_list();
}

void FiltersWindow::add() {
    const std::string sentence = ss(w_.add_sentence->text());
    if (!accept_sentence(w_.add_error, add_error_key_, sentence)) return;
    // Unlike save, a pending undo survives when add_rule reports no change.
    const auto effect = filters::add_rule(hooks_.filters(), ss(w_.add_name->text()), sentence);
    if (effect == filters::EditEffect::nothing) return;
    forget_deleted();
    // Persisted and redrawn here instead of through follow, so the entries are cleared and the
    // list redrawn before the feed is rebuilt.
    hooks_.persist();
    w_.add_name->clear();
    w_.add_sentence->clear();
    draw_list();
    hooks_.rebuild();
}

}  // namespace ostrel::selection
