/*
 * Hands FeedEvents from any thread to a consumer through a mutex-guarded deque. The registered
 * wake callback fires only on a put into an empty queue, so a burst of puts wakes the consumer
 * once.
 */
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
        // The callback is copied under the lock but run after the lock is released, so a wake that
        // touches the queue cannot deadlock.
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

// Each lambda holds a shared_ptr, which keeps the queue alive as long as the sink exists.
feed::StreamSink stream_sink(std::shared_ptr<EventQueue> queue) {
    return feed::StreamSink{
        .on_event = [queue](feed::FeedEvent event) { queue->put(std::move(event)); },
        .on_status = [queue](feed::StatusMessage status) { queue->put(feed::make_status_event(std::move(status))); },
    };
}

}  // namespace ostrel
