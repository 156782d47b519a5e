// Process entry: log, application object, UI loop, and a fast exit.
#include <QApplication>
#include <QMessageBox>

#include "app/app.h"
#include "app/end_requests.h"
#include "app/entry.h"
#include "i18n/i18n.h"
#include "net/http.h"
#include "platform/platform.h"
#include "storage/applog.h"
#include "storage/exit.h"
#include "storage/paths.h"
#include "ui/widgets.h"
#include "update/install.h"
#include "update/singleton.h"
#include "updating/update_controller.h"

namespace {

// A lock that cannot be taken (not one another client holds) is said before the client
// ends, so that a start never ends without a word.
void take_the_lock() {
    try {
        ostrel::singleton::guard_or_exit();  // a second start ends here, status 0, no window
    } catch (const std::exception& error) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("OstrelMonitor"),
                        ostrel::ui::qs(ostrel::i18n::t(
                            "lock.failed", {{"path", ostrel::singleton::lock_file_path(ostrel::singleton::DEFAULT_NAME)},
                                            {"reason", error.what()}})));
        box.setTextFormat(Qt::PlainText);
        box.exec();
        throw;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool http_ready = ostrel::http::global_init();  // before any thread
    ostrel::applog::setup();
    if (!http_ready) {
        ostrel::applog::get("ostrel.client")->critical("curl_global_init falhou");
        ostrel::end_process(1);
    }
    try {
        ostrel::platform::set_app_identity(ostrel::paths::DESKTOP_ID);
    } catch (const std::exception& e) {
        ostrel::applog::get("ostrel.client")->warn("identidade do aplicativo não definida: {}", e.what());
    }
    QApplication qt(argc, argv);
    ostrel::ui::install_font_fallbacks();
    const int status = ostrel::run_entry([] {
        // The install step takes and gives up the same lock as the guard; on POSIX the
        // lock belongs to the process, so it must be over before the guard takes it.
        const std::string exe = ostrel::paths::executable_path();
        ostrel::updating::UpdateController::maybe_finish_self_update(exe);
        take_the_lock();
        ostrel::install::cleanup_leftover_new(exe);  // by the lock's holder: never another's download
        ostrel::ui::EndRequestWatch end_requests;  // SIGTERM and the session's end close as the window does
        ostrel::App app;
        if (end_requests.ending()) return 0;  // heard during a dialog of the start-up
        return app.run();
    });
    ostrel::end_process(status);
}
