// The synthesised instruments of the track: drums, bass, lead, pad and pluck, one note at a time.
#include "instruments.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Each call moves the shared state on, so adding, dropping or reordering a draw changes the noise
// of every later hit. The state must not be zero, because the shifts would keep it there and every
// result would be -1. From any other state the result lies strictly between -1 and 1.
double nextNoise(Noise& noise) {
  uint32_t x = noise.state;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  noise.state = x;
  return static_cast<double>(x) / 2147483648.0 - 1.0;
}

// Smooths the corner of a band-limited oscillator's jump, so saws and pulses do not alias into
// a harsh hiss at the high notes of the lead.
double polyBlep(double phase, double step) {
  // Just after the jump the correction climbs from -1 at the wrap to 0 one step later. A step of
  // zero reaches neither branch, so nothing is divided by it.
  if (phase < step) {
    const double t = phase / step;
    return t + t - t * t - 1.0;
  }
  // In the last step before the jump it climbs from 0 to 1. A saw subtracts it, so both sides of
  // the wrap meet at 0 instead of leaping from 1 to -1.
  if (phase > 1.0 - step) {
    const double t = (phase - 1.0) / step;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

// A phase in [0, 1) that advances by frequency / sample rate each frame.
struct Oscillator {
  double phase = 0.0;
  double step = 0.0;

  // Call this once per frame before reading a waveform: the corrections in saw() and pulse() use
  // the step set here, which is zero until the first call.
  void advance(double hz) {
    step = hz / kSampleRate;
    phase += step;
    phase -= std::floor(phase);
  }
  double saw() const { return 2.0 * phase - 1.0 - polyBlep(phase, step); }
  double pulse(double width) const {
    // The pulse jumps up at phase 0 and down at `width`. This moves the second jump to 0, where
    // polyBlep expects it: with width 0.4, phase 0.4 gives 1.0, which wraps to 0. The falling edge
    // takes the opposite sign from the rising one.
    double shifted = phase + 1.0 - width;
    shifted -= std::floor(shifted);
    return (phase < width ? 1.0 : -1.0) + polyBlep(phase, step) - polyBlep(shifted, step);
  }
  double sine() const { return std::sin(2.0 * kPi * phase); }
};

// A state-variable filter (trapezoidal form) that stays stable while its cutoff sweeps.
struct Filter {
  double ic1 = 0.0;
  double ic2 = 0.0;
  double low = 0.0;
  double band = 0.0;
  double high = 0.0;

  // Call once per frame for one signal: ic1 and ic2 carry the filter's memory to the next call, so
  // each channel needs its own Filter. All three outputs come from the same run. `q` must not be
  // zero.
  void run(double input, double cutoffHz, double q) {
    // The tangent grows without bound toward half the sample rate, so the cutoff is held to 19845
    // Hz at most.
    const double g = std::tan(kPi * std::min(cutoffHz, 0.45 * kSampleRate) / kSampleRate);
    const double k = 1.0 / q;
    const double a1 = 1.0 / (1.0 + g * (g + k));
    const double a2 = g * a1;
    const double a3 = g * a2;
    const double v3 = input - ic2;
    const double v1 = a1 * ic1 + a2 * v3;
    const double v2 = ic2 + a2 * ic1 + a3 * v3;
    ic1 = 2.0 * v1 - ic1;
    ic2 = 2.0 * v2 - ic2;
    low = v2;
    band = v1;
    high = input - k * v1 - v2;
  }
};

// Attack, decay toward the sustain level while held, then a straight line down to exactly zero.
struct Envelope {
  // Times are in seconds and `sustain` is a fraction of full level. `decay` is a time constant,
  // not a duration: the bass, 0.12 s after its attack, is at 0.7 + 0.3 / e, about 0.81.
  double attack;
  double decay;
  double sustain;
  double release;

  double heldLevel(double t) const {
    if (t < attack) return t / attack;
    return sustain + (1.0 - sustain) * std::exp(-(t - attack) / decay);
  }
  double level(double t, double gate) const {
    // The release starts from the level reached at the gate, so a note let go during its attack or
    // decay falls from there without a jump.
    if (t < gate) return heldLevel(t);
    const double fall = 1.0 - (t - gate) / release;
    return fall > 0.0 ? heldLevel(gate) * fall : 0.0;
  }
  double seconds(double gate) const { return gate + release; }
};

// For the drums: a short fade in and out around an exponential decay, so each hit starts and
// stops at zero however it was shaped in between.
double hitEdges(int64_t n, int64_t length) {
  // The fade in takes 35 frames and the fade out 353. Frame 0 is silent and the last frame is at
  // 1/353, one step from zero. The casts keep the divisions from being whole-number ones.
  const double in = std::min(1.0, static_cast<double>(n) / secondsToFrames(0.0008));
  const double out = std::min(1.0, static_cast<double>(length - n) / secondsToFrames(0.008));
  return in * out;
}

// A frequency ratio: 100 make a semitone and 1200 an octave, so -9 gives about 0.9948.
double cents(double amount) {
  return std::pow(2.0, amount / 1200.0);
}

// The clang of a drum machine's cymbals: six square waves at unrelated pitches.
struct Metal {
  std::array<Oscillator, 6> partials;

  double next() {
    static constexpr std::array<double, 6> kHz = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    double sum = 0.0;
    for (size_t i = 0; i < partials.size(); ++i) {
      // Each call moves all six partials on by one frame, so take one value per frame and share
      // it; a second call would raise the pitch.
      partials[i].advance(kHz[i] * 1.9);
      sum += partials[i].pulse(0.5);
    }
    return sum / 6.0;
  }
};

}  // namespace

void playKick(Mixdown& mix, int64_t frame, double gain) {
  const int64_t length = secondsToFrames(0.34);
  Oscillator body;
  for (int64_t n = 0; n < length; ++n) {
    const double t = static_cast<double>(n) / kSampleRate;
    // The pitch drops from 172 Hz toward 47 Hz and is near 93 Hz after 28 ms. Advancing a phase,
    // rather than computing the sine from t, keeps the wave continuous during the sweep.
    body.advance(47.0 + 125.0 * std::exp(-t / 0.028));
    // The tanh flattens the sine before the decay is applied, so the tone keeps its edge as the
    // hit fades.
    const double punch = std::tanh(2.2 * body.sine()) * std::exp(-t / 0.15);
    const double sample = gain * punch * hitEdges(n, length);
    addFrame(mix.dry, frame + n, sample, sample);
  }
}

void playSnare(Mixdown& mix, Noise& noise, int64_t frame, double gain) {
  const int64_t length = secondsToFrames(0.28);
  Oscillator tone;
  Filter soften;
  Filter rattle;
  for (int64_t n = 0; n < length; ++n) {
    const double t = static_cast<double>(n) / kSampleRate;
    tone.advance(185.0 * (1.0 + 0.5 * std::exp(-t / 0.012)));
    // The snares' buzz: noise between about 1 and 7 kHz, neither boomy nor hissing.
    soften.run(nextNoise(noise), 7000.0, 0.7);
    // Takes the low output of `soften` from this same frame, so the two filters must run in this
    // order.
    rattle.run(soften.low, 1000.0, 0.7);
    const double body = 0.55 * tone.sine() * std::exp(-t / 0.045);
    const double snap = 0.8 * rattle.high * std::exp(-t / 0.1);
    const double sample = gain * (body + snap) * hitEdges(n, length);
    addFrame(mix.dry, frame + n, sample, sample);
    addFrame(mix.reverbSend, frame + n, 0.3 * sample, 0.3 * sample);
  }
}

void playClap(Mixdown& mix, Noise& noise, int64_t frame, double gain) {
  const int64_t length = secondsToFrames(0.32);
  Filter left;
  Filter right;
  for (int64_t n = 0; n < length; ++n) {
    const double t = static_cast<double>(n) / kSampleRate;
    // Three hands slightly apart, then the room.
    double level = 0.0;
    // Each burst has fallen to about 9% when the next begins 11 ms later, which keeps the three
    // apart.
    for (double start : {0.0, 0.011, 0.022}) {
      if (t >= start) level += std::exp(-(t - start) / 0.0045);
    }
    if (t >= 0.026) level += 0.7 * std::exp(-(t - 0.026) / 0.085);
    // Each side draws its own noise, which makes the clap wide; sharing one draw would pull it
    // toward the centre.
    left.run(nextNoise(noise), 1250.0, 1.6);
    right.run(nextNoise(noise), 1300.0, 1.6);
    const double shape = gain * level * hitEdges(n, length);
    addFrame(mix.dry, frame + n, shape * left.band, shape * right.band);
    addFrame(mix.reverbSend, frame + n, 0.4 * shape * left.band, 0.4 * shape * right.band);
  }
}

void playHat(Mixdown& mix, Noise& noise, int64_t frame, double gain, bool open) {
  // `decay` sets the ring and `length` where it is cut off. A closed hat is down to about 2% by
  // then, an open one to about 7%, which hitEdges fades out. A later hat does not silence an open
  // one, since hits only add to the bus.
  const double decay = open ? 0.16 : 0.022;
  const int64_t length = secondsToFrames(open ? 0.42 : 0.09);
  Metal metal;
  Filter air;
  for (int64_t n = 0; n < length; ++n) {
    const double t = static_cast<double>(n) / kSampleRate;
    air.run(0.6 * metal.next() + 0.5 * nextNoise(noise), 7500.0, 0.8);
    const double sample = gain * air.high * std::exp(-t / decay) * hitEdges(n, length);
    addPanned(mix.dry, frame + n, sample, 0.3);
    addPanned(mix.reverbSend, frame + n, 0.08 * sample, 0.3);
  }
}

void playCrash(Mixdown& mix, Noise& noise, int64_t frame, double gain) {
  const int64_t length = secondsToFrames(2.2);
  Metal metal;
  Filter left;
  Filter right;
  for (int64_t n = 0; n < length; ++n) {
    const double t = static_cast<double>(n) / kSampleRate;
    // One clang feeds both sides and stays central, while the separate noise draws spread the wash
    // around it.
    const double clang = 0.4 * metal.next();
    left.run(clang + nextNoise(noise), 4500.0, 0.7);
    right.run(clang + nextNoise(noise), 4700.0, 0.7);
    const double shape = gain * std::exp(-t / 0.65) * hitEdges(n, length);
    addFrame(mix.dry, frame + n, shape * left.high, shape * right.high);
    addFrame(mix.reverbSend, frame + n, 0.15 * shape * left.high, 0.15 * shape * right.high);
  }
}

void playBass(Mixdown& mix, int64_t frame, int64_t gateFrames, int midiNote, double gain) {
  const Envelope envelope{0.003, 0.12, 0.7, 0.02};
  const double gate = static_cast<double>(gateFrames) / kSampleRate;
  // The release is added to the gate, so the loop runs until the envelope has reached zero.
  const int64_t length = secondsToFrames(envelope.seconds(gate));
  const double hz = midiToHz(midiNote);
  Oscillator sawA;
  Oscillator sawB;
  Oscillator sub;
  Filter tone;
  for (int64_t n = 0; n < length; ++n) {
    const double t = static_cast<double>(n) / kSampleRate;
    sawA.advance(hz);
    sawB.advance(hz * cents(-9.0));
    sub.advance(hz);
    // The cutoff falls from 2060 Hz toward 160 Hz, giving a bright start and a dull body. The sine
    // below is at the note's own pitch and bypasses the filter, so the fundamental holds as the
    // saws darken.
    tone.run(0.45 * (sawA.saw() + sawB.saw()), 160.0 + 1900.0 * std::exp(-t / 0.055), 1.3);
    const double sample = gain * (tone.low + 0.45 * sub.sine()) * envelope.level(t, gate);
    addFrame(mix.dry, frame + n, sample, sample);
  }
}

void playLead(Mixdown& mix, int64_t frame, int64_t gateFrames, int midiNote, double gain) {
  const Envelope envelope{0.004, 0.2, 0.65, 0.07};
  const double gate = static_cast<double>(gateFrames) / kSampleRate;
  const int64_t length = secondsToFrames(envelope.seconds(gate));
  const double hz = midiToHz(midiNote);
  Oscillator pulse;
  Oscillator saw;
  Filter tone;
  for (int64_t n = 0; n < length; ++n) {
    const double t = static_cast<double>(n) / kSampleRate;
    // Vibrato creeps in only on held notes, as a player would add it.
    const double depth = std::clamp((t - 0.14) / 0.2, 0.0, 1.0);
    // At full depth the pitch swings by 0.0075 of an octave, or 9 cents: A5 at 880 Hz moves about
    // 4.6 Hz each way. Depth is zero up to 0.14 s and full from 0.34 s.
    const double vibrato = std::pow(2.0, 0.0075 * depth * std::sin(2.0 * kPi * 5.6 * t));
    // Both oscillators take the same vibrato, so the 7 cents between them stay constant.
    pulse.advance(hz * vibrato);
    saw.advance(hz * vibrato * cents(7.0));
    tone.run(pulse.pulse(0.4) + 0.45 * saw.saw(), 2400.0 + 3600.0 * std::exp(-t / 0.13), 0.9);
    const double sample = gain * tone.low * envelope.level(t, gate);
    addFrame(mix.dry, frame + n, sample, sample);
    addFrame(mix.delaySend, frame + n, 0.35 * sample, 0.35 * sample);
    addFrame(mix.reverbSend, frame + n, 0.2 * sample, 0.2 * sample);
  }
}

void playPad(Mixdown& mix, int64_t frame, int64_t gateFrames, int midiNote, double gain) {
  const Envelope envelope{0.07, 0.35, 0.75, 0.22};
  const double gate = static_cast<double>(gateFrames) / kSampleRate;
  const int64_t length = secondsToFrames(envelope.seconds(gate));
  const double hz = midiToHz(midiNote);
  // Two voices a little out of tune, one on each side: the width of a string section.
  Oscillator leftVoice;
  Oscillator rightVoice;
  Filter leftTone;
  Filter rightTone;
  for (int64_t n = 0; n < length; ++n) {
    const double t = static_cast<double>(n) / kSampleRate;
    leftVoice.advance(hz * cents(-9.0));
    rightVoice.advance(hz * cents(9.0));
    leftTone.run(leftVoice.saw(), 1500.0, 0.7);
    rightTone.run(rightVoice.saw(), 1500.0, 0.7);
    const double level = gain * envelope.level(t, gate);
    // Each side keeps a fifth of the other voice, so the pad is wide without splitting into two
    // separate sounds.
    const double left = level * (0.8 * leftTone.low + 0.2 * rightTone.low);
    const double right = level * (0.2 * leftTone.low + 0.8 * rightTone.low);
    addFrame(mix.pumped, frame + n, left, right);
    // Only the `pumped` bus is ducked by the score, so the pad's reverb holds its level through
    // the beats.
    addFrame(mix.reverbSend, frame + n, 0.3 * left, 0.3 * right);
  }
}

void playPluck(Mixdown& mix, int64_t frame, int midiNote, double gain, double pan) {
  // There is no gate: every pluck lasts 0.3 s whatever the note spacing, and overlapping ones add
  // up.
  const int64_t length = secondsToFrames(0.3);
  const double hz = midiToHz(midiNote);
  Oscillator voice;
  Filter tone;
  for (int64_t n = 0; n < length; ++n) {
    const double t = static_cast<double>(n) / kSampleRate;
    voice.advance(hz);
    // The filter closes from 5900 Hz toward 700 Hz faster than the level decays, so the brightness
    // goes first, as on a plucked string.
    tone.run(voice.pulse(0.5), 700.0 + 5200.0 * std::exp(-t / 0.045), 1.1);
    const double sample = gain * tone.low * std::exp(-t / 0.11) * hitEdges(n, length);
    addPanned(mix.pumped, frame + n, sample, pan);
    addPanned(mix.delaySend, frame + n, 0.12 * sample, pan);
    addPanned(mix.reverbSend, frame + n, 0.15 * sample, pan);
  }
}
