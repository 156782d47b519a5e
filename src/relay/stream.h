#pragma once
// The stream thread: loads the latest items once (boot), then keeps the relay's event
// stream open for the life of the process, reconnecting with a jittered exponential
// back-off and, before each connection, loading what was published since the last
// event id it saw (gap load). Only a 401 from the boot load or the stream ends it.
//
// Threads: both callbacks are invoked on the stream thread. They must not block (the
// client's put onto its event queue) and must stay callable for the thread's whole
// life; a callback that throws is treated as an internal error of the loop.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "relay/credentials.h"
#include "relay/records.h"

namespace ostrel::feed {

inline constexpr int BOOT_LIMIT = 50;
inline constexpr int BACKOFF_BASE = 2;          // seconds
inline constexpr int BACKOFF_CAP = 60;          // seconds
inline constexpr int STREAM_READ_TIMEOUT = 30;  // seconds since the last byte on the open stream
inline constexpr int CONNECT_LIMIT = 10;        // seconds, boot, gap and stream
inline constexpr int LOAD_READ_LIMIT = 10;      // seconds without a byte, boot and gap loads
inline constexpr double JITTER = 0.2;           // ±20 %, uniform

using EventCallback = std::function<void(FeedEvent event)>;
using StatusCallback = std::function<void(StatusMessage status)>;

// Where a stream thread delivers what it reads and how it fares.
struct StreamSink {
    EventCallback on_event;
    StatusCallback on_status;
};

// Timings and sources of the stream thread; the defaults are the client's own.
struct StreamOptions {
    int backoff_base_s = BACKOFF_BASE;
    int backoff_cap_s = BACKOFF_CAP;
    long read_limit_s = STREAM_READ_TIMEOUT;
    long connect_limit_s = CONNECT_LIMIT;
    long load_read_limit_s = LOAD_READ_LIMIT;
    // u for one jittered wait, within [-JITTER, +JITTER]; default: uniform random.
    std::function<double()> jitter;
    // Waits `seconds` on the stream thread; default: a wait that stop() cuts short.
    std::function<void(double seconds)> sleep;
};

// `seconds` × (1 + u), with u drawn from `jitter` (uniform in ±JITTER when empty).
double with_jitter(double seconds, const std::function<double()>& jitter = {});

// The running thread, as seen from outside. The client never needs it; tests stop the
// thread with it.
class StreamHandle {
  public:
    // Asks the thread to end: waits are cut short, an open request is aborted within
    // about a second, and no further pass of the loop starts.
    void stop();
    bool stop_requested() const { return stop_.load(); }
    bool finished() const;
    // Waits until the thread has ended or `limit` passes; returns whether it ended.
    bool wait_finished(std::chrono::milliseconds limit) const;

    // Used by the thread itself.
    const std::atomic<bool>& stop_flag() const { return stop_; }
    void sleep_for(double seconds);
    void mark_finished();

  private:
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool finished_ = false;
};

// Starts the stream thread as a daemon thread and returns its handle at once. The
// credential is the JWT when non-empty, else the token; it and the headers are fixed
// here for the thread's life.
std::shared_ptr<StreamHandle> start(const std::string& relay_host, const Credentials& creds, EventCallback on_event,
                                    StatusCallback on_status, StreamOptions options = {});

// One stream at a time. start() asks the thread started before to end, and the new
// thread makes its first request only once that one has ended, so two threads never
// feed the client at once (the new one's caller never waits). Destroying the slot asks
// its thread to end.
class StreamSlot {
  public:
    StreamSlot() = default;
    StreamSlot(const StreamSlot&) = delete;
    StreamSlot& operator=(const StreamSlot&) = delete;
    ~StreamSlot();

    std::shared_ptr<StreamHandle> start(const std::string& relay_host, const Credentials& creds, EventCallback on_event,
                                        StatusCallback on_status, StreamOptions options);
    void stop();

  private:
    std::mutex mutex_;
    std::shared_ptr<StreamHandle> current_;
};

}  // namespace ostrel::feed
