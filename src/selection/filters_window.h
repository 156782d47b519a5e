#pragma once
// The filters window: one row per saved filter (on/off, name, sentence, Save, Test,
// Delete) and a row that adds one. It edits the saved list in place, by position,
// and has it stored after every change; the feed is drawn again whenever what it
// shows may have changed.
#include <QWidget>
#include <functional>
#include <vector>

#include "app/themes.h"
#include "relay/records.h"
#include "selection/filter_list.h"
#include "util/json.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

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
    };

    struct Widgets {
        QLabel* test_note = nullptr;
        QLabel* empty_note = nullptr;  // shown instead of rows while there is no filter
        QLineEdit* add_name = nullptr;
        QLineEdit* add_sentence = nullptr;
        QPushButton* add = nullptr;
        QPushButton* close = nullptr;
    };

    static constexpr int WIDTH = 640;
    static constexpr int HEIGHT = 420;
    static constexpr int NAME_CHARS = 16;
    static constexpr int SENTENCE_CHARS = 30;

    // Coloured from `colors` and worded in the active language as they are now.
    FiltersWindow(QWidget* parent, const themes::Palette& colors, Hooks hooks);

    // Every widget in the colours of `colors` (a theme switch while the window is open).
    void apply_colors(const themes::Palette& colors);

    const std::vector<Row>& rows() const { return rows_; }
    const Widgets& widgets() const { return w_; }

  private:
    void draw_list();
    Row add_row(QWidget* list, size_t i, const Json& rule);
    QWidget* build_add_row();
    void follow(filters::EditEffect effect);

    void toggle(size_t i, bool on);
    void save(size_t i);
    void test(size_t i);
    void remove(size_t i);
    void add();

    Hooks hooks_;
    QScrollArea* list_area_ = nullptr;
    std::vector<Row> rows_;
    Widgets w_;
};

}  // namespace ostrel::selection
