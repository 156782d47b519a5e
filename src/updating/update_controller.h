#pragma once
// The self-update of the client: the check after start-up, the consent question, the
// download worker and the hand-over to the downloaded build. The install step of a build
// that was handed over runs before the client's windows exist (maybe_finish_self_update).
// UI thread only; each worker's result comes back to this controller on the UI thread
// (ui::run_worker).
#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/ui_thread.h"
#include "update/updater.h"

class QWidget;

namespace ostrel::config {
class Store;
}
namespace ostrel::feed {
class SharedCredentials;
}

namespace ostrel::updating {

class UpdateController : public QObject {
  public:
    // `window` parents the consent question and is hidden at the hand-over; `executable`
    // is what the update checks and replaces (empty: the running one).
    UpdateController(QWidget& window, std::shared_ptr<config::Store> conf,
                     std::shared_ptr<feed::SharedCredentials> creds, std::string executable);

    static void maybe_finish_self_update(const std::string& exe_path);
    // Asks the relay for a newer build on a worker; a newer one goes on to on_update_info.
    void check_update_async();
    // Asks for consent; a yes starts the download.
    void on_update_info(const updater::UpdateInfo& info);
    // Downloads and verifies the build on a worker; a written one goes on to on_update_ready.
    void download_update();
    // Starts the build downloaded to `new_path` and leaves the UI loop with status 0.
    void on_update_ready(const std::string& new_path);

  private:
    // What both update workers ask with: the relay, the credential and the executable.
    struct Target {
        std::string relay;
        std::string credential;
        std::string exe;
    };
    std::string executable() const;
    // Nothing when there is no credential to send.
    std::optional<Target> update_target() const;

    QWidget& window_;
    std::shared_ptr<config::Store> conf_;
    std::shared_ptr<feed::SharedCredentials> creds_;
    std::string executable_;
    ui::OwnedLink link_{this};
};

}  // namespace ostrel::updating
