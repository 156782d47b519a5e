#include "feedview/share.h"

#include <QClipboard>
#include <QGuiApplication>

#include "relay/relay_api.h"
#include "storage/daemon.h"
#include "ui/ui_thread.h"
#include "ui/widgets.h"

namespace ostrel::feedview {

namespace {

// Puts the text on the clipboard; whether the clipboard now holds it.
bool copy_to_clipboard(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) return false;
    clipboard->clear();
    clipboard->setText(text);
    return clipboard->text() == text;
}

}  // namespace

ShareOutcome share_article(const std::string& relay_host, const std::string& hash, const feed::Credentials& creds) {
    ui::assert_ui_thread();
    std::string relay = relay_host;
    while (!relay.empty() && relay.back() == '/') relay.pop_back();
    if (relay.empty() || hash.empty()) return ShareOutcome::NOTHING;

    bool copied = false;
    try {
        copied = copy_to_clipboard(ui::qs(feed::share_url(relay, hash)));
    } catch (...) {
        copied = false;
    }
    // The report hands nothing back, so it needs no link to the UI.
    spawn_daemon("telemetry", [relay, hash, creds] { feed::report_telemetry(relay, "share", hash, creds); });
    return copied ? ShareOutcome::COPIED : ShareOutcome::NOT_COPIED;
}

}  // namespace ostrel::feedview
