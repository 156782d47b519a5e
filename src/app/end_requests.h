#pragma once
// Requests from outside to end the client (SIGTERM, SIGINT, SIGHUP; on Windows the
// console's close and the end of the session) take the path of closing the window: the
// UI loop hears them (the platform layer's pipe or event, under a notifier), closes
// every window and leaves the loop with status 0, so `App::run` writes what the journals
// hold within their close deadline and the process ends as after a click on the close
// button. Nothing of this runs inside a signal handler, but for one thing: once a request
// was heard, the next one ends the process at once. A request heard before the UI loop
// runs (during a dialog of the start-up, such as the first run's token) ends that dialog,
// and `ending()` tells the entry to leave instead of entering the loop.
#include <QObject>
#include <memory>

class QAbstractNativeEventFilter;

namespace ostrel::ui {

class EndRequestWatch {
  public:
    // Installs the platform's handlers (once per process) and listens on the UI thread.
    EndRequestWatch();
    ~EndRequestWatch();
    EndRequestWatch(const EndRequestWatch&) = delete;
    EndRequestWatch& operator=(const EndRequestWatch&) = delete;

    // Whether a request has been heard (the loop is being left, or must not be entered).
    bool ending() const { return ending_; }

  private:
    void heard();

    std::unique_ptr<QObject> notifier_;
    std::unique_ptr<QAbstractNativeEventFilter> session_end_filter_;  // Windows only
    bool ending_ = false;
};

}  // namespace ostrel::ui
