#pragma once
// The building block of every strip below the header: a row in fixed colours with a
// bold plain-text label at the left and a flat "✕" at the right edge.
#include <QFrame>
#include <functional>
#include <string>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace ostrel::banners {

struct StripColors {
    std::string bg;
    std::string fg;            // the label, the ✕ and any other text of the row
    std::string pressed = {};  // the ✕ while pressed; "" keeps the row colour
};

class StripRow : public QFrame {
  public:
    // `on_dismiss` runs on the UI thread when the ✕ is clicked.
    StripRow(QWidget* parent, std::function<void()> on_dismiss);

    void set_colors(const StripColors& colors);
    const StripColors& colors() const { return colors_; }
    void set_text(const std::string& text);
    // The ✕'s name again in the active language.
    void name_dismiss();

    QLabel* label() const { return label_; }
    QPushButton* dismiss_button() const { return dismiss_; }

    // Places a widget right after the label's text.
    void add_after_label(QWidget* widget, int right_margin);
    // Places a widget left of the ✕, after any placed there before.
    void add_before_dismiss(QWidget* widget, int margin_x);

  private:
    StripColors colors_;
    QHBoxLayout* layout_;
    QLabel* label_;
    QPushButton* dismiss_;
    int after_label_ = 0;
};

// Receives the value a ✕ dismissed, to be stored for good. UI thread.
using DismissedFn = std::function<void(const std::string& value)>;

// A strip that shows one value at a time (a holiday date, a weekend, a version) whose ✕
// dismisses that value for good; only the last dismissed value is remembered.
class DismissibleStrip : public StripRow {
  public:
    // The ✕: remembers the value shown last as dismissed, reports it, hides the strip.
    void dismiss();

    const std::string& dismissed() const { return dismissed_; }
    const std::string& shown_value() const { return shown_; }

  protected:
    // `dismissed`: the value dismissed before, from the configuration.
    DismissibleStrip(QWidget* parent, std::string dismissed, DismissedFn on_dismissed);
    // Remembers the value now shown; a hidden strip appears on top of the others.
    void show_value(std::string value);

  private:
    std::string dismissed_;
    DismissedFn on_dismissed_;
    std::string shown_;
};

// A flat, borderless button of a strip: `text` in `fg` on `bg`, bold 9 points, the given
// inner horizontal padding; `action` runs guarded on the UI thread.
QPushButton* strip_button(QWidget* parent, const std::string& text, const StripColors& colors, int pad_x,
                          std::function<void()> action);

// Shows a strip directly below the header: first in the box layout of its container
// (the strips already visible move down), then visible.
void show_on_top(QWidget* strip);

}  // namespace ostrel::banners
