// The sound-server speaker: the calls of the caller's thread, and the sound
// thread that connects to the server and feeds it the tone generator's
// samples (see sound_server_speaker.h).
//
// Divisions: the shared state; the thread's connection steps; its feeding
// loop; the speaker's own calls.
#include "platform/sound/sound_server_speaker.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/sound/pulse_library.h"
#include "platform/sound/tone_generator.h"

namespace morvane {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int kStepMs = 5;             // a sounding stream is topped up this often
constexpr int kTailMs = 100;           // silence written after the last change of a tune,
                                       // at least, before the stream rests
constexpr int kConnectLimitMs = 3000;  // a server that has not answered by then is none

enum class Link { kConnecting, kConnected, kNone };

struct Change {
  SteadyClock::time_point at;
  int hertz;
};

std::uint32_t BytesForMs(int ms) {
  return static_cast<std::uint32_t>(SoundServerSpeaker::kSampleRate / 1000 * ms * 2);
}

// Operations whose end nobody waits for.
void Start(const PulseLibrary* pa, pa_operation* operation) {
  if (operation) pa->operation_unref(operation);
}

}  // namespace

// ---- shared state -----------------------------------------------------

// One connection attempt and, once connected, the feeding of the server,
// on a thread of its own from construction to destruction.
struct SoundServerSpeaker::Thread {
  Thread();
  ~Thread();

  std::mutex mutex;
  std::condition_variable settled;  // link left kConnecting
  std::deque<Change> changes;       // guarded by mutex
  bool quit = false;                // guarded by mutex
  std::atomic<Link> link{Link::kConnecting};
  const PulseLibrary* pa = nullptr;  // set by the thread before loop
  pa_mainloop* loop = nullptr;       // written under mutex; its wakeup is safe from any thread
  SteadyClock::time_point began = SteadyClock::now();
  std::thread worker;

  void Run();
  bool Connect(pa_context*& context, pa_stream*& stream);
  void Feed(pa_context* context, pa_stream* stream);
  void Settle(Link to);
  bool Quitting();
  // One pass of the main loop, waiting at most timeout_ms (-1: until woken).
  bool Iterate(int timeout_ms);
  // Has the thread look at the changes or the quit flag. Called with mutex held.
  void Wake() {
    if (loop) pa->mainloop_wakeup(loop);
  }
};

SoundServerSpeaker::Thread::Thread() {
  // Signals are the program's thread's business: the sound thread takes
  // none but those its own faults raise.
  sigset_t all, before;
  sigfillset(&all);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS}) sigdelset(&all, sig);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  worker = std::thread([this] { Run(); });
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

SoundServerSpeaker::Thread::~Thread() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    quit = true;
    Wake();
  }
  worker.join();
}

void SoundServerSpeaker::Thread::Settle(Link to) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    link = to;
  }
  settled.notify_all();
}

bool SoundServerSpeaker::Thread::Quitting() {
  std::lock_guard<std::mutex> lock(mutex);
  return quit;
}

bool SoundServerSpeaker::Thread::Iterate(int timeout_ms) {
  if (pa->mainloop_prepare(loop, timeout_ms < 0 ? -1 : timeout_ms * 1000) < 0) return false;
  if (pa->mainloop_poll(loop) < 0) return false;
  return pa->mainloop_dispatch(loop) >= 0;
}

// ---- the thread: connecting ---------------------------------------------

void SoundServerSpeaker::Thread::Run() {
  pa = PulseLibrary::Get();  // loaded here, off the program's thread
  pa_mainloop* const main_loop = pa ? pa->mainloop_new() : nullptr;
  if (!main_loop) {
    Settle(Link::kNone);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    loop = main_loop;
  }
  pa_context* context = nullptr;
  pa_stream* stream = nullptr;
  if (Connect(context, stream)) {
    Settle(Link::kConnected);
    Feed(context, stream);
  }
  Settle(Link::kNone);
  if (stream) {
    pa->stream_disconnect(stream);
    pa->stream_unref(stream);
  }
  if (context) {
    pa->context_disconnect(context);
    pa->context_unref(context);
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    loop = nullptr;
  }
  pa->mainloop_free(main_loop);
}

bool SoundServerSpeaker::Thread::Connect(pa_context*& context, pa_stream*& stream) {
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(kConnectLimitMs);
  // Waits until ready() or a failure, the deadline or the speaker's end.
  auto wait = [&](auto ready, auto failed) {
    while (!ready()) {
      if (failed() || Quitting()) return false;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
      if (left.count() <= 0) return false;
      if (!Iterate(static_cast<int>(std::min<std::int64_t>(left.count(), 100)))) return false;
    }
    return true;
  };

  context = pa->context_new(pa->mainloop_get_api(loop), "Morvane");
  if (!context) return false;
  // Never start a server: without one the bell rings instead.
  if (pa->context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
  if (!wait([&] { return pa->context_get_state(context) == PA_CONTEXT_READY; },
            [&] { return !PA_CONTEXT_IS_GOOD(pa->context_get_state(context)); })) {
    return false;
  }

  const pa_sample_spec spec{PA_SAMPLE_S16LE, static_cast<std::uint32_t>(kSampleRate), 1};
  stream = pa->stream_new(context, "Tones", &spec, nullptr);
  if (!stream) return false;
  pa_buffer_attr buffer{};
  buffer.maxlength = static_cast<std::uint32_t>(-1);
  buffer.tlength = BytesForMs(kLeadMs);
  buffer.prebuf = static_cast<std::uint32_t>(-1);  // as much as tlength
  buffer.minreq = BytesForMs(kStepMs);
  buffer.fragsize = static_cast<std::uint32_t>(-1);
  // A resting stream is corked, so that the server may put its sound card
  // to sleep between tunes.
  if (pa->stream_connect_playback(
          stream, nullptr, &buffer,
          static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED), nullptr,
          nullptr) < 0) {
    return false;
  }
  return wait([&] { return pa->stream_get_state(stream) == PA_STREAM_READY; },
              [&] { return !PA_STREAM_IS_GOOD(pa->stream_get_state(stream)); });
}

