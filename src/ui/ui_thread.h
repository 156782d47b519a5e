#pragma once
// The UI thread's scheduler and the guard around every UI callback.
//
// Qt does not carry exceptions through its event loop, so every timer, scheduled
// closure and slot of the client runs inside guard(): post/post_after guard what they
// run, and a slot is connected as guarded(fn). An escaping error is logged on the root
// logger as "Exceção em callback Qt" with its details, and the loop goes on.
#include <QObject>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace ostrel::ui {

// Runs `fn`, logging any error that escapes it. Returns whether it completed.
bool guard(const std::function<void()>& fn);

// Wraps `fn` so that calling the result runs it under guard(); the form every slot,
// timer and notifier is connected with (the signal's arguments are not passed on).
std::function<void()> guarded(std::function<void()> fn);

// Runs `fn` on the UI thread after `delay_ms`, from any thread. The closure is dropped
// when `context` (an object living on the UI thread) is destroyed first.
void post_after(QObject* context, int delay_ms, std::function<void()> fn);

// Runs `fn` on the UI thread as soon as the loop gets to it.
inline void post(QObject* context, std::function<void()> fn) { post_after(context, 0, std::move(fn)); }

// A handle on a UI-thread object that other threads may keep after the object is gone:
// post() runs closures on the UI thread, under guard(), while the object lives, and drops
// them once detach() has been called (by the object's owner, on the UI thread). The one
// post from another thread: run_worker's continuations and the end of a reading use it.
class Link {
  public:
    explicit Link(QObject* target) : target_(target) {}
    void post(std::function<void()> fn);
    void detach();

  private:
    std::mutex mutex_;
    QObject* target_;
};

// Owns the Link of a UI-thread object: detaches it when it goes, so that closures of
// workers still running are dropped. As a member of that object it detaches on every
// way out, a constructor that throws after starting a worker included.
class OwnedLink {
  public:
    explicit OwnedLink(QObject* target) : link_(std::make_shared<Link>(target)) {}
    ~OwnedLink() { link_->detach(); }
    OwnedLink(const OwnedLink&) = delete;
    OwnedLink& operator=(const OwnedLink&) = delete;

    // The handle workers keep.
    const std::shared_ptr<Link>& get() const { return link_; }

  private:
    std::shared_ptr<Link> link_;
};

// True on the thread that runs the Qt event loop.
bool on_ui_thread();

// Debug-build check that UI code runs on the UI thread.
void assert_ui_thread();

}  // namespace ostrel::ui
