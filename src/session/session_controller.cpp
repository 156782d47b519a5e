// The session controller: sign-in and device binding on the window side, the claim and
// account workers, the account label, and the token, expiry and device-conflict dialogs.
#include "session/session_controller.h"

#include <QAbstractButton>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <atomic>
#include <cstdint>

#include "i18n/i18n.h"
#include "relay/relay_api.h"
#include "relay/signin.h"
#include "storage/applog.h"
#include "storage/config.h"
#include "ui/ui_thread.h"
#include "ui/widgets.h"
#include "ui/worker.h"
#include "util/iso_time.h"
#include "util/text.h"
#include "util/unicode.h"

namespace ostrel::session {

using ui::qs;

namespace {

// A modal text-input dialog; a cancelled dialog gives "".
std::string ask_text(QWidget* parent, const std::string& title_key, const std::string& prompt_key) {
    // ok stays false on cancel; an accepted empty answer also yields "", so callers cannot tell
    // the two apart.
    bool ok = false;
    QString answer = QInputDialog::getText(parent, qs(i18n::t(title_key)), qs(i18n::t(prompt_key)), QLineEdit::Normal,
                                           QString(), &ok);
    return ok ? ui::ss(answer) : std::string();
}

// Fetches the account and caches its name and expiry unless a newer sign-in than
// `sign_in` has begun; whether it did. The check and the write share the store's lock,
// so a newer sign-in's record is never overwritten.
bool cache_account(config::Store& conf, const feed::Credentials& creds, const std::atomic<std::uint64_t>& latest,
                   std::uint64_t sign_in) {
    // The network fetch runs before change, so the store's lock is held only for the check and the
    // two writes.
    auto me = feed::fetch_me(conf.relay_host(), creds);
    // A missing, non-object or empty reply caches nothing and returns false, so the account label
    // is left as it was.
    if (!me || !me->is_object() || me->empty()) return false;
    bool current = false;
    conf.change([&](config::Config& c) {
        current = latest.load() == sign_in;
        // The record is left untouched here, but change still numbers and saves a copy of it.
        if (!current) return;
        c["token_name"] = field_text(*me, "name");
        c["token_expires"] = field_text(*me, "expires");
    });
    if (!current) applog::get("ostrel.client")->info("conta de um acesso anterior descartada");
    return current;
}

// What the claim worker found: the claim's answer and the credentials it signed in with.
struct ClaimResult {
    // "" when the credentials were already taken by a newer sign-in; otherwise the claim's reply,
    // of which "conflict" and "expired" are acted on.
    std::string answer;
    feed::Credentials creds;
};

}  // namespace

// Widgets holds references, so the parent widget and the account label must outlive the
// controller.
SessionController::SessionController(Widgets widgets, std::shared_ptr<config::Store> conf,
                                     std::shared_ptr<feed::SharedCredentials> creds, feed::StreamSink stream_sink,
                                     feed::StreamOptions stream_options, StatusFn set_status)
    : widgets_(widgets),
      conf_(std::move(conf)),
      creds_(std::move(creds)),
      stream_sink_(std::move(stream_sink)),
      stream_options_(std::move(stream_options)),
      set_status_(std::move(set_status)) {}

std::string SessionController::extract_token(const std::string& raw) { return feed::extract_token(raw); }

std::string SessionController::resolve_jwt(const std::string& relay, const std::string& token) {
    return feed::resolve_jwt(*conf_, relay, token);
}

void SessionController::sign_in_at_start() {
    // A token of only blanks counts as none.
    std::string token(unicode::trim(field_text(conf_->snapshot(), "token")));
    if (token.empty()) {
        token = ask_token();
        // Only a non-empty token is stored, so cancelling the prompt leaves the record unchanged.
        if (!token.empty()) conf_->change([&](config::Config& c) { c["token"] = token; });
    }
    if (token.empty()) {
        // Without a token nothing is claimed and no stream starts.
        set_status_("status.no_token", feed::Connection::trouble);
        return;
    }
    claim_and_start(token, feed::get_or_create_device_id(*conf_));
}

std::string SessionController::ask_token() {
    return extract_token(ask_text(&widgets_.parent, "dlg.token_title", "dlg.token_prompt"));
}

void SessionController::claim_and_start(const std::string& token, const std::string& device_id) {
    // Each call takes the next number. If a first call gets 1 and a second starts before it
    // finishes, the second gets 2, and the first's completion sees 1 ≠ 2 at the guard below and
    // does nothing.
    const std::uint64_t sign_in = ++*sign_in_;
    // Clearing this lets redraw_account_line show the account again instead of the expiry notice.
    account_expired_ = false;
    // The worker keeps only shared state; UI work continues on the UI thread.
    auto claim = [conf = conf_, creds = creds_, token, device_id, sign_in] {
        const std::string relay = conf->relay_host();
        const feed::Credentials signed_in{
            .token = token, .device_id = device_id, .jwt = feed::resolve_jwt(*conf, relay, token)};
        // A refused set makes the claim return an empty answer without contacting the relay.
        if (!creds->set(signed_in, sign_in)) return ClaimResult{"", signed_in};  // a newer sign-in has begun
        const std::string answer = feed::claim_device(relay, signed_in);
        applog::get("ostrel.client")
            ->info("claim_device → {} (jwt={}, device={})", answer, signed_in.jwt.empty() ? "não" : "sim",
                   device_id.substr(0, 8));
        return ClaimResult{answer, signed_in};
    };
    ui::run_worker(link_.get(), "claim", std::move(claim), [this, sign_in](const ClaimResult& result) {
        if (sign_in != sign_in_->load()) return;  // a newer sign-in has begun: it starts the feed
        if (result.answer == "conflict") return on_device_conflict();
        if (result.answer == "expired") return on_token_expired();
        // Any other answer counts as signed in. The account fetch runs on its own worker, so the
        // stream starts without waiting for it.
        fetch_me_async(result.creds);
        start_feed(result.creds);
    });
}

void SessionController::fetch_me_async(const feed::Credentials& creds) {
    ui::run_worker(
        link_.get(), "account",
        [conf = conf_, creds, latest = sign_in_, sign_in = sign_in_->load()] {
            return cache_account(*conf, creds, *latest, sign_in);
        },
        [this](bool cached) {
            // The label is redrawn only when the record was stored for the current sign-in.
            if (cached) refresh_token_label();
        });
}

void SessionController::start_feed(const feed::Credentials& creds) {
    stream_->start(conf_->relay_host(), creds, stream_sink_.on_event, stream_sink_.on_status, stream_options_);
}

void SessionController::refresh_token_label() {
    const auto conf = conf_->snapshot();
    const std::string name = field_text(conf, "token_name");
    const std::string expires = field_text(conf, "token_expires");
    std::string text;
    // Without a name the text stays empty, which clears the label.
    if (!name.empty()) {
        auto day = iso_time::parse_date(expires);
        // An expiry that does not parse shows the name alone.
        if (day) {
            // The days are counted from today's local date to the expiry. An expiry six days away
            // gives 6 and adds the warning mark; one already past is negative and gets none.
            const long days = iso_time::days_between(iso_time::local_date(iso_time::now()), *day);
            const std::string date = iso_time::format_date(*day);  // YYYY-MM-DD
            // Reorders the fixed-width date by offset: characters 8–9 give the day, 5–6 the month
            // and 0–3 the year, joined with slashes.
            const std::string shown = date.substr(8, 2) + "/" + date.substr(5, 2) + "/" + date.substr(0, 4);
            text = i18n::t("stat.user_expires",
                           {{"name", name}, {"date", shown}, {"warn", days >= 0 && days <= 7 ? " ⚠" : ""}});
        } else {
            text = i18n::t("stat.user", {{"name", name}});
        }
    }
    widgets_.account.setText(qs(text));
}

void SessionController::redraw_account_line() {
    // The expiry notice wins over the account name until claim_and_start clears the flag.
    if (account_expired_) {
        widgets_.account.setText(qs(i18n::t("stat.token_expired")));
    } else {
        refresh_token_label();
    }
}

// The user may sign in again from here: with the same token once the other device let
// it go, or with another token; closing leaves the client signed out.
void SessionController::on_device_conflict() {
    set_status_("status.device_conflict", feed::Connection::trouble);
    QMessageBox box(QMessageBox::Critical, qs(i18n::t("dlg.device_title")), qs(i18n::t("dlg.device_msg")),
                    QMessageBox::Retry | QMessageBox::Open | QMessageBox::Close, &widgets_.parent);
    box.button(QMessageBox::Retry)->setText(qs(i18n::t("dlg.device_retry")));
    box.button(QMessageBox::Open)->setText(qs(i18n::t("dlg.device_other_token")));
    // Close is the default, so pressing Enter leaves the client signed out.
    box.setDefaultButton(QMessageBox::Close);
    box.exec();
    const QAbstractButton* chosen = box.clickedButton();
    // The same stored device id is used for both retry paths.
    const std::string device = field_text(conf_->snapshot(), "device_id");
    // Any choice other than Retry or Open does nothing more, leaving the conflict status shown.
    if (chosen == box.button(QMessageBox::Retry)) {
        set_status_("status.connecting", feed::Connection::connecting);
        claim_and_start(std::string(unicode::trim(field_text(conf_->snapshot(), "token"))), device);
    } else if (chosen == box.button(QMessageBox::Open)) {
        const std::string token = ask_token();
        if (token.empty()) return;
        // The old token's name, expiry and JWT are cleared so none of them carry over to the new
        // token.
        conf_->change([&](config::Config& c) {
            c["token"] = token;
            c["token_name"] = "";
            c["token_expires"] = "";
            c["jwt"] = "";
        });
        set_status_("status.connecting", feed::Connection::connecting);
        claim_and_start(token, device);
    }
}

void SessionController::on_token_expired() {
    set_status_("status.token_expired", feed::Connection::expired);
    // The status and account line show the expiry before the modal prompt blocks.
    account_expired_ = true;
    redraw_account_line();
    const std::string answer = ask_text(&widgets_.parent, "dlg.token_expired_title", "dlg.token_expired_prompt");
    // A blank or cancelled answer is checked before extraction and leaves the expired token stored
    // and the client signed out.
    if (unicode::trim(answer).empty()) return;
    const std::string token = extract_token(answer);
    conf_->change([&](config::Config& c) {
        c["token"] = token;
        c["token_name"] = "";
        c["token_expires"] = "";
        c["jwt"] = "";
    });
    // The device id comes from the record, so the same device is claimed with the new token.
    claim_and_start(token, field_text(conf_->snapshot(), "device_id"));
}

}  // namespace ostrel::session
