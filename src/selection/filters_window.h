#pragma once
// The filters window: one row per saved filter (on/off, name, sentence, Save, Test,
// Delete) and a row that adds one, under captions naming its two entries. It edits the
// saved list in place, by position, and has it stored after every change; the feed is
// drawn again whenever what it shows may have changed. Enter in an entry saves its row
// (adds, in the add row); Escape closes the window. A sentence off the grammar is
// refused with its reason under the row; Test's count shows under its row until the
// row's text changes; a delete can be undone until the next edit or UNDO_MS.
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "relay/records.h"
#include "selection/filter_list.h"
#include "ui/themes.h"
#include "util/json.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTimer;

namespace ostrel::selection {

class FiltersWindow : public QWidget {
  public:
    using ItemFn = std::function<void(const feed::NewsItem&)>;

    struct Hooks {
        // The saved list (FilterRule records) the window edits; outlives the window.
        std::function<Json&()> filters;
        // Cleans, stores and saves the list; called after every change.
        std::function<void()> persist;
        // Draws the feed again from the remembered items under the saved filters.
        std::function<void()> rebuild;
        // Calls its argument with each remembered item (what Test counts over).
        std::function<void(const ItemFn&)> for_each_item;
    };

    // One row of the list, for the filter at the same position.
    struct Row {
        QCheckBox* active = nullptr;
        QLineEdit* name = nullptr;
        QLineEdit* sentence = nullptr;
        QPushButton* save = nullptr;
        QPushButton* test = nullptr;
        QPushButton* remove = nullptr;
        QLabel* count = nullptr;  // Test's count, on a line of its own under the row
        QLabel* error = nullptr;  // why the sentence was refused, in the error colour
        std::string error_key;    // the message key of `error`'s reason, "" when none
    };

    struct Widgets {
        QLabel* heading = nullptr;
        QLabel* help = nullptr;
        QLabel* empty_note = nullptr;  // shown instead of rows while there is no filter
        QWidget* undo_bar = nullptr;   // shown after a delete, until the next edit or UNDO_MS
        QLabel* undo_note = nullptr;
        QPushButton* undo = nullptr;
        QLabel* name_caption = nullptr;      // above the add row's name entry
        QLabel* sentence_caption = nullptr;  // above the add row's sentence entry
        QLineEdit* add_name = nullptr;
        QLineEdit* add_sentence = nullptr;
        QPushButton* add = nullptr;
        QLabel* add_error = nullptr;  // why the add row's sentence was refused
        QPushButton* close = nullptr;
    };

    static constexpr int WIDTH = 640;
    static constexpr int HEIGHT = 420;
    static constexpr int NAME_CHARS = 16;
    static constexpr int SENTENCE_CHARS = 30;
    static constexpr int UNDO_MS = 10'000;

    // Coloured from `colors` and worded in the active language as they are now.
    FiltersWindow(QWidget* parent, const themes::Palette& colors, Hooks hooks);

    // Every widget in the colours of `colors` (a theme switch while the window is open).
    void apply_colors(const themes::Palette& colors);
    // Every text again in the active language (Test's counts, which follow the
    // language of the items, are cleared).
    void relabel();
    // How long the undo of a delete is offered (tests shorten it).
    void set_undo_period(int ms);

    const std::vector<Row>& rows() const { return rows_; }
    const Widgets& widgets() const { return w_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // A deleted filter and where it was, while its undo is offered.
    struct Deleted {
        size_t at = 0;
        Json rule;
    };

    void draw_list();
    Row add_row(QWidget* list, size_t i, const Json& rule);
    QWidget* build_add_row();
    QWidget* build_undo_bar();
    void follow(filters::EditEffect effect);
    // The sentence's flaw shown in `label` (hidden when there is none); true when sound.
    bool accept_sentence(QLabel* label, std::string& shown_key, const std::string& sentence);
    void forget_deleted();

    void toggle(size_t i, bool on);
    void save(size_t i);
    void test(size_t i);
    void remove(size_t i);
    void undo();
    void add();

    Hooks hooks_;
    QScrollArea* list_area_ = nullptr;
    std::vector<Row> rows_;
    Widgets w_;
    std::string add_error_key_;
    std::optional<Deleted> deleted_;
    QTimer* undo_timer_ = nullptr;
};

}  // namespace ostrel::selection
