#pragma once
// The self-update of the client: the check after start-up, the consent question, the
// download worker and the hand-over to the downloaded build. The install step of a build
// that was handed over runs before the client's windows exist (maybe_finish_self_update).
// UI thread only; the workers reach the client through the event queue (`update_info`,
// `update_ready`), which the composition root routes back here.
#include <QObject>
#include <functional>
#include <memory>
#include <string>

#include "ui/ui_thread.h"
#include "util/json.h"

class QWidget;

namespace ostrel {
class EventQueue;
}
namespace ostrel::config {
class Store;
}
namespace ostrel::feed {
class SharedCredentials;
}

namespace ostrel::update {

class UpdateController : public QObject {
  public:
    // `window` parents the consent question and is hidden at the hand-over; `executable`
    // is what the update checks and replaces (empty: the running one).
    UpdateController(QWidget& window, std::shared_ptr<config::Store> conf,
                     std::shared_ptr<feed::SharedCredentials> creds, std::shared_ptr<EventQueue> queue,
                     std::string executable);

    static void maybe_finish_self_update(const std::string& exe_path);
    // Asks the relay for a newer build on a worker; a newer one comes back as `update_info`.
    void check_update_async();
    // Asks for consent; a yes starts the download.
    void on_update_info(const Json& data);
    // Downloads and verifies the build on a worker; a written one comes back as `update_ready`.
    void download_update();
    // Starts the downloaded build and leaves the UI loop with status 0.
    void on_update_ready(const Json& data);

  private:
    std::string executable() const;
    std::string update_credential() const;
    // Runs `job` on a worker with the relay, the credential and the executable, when there
    // is a credential to send; what it finds goes back through the queue.
    using RelayJob = std::function<void(const std::string& relay, const std::string& credential, const std::string& exe,
                                        EventQueue& queue)>;
    void run_with_credential(const char* name, RelayJob job);

    QWidget& window_;
    std::shared_ptr<config::Store> conf_;
    std::shared_ptr<feed::SharedCredentials> creds_;
    std::shared_ptr<EventQueue> queue_;
    std::string executable_;
    ui::OwnedLink link_{this};
};

}  // namespace ostrel::update
