// Tests of the receiver zoo: each named condition does to the signal what it claims.
#include "audio/synth/receiver_zoo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <numbers>
#include <set>
#include <stdexcept>

namespace {

using namespace kestavo::audio::synth;

constexpr double kPi = std::numbers::pi;
constexpr double kCarrierPower = 0.25 * 0.25 / 2; // the default key-down carrier
constexpr double kNoNoise = std::numeric_limits<double>::infinity();

double dB(double ratio) {
    return 10 * std::log10(ratio);
}

// White noise density (per Hz, one-sided) of an SNR in 2,500 Hz.
double densityAt(double snrDb) {
    return kCarrierPower / std::pow(10.0, snrDb / 10) / 2500;
}

void fft(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    if (n == 1)
        return;
    std::vector<std::complex<double>> even(n / 2), odd(n / 2);
    for (std::size_t i = 0; i < n / 2; ++i) {
        even[i] = a[2 * i];
        odd[i] = a[2 * i + 1];
    }
    fft(even);
    fft(odd);
    for (std::size_t k = 0; k < n / 2; ++k) {
        const auto t = std::polar(1.0, -2 * kPi * double(k) / double(n)) * odd[k];
        a[k] = even[k] + t;
        a[k + n / 2] = even[k] - t;
    }
}

// Welch's power density (one-sided, per Hz): Hann windows of 4,096 samples, half overlap.
struct Spectrum {
    double binHz;
    std::vector<double> density;

