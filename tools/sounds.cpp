// The four sounds, synthesised from seeded noise and decaying sine partials
// (see sounds.h). Each is finished the same way: a gentle high-pass takes
// out any rumble, short raised-cosine fades open and close it so it starts
// and ends on silence, its mean is removed, and it is scaled to a peak level
// chosen so the four sound about equally loud.
#include "tools/sounds.h"

#include <algorithm>
#include <cmath>

#include "tools/det_math.h"
#include "tools/prng.h"

namespace sound {
namespace {

using Signal = std::vector<double>;

constexpr double kRate = kSoundRateHz;
constexpr double kFullScale = 32767.0;

int Samples(double seconds) { return static_cast<int>(seconds * kRate + 0.5); }

// Level in decibels relative to full scale, as a factor.
double FromDecibels(double db) { return det::Exp(db / 20.0 * det::Log(10.0)); }

// A second-order filter section (direct form I), coefficients after the
// familiar audio-cookbook formulas.
class Biquad {
public:
    void BandPass(double centreHz, double q) {
        const double w0 = det::kTwoPi * centreHz / kRate;
        const double alpha = det::Sin(w0) / (2.0 * q);
        Set(alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * det::Cos(w0), 1.0 - alpha);
    }
    void HighPass(double cornerHz, double q) {
        const double w0 = det::kTwoPi * cornerHz / kRate;
        const double c = det::Cos(w0);
        const double alpha = det::Sin(w0) / (2.0 * q);
        Set((1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
    }
    void LowPass(double cornerHz, double q) {
        const double w0 = det::kTwoPi * cornerHz / kRate;
        const double c = det::Cos(w0);
        const double alpha = det::Sin(w0) / (2.0 * q);
        Set((1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
    }
    double Step(double x) {
        const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
        x2_ = x1_;
        x1_ = x;
        y2_ = y1_;
        y1_ = y;
        return y;
    }

private:
    void Set(double b0, double b1, double b2, double a0, double a1, double a2) {
        b0_ = b0 / a0;
        b1_ = b1 / a0;
        b2_ = b2 / a0;
        a1_ = a1 / a0;
        a2_ = a2 / a0;
    }
    double b0_ = 0, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
    double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// A decaying sine partial added into out from sample `start`: amplitude
// `level`, falling by e every `decaySeconds`, rising over `attackSeconds`.
void AddPartial(Signal* out, double hz, double level, double decaySeconds, double attackSeconds,
                double phase, int start = 0) {
    // Turned by a fixed rotation each sample: no sine per sample, no drift
    // worth hearing over a second or two.
    const double w = det::kTwoPi * hz / kRate;
    const double cw = det::Cos(w), sw = det::Sin(w);
    double c = det::Cos(phase), s = det::Sin(phase);
    const double fall = det::Exp(-1.0 / (decaySeconds * kRate));
    const int attack = std::max(1, Samples(attackSeconds));
    double envelope = level;
    for (size_t i = static_cast<size_t>(start); i < out->size(); ++i) {
        const int k = static_cast<int>(i) - start;
        const double rise = k < attack ? 0.5 - 0.5 * det::Cos(det::kPi * k / attack) : 1.0;
        (*out)[i] += envelope * rise * s;
        const double nc = c * cw - s * sw;
        s = s * cw + c * sw;
        c = nc;
        envelope *= fall;
    }
}

// Noise shaped by an envelope function of time in seconds.
template <typename Envelope>
Signal Noise(uint64_t seed, int length, Envelope envelope) {
    Prng prng(seed);
    Signal out(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) {
        out[static_cast<size_t>(i)] = prng.Signed() * envelope(i / kRate);
    }
    return out;
}

// Attack as a raised cosine over `attack` seconds, then a fall by e every
// `decay` seconds.
double Strike(double t, double attack, double decay) {
    if (t < attack) {
        return 0.5 - 0.5 * det::Cos(det::kPi * t / attack);
    }
    return det::Exp(-(t - attack) / decay);
}

void Filter(Signal* signal, Biquad filter) {
    for (double& x : *signal) {
        x = filter.Step(x);
    }
}

void MixInto(Signal* out, const Signal& in, double gain) {
    for (size_t i = 0; i < out->size() && i < in.size(); ++i) {
        (*out)[i] += gain * in[i];
    }
}

constexpr double kRumbleCornerHz = 30.0;
constexpr double kFadeInSeconds = 0.003;

std::vector<int16_t> Finish(Signal signal, double fadeOutSeconds, double peakDecibels) {
    Biquad rumble;
    rumble.HighPass(kRumbleCornerHz, 0.707);
    Filter(&signal, rumble);
    const size_t n = signal.size();
    const size_t fadeIn = static_cast<size_t>(Samples(kFadeInSeconds));
    const size_t fadeOut = static_cast<size_t>(Samples(fadeOutSeconds));
    for (size_t i = 0; i < fadeIn && i < n; ++i) {
        signal[i] *= 0.5 - 0.5 * det::Cos(det::kPi * static_cast<double>(i) / fadeIn);
    }
    for (size_t i = 0; i < fadeOut && i < n; ++i) {
        signal[n - 1 - i] *= 0.5 - 0.5 * det::Cos(det::kPi * static_cast<double>(i) / fadeOut);
    }
    // The mean, taken out under a window so that the ends stay at zero.
    double sum = 0.0, weights = 0.0;
    Signal window(n);
    for (size_t i = 0; i < n; ++i) {
        window[i] =
            0.5 - 0.5 * det::Cos(det::kTwoPi * static_cast<double>(i) / static_cast<double>(n - 1));
        sum += signal[i];
        weights += window[i];
    }
    for (size_t i = 0; i < n; ++i) {
        signal[i] -= sum / weights * window[i];
    }
    double peak = 0.0;
    for (const double x : signal) {
        peak = std::max(peak, std::fabs(x));
    }
    const double gain = peak > 0.0 ? FromDecibels(peakDecibels) / peak : 0.0;
    std::vector<int16_t> out(n);
    for (size_t i = 0; i < n; ++i) {
        out[i] = static_cast<int16_t>(std::floor(signal[i] * gain * kFullScale + 0.5));
    }
    return out;
}

}  // namespace

// A crisp slice: a bright hiss that opens and is gone in a few hundredths
// of a second, with the faint ring of the edge above it.
std::vector<int16_t> MakeCut() {
    constexpr double kSeconds = 0.26;
    const int length = Samples(kSeconds);
    Signal out(static_cast<size_t>(length), 0.0);

    Signal hiss = Noise(0xc07, length, [](double t) { return Strike(t, 0.0015, 0.028); });
    Biquad high;
    high.HighPass(2600.0, 0.7);
    Filter(&hiss, high);
    Biquad presence;
    presence.BandPass(6200.0, 1.2);
    Signal bright = hiss;
    Filter(&bright, presence);
    MixInto(&out, hiss, 0.55);
    MixInto(&out, bright, 0.9);

    Signal body = Noise(0xb0d, length, [](double t) { return Strike(t, 0.0008, 0.007); });
    Biquad mid;
    mid.BandPass(1300.0, 1.5);
    Filter(&body, mid);
    MixInto(&out, body, 0.7);

    const int ringStart = Samples(0.004);
    AddPartial(&out, 3170.0, 0.10, 0.060, 0.002, 0.3, ringStart);
    AddPartial(&out, 4730.0, 0.08, 0.045, 0.002, 1.1, ringStart);
    AddPartial(&out, 7390.0, 0.06, 0.030, 0.002, 2.0, ringStart);
    return Finish(out, 0.06, -3.0);
}

// A short wooden knock: a few low modes of a block of wood, the higher ones
// gone first, over a soft click where it is struck.
std::vector<int16_t> MakeThud() {
    constexpr double kSeconds = 0.30;
    constexpr double kFundamentalHz = 176.0;
    const int length = Samples(kSeconds);
    Signal out(static_cast<size_t>(length), 0.0);
    struct Mode {
        double ratio, level, decay;
    };
    const Mode modes[] = {
        {1.00, 1.00, 0.055},
        {2.31, 0.55, 0.032},
        {3.93, 0.30, 0.020},
        {5.72, 0.16, 0.012},
    };
    double phase = 0.2;
    for (const Mode& m : modes) {
        AddPartial(&out, kFundamentalHz * m.ratio, m.level, m.decay, 0.0012, phase);
        phase += 1.3;
    }
    Signal click = Noise(0x7d0, length, [](double t) { return Strike(t, 0.0005, 0.004); });
    Biquad soft;
    soft.LowPass(1800.0, 0.7);
    Filter(&click, soft);
    MixInto(&out, click, 0.9);
    return Finish(out, 0.08, -4.0);
}

// Struck steel: inharmonic partials, each a close pair that beats slowly,
// ringing on after a bright strike.
std::vector<int16_t> MakeClang() {
    constexpr double kSeconds = 1.40;
    constexpr double kFundamentalHz = 412.0;
    const int length = Samples(kSeconds);
    Signal out(static_cast<size_t>(length), 0.0);
    struct Mode {
        double ratio, level, decay;
    };
    const Mode modes[] = {
        {1.000, 0.55, 0.55}, {2.405, 0.80, 0.42}, {3.012, 0.45, 0.34}, {4.153, 0.50, 0.26},
        {5.431, 0.34, 0.19}, {6.794, 0.26, 0.14}, {8.218, 0.18, 0.10}, {10.03, 0.12, 0.07},
    };
    constexpr double kBeat = 1.0025;  // the second of each pair, a little sharp
    double phase = 0.4;
    for (const Mode& m : modes) {
        AddPartial(&out, kFundamentalHz * m.ratio, m.level, m.decay, 0.0008, phase);
        AddPartial(&out, kFundamentalHz * m.ratio * kBeat, m.level * 0.6, m.decay * 0.9, 0.0008,
                   phase + 2.1);
        phase += 0.9;
    }
    Signal strike = Noise(0x3e7a1, length, [](double t) { return Strike(t, 0.0004, 0.006); });
    Biquad bright;
    bright.HighPass(3000.0, 0.7);
    Filter(&strike, bright);
    MixInto(&out, strike, 1.6);
    return Finish(out, 0.25, -5.0);
}

// Air cut by a blade: noise through a narrow band (two band-pass sections
// in a row) that sweeps up and back down as the sword passes, swelling and
// fading with it, over a little low rush.
std::vector<int16_t> MakeWhoosh() {
    constexpr double kSeconds = 0.34;
    constexpr double kPeakSeconds = 0.13;  // when the blade passes closest
    const int length = Samples(kSeconds);
    Prng prng(0x5111);
    Signal out(static_cast<size_t>(length), 0.0);
    Biquad band, band2, body;
    body.LowPass(500.0, 0.7);
    for (int i = 0; i < length; ++i) {
        const double t = i / kRate;
        // A swell that rises quickly and dies away slowly.
        const double u =
            t < kPeakSeconds ? t / kPeakSeconds : (kSeconds - t) / (kSeconds - kPeakSeconds);
        const double swell = det::Pow(std::max(0.0, u), t < kPeakSeconds ? 2.2 : 1.6);
        const double centre = 380.0 + 1200.0 * swell;
        band.BandPass(centre, 2.0);
        band2.BandPass(centre * 1.08, 2.0);
        const double noise = prng.Signed();
        out[static_cast<size_t>(i)] =
            swell * (band2.Step(band.Step(noise)) + 0.25 * body.Step(noise));
    }
    return Finish(out, 0.03, -4.0);
}

}  // namespace sound
