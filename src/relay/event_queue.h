#pragma once
// The stream's channel to the UI thread: an unbounded FIFO of FeedEvents that the stream
// thread puts and the event pump takes. Any thread may put (never blocks, never drops);
// only the UI thread takes. Work the UI starts comes back through ui::run_worker instead.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "relay/records.h"
#include "relay/stream.h"

namespace ostrel {

class EventQueue {
  public:
    // Called on the putting thread, outside the queue's lock, by each put that finds the
    // queue empty: the consumer may sleep while there is nothing to take.
    void on_first_put(std::function<void()> wake);
    void put(feed::FeedEvent event);
    // The oldest event, or nothing when the queue is empty; never waits.
    std::optional<feed::FeedEvent> try_take();
    size_t size() const;

  private:
    mutable std::mutex mutex_;
    std::deque<feed::FeedEvent> events_;
    std::function<void()> wake_;
};

// A stream's delivery onto `queue`: its events as they are, its statuses as STATUS events.
feed::StreamSink stream_sink(std::shared_ptr<EventQueue> queue);

}  // namespace ostrel
