#pragma once
// The zoom on screen: the views that follow it, the keys that change it (Ctrl+Plus,
// Ctrl+=, Ctrl+Minus, Ctrl+0 on each window that shows such a view, and Ctrl+wheel over
// the view), and the saved value. UI thread only.
#include <QObject>
#include <QPointer>
#include <memory>
#include <vector>

#include "feedview/zoom.h"

class QWidget;

namespace ostrel::config {
class Store;
}

namespace ostrel::feedview {

class TaggedTextView;

// Sets the view's text to `percent` of `base_points`: its font, and the sizes its tags
// give (their own sizes scaled alike).
void apply_zoom(TaggedTextView& view, double base_points, int percent);

class Zoom : public QObject {
  public:
    // The base size of the views' text, in points, at 100 %.
    static constexpr double BASE_POINTS = 10;

    // Starts from the stored zoom.
    explicit Zoom(std::shared_ptr<config::Store> conf);

    int percent() const { return percent_; }
    // The zoom after the step on every view that follows it; saved when it changed.
    void step(zoom::Step step);
    // From now on `view` follows the zoom (it takes the current one at once), Ctrl+wheel
    // over it steps, and `window` takes the zoom keys. Each is forgotten when it goes.
    void follow(QWidget& window, TaggedTextView& view);

  private:
    std::shared_ptr<config::Store> conf_;
    int percent_;
    std::vector<QPointer<TaggedTextView>> views_;
};

}  // namespace ostrel::feedview
