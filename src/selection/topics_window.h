#pragma once
// The topics window: one tick box per topic of the taxonomy in force, children
// indented under their parent, ticked for the selected ids. Ticking or unticking a
// box reports (id, ticked) at once; the window keeps no selection of its own. Escape
// closes it, as Done does.
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "ui/themes.h"
#include "util/json.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace ostrel::selection {

class TopicsWindow : public QWidget {
  public:
    // A tick or an untick; unticking a topic unticks its sub-topics with it.
    using OnToggle = std::function<void(const std::vector<std::string>& ids, bool ticked)>;

    // Left padding of a tick box: ROOT_PAD for a topic, plus DEPTH_PAD for a sub-topic.
    static constexpr int ROOT_PAD = 16;
    static constexpr int DEPTH_PAD = 22;

    struct Row {
        std::string id;
        int depth = 0;
        QCheckBox* box = nullptr;
        Json entry;  // the taxonomy's entry, whose label the box shows
    };

    // Coloured from `colors` and labelled in the active language as they are now.
    TopicsWindow(QWidget* parent, const themes::Palette& colors, const Json& taxonomy,
                 const std::vector<std::string>& selected, OnToggle on_toggle);

    // Every widget in the colours of `colors` (a theme switch while the window is open).
    void apply_colors(const themes::Palette& colors);
    // Every text again in the active language, the topics' labels included.
    void relabel();

    const std::vector<Row>& rows() const { return rows_; }
    QPushButton* done_button() const { return done_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void add_row(const Json& entry, int depth, bool ticked);
    void toggled(std::size_t at, bool on);

    OnToggle on_toggle_;
    std::vector<Row> rows_;
    QLabel* heading_ = nullptr;
    QLabel* note_ = nullptr;
    QPushButton* done_ = nullptr;
};

}  // namespace ostrel::selection
