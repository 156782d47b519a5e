#pragma once
// Desktop notifications through the freedesktop notification service on the session
// bus (org.freedesktop.Notifications). Every call is asynchronous, so a slow or hung
// service never holds the UI thread. Only the notifications this object showed are
// ours: a click on another program's notification is not reported. The text shown is
// text: when the service renders markup in the body (its `body-markup` capability, asked
// once), summary and body go escaped.
// Lives on the UI thread; its signals arrive there.
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

#include "notify/notifier.h"

namespace ostrel::notify {

struct Identity {
    QString app_name;       // shown by the service as the sender
    QString icon;           // an icon name or an absolute file path
    QString desktop_entry;  // the desktop entry's id, without ".desktop"
};

class DesktopNotifier : public Notifier {
    Q_OBJECT
  public:
    explicit DesktopNotifier(Identity identity, QObject* parent = nullptr);

    // Asks the service to show `notice`, unless it reports do-not-disturb (its
    // `Inhibited` property): then nothing is shown. A notice of the same burst replaces
    // the one shown last.
    // `answered` comes when the service has answered (shown false: inhibited, or the
    // service failed).
    void show(const Notice& notice) override;

  private slots:
    void on_action_invoked(uint id, const QString& action);
    void on_closed(uint id, uint reason);

  private:
    void ask_capabilities_then(const Notice& notice);
    void ask_inhibited_then(const Notice& notice);
    void notify(const Notice& notice);
    void on_notified(uint id, const Notice& notice);

    Identity identity_;
    QHash<uint, QStringList> open_;  // our notifications still on screen, by id
    uint last_id_ = 0;               // the one a notice of the same burst replaces
    bool in_flight_ = false;         // a request has not been answered yet
    std::optional<Notice> waiting_;  // the latest notice asked for meanwhile
    std::optional<bool> markup_;     // the service renders markup (asked once)
};

}  // namespace ostrel::notify
