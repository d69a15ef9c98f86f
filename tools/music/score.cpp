// The song itself: tempo, chords, melody, bass line and drum patterns of the looping track.
#include "score.h"

#include <array>

#include "effects.h"
#include "instruments.h"

namespace {

// MIDI note numbers, so the tables below read like sheet music.
// clang-format off
enum Pitch : int {
  E1 = 28, F1 = 29, G1 = 31, GS1 = 32, A1 = 33, B1 = 35, C2 = 36,
  G3 = 55, GS3 = 56, A3 = 57, B3 = 59, C4 = 60, D4 = 62, E4 = 64, F4 = 65,
  A4 = 69, C5 = 72, D5 = 74, E5 = 76, F5 = 77, G5 = 79, GS5 = 80, A5 = 81, B5 = 83,
  C6 = 84, D6 = 86, E6 = 88,
};
// clang-format on

// One bar's harmony: the bass root and a close three-note voicing for the pad, chosen so the
// pad's voices move as little as possible from chord to chord.
struct Chord {
  int root;
  std::array<int, 3> voicing;
};

constexpr Chord Am{A1, {A3, C4, E4}};
constexpr Chord F{F1, {A3, C4, F4}};
constexpr Chord C{C2, {G3, C4, E4}};
constexpr Chord G{G1, {G3, B3, D4}};
constexpr Chord Em{E1, {G3, B3, E4}};
constexpr Chord E{E1, {GS3, B3, E4}};

// Verse: A minor's i-VI-III-VII twice. Chorus: lifts to F and G, and turns back home on E major,
// whose G sharp pulls the melody up into the first bar again when the track repeats.
constexpr std::array<Chord, kBars> kChords = {Am, F, C,  G,  Am, F, C,  G,  //
                                              F,  G, Em, Am, F,  G, Am, E};

// A note of a melodic line: where it starts in its bar and how long it lasts, in sixteenths.
struct Note {
  int step;
  int steps;
  int pitch;
};
using Phrase = std::vector<Note>;

// The hook: falls from the top of the chord and climbs back up, on off-beat sixteenths.
const Phrase kHookAm = {{0, 3, A5}, {3, 3, G5}, {6, 4, E5}, {10, 2, C5}, {12, 2, D5}, {14, 2, E5}};
const Phrase kHookF = {{0, 3, F5}, {3, 3, E5}, {6, 6, C5}, {12, 2, A4}, {14, 2, C5}};
const Phrase kHookFAgain = {{0, 3, F5}, {3, 3, E5}, {6, 4, C5}, {10, 2, D5}, {12, 4, F5}};
const Phrase kHookC = {{0, 3, G5}, {3, 3, E5}, {6, 4, C5}, {10, 2, E5}, {12, 2, G5}, {14, 2, A5}};
const Phrase kHookG = {{0, 6, B5}, {6, 2, A5}, {8, 4, G5}, {12, 4, D5}};
const Phrase kRiseG = {{0, 3, B5}, {3, 3, C6}, {6, 10, D6}};
// The chorus: longer notes, higher up.
const Phrase kChorusF = {{0, 4, A5}, {4, 4, C6}, {8, 2, A5}, {10, 2, G5}, {12, 4, F5}};
const Phrase kChorusG = {{0, 4, G5}, {4, 4, B5}, {8, 4, D6}, {12, 4, B5}};
const Phrase kChorusEm = {{0, 6, B5}, {6, 2, G5}, {8, 4, E5}, {12, 2, G5}, {14, 2, B5}};
const Phrase kChorusAm = {{0, 8, C6}, {8, 2, B5}, {10, 2, A5}, {12, 4, E5}};
const Phrase kPeakG = {{0, 4, G5}, {4, 4, B5}, {8, 2, D6}, {10, 2, E6}, {12, 4, D6}};
const Phrase kLandAm = {{0, 6, C6}, {6, 2, B5}, {8, 4, A5}, {12, 4, E5}};
const Phrase kTurnE = {{0, 2, E5}, {2, 2, GS5}, {4, 4, B5}, {8, 4, E6}, {12, 2, B5}, {14, 2, GS5}};

const std::array<const Phrase*, kBars> kMelody = {
    &kHookAm,  &kHookF,   &kHookC,    &kHookG,    &kHookAm,  &kHookFAgain, &kHookC,  &kRiseG,
    &kChorusF, &kChorusG, &kChorusEm, &kChorusAm, &kChorusF, &kPeakG,      &kLandAm, &kTurnE,
};

int64_t stepFrame(int bar, int step) {
  return (static_cast<int64_t>(bar) * kStepsPerBar + step) * kFramesPerStep;
}

bool inChorus(int bar) {
  return bar >= 8;
}

// The last bar of each half ends in a snare fill instead of the usual back beat.
bool fillBar(int bar) {
  return bar == 7 || bar == 15;
}

void playDrums(Mixdown& mix, Noise& noise) {
  // Sixteenth-note hats: loud on the off-beat eighth, soft elsewhere, a little busier in the
  // chorus with an open hat on every off-beat.
  constexpr std::array<double, 4> kHatAccent = {0.35, 0.22, 0.8, 0.28};
  for (int bar = 0; bar < kBars; ++bar) {
    for (int beat = 0; beat < 4; ++beat) {
      playKick(mix, stepFrame(bar, beat * 4), 0.85);
    }
    if (inChorus(bar) && bar % 2 == 1) playKick(mix, stepFrame(bar, 15), 0.55);
    const int fillFrom = bar == 7 ? 12 : 8;
    for (int step = 0; step < kStepsPerBar; ++step) {
      const bool offBeat = step % 4 == 2;
      if (inChorus(bar) && offBeat) {
        playHat(mix, noise, stepFrame(bar, step), 0.5, true);
      } else if (!fillBar(bar) || step < fillFrom) {
        playHat(mix, noise, stepFrame(bar, step), kHatAccent[step % 4], false);
      }
      const bool backBeat = step == 4 || step == 12;
      if (fillBar(bar) && step >= fillFrom) {
        if (bar == 15 && step < 12 && step % 2 == 1) continue;
        const double rise = 0.45 + 0.5 * (step - fillFrom) / (kStepsPerBar - fillFrom);
        playSnare(mix, noise, stepFrame(bar, step), rise);
      } else if (backBeat) {
        playSnare(mix, noise, stepFrame(bar, step), 1.0);
        playClap(mix, noise, stepFrame(bar, step), 0.8);
      }
    }
  }
  playCrash(mix, noise, stepFrame(0, 0), 0.28);
  playCrash(mix, noise, stepFrame(8, 0), 0.28);
}

void playBassLine(Mixdown& mix) {
  for (int bar = 0; bar < kBars; ++bar) {
    const int root = kChords[static_cast<size_t>(bar)].root;
    for (int eighth = 0; eighth < 8; ++eighth) {
      // Verse: root on the beat, octave on the off-beat. Chorus: driving roots with the octave
      // only on the last off-beats. The final bar walks up to the loop's first A.
      int pitch = root;
      if (!inChorus(bar) ? eighth % 2 == 1 : eighth == 5 || eighth == 7) pitch = root + 12;
      if (bar == 15 && eighth == 6) pitch = B1;
      if (bar == 15 && eighth == 7) pitch = GS1;
      playBass(mix, stepFrame(bar, eighth * 2), kFramesPerStep * 3 / 2, pitch, 0.85);
    }
  }
}

void playMelody(Mixdown& mix) {
  for (int bar = 0; bar < kBars; ++bar) {
    for (const Note& note : *kMelody[static_cast<size_t>(bar)]) {
      const int64_t gate = note.steps * kFramesPerStep - kFramesPerStep / 3;
      playLead(mix, stepFrame(bar, note.step), gate, note.pitch, 0.27);
    }
  }
}

void playChords(Mixdown& mix) {
  for (int bar = 0; bar < kBars; ++bar) {
    const Chord& chord = kChords[static_cast<size_t>(bar)];
    for (int pitch : chord.voicing) {
      playPad(mix, stepFrame(bar, 0), kStepsPerBar * kFramesPerStep - kFramesPerStep, pitch, 0.2);
    }
    // From the second verse on, a plucked arpeggio up and down the chord an octave higher.
    if (bar < 4) continue;
    constexpr std::array<int, 8> kOrder = {0, 1, 2, 3, 2, 1, 2, 3};
    for (int step = 0; step < kStepsPerBar; ++step) {
      const int index = kOrder[static_cast<size_t>(step % 8)];
      const int pitch =
          index == 3 ? chord.voicing[0] + 24 : chord.voicing[static_cast<size_t>(index)] + 12;
      const double accent = step % 4 == 0 ? 0.26 : 0.18;
      playPluck(mix, stepFrame(bar, step), pitch, accent, step % 2 == 0 ? -0.45 : 0.45);
    }
  }
}

}  // namespace

std::vector<int16_t> composeTrack() {
  Mixdown mix = makeMixdown(kTrackFrames);
  Noise noise;
  playDrums(mix, noise);
  playBassLine(mix);
  playMelody(mix);
  playChords(mix);

  duckOnBeats(mix.pumped, kFramesPerBeat, 0.6);
  // A dotted-eighth echo: three sixteenths, so the repeats fall between the melody's notes.
  const LoopBuffer echoes = loopedPingPongDelay(mix.delaySend, 3 * kFramesPerStep, 0.4);
  const LoopBuffer room = loopedReverb(mix.reverbSend);
  LoopBuffer master = makeLoopBuffer(kTrackFrames);
  for (size_t i = 0; i < master.left.size(); ++i) {
    master.left[i] = mix.dry.left[i] + mix.pumped.left[i] + echoes.left[i] + 0.05 * room.left[i];
    master.right[i] =
        mix.dry.right[i] + mix.pumped.right[i] + echoes.right[i] + 0.05 * room.right[i];
  }
  return finishTrack(master, -1.0);
}
