#pragma once
// A FIFO of bounded room shared by one producer and one consumer: put waits for room
// (for ever or for a while), take waits for an entry.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

namespace ostrel::audio {

template <typename T>
class Handoff {
  public:
    explicit Handoff(std::size_t room) : room_(room) {}

    void put(T value) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return entries_.size() < room_; });
        push(std::move(value));
    }

    // Returns false, keeping `value`, when no room came within `limit`.
    bool try_put_for(T& value, std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, limit, [&] { return entries_.size() < room_; })) return false;
        push(std::move(value));
        return true;
    }

    T take() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !entries_.empty(); });
        T value = std::move(entries_.front());
        entries_.pop_front();
        changed_.notify_all();
        return value;
    }

  private:
    void push(T value) {
        entries_.push_back(std::move(value));
        changed_.notify_all();
    }

    const std::size_t room_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<T> entries_;
};

}  // namespace ostrel::audio
