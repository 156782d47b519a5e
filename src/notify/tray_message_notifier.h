#pragma once
// Desktop notifications as the tray icon's message (Windows' balloon or toast): one
// message at a time, so a burst's later notice simply takes the place of the one shown.
// A click on the message reports the items of the message shown last, once. The message
// itself is shown by the given function (the tray's), so the logic is plain Qt.
#include <QString>
#include <functional>

#include "notify/notifier.h"

namespace ostrel::notify {

class TrayMessageNotifier : public Notifier {
    Q_OBJECT
  public:
    using ShowMessage = std::function<void(const QString& title, const QString& body)>;

    explicit TrayMessageNotifier(ShowMessage show_message, QObject* parent = nullptr);

    void show(const Notice& notice) override;
    // The tray reported a click on its message.
    void on_message_clicked();

  private:
    ShowMessage show_message_;
    QStringList shown_;  // the items of the message on screen; empty once clicked
};

}  // namespace ostrel::notify
