#pragma once
// Where desktop notifications go: the back-end the controller hands each notice to. On
// Linux the freedesktop notification service (`DesktopNotifier`), on Windows the tray
// icon's message (`TrayMessageNotifier`). Either shows one notification per burst, the
// burst's later notices replacing it, and reports a click on its own notifications only.
// Lives on the UI thread; its signals arrive there.
#include <QObject>
#include <QStringList>

#include "notify/burst.h"

namespace ostrel::notify {

class Notifier : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    ~Notifier() override;

    // Shows `notice`; a notice of the same burst replaces the one shown last.
    virtual void show(const Notice& notice) = 0;

  signals:
    // A notification of ours was clicked: the items it stands for, oldest first.
    void activated(const QStringList& hashes);
    // `show` is done (shown false: nothing was shown, e.g. do-not-disturb or a failure).
    void answered(bool shown);
};

}  // namespace ostrel::notify
