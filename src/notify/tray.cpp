#include "notify/tray.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>

#include "i18n/i18n.h"
#include "ui/ui_thread.h"

namespace ostrel::notify {
namespace {

constexpr int ICON_SIDE = 64;
constexpr int MESSAGE_MS = 10'000;  // how long the desktop shows a message, where it lets us say

QString q(const std::string& text) { return QString::fromStdString(text); }

// The dot's colour: green connected, amber on the way, red once the token expired.
QColor state_color(Connection state) {
    switch (state) {
        case Connection::connected: return QColor(0x2e, 0xa0, 0x43);
        case Connection::expired: return QColor(0xd0, 0x30, 0x30);
        case Connection::none:
        case Connection::trouble:
        case Connection::connecting:
        case Connection::reconnecting: break;
    }
    return QColor(0xe0, 0xa0, 0x10);
}

QAction* menu_action(QMenu* menu, bool checkable) {
    QAction* action = menu->addAction(QString());
    action->setCheckable(checkable);
    return action;
}

}  // namespace

bool Tray::available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

Tray::Tray(QIcon base, QObject* parent)
    : QObject(parent),
      base_(std::move(base)),
      menu_(new QMenu()),
      show_hide_(menu_action(menu_, false)),
      alarm_(menu_action(menu_, true)),
      voice_(menu_action(menu_, true)),
      quit_(nullptr),
      icon_(new QSystemTrayIcon(this)) {
    menu_->addSeparator();
    quit_ = menu_action(menu_, false);
    connect(show_hide_, &QAction::triggered, this, ui::guarded([this] { emit show_hide_requested(); }));
    connect(alarm_, &QAction::toggled, this, [this](bool on) { ui::guard([&] { emit alarm_toggled(on); }); });
    connect(voice_, &QAction::toggled, this, [this](bool on) { ui::guard([&] { emit voice_toggled(on); }); });
    connect(quit_, &QAction::triggered, this, ui::guarded([this] { emit quit_requested(); }));
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) ui::guard([&] { emit show_hide_requested(); });
    });
    connect(icon_, &QSystemTrayIcon::messageClicked, this, ui::guarded([this] { emit message_clicked(); }));
    icon_->setContextMenu(menu_);
    relabel();
    icon_->show();
}

Tray::~Tray() { delete menu_; }

void Tray::set_connection(Connection state) {
    if (state == state_) return;
    state_ = state;
    redraw();
}

void Tray::set_unread(int unread) {
    if (unread == unread_) return;
    unread_ = unread;
    redraw();
}

void Tray::set_switches(bool alarm, bool voice) {
    const QSignalBlocker quiet_alarm(alarm_);  // reflecting a state is not a user's choice
    const QSignalBlocker quiet_voice(voice_);
    alarm_->setChecked(alarm);
    voice_->setChecked(voice);
}

void Tray::set_window_shown(bool shown) {
    window_shown_ = shown;
    show_hide_->setText(q(i18n::t(shown ? "tray.hide" : "tray.show")));
}

void Tray::relabel() {
    set_window_shown(window_shown_);
    alarm_->setText(q(i18n::t("bar.alarm")));
    voice_->setText(q(i18n::t("bar.voice")));
    quit_->setText(q(i18n::t("tray.quit")));
    redraw();
}

void Tray::show_message(const QString& title, const QString& body) {
    icon_->showMessage(title, body, base_, MESSAGE_MS);
}

QString Tray::tooltip() const { return icon_->toolTip(); }

QImage Tray::picture(int side) const {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    base_.paint(&painter, QRect(0, 0, side, side));
    const int dot = side * 3 / 8;
    painter.setPen(QPen(Qt::white, side / 32.0));
    painter.setBrush(state_color(state_));
    painter.drawEllipse(QRect(0, side - dot, dot, dot));
    const QString badge = q(badge_text(unread_));
    if (!badge.isEmpty()) {
        const QRect box(side / 3, 0, side - side / 3, side / 2);
        painter.setBrush(QColor(0xc6, 0x28, 0x28));
        painter.drawRoundedRect(box, side / 4.0, side / 4.0);
        QFont font = painter.font();
        font.setBold(true);
        font.setPixelSize(side * 3 / 8);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(box, Qt::AlignCenter, badge);
    }
    return image;
}

void Tray::redraw() {
    icon_->setIcon(QIcon(QPixmap::fromImage(picture(ICON_SIDE))));
    icon_->setToolTip(q(tray_tooltip(state_, unread_)));
}

}  // namespace ostrel::notify
