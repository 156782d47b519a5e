#pragma once
// The client in the background: while none of the client's windows is the active window
// (another program is), every live item the feed drew counts as unread (the window title
// and the tray say how many) and the ones that pass the alert rule become desktop
// notifications, grouped by burst, while the notifications switch is on. A window of the
// client becoming active clears the count.
// A click on a notification raises the window at its items. The tray, where the desktop
// offers one, shows the connection state and the count and carries the switches; with
// "close to tray" a click on the window's close button hides it. UI thread only.
#include <QObject>
#include <QStringList>
#include <functional>
#include <string>

#include "notify/burst.h"
#include "notify/unread.h"
#include "relay/records.h"

class QWidget;

namespace ostrel::notify {

class Notifier;
class Tray;

class NotifyController : public QObject {
  public:
    // What the controller asks and what it hands back to the composition root.
    struct Hooks {
        std::function<bool(const feed::NewsItem&)> alerts;          // the siren's and the bell's rule
        std::function<bool()> notifications_on;                     // the notifications switch
        std::function<bool()> close_to_tray;                        // closing hides the window
        std::function<void(const QStringList& hashes)> show_items;  // scroll to (and open) the items
        std::function<void()> alarm;                                // flip the alarm switch
        std::function<void()> voice;                                // flip the voice switch
    };

    // `window` is the main window, watched for activation and closing; the tray is built
    // when the desktop offers one; the notification back-end is the freedesktop service
    // on Linux, the tray's message on Windows (none there without a tray).
    NotifyController(QWidget& window, Hooks hooks);
    ~NotifyController() override;

    // A live item the feed has just drawn, with its headline as drawn.
    void on_live_item(const feed::NewsItem& item, const std::string& headline);
    // The connection line's state.
    void set_connection(Connection line);
    // What the tray's alarm and voice entries flip (the toolbar's own flips).
    void set_switch_flips(std::function<void()> alarm, std::function<void()> voice) {
        hooks_.alarm = std::move(alarm);
        hooks_.voice = std::move(voice);
    }
    // The alarm and voice switches as the tray's menu shows them.
    void show_switches(bool alarm, bool voice);
    // The texts again in the active language.
    void relabel();
    // Ends the client: closing the window is no longer turned into hiding it.
    void quit();
    // Shows the window when hidden, hides it when shown (hiding needs the tray).
    void show_or_hide();
    // Raises and activates the window.
    void raise_window();

    int unread() const { return unread_; }
    Notifier* notifier() const { return notifier_; }
    Tray* tray() const { return tray_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    static bool user_in_client();
    void became_active();
    void show_unread();

    QWidget& window_;
    Hooks hooks_;
    BurstGrouper burst_;
    Notifier* notifier_ = nullptr;  // a child; none where the platform has no back-end
    Tray* tray_ = nullptr;          // a child; none without a tray
    int unread_ = 0;
    bool quitting_ = false;
    bool was_connected_ = false;
};

// The connection line's state as the tray shows it: connected or expired as they are,
// any other state connecting, or reconnecting after the first connection.
Connection tray_state_of(Connection line, bool was_connected);

}  // namespace ostrel::notify
