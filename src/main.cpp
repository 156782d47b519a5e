// Process entry: log, application object, UI loop, and a fast exit.
#include <QApplication>

#include "app/app.h"
#include "app/entry.h"
#include "app/exit.h"
#include "app/widgets.h"
#include "storage/applog.h"
#include "update/singleton.h"

int main(int argc, char** argv) {
    ostrel::applog::setup();
    QApplication qt(argc, argv);
    ostrel::ui::install_font_fallbacks();
    const int status = ostrel::run_entry([] {
        ostrel::singleton::guard_or_exit();  // a second start ends here, status 0, no window
        ostrel::App app;
        return app.run();
    });
    ostrel::end_process(status);
}
