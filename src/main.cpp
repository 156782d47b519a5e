// Process entry: log, application object, UI loop, and a fast exit.
#include <QApplication>
#include <cstdlib>

#include "app/app.h"
#include "app/exit.h"
#include "app/widgets.h"
#include "i18n/i18n.h"
#include "storage/applog.h"

int main(int argc, char** argv) {
    ostrel::applog::setup();
    QApplication qt(argc, argv);
    ostrel::ui::install_font_fallbacks();
    int status = 0;
    try {
        ostrel::App app;
        status = app.run();
    } catch (...) {
        ostrel::applog::log_exception("ostrel.client", spdlog::level::err, ostrel::i18n::t("fatal.error"),
                                      std::current_exception());
        status = 1;
    }
    ostrel::end_process(status);
}
