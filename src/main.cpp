// Process entry: log, application object, UI loop, and a fast exit.
#include <QApplication>

#include "app/app.h"
#include "app/entry.h"
#include "app/exit.h"
#include "app/widgets.h"
#include "storage/applog.h"

int main(int argc, char** argv) {
    ostrel::applog::setup();
    QApplication qt(argc, argv);
    ostrel::ui::install_font_fallbacks();
    const int status = ostrel::run_entry([] {
        ostrel::App app;
        return app.run();
    });
    ostrel::end_process(status);
}
