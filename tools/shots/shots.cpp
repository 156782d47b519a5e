// Pictures of the client for the docs: the real window with its strips, then the topics
// and filters windows opened over it, each grabbed once the relay's events have arrived.
//   ostrel-shots CONFIG OUT_PREFIX [SETTLE_MS]
// writes OUT_PREFIX-strips.png, OUT_PREFIX-topics.png and OUT_PREFIX-filters.png.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <string>

#include "app/app.h"
#include "app/widgets.h"
#include "relay/http.h"
#include "selection/filters_window.h"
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

    ostrel::App app(argv[1]);
    bool written = true;
    QTimer::singleShot(settle_ms, &app, [&] {
        QWidget* main = main_window();
        written = save(main, prefix + "-strips.png");
        app._open_topics();
        QApplication::processEvents();
        written = save(app.selection_windows().topics.data(), prefix + "-topics.png") && written;
        app.selection_windows().topics->close();
        app._open_filters();
        QApplication::processEvents();
        written = save(app.selection_windows().filters.data(), prefix + "-filters.png") && written;
        app.selection_windows().filters->close();
        if (main != nullptr) main->close();
    });
    const int status = app.run();
    return written ? status : 1;
}
