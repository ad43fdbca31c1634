// Loading libpulse at run time and looking up its functions (see
// pulse_library.h).
#include "platform/sound/pulse_library.h"

#include <dlfcn.h>

#include <mutex>

namespace morvane {
namespace {

// Opens libpulse with dlopen and fills a table of function pointers from it, once per process.
// PulseLibrary::Get runs Load under a once_flag, and Load has Find cast each dlsym address to the
// type of the field it goes into. One missing symbol rules out the whole table: Get then returns
// nullptr, as it does when the library itself cannot be opened.
template <typename F>
bool Find(void* handle, const char* name, F& function) {
  function = reinterpret_cast<F>(::dlsym(handle, name));
  return function != nullptr;
}

bool Load(PulseLibrary& p) {
  void* h = ::dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!h) return false;
  // The chain stops at the first name not found; later fields stay null, as the table has static
  // storage.
  const bool all =
      Find(h, "pa_mainloop_new", p.mainloop_new) && Find(h, "pa_mainloop_free", p.mainloop_free) &&
      Find(h, "pa_mainloop_get_api", p.mainloop_get_api) &&
      Find(h, "pa_mainloop_prepare", p.mainloop_prepare) && Find(h, "pa_mainloop_poll", p.mainloop_poll) &&
      Find(h, "pa_mainloop_dispatch", p.mainloop_dispatch) &&
      Find(h, "pa_mainloop_wakeup", p.mainloop_wakeup) && Find(h, "pa_context_new", p.context_new) &&
      Find(h, "pa_context_connect", p.context_connect) &&
      Find(h, "pa_context_get_state", p.context_get_state) &&
      Find(h, "pa_context_disconnect", p.context_disconnect) &&
      Find(h, "pa_context_unref", p.context_unref) && Find(h, "pa_stream_new", p.stream_new) &&
      Find(h, "pa_stream_connect_playback", p.stream_connect_playback) &&
      Find(h, "pa_stream_get_state", p.stream_get_state) &&
      Find(h, "pa_stream_get_buffer_attr", p.stream_get_buffer_attr) &&
      Find(h, "pa_stream_write", p.stream_write) && Find(h, "pa_stream_cork", p.stream_cork) &&
      Find(h, "pa_stream_flush", p.stream_flush) && Find(h, "pa_stream_disconnect", p.stream_disconnect) &&
      Find(h, "pa_stream_unref", p.stream_unref) && Find(h, "pa_operation_unref", p.operation_unref);
  // The library stays loaded for the rest of the run either way: its
  // threads and handlers may outlive any one speaker.
  return all;
}

}  // namespace

const PulseLibrary* PulseLibrary::Get() {
  static PulseLibrary library;
  static bool loaded = false;
  static std::once_flag once;
  // Threads that get here during the first load wait for it to end, so loaded is settled when read
  // below. A failed load is remembered and not tried again.
  std::call_once(once, [] { loaded = Load(library); });
  return loaded ? &library : nullptr;
}

}  // namespace morvane
