// Pictures of the client for the docs: the real window with its strips, then the topics
// and filters windows opened over its live feed, grabbed once the relay's events have arrived.
//   ostrel-shots CONFIG OUT_PREFIX [SETTLE_MS]
// writes OUT_PREFIX-strips.png, OUT_PREFIX-topics.png and OUT_PREFIX-filters.png.
#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <string>

#include "app/app.h"
#include "app/exit.h"
#include "app/widgets.h"
#include "relay/http.h"
#include "selection/filters_window.h"
#include "selection/selection_controller.h"
#include "selection/topics_window.h"
#include "storage/applog.h"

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

// `window` placed over the right half of the main window, and the screen grabbed where
// the main window is: the window as the user sees it over the live feed.
bool save_over(QWidget* main, QWidget* window, const std::string& path) {
    if (main == nullptr || window == nullptr) return save(window, path);
    window->move(main->x() + main->width() - window->width() - 24, main->y() + 96);
    window->raise();
    settle(800);
    const QPixmap shot =
        QGuiApplication::primaryScreen()->grabWindow(0, main->x(), main->y(), main->width(), main->height());
    if (shot.isNull() || !shot.save(QString::fromStdString(path))) return save(window, path);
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

    int status = 1;
    bool written = true;
    {  // App ends here, before the process does
        ostrel::App app(argv[1]);
        QTimer::singleShot(settle_ms, &app, [&] {
            QWidget* main = main_window();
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
            if (main != nullptr) main->close();
        });
        status = app.run();
    }
    // As the client does: workers may still be running, so no global is torn down under them.
    ostrel::end_process(written ? status : 1);
}
