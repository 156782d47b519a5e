#include "relay/event_queue.h"

namespace ostrel {

void EventQueue::on_first_put(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
}

void EventQueue::put(feed::FeedEvent event) {
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex_);
        if (events_.empty()) wake = wake_;
        events_.push_back(std::move(event));
    }
    if (wake) wake();
}

std::optional<feed::FeedEvent> EventQueue::try_take() {
    std::lock_guard lock(mutex_);
    if (events_.empty()) return std::nullopt;
    feed::FeedEvent event = std::move(events_.front());
    events_.pop_front();
    return event;
}

size_t EventQueue::size() const {
    std::lock_guard lock(mutex_);
    return events_.size();
}

}  // namespace ostrel
