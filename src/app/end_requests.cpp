#include "app/end_requests.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>

#ifdef _WIN32
#include <QWinEventNotifier>

#include "platform/win32.h"
#else
#include <QSocketNotifier>
#endif

#include "platform/platform.h"
#include "storage/applog.h"
#include "ui/ui_thread.h"

namespace ostrel::ui {

#ifdef _WIN32
namespace {

// Qt answers the end of the session on its own windows by leaving the UI loop at once,
// which skips the close every other end request goes through (the windows' own close,
// the settings they save). The platform layer's hidden window hears the same message and
// holds the process up until that close is done; Qt's windows leave the message to it.
class LeaveSessionEndToWatch : public QAbstractNativeEventFilter {
  public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override {
        if (type != "windows_generic_MSG" || static_cast<const MSG*>(message)->message != WM_ENDSESSION) return false;
        *result = 0;
        return true;
    }
};

}  // namespace
#endif

EndRequestWatch::EndRequestWatch() {
    std::intptr_t handle = 0;
    try {
        handle = platform::watch_end_requests();
    } catch (...) {  // the client still runs; a signal then ends it as the system's default does
        applog::log_exception("ostrel.client", spdlog::level::warn, "pedidos de encerramento não serão ouvidos",
                              std::current_exception());
        return;
    }
#ifdef _WIN32
    auto* notifier = new QWinEventNotifier(reinterpret_cast<Qt::HANDLE>(handle));
    QObject::connect(notifier, &QWinEventNotifier::activated, guarded([this] { heard(); }));
    session_end_filter_ = std::make_unique<LeaveSessionEndToWatch>();
    QCoreApplication::instance()->installNativeEventFilter(session_end_filter_.get());
#else
    auto* notifier = new QSocketNotifier(static_cast<qintptr>(handle), QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, guarded([this] { heard(); }));
#endif
    notifier_.reset(notifier);
    // A request that came before the loop runs is in the pipe (or the event) already.
}

EndRequestWatch::~EndRequestWatch() {
    platform::set_end_at_once(false);
    if (session_end_filter_) QCoreApplication::instance()->removeNativeEventFilter(session_end_filter_.get());
}

void EndRequestWatch::heard() {
    const auto names = platform::take_end_requests();
    if (names.empty() || ending_) return;
    ending_ = true;
    platform::set_end_at_once(true);
    std::string which;
    for (const auto& name : names) which += (which.empty() ? "" : ", ") + name;
    applog::get("ostrel.client")->info("pedido de encerramento ({}) — fechando como pela janela", which);
    // Every window, modal dialogs included (their loops end too), then the UI loop itself.
    QApplication::closeAllWindows();
    QCoreApplication::exit(0);
}

}  // namespace ostrel::ui