    double mean(double lo, double hi) const {
        double sum = 0;
        int n = 0;
        for (std::size_t k = 0; k < density.size(); ++k)
            if (double(k) * binHz >= lo && double(k) * binHz <= hi) {
                sum += density[k];
                ++n;
            }
        return sum / n;
    }
};

Spectrum welch(const std::vector<float>& x, double fs) {
    constexpr std::size_t n = 4096;
    std::vector<double> w(n);
    double w2 = 0;
    for (std::size_t i = 0; i < n; ++i) {
        w[i] = 0.5 - 0.5 * std::cos(2 * kPi * double(i) / n);
        w2 += w[i] * w[i];
    }
    Spectrum s{fs / n, std::vector<double>(n / 2 + 1, 0.0)};
    int segments = 0;
    for (std::size_t from = 0; from + n <= x.size(); from += n / 2, ++segments) {
        std::vector<std::complex<double>> a(n);
        for (std::size_t i = 0; i < n; ++i)
            a[i] = x[from + i] * w[i];
        fft(a);
        for (std::size_t k = 0; k <= n / 2; ++k)
            s.density[k] += 2 * std::norm(a[k]) / (fs * w2);
    }
    for (double& d : s.density)
        d /= segments;
    return s;
}

// Frequency of a clean tone in [from, to) seconds from its interpolated upward zero crossings.
double toneHz(const std::vector<float>& x, double fs, double from, double to) {
    double first = -1, last = -1;
    int cycles = -1;
    for (auto i = std::size_t(from * fs) + 1; i < std::size_t(to * fs) && i < x.size(); ++i)
        if (x[i - 1] < 0 && x[i] >= 0) {
            const double t = (double(i - 1) + x[i - 1] / (x[i - 1] - x[i])) / fs;
            if (first < 0)
                first = t;
            last = t;
            ++cycles;
        }
    return cycles > 0 ? cycles / (last - first) : 0;
}

// Power in windows of `seconds`.
std::vector<double> windowPowers(const std::vector<float>& x, double fs, double seconds) {
    const auto w = std::size_t(seconds * fs);
    std::vector<double> p;
    for (std::size_t i = 0; i + w <= x.size(); i += w) {
        double sum = 0;
        for (std::size_t j = i; j < i + w; ++j)
            sum += double(x[j]) * x[j];
        p.push_back(sum / double(w));
    }
    return p;
}

// A steady carrier: one dash of three minutes.
SynthOptions steady(SynthOptions o) {
    o.wpm = 0.02;
    o.leadSeconds = 0;
    return o;
}

TEST(ReceiverZoo, NamesAreUniqueAndFound) {
    std::set<std::string> names;
    for (const ReceiverCondition& c : receiverZoo()) {
        EXPECT_TRUE(names.insert(c.name).second) << c.name;
        EXPECT_FALSE(c.description.empty()) << c.name;
        EXPECT_EQ(receiverCondition(c.name).name, c.name);
        EXPECT_FALSE(std::isfinite(c.options.snrDb)) << c.name;
    }
    EXPECT_EQ(receiverZoo().front().name, "white-noise");
    EXPECT_THROW(receiverCondition("no-such-receiver"), std::out_of_range);
}

TEST(ReceiverZoo, EveryConditionIsSeededAndFinite) {
    const std::vector<std::string> line = {"AS3 1 0 1 1 8C 0"};
    for (const ReceiverCondition& c : receiverZoo()) {
        if (c.options.codec == Codec::Mp3 && !mp3Writable(c.options.sampleRate))
            continue;
        const Signal a = synthesize(line, c, 0, 21);
        ASSERT_FALSE(a.samples.empty()) << c.name;
        EXPECT_TRUE(std::all_of(a.samples.begin(), a.samples.end(), [](float v) {
            return std::isfinite(v);
        })) << c.name;
        EXPECT_EQ(synthesize(line, c, 0, 21).samples, a.samples) << c.name;
        EXPECT_NE(synthesize(line, c, 0, 22).samples, a.samples) << c.name;
        EXPECT_EQ(a.lines.size(), 1u) << c.name;
    }
}

// The noise is set before the filter: inside the passband its density is that of the SNR,
// outside there is near silence (brick wall) or the Butterworth's skirt.
TEST(ReceiverZoo, PassbandsShapeTheNoiseOfTheSnr) {
    struct Case {
        const char* name;
        double low, high; // edges, Hz
        bool brickWall;
    } cases[] = {
        {"ssb-brickwall", 300, 2700, true},   {"ssb-skirts", 300, 2700, false},
        {"cw500-brickwall", 750, 1250, true}, {"cw500-skirts", 750, 1250, false},
        {"cw250-brickwall", 875, 1125, true}, {"cw250-skirts", 875, 1125, false},
    };
    const double snr = -3;
    for (const Case& c : cases) {
        const ReceiverCondition cond = receiverCondition(c.name);
        const Spectrum s = welch(noiseOnly(20, cond, snr, 3).samples, cond.options.sampleRate);
        const double n0 = densityAt(snr);
        EXPECT_NEAR(dB(s.mean(980, 1020) / n0), 0, 0.5) << c.name;
        if (c.brickWall) {
            EXPECT_NEAR(dB(s.mean(c.low + 5, c.low + 25) / n0), 0, 0.7) << c.name;
            EXPECT_NEAR(dB(s.mean(c.high - 25, c.high - 5) / n0), 0, 0.7) << c.name;
            // Outside: the sound card's floor of -100 dBFS, 87 dB under the noise.
            EXPECT_LT(dB(s.mean(20, c.low - 40) / n0), -80) << c.name;
            EXPECT_LT(dB(s.mean(c.high + 40, 3950) / n0), -80) << c.name;
        } else {
            EXPECT_NEAR(dB(s.density[std::size_t(std::lround(c.low / s.binHz))] / n0), -3, 0.7)
                << c.name;
            // An 8-pole band-pass: 10 log(1 + W^8), W = |f² - f0²| / (f B) on the frequency
            // axis warped by the bilinear transform, at 1.5 and 0.5 of the centre.
            const auto warp = [&](double hz) {
                return std::tan(kPi * hz / cond.options.sampleRate);
            };
            const double f0 = std::sqrt(warp(c.low) * warp(c.high));
            const double b = warp(c.high) - warp(c.low);
            for (double hz : {0.5 * f0, 1.5 * f0}) {
                const double f = hz; // on the warped axis; back to Hz for the spectrum
                const double w = std::abs(f * f - f0 * f0) / (f * b);
                hz = std::atan(hz) * cond.options.sampleRate / kPi;
                const double expected = -10 * std::log10(1 + std::pow(w, 8));
                if (expected > -80)
                    EXPECT_NEAR(dB(s.mean(hz - 5, hz + 5) / n0), expected, 1.0) << c.name << hz;
                else
                    EXPECT_LT(dB(s.mean(hz - 5, hz + 5) / n0), -70) << c.name << hz;
            }
        }
    }
}

TEST(ReceiverZoo, NoiseColoursKeepTheDensityAtTheTone) {
    struct Case {
        const char* name;
        std::function<void(const Spectrum&, double n0)> shape;
    } cases[] = {
        {"white-noise",
         [](const Spectrum& s, double n0) {
             EXPECT_NEAR(dB(s.mean(300, 600) / n0), 0, 0.5);
             EXPECT_NEAR(dB(s.mean(2400, 3600) / n0), 0, 0.5);
         }},
        {"pink-noise", // each octave holds the same power: the density halves per octave
         [](const Spectrum& s, double n0) {
             EXPECT_NEAR(dB(s.mean(480, 520) / n0), 3, 0.7);
             EXPECT_NEAR(dB(s.mean(1960, 2040) / n0), -3, 0.7);
             EXPECT_NEAR(dB(s.mean(200, 400) * 200 / (s.mean(1600, 3200) * 1600)), 0, 0.7);
         }},
        {"band-limited-noise",
         [](const Spectrum& s, double n0) {
             EXPECT_NEAR(dB(s.mean(600, 2500) / n0), 0, 0.7);
             // Its 4-pole band-pass rolls off well below and above the band.
             EXPECT_LT(dB(s.mean(6000, 7900) / n0), -25);
             EXPECT_LT(dB(s.mean(20, 60) / n0), -25);
         }},
    };
    for (const auto& c : cases) {
        const ReceiverCondition cond = receiverCondition(c.name);
        const Spectrum s = welch(noiseOnly(20, cond, 0, 4).samples, cond.options.sampleRate);
        const double n0 = densityAt(0);
        EXPECT_NEAR(dB(s.mean(980, 1020) / n0), 0, 0.5) << c.name;
        SCOPED_TRACE(c.name);
        c.shape(s, n0);
    }
}

TEST(ReceiverZoo, StaticCrashesComeAtTheirRateAndLevel) {
    const ReceiverCondition cond = receiverCondition("static-crashes-4/s");
    const double seconds = 60;
    const Signal s = noiseOnly(seconds, cond, 0, 5);
    const std::vector<double> p = windowPowers(s.samples, s.sampleRate, 0.001);
    std::vector<double> sorted = p;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double noise = sorted[sorted.size() / 2];
    // A crash: a run of windows 15 dB over the noise (a millisecond of noise alone never is).
    std::vector<double> peaks;
    std::vector<int> lengths;
    for (std::size_t i = 0; i < p.size();) {
        if (p[i] < noise * 30) {
            ++i;
            continue;
        }
        std::size_t j = i;
        double sum = 0;
        while (j < p.size() && p[j] >= noise * 30)
            sum += p[j++];
        peaks.push_back(sum / double(j - i));
        lengths.push_back(int(j - i));
        i = j;
    }
    // 240 expected; overlapping crashes merge (about 4 %), Poisson spread ±16.
    EXPECT_GT(peaks.size(), 190u);
    EXPECT_LT(peaks.size(), 280u);
    std::sort(peaks.begin(), peaks.end());
    EXPECT_NEAR(dB(peaks[peaks.size() / 2] / noise), 30, 1.5);
    std::sort(lengths.begin(), lengths.end());
    EXPECT_GE(lengths[lengths.size() / 20], 1);
    EXPECT_LE(lengths[lengths.size() * 19 / 20], 22);
    EXPECT_GE(lengths[lengths.size() * 19 / 20], 15); // they do last up to 20 ms
}

// Fading keeps the mean power, fades as Rayleigh, and at the rate of its Doppler spread:
// the envelope crosses its RMS level upwards 1.30 × the RMS Doppler spread times a second
// (0.92 × the largest Doppler shift for Clarke's spectrum).
TEST(ReceiverZoo, FadingHasItsPowerDepthAndSpread) {
    struct Case {
        const char* name;
        double crossingsPerSecond;
    } cases[] = {{"clarke-0.3hz", 0.922 * 0.3},
                 {"clarke-1hz", 0.922 * 1},
                 {"clarke-2hz", 0.922 * 2},
                 {"gaussian-1hz", 1.304 * 0.5}};
    for (const Case& c : cases) {
        double mean = 0, below = 0, crossings = 0, seconds = 0, windows = 0;
        for (std::uint64_t seed : {1, 2, 3}) {
            const SynthOptions o = steady(receiverCondition(c.name).options);
            const Signal s = synthesize({"T"}, o, seed);
            const std::vector<double> p = windowPowers(s.samples, s.sampleRate, 0.01);
            for (std::size_t i = 1; i + 1 < p.size(); ++i) {
                mean += p[i] / kCarrierPower;
                below += p[i] < 0.1 * kCarrierPower;
                crossings += p[i - 1] < kCarrierPower && p[i] >= kCarrierPower;
                ++windows;
            }
            seconds += double(p.size()) * 0.01;
        }
        EXPECT_NEAR(mean / windows, 1.0, 0.2) << c.name;
        EXPECT_NEAR(below / windows, 0.095, 0.04) << c.name; // 1 - exp(-0.1)
        EXPECT_NEAR(crossings / seconds / c.crossingsPerSecond, 1.0, 0.25) << c.name;
    }
}

TEST(ReceiverZoo, SpinNullsDipEveryPeriod) {
    for (const char* name : {"spin-nulls-0.5s", "spin-nulls-2s", "spin-nulls-5s"}) {
        SynthOptions o = steady(receiverCondition(name).options);
        const double period = o.spinNulls.periodSeconds;
        const Signal s = synthesize({"T"}, o, 1);
        const std::vector<double> p = windowPowers(s.samples, s.sampleRate, 0.005);
        for (int k = 1; k < 8; ++k) {
            const auto at = [&](double t) { return p[std::size_t(t / 0.005)] / kCarrierPower; };
            EXPECT_LT(dB(at((k + 0.5) * period - 0.0025)), -20) << name << k;
            EXPECT_NEAR(dB(at(k * period)), 0, 0.2) << name << k;
        }
    }
}

// The tone follows the condition's Doppler: measured on a clean steady carrier against the
// curve written out here.
TEST(ReceiverZoo, ToneFollowsTheDoppler) {
    struct Case {
        const char* name;
        std::function<double(double t, double seconds)> hz;
    } cases[] = {
        {"drift-2hz/s", [](double t, double) { return 1000 + 2 * t; }},
        {"s-curve-25hz/s",
         [](double t, double T) { return 1000 - 300 * std::tanh((t - T / 2) * 25 / 300); }},
        {"s-curve-30hz/s-1000hz",
         [](double t, double T) { return 1500 - 500 * std::tanh((t - T / 2) * 30 / 500); }},
        {"retune-steps",
         [](double t, double) {
             return 1000 + (t >= 8) * 120 - (t >= 20) * 250 + (t >= 35) * 300 - (t >= 50) * 80;
         }},
    };
    for (const Case& c : cases) {
        const Signal s = synthesize({"T"}, steady(receiverCondition(c.name).options), 1);
        const double T = s.seconds();
        for (double t = 1; t < T - 2; t += 1.5) {
            // A window of 0.2 s, off the retuning steps.
            if (std::fmod(t, 1.0) == 0 && c.hz(t - 0.05, T) != c.hz(t + 0.25, T))
                continue;
            EXPECT_NEAR(toneHz(s.samples, s.sampleRate, t, t + 0.2), c.hz(t + 0.1, T), 0.5)
                << c.name << " at " << t;
        }
        // The peak rate, from two windows a second apart around the middle.
        const double rate = toneHz(s.samples, s.sampleRate, T / 2 + 0.4, T / 2 + 0.6) -
                            toneHz(s.samples, s.sampleRate, T / 2 - 0.6, T / 2 - 0.4);
        EXPECT_NEAR(rate, c.hz(T / 2 + 0.5, T) - c.hz(T / 2 - 0.5, T), 0.5) << c.name;
        EXPECT_NEAR(s.lines[0].toneHz, c.hz(s.lines[0].startSeconds, T), 1e-6) << c.name;
    }
}

TEST(ReceiverZoo, ChirpPullsTheToneAtKeyDown) {
    SynthOptions o = receiverCondition("chirp").options;
    o.wpm = 2; // dashes of 1.8 s
    const Signal s = synthesize({"T"}, o, 1);
    const double on = s.lines[0].startSeconds;
    // 8 Hz settling in 30 ms: 8 × exp(-0.015 / 0.03) ~ 4.9 Hz in the middle of 5-25 ms.
    EXPECT_NEAR(toneHz(s.samples, s.sampleRate, on + 0.005, on + 0.025) - 1000, 4.9, 1.0);
    EXPECT_NEAR(toneHz(s.samples, s.sampleRate, on + 1.0, on + 1.5), 1000, 0.05);
}

TEST(ReceiverZoo, FarnsworthGapsStretchOnlyTheGaps) {
    SynthOptions o = receiverCondition("farnsworth-gaps").options;
    struct Case {
        const char* text;
        double units;
    } cases[] = {{"EE", 1 + 6 + 1}, {"E E", 1 + 14 + 1}, {"T", 3}, {"A", 5}};
    for (const Case& c : cases) {
        const Signal s = synthesize({c.text}, o, 1);
        EXPECT_NEAR(s.lines[0].endSeconds - s.lines[0].startSeconds, c.units * 0.06, 1e-9)
            << c.text;
    }
}

// Reads a clean keyed tone by its envelope: runs of 2 ms windows over half the key-down
// power, in units of `unit` seconds.
std::string readKeying(const std::vector<float>& x, double fs, double unit, double power) {
    const std::vector<double> p = windowPowers(x, fs, 0.002);
    std::string text, code;
    const auto flush = [&] {
        for (char c = ' '; c <= 'Z'; ++c)
            if (!code.empty() && morseCode(c) == code)
                text += c;
        code.clear();
    };
    std::size_t i = 0;
    while (i < p.size() && p[i] < power / 2)
        ++i;
    while (i < p.size()) {
        const bool on = p[i] >= power / 2;
        std::size_t j = i;
        while (j < p.size() && (p[j] >= power / 2) == on)
            ++j;
        const double units = double(j - i) * 0.002 / unit;
        if (on)
            code += units < 2 ? '.' : '-';
        else if (units >= 2) {
            flush();
            if (units >= 5)
                text += ' ';
        }
        i = j;
    }
    flush();
    return text;
}

TEST(ReceiverZoo, AnotherStationSendsItsOwnTextAtItsOffsetLevelAndSpeed) {
    struct Case {
        const char* name;
        double offsetHz, db, wpm;
    } cases[] = {{"cw-qrm-400hz+10db", 400, 10, 28}, {"cw-qrm-minus150hz+0db", -150, 0, 14}};
    for (const Case& c : cases) {
        const ReceiverCondition cond = receiverCondition(c.name);
        const Signal s = noiseOnly(40, cond, kNoNoise, 6);
        ASSERT_GE(s.otherLines.size(), 2u) << c.name;
        std::string sent;
        for (const SentLine& l : s.otherLines) {
            EXPECT_DOUBLE_EQ(l.wpm, c.wpm) << c.name;
            if (l.endSeconds < s.seconds() - 0.1)
                sent += (sent.empty() ? "" : " ") + l.text;
        }
        const double power = kCarrierPower * std::pow(10.0, c.db / 10);
        const std::string heard = readKeying(s.samples, s.sampleRate, 1.2 / c.wpm, power);
        EXPECT_TRUE(heard.starts_with(sent)) << c.name << ": " << heard << " / " << sent;
        const SentLine& first = s.otherLines[0];
        const double mid = (first.startSeconds + first.endSeconds) / 2;
        // In a dash or a dot near the middle of the first line: the level of the key-down.
        const std::vector<double> p = windowPowers(s.samples, s.sampleRate, 0.02);
        const double peak = *std::max_element(p.begin(), p.end());
        EXPECT_NEAR(dB(peak / kCarrierPower), c.db, 0.3) << c.name;
        EXPECT_NEAR(toneHz(s.samples, s.sampleRate, first.startSeconds,
                           first.startSeconds + 1.2 / c.wpm * 0.9),
                    1000 + c.offsetHz, 2.0)
            << c.name << mid;
        // The beacon, sent with it, is not what the other station sent.
        const Signal both = synthesize({"AS3 1 0 1 1 8C 0"}, cond, kNoNoise, 6);
        EXPECT_EQ(both.text(), "AS3 1 0 1 1 8C 0");
        EXPECT_NE(both.otherLines.front().text, both.text());
    }
}

TEST(ReceiverZoo, MainsHumSitsAtItsHarmonicsAfterTheFilter) {
    for (const char* name : {"mains-hum", "mains-hum-60hz-cw500"}) {
        const ReceiverCondition cond = receiverCondition(name);
        const Signal s = noiseOnly(4, cond, kNoNoise, 7);
        const double a = std::pow(10.0, cond.options.hum.dbfs / 20);
        for (int k = 1; k <= 3; ++k) {
            const double hz = k * cond.options.hum.hz;
            double re = 0, im = 0;
            for (std::size_t i = 0; i < s.samples.size(); ++i) {
                re += s.samples[i] * std::cos(2 * kPi * hz * double(i) / s.sampleRate);
                im += s.samples[i] * std::sin(2 * kPi * hz * double(i) / s.sampleRate);
            }
            const double amplitude = 2 * std::hypot(re, im) / double(s.samples.size());
            EXPECT_NEAR(amplitude / (a / k), 1.0, 0.02) << name << " harmonic " << k;
        }
    }
}

TEST(ReceiverZoo, AgcPumpsOnStaticCrashes) {
    // The tone's level in 10 ms windows after the AGC, with and without crashes.
    const auto spread = [](SynthOptions o) {
        o = steady(o);
        o.snrDb = 10; // the crashes come 20 dB over the tone
        const Signal s = synthesize({"T"}, o, 8);
        std::vector<double> levels;
        const auto w = std::size_t(0.01 * s.sampleRate);
        for (std::size_t i = std::size_t(2 * s.sampleRate); i + w <= s.samples.size(); i += w) {
            double re = 0, im = 0;
            for (std::size_t j = i; j < i + w; ++j) {
                re += s.samples[j] * std::cos(2 * kPi * 1000 * double(j) / s.sampleRate);
                im += s.samples[j] * std::sin(2 * kPi * 1000 * double(j) / s.sampleRate);
            }
            levels.push_back(re * re + im * im);
        }
        std::sort(levels.begin(), levels.end());
        return dB(levels[levels.size() * 9 / 10] / levels[levels.size() / 10]);
    };
    SynthOptions o = receiverCondition("agc-fast-static").options;
    // A tenth of the time the tone is 10 dB or more under its level between crashes.
    EXPECT_GT(spread(o), 10.0);
    o.crashes.perSecond = 0;
    EXPECT_LT(spread(o), 1.0);
}

TEST(ReceiverZoo, LevelsFromQuietToClipped) {
    const Signal quiet = synthesize({"TTT"}, receiverCondition("level-minus50dbfs"), kNoNoise, 1);
    const float peak = *std::max_element(quiet.samples.begin(), quiet.samples.end());
    EXPECT_NEAR(20 * std::log10(peak), -50, 0.2);
    for (float v : quiet.samples)
        ASSERT_EQ(std::round(v * 32768.0), v * 32768.0); // 16-bit steps

    const Signal loud = synthesize({"TTT"}, receiverCondition("clipping"), kNoNoise, 1);
    const auto clipped = std::count_if(loud.samples.begin(), loud.samples.end(),
                                       [](float v) { return std::abs(v) == 1.0f; });
    const auto keyed =
        std::count_if(loud.samples.begin(), loud.samples.end(), [](float v) { return v != 0.0f; });
    EXPECT_GT(double(clipped) / double(keyed), 0.5); // +6 dBFS: two thirds of each cycle
    EXPECT_LE(*std::max_element(loud.samples.begin(), loud.samples.end()), 1.0f);
}

TEST(ReceiverZoo, Mp3RoundTripKeepsTheToneInPlace) {
    const ReceiverCondition cond = receiverCondition("mp3-8kbps");
    if (!mp3Writable(cond.options.sampleRate))
        GTEST_SKIP() << "this libsndfile writes no MPEG layer III";
    SynthOptions clean = cond.options;
    clean.codec = Codec::None;
    const Signal a = synthesize({"AS3 1 0 1 1 8C 0"}, clean, 1);
    const Signal b = synthesize({"AS3 1 0 1 1 8C 0"}, cond, kNoNoise, 1);
    ASSERT_EQ(b.samples.size(), a.samples.size());
    const auto correlation = [&](int lag) {
        double c = 0;
        for (std::size_t i = 100; i + 100 < a.samples.size(); ++i)
            c += double(a.samples[i]) * b.samples[i + lag];
        return c;
    };
    for (int lag : {-40, -8, -1, 1, 8, 40})
        EXPECT_GT(correlation(0), correlation(lag)) << lag;
    double err = 0, sig = 0;
    for (std::size_t i = 0; i < a.samples.size(); ++i) {
        err += std::pow(double(a.samples[i]) - b.samples[i], 2);
        sig += double(a.samples[i]) * a.samples[i];
    }
    EXPECT_LT(err / sig, 0.3);
    EXPECT_GT(err / sig, 1e-4); // lossy
}

} // namespace
