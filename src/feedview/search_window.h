#pragma once
// The search results window: the summary line above its own tagged view. It takes the
// palette in force when it opens and again at each theme switch while it is open, and is
// reused while it stays open; the search controller opens it, feeds it and reacts to its
// closing.
#include <QColor>
#include <QWidget>
#include <functional>
#include <string>

#include "ui/themes.h"

class QLabel;

namespace ostrel::feedview {

class TaggedTextView;

class SearchWindow : public QWidget {
  public:
    // A top-level window over `parent`; `on_close` runs (on the UI thread) when the user
    // closes it.
    SearchWindow(QWidget* parent, const themes::Palette& c, std::function<void()> on_close);

    // The palette on the window, its results and every result already drawn.
    void apply_colors(const themes::Palette& c);
    void set_summary(const std::string& text);
    QLabel* summary_label() const { return summary_; }
    TaggedTextView& results() { return *results_; }
    // The results' accessible name in the active language.
    void name_results();
    const QColor& link_fg() const { return link_fg_; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    QLabel* summary_;
    TaggedTextView* results_;
    QColor link_fg_;
    std::function<void()> on_close_;
};

}  // namespace ostrel::feedview
