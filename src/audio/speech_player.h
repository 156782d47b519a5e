#pragma once
// Speech playback: one worker thread takes reading plans in the order they were handed
// over and plays them on the mixer's music stream; within a job a producer thread
// synthesises ahead, at most two files waiting. A stop silences the running job at the
// next 50 ms look and discards the waiting ones; it applies only to the jobs present
// when it was requested. Every temporary file is deleted in every path.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "audio/speech_engine.h"
#include "audio/speech_plan.h"

namespace ostrel::audio {

struct SpeechTiming {
    std::chrono::milliseconds stop_look{50};        // the playing loop looks at a stop this often
    std::chrono::milliseconds handover_look{100};   // the producer looks at a stop this often while the FIFO is full
    std::chrono::milliseconds producer_wait{2000};  // the worker waits this long for a producer to end
};

class SpeechPlayer {
  public:
    // Starts the worker. Temporary files go to `temp_dir`.
    explicit SpeechPlayer(std::shared_ptr<SpeechEngine> engine,
                          std::filesystem::path temp_dir = std::filesystem::temp_directory_path(),
                          SpeechTiming timing = {});
    // Stops what runs and ends the worker (the process's own player is never destroyed).
    ~SpeechPlayer();
    SpeechPlayer(const SpeechPlayer&) = delete;
    SpeechPlayer& operator=(const SpeechPlayer&) = delete;

    // Headlines: queues plan_segments(text) when `voice_on`. UI thread; returns at once.
    void speak(std::string_view text, bool voice_on);
    // Called once on the speech worker when a job has ended: played out, stopped, or
    // dropped by a stop before it began.
    using Ended = std::function<void()>;

    // Articles: queues plan_stream_segments(text) when the text is not empty, whatever
    // the Voice switch, and calls `ended` when that reading is over (at once, on the
    // calling thread, for an empty text). UI thread; returns at once.
    void read_aloud(std::string_view text, Ended ended = nullptr);
    // Silences the running job and drops the waiting ones; idempotent; never waits.
    void stop_speaking();
    // A job is running or waiting (cleared at once by a stop).
    bool is_speaking() const { return speaking_.load(); }

  private:
    // Jobs are numbered in the order they are handed over; a stop covers every job
    // numbered below `stopped_below`, so it never reaches a job handed over after it.
    struct StopMark {
        std::atomic<std::uint64_t> stopped_below{0};
        bool covers(std::uint64_t job) const { return job < stopped_below.load(); }
    };
    struct Job {
        std::uint64_t id = 0;
        std::vector<SpeechSegment> plan;
        Ended ended;
    };

    void enqueue(std::vector<SpeechSegment> plan, Ended ended = nullptr);
    void work();
    void run_job(Job job);

    std::shared_ptr<SpeechEngine> engine_;
    std::filesystem::path temp_dir_;
    SpeechTiming timing_;
    std::shared_ptr<StopMark> stop_ = std::make_shared<StopMark>();
    std::atomic<bool> speaking_{false};

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    std::uint64_t next_id_ = 0;
    bool closing_ = false;
    std::thread worker_;
};

}  // namespace ostrel::audio
