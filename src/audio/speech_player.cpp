/*
 * Plays speech jobs on one worker thread. The worker takes numbered jobs from the queue one at a
 * time. For each job, run_job starts a producer thread that synthesises segments into temporary
 * files and passes their paths through a two-place Handoff, with an empty entry at the end. The
 * worker plays each path while it holds a MixerUse. A stop raises the shared StopMark, which both
 * threads check against the job's id.
 */
#include "audio/speech_player.h"

#include <SDL_mixer.h>

#include <future>
#include <optional>
#include <string>

#include "audio/handoff.h"
#include "audio/mixer.h"
#include "audio/temp_file.h"
#include "storage/applog.h"
#include "storage/daemon.h"

namespace ostrel::audio {

namespace {

// At most two synthesised paths wait in the handoff for the player.
constexpr std::size_t HANDOFF_ROOM = 2;

// A file path, or nullopt as the end marker of a job.
using Entry = std::optional<std::string>;

struct Production {
    std::shared_ptr<SpeechEngine> engine;
    std::vector<SpeechSegment> plan;
    std::filesystem::path temp_dir;
    std::chrono::milliseconds handover_look;
    std::function<bool()> stopped;
    std::shared_ptr<Handoff<Entry>> handoff;
};

// Synthesises one segment into a fresh temporary file; nullopt when that fails.
std::optional<TempFile> synthesise(const Production& p, const SpeechSegment& segment) {
    try {
        TempFile file = TempFile::create(p.temp_dir, p.engine->file_suffix());
        if (p.engine->render(segment.text, segment.voice, TTS_RATE, file.path())) return file;
    } catch (...) {
        applog::log_exception("ostrel.client", spdlog::level::warn, "Falha na síntese de fala",
                              std::current_exception());
    }
    return std::nullopt;
}

// Producer of one job: files in plan order, the end marker last in every case.
void produce(const Production& p) {
    try {
        for (const auto& segment : p.plan) {
            if (p.stopped()) break;
            // Empty segments are skipped, and a segment that fails to synthesise is dropped while
            // later segments are still tried.
            if (segment.text.empty()) continue;
            std::optional<TempFile> file = synthesise(p, segment);
            if (!file) continue;
            Entry entry = file->path();
            // The put is retried in short waits so that a stop is noticed while the handoff is
            // full. release follows only a successful put, so the player owns the file from then
            // on, and a file that was never handed over is deleted here.
            while (!p.stopped()) {
                if (p.handoff->try_put_for(entry, p.handover_look)) {
                    file->release();
                    break;
                }
            }
        }
    } catch (...) {
        applog::log_exception("ostrel.client", spdlog::level::warn, "Falha na síntese de fala",
                              std::current_exception());
    }
    // The end marker is sent after a stop or an exception too, because the worker's take loop ends
    // only on it.
    p.handoff->put(std::nullopt);
}

// Plays one file on the music stream until it ends or the job is stopped.
void play_file(const std::string& path, const std::function<bool()>& stopped, std::chrono::milliseconds look) {
    Mix_Music* music = Mix_LoadMUS(path.c_str());
    if (music == nullptr) return;
    if (Mix_PlayMusic(music, 1) == 0) {
        while (Mix_PlayingMusic() != 0) {
            if (stopped()) {
                Mix_HaltMusic();
                break;
            }
            std::this_thread::sleep_for(look);
        }
    }
    Mix_FreeMusic(music);
}

}  // namespace

SpeechPlayer::SpeechPlayer(std::shared_ptr<SpeechEngine> engine, std::filesystem::path temp_dir, SpeechTiming timing)
    : engine_(std::move(engine)), temp_dir_(std::move(temp_dir)), timing_(timing) {
    worker_ = std::thread([this] { run_guarded("tts-worker", [this] { work(); }); });
}

SpeechPlayer::~SpeechPlayer() {
    {
        std::lock_guard lock(mutex_);
        // closing_ is set under the lock, so the worker's wait predicate sees it when it is
        // notified.
        closing_ = true;
    }
    stop_speaking();
    wake_.notify_all();
    worker_.join();
}

void SpeechPlayer::speak(std::string_view text, bool voice_on) {
    if (voice_on) enqueue(plan_segments(text));
}

void SpeechPlayer::read_aloud(std::string_view text, Ended ended) {
    if (!text.empty()) return enqueue(plan_stream_segments(text), std::move(ended));
    if (ended) ended();
}

void SpeechPlayer::enqueue(std::vector<SpeechSegment> plan, Ended ended) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(Job{next_id_++, std::move(plan), std::move(ended)});
        speaking_ = true;
    }
    wake_.notify_one();
}

void SpeechPlayer::stop_speaking() {
    std::deque<Job> dropped;
    {
        std::lock_guard lock(mutex_);
        // Every id handed out so far is now below the mark, so the running job and the dropped
        // ones count as stopped, while jobs queued later do not.
        stop_->stopped_below = next_id_;
        dropped.swap(queue_);
        speaking_ = false;
    }
    for (const Job& job : dropped) {
        if (job.ended) job.ended();
    }
}

void SpeechPlayer::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return closing_ || !queue_.empty(); });
            if (closing_) return;
            job = std::move(queue_.front());
            queue_.pop_front();
            speaking_ = true;
        }
        Ended ended = std::move(job.ended);
        run_job(std::move(job));
        if (ended) run_guarded("tts-ended", ended);
        std::lock_guard lock(mutex_);
        // speaking_ stays true while more jobs wait, so is_speaking stays true between jobs.
        if (queue_.empty()) speaking_ = false;
    }
}

void SpeechPlayer::run_job(Job job) {
    // The lambda holds its own copy of the shared StopMark, so a detached producer can still test
    // it.
    auto stopped = [stop = stop_, id = job.id] { return stop->covers(id); };
    auto handoff = std::make_shared<Handoff<Entry>>(HANDOFF_ROOM);
    Production production{engine_, std::move(job.plan), temp_dir_, timing_.handover_look, stopped, handoff};

    std::promise<void> ended;
    std::future<void> producer_ended = ended.get_future();
    std::thread producer([production = std::move(production), ended = std::move(ended)]() mutable {
        // The future becomes ready only once the producer thread has finished, so a join after a
        // ready status returns at once.
        ended.set_value_at_thread_exit();
        run_guarded("tts-producer", [&] { produce(production); });
    });

    // The output stays open for the whole reading, closing a while after it ends. The
    // producer always ends its entries with the marker, so this loop always ends.
    const MixerUse output;
    // Each file is deleted when `file` goes out of scope, whether it played or was skipped because
    // of a stop or a closed output.
    while (Entry entry = handoff->take()) {
        TempFile file(std::move(*entry));
        if (!stopped() && output.open()) play_file(file.path(), stopped, timing_.stop_look);
    }

    // A producer still busy after producer_wait is detached rather than waited for; it holds its
    // own shared copies of the engine and the handoff.
    if (producer_ended.wait_for(timing_.producer_wait) == std::future_status::ready) {
        producer.join();
    } else {
        producer.detach();
    }
}

}  // namespace ostrel::audio
