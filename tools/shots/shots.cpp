// Pictures of the client for the docs: the real window with its strips, then the topics
// and filters windows opened over its live feed, grabbed once the relay's events have arrived,
// then the language menu open.
//   ostrel-shots CONFIG OUT_PREFIX [SETTLE_MS] [--switch-theme] [--width=PX]
// writes OUT_PREFIX-strips.png, OUT_PREFIX-topics.png, OUT_PREFIX-filters.png and
// OUT_PREFIX-language.png. --switch-theme switches the theme at run time first, as the
// theme button does; --width sets the main window's width.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <string>

#include "app/app.h"
#include "app/main_window.h"
#include "net/http.h"
#include "selection/filters_window.h"
#include "selection/selection_controller.h"
#include "selection/topics_window.h"
#include "storage/applog.h"
#include "storage/exit.h"
#include "ui/widgets.h"

namespace {

bool save(QWidget* window, const std::string& path) {
    if (window == nullptr || !window->grab().save(QString::fromStdString(path))) {
        std::fprintf(stderr, "ostrel-shots: could not write %s\n", path.c_str());
        return false;
    }
    return true;
}

// Runs the loop for a while, so that a moved window is drawn where it now is.
void settle(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 50);
}

bool save_screen(QWidget* main, QWidget* fallback, const std::string& path);

// `window` placed over the right half of the main window, and the screen grabbed where
// the main window is: the window as the user sees it over the live feed.
bool save_over(QWidget* main, QWidget* window, const std::string& path) {
    if (main == nullptr || window == nullptr) return save(window, path);
    window->move(main->x() + main->width() - window->width() - 24, main->y() + 96);
    window->raise();
    return save_screen(main, window, path);
}

// The screen where the main window is, after a moment: what shows over it included.
bool save_screen(QWidget* main, QWidget* fallback, const std::string& path) {
    settle(800);
    const QPixmap shot =
        QGuiApplication::primaryScreen()->grabWindow(0, main->x(), main->y(), main->width(), main->height());
    if (shot.isNull() || !shot.save(QString::fromStdString(path))) return save(fallback, path);
    return true;
}

QWidget* main_window() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle().startsWith(QStringLiteral("Ostrel"))) return w;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: ostrel-shots CONFIG OUT_PREFIX [SETTLE_MS]\n");
        return 2;
    }
    if (!ostrel::http::global_init()) return 1;
    ostrel::applog::setup();
    QApplication qt(argc, argv);
    ostrel::ui::install_font_fallbacks();
    const std::string prefix = argv[2];
    const int settle_ms = argc > 3 ? std::stoi(argv[3]) : 5000;
    bool switch_theme = false;
    int width = 0;
    for (int i = 4; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--switch-theme") switch_theme = true;
        if (arg.starts_with("--width=")) width = std::stoi(arg.substr(8));
    }

    int status = 1;
    bool written = true;
    {  // App ends here, before the process does
        ostrel::App app(argv[1]);
        if (width > 0) app.root()->resize(width, app.root()->height());
        QTimer::singleShot(settle_ms, &app, [&] {
            QWidget* main = main_window();
            if (switch_theme) {
                app.toggle_theme();
                settle(500);
            }
            written = save(main, prefix + "-strips.png");
            app.selection_controller().open_topics();
            QApplication::processEvents();
            written =
                save_over(main, app.selection_controller().windows().topics.data(), prefix + "-topics.png") && written;
            app.selection_controller().windows().topics->close();
            app.selection_controller().open_filters();
            QApplication::processEvents();
            written = save_over(main, app.selection_controller().windows().filters.data(), prefix + "-filters.png") &&
                      written;
            app.selection_controller().windows().filters->close();
            if (main != nullptr) {
                auto* menu = app.widgets().findChild<QComboBox*>(QStringLiteral("opt_lang"));
                menu->showPopup();
                written = save_screen(main, menu->view()->window(), prefix + "-language.png") && written;
                menu->hidePopup();
                main->close();
            }
        });
        status = app.run();
    }
    // As the client does: workers may still be running, so no global is torn down under them.
    ostrel::end_process(written ? status : 1);
}
