// Tunes in the music macro notation (PlayNotes): note lengths, octaves,
// tempo, notes by letter or by number, pauses. Each note sounds seven
// eighths of its length; the console's waits take input meanwhile.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "console/console.h"
#include "console/console_state.h"

namespace morvane {

using detail::State;

namespace {

void Sound(int hertz, int ms_total) {
  auto* speaker = State().devices.speaker;
  const int sounding = ms_total * 7 / 8;
  if (speaker && hertz > 0) speaker->Tone(hertz);
  IdleWait(sounding, false);
  if (speaker) speaker->Silence();
  IdleWait(ms_total - sounding, false);
}

int NoteHertz(int note) {  // note 1 = C of octave 0; note 46 = A of octave 3 = 440 Hz
  return static_cast<int>(std::lround(440.0 * std::pow(2.0, (note - 46) / 12.0)));
}

}  // namespace

void PlayNotes(std::string_view music) {
  int length = 4, octave = 4, tempo = 120;
  std::size_t i = 0;
  auto number = [&](int fallback) {
    if (i >= music.size() || music[i] < '0' || music[i] > '9') return fallback;
    int n = 0;
    while (i < music.size() && music[i] >= '0' && music[i] <= '9')
      n = std::min(n * 10 + (music[i++] - '0'), 100000);
    return n;
  };
  // A note of length len (4 a quarter) at tempo quarter notes a minute,
  // half as long again for each dot after it.
  auto duration_ms = [&](int len) {
    int ms = 240000 / (tempo * std::max(len, 1));
    for (int add = ms / 2; i < music.size() && music[i] == '.'; ++i, add /= 2) ms += add;
    return ms;
  };
  while (i < music.size()) {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(music[i++])));
    if (c == 'L') {
      length = std::clamp(number(length), 1, 64);
    } else if (c == 'O') {
      octave = std::clamp(number(octave), 0, 6);
    } else if (c == '>') {
      octave = std::min(octave + 1, 6);
    } else if (c == '<') {
      octave = std::max(octave - 1, 0);
    } else if (c == 'T') {
      tempo = std::clamp(number(tempo), 32, 255);
    } else if (c == 'M') {
      if (i < music.size()) ++i;  // MF, MB, MN, ML, MS: play style, not a note
    } else if (c == 'N') {
      const int note = number(0);
      Sound(note > 0 && note <= 84 ? NoteHertz(note) : 0, duration_ms(length));
    } else if (c >= 'A' && c <= 'G') {
      static constexpr int kSemitone[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
      int semitone = kSemitone[c - 'A'];
      if (i < music.size() && (music[i] == '#' || music[i] == '+')) ++semitone, ++i;
      else if (i < music.size() && music[i] == '-')
        --semitone, ++i;
      const int len = std::clamp(number(length), 1, 64);
      Sound(NoteHertz(octave * 12 + semitone + 1), duration_ms(len));
    } else if (c == 'P') {
      const int len = std::clamp(number(length), 1, 64);
      IdleWait(duration_ms(len), false);
    }
  }
}

}  // namespace morvane
