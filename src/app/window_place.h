#pragma once
// The main window's place on screen kept between runs: restored from the configuration
// before the window first shows, saved when it closes (window_geometry.h decides).
#include <memory>

class QWidget;

namespace ostrel::config {
class Store;
}

namespace ostrel::ui {

// Puts `window` (not shown yet) where the configuration says, checked against the
// screens present; a corrupt or absent value leaves it as it is.
void restore_window_place(QWidget& window, const config::Store& conf);
// Saves where `window` is now: its normal place when maximised, and that it is.
void save_window_place(const QWidget& window, config::Store& conf);
// Restores now, and saves each time the window closes.
void keep_window_place(QWidget& window, std::shared_ptr<config::Store> conf);

}  // namespace ostrel::ui
