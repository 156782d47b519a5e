// The self-update controller: the install step at start-up, the check after the
// version check, the consent question, the download worker and the hand-over to the
// downloaded build.
#include "updating/update_controller.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "relay/credentials.h"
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

namespace ostrel::updating {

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
                                   std::shared_ptr<feed::SharedCredentials> creds, std::string executable)
    : window_(window),
      conf_(std::move(conf)),
      creds_(std::move(creds)),
      executable_(std::move(executable)) {}

void UpdateController::maybe_finish_self_update(const std::string& exe_path) {
    install::maybe_finish_self_update(exe_path);
}

std::string UpdateController::executable() const {
    return executable_.empty() ? paths::executable_path() : executable_;
}

// A stored JWT that has expired is never sent, as at sign-in: the token takes its place.
std::optional<UpdateController::Target> UpdateController::update_target() const {
    const auto conf = conf_->snapshot();
    const feed::Credentials run = creds_->get();
    std::string stored_jwt = field_text(conf, "jwt");
    if (feed::jwt_expired(stored_jwt)) stored_jwt.clear();
    std::string credential = updater::pick_credential(run.jwt, stored_jwt, run.token, field_text(conf, "token"));
    if (credential.empty()) return std::nullopt;
    return Target{conf_->relay_host(), std::move(credential), executable()};
}

void UpdateController::check_update_async() {
    const auto target = update_target();
    if (!target) return;
    ui::run_worker(
        link_.get(), "update-check",
        [t = *target] { return updater::check_for_update(t.relay, t.credential, t.exe); },
        [this](const std::optional<updater::UpdateInfo>& info) {
            if (info) on_update_info(*info);
        });
}

void UpdateController::on_update_info(const updater::UpdateInfo& info) {
    if (!ask_consent(&window_, info.remote_version)) {
        applog::get(LOGGER)->info("auto-update recusado pelo usuário");
        return;
    }
    download_update();
}

void UpdateController::download_update() {
    const auto target = update_target();
    if (!target) return;
    ui::run_worker(
        link_.get(), "update-download",
        [t = *target]() -> std::string {
            try {
                return updater::check_and_download(t.relay, t.credential, t.exe);
            } catch (...) {
                applog::log_exception(LOGGER, spdlog::level::err, "auto-update: download falhou",
                                      std::current_exception());
                return "";
            }
        },
        [this](const std::string& new_path) {
            if (!new_path.empty()) on_update_ready(new_path);
        });
}

void UpdateController::on_update_ready(const std::string& new_path) {
    if (!install::apply_update(executable(), new_path)) return;
    // The new build waits for this process's lock: leave the UI loop at once.
    window_.hide();
    QApplication::exit(0);
}

}  // namespace ostrel::updating
