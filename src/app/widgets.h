#pragma once
// Small widgets and styling helpers of the main window.
#include <QLabel>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>

namespace ostrel::ui {

// The window's font family; "Segoe UI" with platform fallbacks (and colour emoji).
QFont app_font(int point_size, bool bold = false);
void install_font_fallbacks();

QString qs(const std::string& text);
std::string ss(const QString& text);

// A label that calls `on_click` when clicked with the left button, with a hand cursor.
class ClickLabel : public QLabel {
public:
    explicit ClickLabel(QWidget* parent = nullptr);
    void set_on_click(std::function<void()> on_click) { on_click_ = std::move(on_click); }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> on_click_;
};

// Colours a widget through its style sheet: text `fg` on `bg`; `active_bg` for the
// hovered and pressed states of buttons. Empty values leave that colour alone.
void set_colors(QWidget* widget, const std::string& fg, const std::string& bg,
                const std::string& active_bg = {});

// A flat, borderless button with the given inner horizontal padding.
void make_flat(QWidget* button, int pad_x);

}  // namespace ostrel::ui
