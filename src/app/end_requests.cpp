#include "app/end_requests.h"

#include <QApplication>

#ifdef _WIN32
#include <QWinEventNotifier>
#else
#include <QSocketNotifier>
#endif

#include "app/ui_thread.h"
#include "platform/platform.h"
#include "storage/applog.h"

namespace ostrel::ui {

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
    QObject::connect(notifier, &QWinEventNotifier::activated, [this] { guard([this] { heard(); }); });
#else
    auto* notifier = new QSocketNotifier(static_cast<qintptr>(handle), QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, [this] { guard([this] { heard(); }); });
#endif
    notifier_.reset(notifier);
    // A request that came before the loop runs is in the pipe (or the event) already.
}

EndRequestWatch::~EndRequestWatch() = default;

void EndRequestWatch::heard() {
    const auto names = platform::take_end_requests();
    if (names.empty() || ending_) return;
    ending_ = true;
    std::string which;
    for (const auto& name : names) which += (which.empty() ? "" : ", ") + name;
    applog::get("ostrel.client")->info("pedido de encerramento ({}) — fechando como pela janela", which);
    // Every window, modal dialogs included (their loops end too), then the UI loop itself.
    QApplication::closeAllWindows();
    QCoreApplication::exit(0);
}

}  // namespace ostrel::ui
