#pragma once
// The tray icon, where the desktop offers a tray: the client's icon with a dot in the
// colour of the connection state and a badge with the items that arrived since the
// window was last active; a tooltip that says both; a menu with show/hide, the alarm
// and voice switches, and quit. It only reports what the user chose; the caller acts.
// Lives on the UI thread.
#include <QIcon>
#include <QObject>

#include "notify/unread.h"

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace ostrel::notify {

class Tray : public QObject {
    Q_OBJECT
  public:
    // Whether the desktop offers a tray now.
    static bool available();

    explicit Tray(QIcon base, QObject* parent = nullptr);
    ~Tray() override;

    void set_connection(Connection state);
    void set_unread(int unread);
    void set_switches(bool alarm, bool voice);
    void set_window_shown(bool shown);
    // The menu and tooltip again in the active language.
    void relabel();
    // The icon's message (a balloon or toast where the desktop draws one), with the
    // client's icon; a new one takes the place of the one shown.
    void show_message(const QString& title, const QString& body);

    QString tooltip() const;
    QMenu& menu() const { return *menu_; }
    // The icon as drawn now (base, state dot, badge), at `side` pixels.
    QImage picture(int side) const;

  signals:
    void show_hide_requested();
    void alarm_toggled(bool on);
    void voice_toggled(bool on);
    void quit_requested();
    void message_clicked();

  private:
    void redraw();

    QIcon base_;
    Connection state_ = Connection::connecting;
    int unread_ = 0;
    bool window_shown_ = true;
    QMenu* menu_;
    QAction* show_hide_;
    QAction* alarm_;
    QAction* voice_;
    QAction* quit_;
    QSystemTrayIcon* icon_;
};

}  // namespace ostrel::notify
