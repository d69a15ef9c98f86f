// The echo, the reverb, the beat ducking and the final level of the looping track.
#include "effects.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Effects with memory would start the track from silence and cut off its tail at the end.
// Running such an effect twice around the loop, and keeping only the second lap, gives the
// state the loop is in when it repeats: whatever rang at the end is heard at the start, and the
// last frame flows into the first. Both effects here fade far below one bit within one lap.
constexpr int kLaps = 2;

struct Comb {
  std::vector<double> line;
  size_t at = 0;
  double damped = 0.0;

  double run(double input, double feedback, double damping) {
    const double out = line[at];
    damped = out * (1.0 - damping) + damped * damping;
    line[at] = input + damped * feedback;
    at = (at + 1) % line.size();
    return out;
  }
};

struct Allpass {
  std::vector<double> line;
  size_t at = 0;

  double run(double input) {
    const double delayed = line[at];
    line[at] = input + delayed * 0.5;
    at = (at + 1) % line.size();
    return delayed - input;
  }
};

// One side of the room: eight combs side by side, then four all-passes in a row. `spread`
// lengthens every line a little so the two sides differ and the room sounds wide.
struct Room {
  std::array<Comb, 8> combs;
  std::array<Allpass, 4> allpasses;

  explicit Room(size_t spread) {
    static constexpr std::array<size_t, 8> kCombFrames = {1116, 1188, 1277, 1356,
                                                          1422, 1491, 1557, 1617};
    static constexpr std::array<size_t, 4> kAllpassFrames = {556, 441, 341, 225};
    for (size_t i = 0; i < combs.size(); ++i) combs[i].line.assign(kCombFrames[i] + spread, 0.0);
    for (size_t i = 0; i < allpasses.size(); ++i) {
      allpasses[i].line.assign(kAllpassFrames[i] + spread, 0.0);
    }
  }

  double run(double input) {
    double sum = 0.0;
    for (Comb& comb : combs) sum += comb.run(input, 0.82, 0.3);
    for (Allpass& allpass : allpasses) sum = allpass.run(sum);
    return sum;
  }
};

}  // namespace

LoopBuffer loopedPingPongDelay(const LoopBuffer& send, int64_t delayFrames, double feedback) {
  const int64_t frames = loopFrames(send);
  LoopBuffer echoes = makeLoopBuffer(frames);
  std::vector<double> leftLine(static_cast<size_t>(delayFrames), 0.0);
  std::vector<double> rightLine(static_cast<size_t>(delayFrames), 0.0);
  double leftDark = 0.0;
  double rightDark = 0.0;
  size_t at = 0;
  for (int lap = 0; lap < kLaps; ++lap) {
    for (size_t i = 0; i < static_cast<size_t>(frames); ++i) {
      const double leftOut = leftLine[at];
      const double rightOut = rightLine[at];
      // A gentle low-pass in the loop makes each echo duller than the one before.
      leftDark += 0.45 * (leftOut - leftDark);
      rightDark += 0.45 * (rightOut - rightDark);
      const double input = 0.5 * (send.left[i] + send.right[i]);
      leftLine[at] = input + feedback * rightDark;
      rightLine[at] = feedback * leftDark;
      at = (at + 1) % leftLine.size();
      echoes.left[i] = leftOut;
      echoes.right[i] = rightOut;
    }
  }
  return echoes;
}

LoopBuffer loopedReverb(const LoopBuffer& send) {
  const int64_t frames = loopFrames(send);
  LoopBuffer room = makeLoopBuffer(frames);
  Room left(0);
  Room right(23);
  for (int lap = 0; lap < kLaps; ++lap) {
    for (size_t i = 0; i < static_cast<size_t>(frames); ++i) {
      const double input = 0.5 * (send.left[i] + send.right[i]);
      room.left[i] = left.run(input);
      room.right[i] = right.run(input);
    }
  }
  return room;
}

void duckOnBeats(LoopBuffer& bus, int64_t framesPerBeat, double depth) {
  const double dipFrames = static_cast<double>(secondsToFrames(0.006));
  const double recoverFrames = static_cast<double>(secondsToFrames(0.1));
  // Where the recovery has got to when the next beat comes: the dip starts from there, so the
  // level never jumps.
  const double rest = std::exp(-(static_cast<double>(framesPerBeat) - dipFrames) / recoverFrames);
  for (size_t i = 0; i < bus.left.size(); ++i) {
    const double t = static_cast<double>(static_cast<int64_t>(i) % framesPerBeat);
    const double dip = t < dipFrames ? rest + (1.0 - rest) * t / dipFrames
                                     : std::exp(-(t - dipFrames) / recoverFrames);
    const double gain = 1.0 - depth * dip;
    bus.left[i] *= gain;
    bus.right[i] *= gain;
  }
}

std::vector<int16_t> finishTrack(const LoopBuffer& mix, double peakDbfs) {
  const size_t frames = mix.left.size();
  double leftMean = 0.0;
  double rightMean = 0.0;
  for (size_t i = 0; i < frames; ++i) {
    leftMean += mix.left[i];
    rightMean += mix.right[i];
  }
  leftMean /= static_cast<double>(frames);
  rightMean /= static_cast<double>(frames);
  double peak = 0.0;
  for (size_t i = 0; i < frames; ++i) {
    peak = std::max({peak, std::abs(mix.left[i] - leftMean), std::abs(mix.right[i] - rightMean)});
  }
  // A soft curve over the whole mix rounds off the few loudest drum hits, so the track can sit
  // louder without any sample reaching full scale. The loudest sample stays the loudest and
  // lands exactly at `peakDbfs`.
  const double drive = 1.5;
  const double curveTop = std::tanh(drive);
  const double toPeak = peak > 0.0 ? 1.0 / peak : 0.0;
  const double outputScale = 32767.0 * std::pow(10.0, peakDbfs / 20.0);
  auto finish = [&](double sample) {
    const double shaped = std::tanh(drive * sample * toPeak) / curveTop;
    return static_cast<int16_t>(std::lround(shaped * outputScale));
  };
  std::vector<int16_t> samples(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    samples[2 * i] = finish(mix.left[i] - leftMean);
    samples[2 * i + 1] = finish(mix.right[i] - rightMean);
  }
  return samples;
}
