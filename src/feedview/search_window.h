#pragma once
// The search results window: the summary line above its own tagged view. It takes the
// palette in force when it opens and again at each theme switch while it is open, and is
// reused while it stays open; App's operations open it, feed it and react to its closing.
#include <QColor>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

#include "app/themes.h"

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
    const QColor& link_fg() const { return link_fg_; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    QLabel* summary_;
    TaggedTextView* results_;
    QColor link_fg_;
    std::function<void()> on_close_;
};

// The search feature's state: its window and the bookkeeping of its requests.
struct SearchView {
    QPointer<SearchWindow> win;
    std::string summary;              // the summary the share feedback returns to
    std::uint64_t latest_search = 0;  // replies to older searches are dropped
    int help_generation = 0;          // a pending hide of the help is void once this moves
    int feedback_generation = 0;
    int in_flight = 0;
};

}  // namespace ostrel::feedview
