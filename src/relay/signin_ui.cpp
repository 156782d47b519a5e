// Sign-in and device binding on the window side: the claim and account workers, the
// account label, and the token, expiry and device-conflict dialogs.
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>

#include "app/app.h"
#include "app/ui_thread.h"
#include "app/widgets.h"
#include "i18n/i18n.h"
#include "relay/relay_api.h"
#include "relay/signin.h"
#include "storage/applog.h"
#include "util/daemon.h"
#include "util/iso_time.h"
#include "util/text.h"
#include "util/unicode.h"

namespace ostrel {

using ui::qs;

namespace {

// Reads the host from a fresh snapshot on each call, so a host changed in the configuration
// applies to the next worker that asks.
std::string relay_host_of(const config::Store& store) { return field_text(store.snapshot(), "relay_host"); }

// A modal text-input dialog; a cancelled dialog gives "".
std::string ask_text(QWidget* parent, const std::string& title_key, const std::string& prompt_key) {
    bool ok = false;
    QString answer = QInputDialog::getText(parent, qs(i18n::t(title_key)), qs(i18n::t(prompt_key)),
                                           QLineEdit::Normal, QString(), &ok);
    // Pressing OK with an empty field also gives "", which callers cannot tell apart from a
    // cancel.
    return ok ? ui::ss(answer) : std::string();
}

// The account worker: fetches the account and caches its name and expiry, then has the
// UI thread redraw the label with `on_cached`.
void start_account_worker(std::shared_ptr<config::Store> conf, std::shared_ptr<ui::Link> link,
                          std::function<void()> on_cached, const Credentials::Values& creds) {
    // The worker captures shared pointers and copies, never the App. It touches only the store,
    // and posts UI work through link.
    spawn_daemon("account", [conf, link, on_cached, creds] {
        auto me = feed::fetch_me(relay_host_of(*conf), creds.token, creds.device_id, creds.jwt);
        // A failed fetch or an empty reply leaves the cached name and expiry as they were, and the
        // label is not redrawn.
        if (!me || !me->is_object() || me->empty()) return;
        conf->change([&](config::Config& c) {
            c["token_name"] = field_text(*me, "name");
            c["token_expires"] = field_text(*me, "expires");
        });
        link->post(on_cached);
    });
}

void start_stream(feed::StreamSlot& slot, const std::shared_ptr<EventQueue>& queue, const std::string& relay,
                  const Credentials::Values& creds, const feed::StreamOptions& options) {
    slot.start(
        relay, creds.token, creds.device_id, [queue](feed::FeedEvent event) { queue->put(std::move(event)); },
        [queue](feed::StatusMessage status) { queue->put(feed::make_status_event(std::move(status))); },
        creds.jwt, options);
}

}  // namespace

std::string App::_extract_token(const std::string& raw) { return feed::extract_token(raw); }

std::string App::_resolve_jwt(const std::string& relay, const std::string& token) {
    return feed::resolve_jwt(*conf_, relay, token);
}

void App::sign_in_at_start() {
    // A token entered at start is saved only when it is non-empty. Without one, the status line
    // says so and neither the claim nor the stream starts.
    std::string token(unicode::trim(field_text(conf_->snapshot(), "token")));
    if (token.empty()) {
        token = _ask_token();
        if (!token.empty()) conf_->change([&](config::Config& c) { c["token"] = token; });
    }
    if (token.empty()) {
        w_.lbl_status->setText(qs(i18n::t("status.no_token")));
        return;
    }
    // The device id is created, and stored, before the claim, so the claim and the stream use the
    // same id.
    _claim_and_start(token, feed::get_or_create_device_id(*conf_));
}

std::string App::_ask_token() {
    return _extract_token(ask_text(root_, "dlg.token_title", "dlg.token_prompt"));
}

void App::_claim_and_start(const std::string& token, const std::string& device_id) {
    // The worker keeps only shared state; UI work goes back through the link.
    auto refresh = [this] { _refresh_token_label(); };
    // resolve_jwt may make a network request, so JWT resolution, the claim and the starts all run
    // on this worker rather than on the UI thread.
    spawn_daemon("claim", [this, conf = conf_, creds = creds_, link = link_, queue = queue_,
                           slot = stream_, stream = timing_.stream, refresh, token, device_id] {
        const std::string relay = relay_host_of(*conf);
        const Credentials::Values signed_in{token, feed::resolve_jwt(*conf, relay, token), device_id};
        // The credentials are published before the claim, so other readers of creds already see
        // the resolved JWT.
        creds->set(signed_in);
        const std::string result = feed::claim_device(relay, token, device_id, signed_in.jwt);
        // The log line records only whether a JWT is in use and the first 8 characters of the
        // device id.
        applog::get("ostrel.client")
            ->info("claim_device → {} (jwt={}, device={})", result, signed_in.jwt.empty() ? "não" : "sim",
                   device_id.substr(0, 8));
        if (result == "conflict") {
            link->post([this] { _on_device_conflict(); });
        } else if (result == "expired") {
            link->post([this] { _on_token_expired(); });
        } else {
            start_account_worker(conf, link, refresh, signed_in);
            start_stream(*slot, queue, relay, signed_in, stream);
        }
    });
}

void App::_fetch_me_async(const std::string& token, const std::string& device_id, const std::string& jwt) {
    start_account_worker(conf_, link_, [this] { _refresh_token_label(); }, {token, jwt, device_id});
}

void App::_start_feed(const std::string& token, const std::string& device_id, const std::string& jwt) {
    start_stream(*stream_, queue_, relay_host_of(*conf_), {token, jwt, device_id}, timing_.stream);
}

void App::_refresh_token_label() {
    const auto conf = conf_->snapshot();
    const std::string name = field_text(conf, "token_name");
    const std::string expires = field_text(conf, "token_expires");
    std::string text;
    if (!name.empty()) {
        auto day = iso_time::parse_date(expires);
        if (day) {
            const long days = iso_time::days_between(iso_time::local_date(iso_time::now()), *day);
            const std::string date = iso_time::format_date(*day);  // YYYY-MM-DD
            // Reorders YYYY-MM-DD into DD/MM/YYYY by fixed character offsets.
            const std::string shown = date.substr(8, 2) + "/" + date.substr(5, 2) + "/" + date.substr(0, 4);
            // The warning mark appears only when 0 to 7 days remain. With 3 days left, " ⚠" is
            // added; an expiry already past gives negative days and adds nothing.
            text = i18n::t("stat.user_expires",
                           {{"name", name}, {"date", shown}, {"warn", days >= 0 && days <= 7 ? " ⚠" : ""}});
        } else {
            text = i18n::t("stat.user", {{"name", name}});
        }
    }
    // With no cached name, text is still empty and the label is cleared.
    w_.lbl_token_info->setText(qs(text));
}

void App::_on_device_conflict() {
    QMessageBox::critical(root_, qs(i18n::t("dlg.device_title")), qs(i18n::t("dlg.device_msg")));
    _set_conn_status(i18n::t("status.device_conflict"), "");
}

void App::_on_token_expired() {
    _set_conn_status(i18n::t("status.token_expired"), "expired");
    w_.lbl_token_info->setText(qs(i18n::t("stat.token_expired")));
    const std::string answer = ask_text(root_, "dlg.token_expired_title", "dlg.token_expired_prompt");
    // A blank or cancelled answer leaves the configuration, and the expired state, unchanged.
    if (unicode::trim(answer).empty()) return;
    const std::string token = _extract_token(answer);
    // Clearing jwt makes resolve_jwt exchange the new token instead of reusing the old account
    // JWT. The account worker fills in the name and expiry again.
    conf_->change([&](config::Config& c) {
        c["token"] = token;
        c["token_name"] = "";
        c["token_expires"] = "";
        c["jwt"] = "";
    });
    // The stored device id is kept, so this installation claims again under the same id with the
    // new token.
    _claim_and_start(token, field_text(conf_->snapshot(), "device_id"));
}

}  // namespace ostrel
