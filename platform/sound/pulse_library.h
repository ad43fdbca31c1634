// libpulse, the sound server's client library, loaded when the sound thread
// first needs it rather than with the program: the program starts as fast
// without it, and runs where it is not installed (tones then ring the bell).
// Only the functions the sound-server speaker calls are looked up.
#pragma once

#include <pulse/context.h>
#include <pulse/mainloop.h>
#include <pulse/stream.h>

namespace morvane {

struct PulseLibrary {
  // The library, loaded once for the whole run; nullptr if it, or one of
  // its functions, cannot be found.
  static const PulseLibrary* Get();

  decltype(&::pa_mainloop_new) mainloop_new;
  decltype(&::pa_mainloop_free) mainloop_free;
  decltype(&::pa_mainloop_get_api) mainloop_get_api;
  decltype(&::pa_mainloop_prepare) mainloop_prepare;
  decltype(&::pa_mainloop_poll) mainloop_poll;
  decltype(&::pa_mainloop_dispatch) mainloop_dispatch;
  decltype(&::pa_mainloop_wakeup) mainloop_wakeup;
  decltype(&::pa_context_new) context_new;
  decltype(&::pa_context_connect) context_connect;
  decltype(&::pa_context_get_state) context_get_state;
  decltype(&::pa_context_disconnect) context_disconnect;
  decltype(&::pa_context_unref) context_unref;
  decltype(&::pa_stream_new) stream_new;
  decltype(&::pa_stream_connect_playback) stream_connect_playback;
  decltype(&::pa_stream_get_state) stream_get_state;
  decltype(&::pa_stream_get_buffer_attr) stream_get_buffer_attr;
  decltype(&::pa_stream_write) stream_write;
  decltype(&::pa_stream_cork) stream_cork;
  decltype(&::pa_stream_flush) stream_flush;
  decltype(&::pa_stream_disconnect) stream_disconnect;
  decltype(&::pa_stream_unref) stream_unref;
  decltype(&::pa_operation_unref) operation_unref;
};

}  // namespace morvane
