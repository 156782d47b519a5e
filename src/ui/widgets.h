#pragma once
// Small widgets and styling helpers that every window of the client shares.
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>

class QHBoxLayout;

namespace ostrel::ui {

// The client's one font family, with platform fallbacks (and colour emoji).
inline constexpr const char* FONT_FAMILY = "Segoe UI";
QFont app_font(int point_size, bool bold = false);
void install_font_fallbacks();

QString qs(const std::string& text);
std::string ss(const QString& text);

// A label that calls `on_click` when clicked with the left button, with a hand cursor,
// or with Space or Enter while it has the focus (Tab reaches it; a click does not give
// it the focus, which goes to the click's focus target when there is one).
class ClickLabel : public QLabel {
  public:
    explicit ClickLabel(QWidget* parent = nullptr);
    void set_on_click(std::function<void()> on_click) { on_click_ = std::move(on_click); }
    void set_click_focus(QWidget* target) { click_focus_ = target; }

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    std::function<void()> on_click_;
    QPointer<QWidget> click_focus_;
};

// A one-line label that may be narrower than its text: it shows as much as fits, ending
// in "…", and then carries the whole text as its tooltip. text() is always the whole text.
class ElidingLabel : public QLabel {
  public:
    explicit ElidingLabel(const QString& text, QWidget* parent = nullptr);
    void show_text(const QString& text);
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QString shown_text() const;
    void update_tooltip();
};

// Colours a widget through its style sheet: text `fg` on `bg`; `active_bg` for the
// hovered and pressed states of buttons. Empty values leave that colour alone.
void set_colors(QWidget* widget, const std::string& fg, const std::string& bg, const std::string& active_bg = {});

// Colours a drop-down menu and its list: text `fg` on `bg`, `active_bg` when hovered
// and for the chosen entry of the list; flat, with the given inner horizontal padding,
// without the toolkit's arrow box (drawn in its own light colours whatever the theme).
void set_menu_colors(QWidget* menu, const std::string& fg, const std::string& bg, const std::string& active_bg,
                     int pad_x);

// A flat, borderless button with the given inner horizontal padding.
void make_flat(QWidget* button, int pad_x);

// Holds a window that may delete itself when closed (Qt::WA_DeleteOnClose): deletes it,
// when it is still there, as the holder goes.
template <class W>
class OwnedWindow {
  public:
    OwnedWindow() = default;
    ~OwnedWindow() { delete window_.data(); }
    OwnedWindow(const OwnedWindow&) = delete;
    OwnedWindow& operator=(const OwnedWindow&) = delete;

    void reset(W* window) {
        delete window_.data();
        window_ = window;
    }
    W* get() const { return window_.data(); }
    W* operator->() const { return window_.data(); }
    W& operator*() const { return *window_; }

  private:
    QPointer<W> window_;
};

// A row without spacing, with the given margins.
QHBoxLayout* row_layout(QWidget* parent, int left, int top, int right, int bottom);
// A plain-text label (never rich text) in `font`.
QLabel* plain_label(QWidget* parent, const QString& text, const QFont& font);
// A flat button with a hand cursor; it takes the focus by Tab and by click, Space or
// Enter presses it, and a click runs `action` (guarded).
QPushButton* flat_button(QWidget* parent, const QString& text, int pad_x, const QFont& font,
                         std::function<void()> action = {});
// Runs `action` (guarded) on every click of the button.
void on_click(QPushButton* button, std::function<void()> action);

}  // namespace ostrel::ui