// ---- the thread: feeding the server ---------------------------------------

void SoundServerSpeaker::Thread::Feed(pa_context* context, pa_stream* stream) {
  ToneGenerator generator(kSampleRate);
  bool sounding = false;           // a tune is being written
  SteadyClock::time_point origin;  // the time of sample 0 of the tune
  SteadyClock::time_point last_change;
  std::vector<std::int16_t> samples;
  std::deque<Change> taken;
  // The tail outlasts what the server's buffer for the stream holds, so
  // that corking the stream at its end cuts only silence.
  std::int64_t tail_ms = kTailMs;
  if (const pa_buffer_attr* granted = pa->stream_get_buffer_attr(stream)) {
    tail_ms = std::max<std::int64_t>(tail_ms, granted->tlength / BytesForMs(1) + 50);
  }
  auto sample_at = [&](SteadyClock::time_point t) {
    return std::chrono::duration_cast<std::chrono::microseconds>(t - origin).count() * kSampleRate / 1000000;
  };

  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (quit) return;
      taken.swap(changes);
    }
    if (!sounding && !taken.empty()) {
      // A new tune: its first change lies kLeadMs into the stream, which
      // fills the server's buffer at once and starts it playing.
      sounding = true;
      Start(pa, pa->stream_cork(stream, 0, nullptr, nullptr));
      generator.Reset();
      origin = taken.front().at - std::chrono::milliseconds(kLeadMs);
    }
    for (const Change& c : taken) {
      generator.Change(sample_at(c.at), c.hertz);
      last_change = c.at;
    }
    taken.clear();

    if (sounding) {
      const auto now = SteadyClock::now();
      samples.clear();
      generator.Render(sample_at(now), samples);
      if (!samples.empty() && pa->stream_write(stream, samples.data(), samples.size() * sizeof samples[0],
                                               nullptr, 0, PA_SEEK_RELATIVE) < 0) {
        return;
      }
      if (!generator.Busy() && now - last_change >= std::chrono::milliseconds(tail_ms)) {
        // The tune is over: the stream rests, what is left of its silence
        // dropped, until the next tune fills it again.
        sounding = false;
        Start(pa, pa->stream_cork(stream, 1, nullptr, nullptr));
        Start(pa, pa->stream_flush(stream, nullptr, nullptr));
      }
    }
    if (!Iterate(sounding ? kStepMs : -1)) return;
    if (pa->context_get_state(context) != PA_CONTEXT_READY ||
        pa->stream_get_state(stream) != PA_STREAM_READY) {
      return;  // the server has gone
    }
  }
}

// ---- the speaker ------------------------------------------------------------

SoundServerSpeaker::SoundServerSpeaker(Terminal& terminal)
    : terminal_(terminal), fallback_(terminal), thread_(std::make_unique<Thread>()) {}

SoundServerSpeaker::~SoundServerSpeaker() = default;

bool SoundServerSpeaker::Connected() {
  if (thread_->link == Link::kNone &&
      SteadyClock::now() - thread_->began >= std::chrono::milliseconds(kRetryMs)) {
    // A server gone (or never there) may be back: try again, in the
    // background; this tune still rings the bell.
    thread_ = std::make_unique<Thread>();
  }
  return thread_->link == Link::kConnected;
}

void SoundServerSpeaker::Bell() { terminal_.Bell(); }

void SoundServerSpeaker::Tone(int hertz) {
  // A tune begun on the bell ends on it, should the server answer meanwhile.
  if (fallback_.InTune() || !Connected()) {
    fallback_.Tone(hertz);
    return;
  }
  fallback_.Silence();
  {
    std::lock_guard<std::mutex> lock(thread_->mutex);
    thread_->changes.push_back({SteadyClock::now(), hertz > 0 ? hertz : 0});
    thread_->Wake();
  }
}

void SoundServerSpeaker::Silence() {
  fallback_.Silence();
  if (thread_->link != Link::kConnected) return;
  {
    std::lock_guard<std::mutex> lock(thread_->mutex);
    thread_->changes.push_back({SteadyClock::now(), 0});
    thread_->Wake();
  }
}

bool SoundServerSpeaker::WaitConnected(int ms) {
  std::unique_lock<std::mutex> lock(thread_->mutex);
  thread_->settled.wait_for(lock, std::chrono::milliseconds(ms),
                            [&] { return thread_->link != Link::kConnecting; });
  return thread_->link == Link::kConnected;
}

}  // namespace morvane
