// The self-update controller: the install step at start-up, the check after the
// version check, the consent question, the download worker and the hand-over to the
// downloaded build.
#include "updating/update_controller.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "relay/credentials.h"
#include "relay/event_queue.h"
#include "relay/signin.h"
#include "storage/applog.h"
#include "storage/config.h"
#include "storage/paths.h"
#include "ui/widgets.h"
#include "ui/worker.h"
#include "update/install.h"
#include "update/updater.h"
#include "util/text.h"
#include "util/version.h"

namespace ostrel::update {

namespace {

constexpr const char* LOGGER = "ostrel.client";

// The modal yes/no question, in Portuguese whatever the interface language; only an
// explicit yes consents.
bool ask_consent(QWidget* parent, const std::string& remote_version) {
    QMessageBox box(QMessageBox::Question, ui::qs(std::string(install::CONSENT_TITLE)),
                    ui::qs(install::consent_text(version::VERSION, remote_version)),
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::PlainText);  // the version text comes from the relay
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Sim"));
    box.button(QMessageBox::No)->setText(QStringLiteral("Não"));
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

}  // namespace

UpdateController::UpdateController(QWidget& window, std::shared_ptr<config::Store> conf,
                                   std::shared_ptr<feed::SharedCredentials> creds, std::shared_ptr<EventQueue> queue,
                                   std::string executable)
    : window_(window),
      conf_(std::move(conf)),
      creds_(std::move(creds)),
      queue_(std::move(queue)),
      executable_(std::move(executable)) {}

void UpdateController::maybe_finish_self_update(const std::string& exe_path) {
    install::maybe_finish_self_update(exe_path);
}

std::string UpdateController::executable() const {
    return executable_.empty() ? paths::executable_path() : executable_;
}

// A stored JWT that has expired is never sent, as at sign-in: the token takes its place.
std::string UpdateController::update_credential() const {
    const auto conf = conf_->snapshot();
    const feed::Credentials run = creds_->get();
    std::string stored_jwt = field_text(conf, "jwt");
    if (feed::jwt_expired(stored_jwt)) stored_jwt.clear();
    return updater::pick_credential(run.jwt, stored_jwt, run.token, field_text(conf, "token"));
}

void UpdateController::check_update_async() {
    run_with_credential("update-check", [](const std::string& relay, const std::string& credential,
                                           const std::string& exe, EventQueue& queue) {
        if (auto info = updater::check_for_update(relay, credential, exe)) {
            queue.put(feed::make_event(feed::events::UPDATE_INFO, updater::to_json(*info)));
        }
    });
}

void UpdateController::on_update_info(const Json& data) {
    if (!ask_consent(&window_, updater::update_info_of(data).remote_version)) {
        applog::get(LOGGER)->info("auto-update recusado pelo usuário");
        return;
    }
    download_update();
}

void UpdateController::download_update() {
    run_with_credential("update-download", [](const std::string& relay, const std::string& credential,
                                              const std::string& exe, EventQueue& queue) {
        try {
            const std::string new_path = updater::check_and_download(relay, credential, exe);
            if (!new_path.empty()) {
                queue.put(feed::make_event(feed::events::UPDATE_READY, updater::ready_data(new_path, exe)));
            }
        } catch (...) {
            applog::log_exception(LOGGER, spdlog::level::err, "auto-update: download falhou", std::current_exception());
        }
    });
}

void UpdateController::run_with_credential(const char* name, RelayJob job) {
    const std::string credential = update_credential();
    if (credential.empty()) return;
    ui::run_worker(
        link_.get(), name,
        [job = std::move(job), relay = conf_->relay_host(), credential, exe = executable(), queue = queue_] {
            job(relay, credential, exe, *queue);
        },
        nullptr);
}

void UpdateController::on_update_ready(const Json& data) {
    if (!install::apply_update(field_text(data, "exe_path"), field_text(data, "new_path"))) return;
    // The new build waits for this process's lock: leave the UI loop at once and drop
    // what is still queued.
    window_.hide();
    while (queue_->try_take()) {}
    QApplication::exit(0);
}

}  // namespace ostrel::update
