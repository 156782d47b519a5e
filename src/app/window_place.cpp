/*
 * Connects the window_geometry rules to a Qt window and the configuration store.
 * restore_window_place reads the stored value, gathers every screen's available geometry and
 * applies the chosen rectangle, then adds the maximised state. save_window_place writes the normal
 * geometry back through Store::change. keep_window_place restores first, then attaches a
 * PlaceKeeper that saves on each close event.
 */
#include "app/window_place.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "app/window_geometry.h"
#include "storage/config.h"
#include "ui/ui_thread.h"

namespace ostrel::ui {

namespace {

namespace wg = window_geometry;

wg::Rect rect_of(const QRect& r) { return wg::Rect{r.x(), r.y(), r.width(), r.height()}; }

// Saves the window's place when it is about to close.
class PlaceKeeper : public QObject {
  public:
    // Parented to the window, so Qt deletes it along with the window; the shared_ptr keeps the
    // store alive as long as the keeper exists.
    PlaceKeeper(QWidget& window, std::shared_ptr<config::Store> conf)
        : QObject(&window), window_(window), conf_(std::move(conf)) {
        window.installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && event->type() == QEvent::Close) {
            ui::guard([this] { save_window_place(window_, *conf_); });
        }
        // Returning false passes the close on to the window; the place is saved before the window
        // handles the event.
        return false;
    }

  private:
    QWidget& window_;
    std::shared_ptr<config::Store> conf_;
};

}  // namespace

void restore_window_place(QWidget& window, const config::Store& conf) {
    const auto saved = wg::parse(conf.get(wg::CONFIG_KEY));
    QScreen* primary = QGuiApplication::primaryScreen();
    // An absent or corrupt value, or no primary screen, leaves the geometry untouched.
    if (!saved || primary == nullptr) return;
    std::vector<wg::Rect> screens;
    for (QScreen* screen : QGuiApplication::screens()) screens.push_back(rect_of(screen->availableGeometry()));
    const wg::Rect r = wg::place(saved->rect, screens, rect_of(primary->availableGeometry()));
    window.setGeometry(r.x, r.y, r.w, r.h);
    // Geometry is set first so that it becomes the normal place behind the maximised state; OR
    // keeps the window's other state flags.
    if (saved->maximized) window.setWindowState(window.windowState() | Qt::WindowMaximized);
}

void save_window_place(const QWidget& window, config::Store& conf) {
    const bool maximized = window.isMaximized();
    // While maximised, geometry() would be the screen-filling frame, so the unmaximised rectangle
    // is stored instead.
    const QRect normal = maximized ? window.normalGeometry() : window.geometry();
    // Skips sizes that parse would reject on the next run.
    if (normal.width() <= 0 || normal.height() <= 0) return;
    const Json value = wg::to_json(wg::Saved{rect_of(normal), maximized});
    conf.change([&](config::Config& c) { c[wg::CONFIG_KEY] = value; });
}

void keep_window_place(QWidget& window, std::shared_ptr<config::Store> conf) {
    restore_window_place(window, *conf);
    // Not leaked: the window owns the keeper through its QObject parent.
    new PlaceKeeper(window, std::move(conf));
}

}  // namespace ostrel::ui
