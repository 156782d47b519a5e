#pragma once
// A passing offer to take back what was just done to the feed: a button over the upper
// right corner of its text, for a few seconds; a click runs the undo and the offer goes.
#include <QObject>
#include <QTimer>
#include <functional>
#include <string>

#include "ui/themes.h"

class QPushButton;
class QWidget;

namespace ostrel::feedview {

class UndoOffer : public QObject {
  public:
    static constexpr int SHOWN_MS = 10000;

    // `area` is what the button floats over; `undo` runs on its click.
    UndoOffer(QWidget& area, std::function<void()> undo);

    // Shows the offer with the text of catalogue key `key`, for SHOWN_MS from now.
    void offer(const char* key);
    void withdraw();
    bool offered() const;
    QPushButton* button() const { return button_; }

    void apply_colors(const themes::Palette& c);
    void relabel();

  private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void place();

    QWidget& area_;
    QPushButton* button_;
    QTimer timer_;
    const char* key_ = "";
};

}  // namespace ostrel::feedview
