// The stereo loop the track is composed into, where anything written past the end wraps to the
// start.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

constexpr int kSampleRate = 44100;
constexpr double kPi = 3.14159265358979323846;

// Written by every instrument and effect, read once at the end to make the 16-bit samples.
// The wrap is what makes the track seamless: a note, echo or reverb tail that rings past the
// last frame goes on from the first one, exactly as it sounds when the game repeats the track.
struct LoopBuffer {
  std::vector<double> left;
  std::vector<double> right;
};

inline LoopBuffer makeLoopBuffer(int64_t frames) {
  return LoopBuffer{std::vector<double>(static_cast<size_t>(frames), 0.0),
                    std::vector<double>(static_cast<size_t>(frames), 0.0)};
}

inline int64_t loopFrames(const LoopBuffer& loop) {
  return static_cast<int64_t>(loop.left.size());
}

inline size_t wrapFrame(const LoopBuffer& loop, int64_t frame) {
  const int64_t frames = loopFrames(loop);
  return static_cast<size_t>(((frame % frames) + frames) % frames);
}

inline void addFrame(LoopBuffer& loop, int64_t frame, double left, double right) {
  const size_t i = wrapFrame(loop, frame);
  loop.left[i] += left;
  loop.right[i] += right;
}

// Equal-power placement: `pan` runs from -1 (left) through 0 (centre) to +1 (right).
inline void addPanned(LoopBuffer& loop, int64_t frame, double sample, double pan) {
  const double angle = (pan + 1.0) * kPi / 4.0;
  addFrame(loop, frame, sample * std::cos(angle), sample * std::sin(angle));
}

// The buses the instruments play into. `pumped` is ducked on every beat at mixdown, the way a
// kick drum's side-chain makes pads breathe; the two sends feed the echo and the reverb.
struct Mixdown {
  LoopBuffer dry;
  LoopBuffer pumped;
  LoopBuffer delaySend;
  LoopBuffer reverbSend;
};

inline Mixdown makeMixdown(int64_t frames) {
  return Mixdown{makeLoopBuffer(frames), makeLoopBuffer(frames), makeLoopBuffer(frames),
                 makeLoopBuffer(frames)};
}

inline int64_t secondsToFrames(double seconds) {
  return static_cast<int64_t>(std::lround(seconds * kSampleRate));
}

inline double midiToHz(double note) {
  return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}
