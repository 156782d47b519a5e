#include "notify/tray_message_notifier.h"

#include <utility>

namespace ostrel::notify {

TrayMessageNotifier::TrayMessageNotifier(ShowMessage show_message, QObject* parent)
    : Notifier(parent), show_message_(std::move(show_message)) {}

void TrayMessageNotifier::show(const Notice& notice) {
    QStringList hashes;
    for (const auto& hash : notice.hashes) hashes << QString::fromStdString(hash);
    show_message_(QString::fromStdString(notice.summary), QString::fromStdString(notice.body));
    shown_ = hashes;
    emit answered(true);
}

void TrayMessageNotifier::on_message_clicked() {
    if (shown_.isEmpty()) return;  // no message of ours is waiting for a click
    const QStringList hashes = std::exchange(shown_, {});
    emit activated(hashes);
}

}  // namespace ostrel::notify
