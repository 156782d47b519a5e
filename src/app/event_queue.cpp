/*
 * Mutex-guarded FIFO of feed events: put appends, try_take pops the oldest without blocking and
 * gives nullopt when empty; size reads under the same lock.
 */
#include "app/event_queue.h"

namespace ostrel {

void EventQueue::put(feed::FeedEvent event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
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
