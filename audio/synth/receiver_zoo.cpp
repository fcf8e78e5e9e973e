// The named receiver conditions and the signals made under them.
#include "audio/synth/receiver_zoo.h"

#include <stdexcept>

namespace kestavo::audio::synth {

namespace {

// The floor of the sound card after a receiver's filter: the filter leaves near digital
// silence outside its passband, not nothing.
constexpr double kSoundCardFloorDbfs = -100;

// Edges of the filters: an SSB filter passes 300 to 2,700 Hz; CW filters are centred on the
// tone. Eight poles is a good crystal filter's skirt.
constexpr double kSsbLowHz = 300;
// Both edges are absolute frequencies. The Butterworth constructor throws unless the upper one is
// below half the sample rate, so a condition using this filter needs a rate above 5,400 Hz.
constexpr double kSsbHighHz = 2700;
// ButterworthBandPass takes an even count from 2 to 16 and throws otherwise. Eight poles come from
// a fourth-order low-pass prototype.
constexpr int kCrystalPoles = 8;

// Sixteen-bit sound cards quantise what the level conditions make of the signal.
constexpr int kSoundCardBits = 16;

// The key-down carrier's peak in the default signal (amplitude 0.25) is -12 dBFS.
constexpr double kDefaultPeakDbfs = -12.04;

// Sets all the passband fields at once, so nothing of an earlier passband survives. With `centred`
// false the edges are frequencies in Hz; with it true they are offsets that applyPassband adds to
// the tone.
void passband(SynthOptions& o, Passband::Shape shape, double lowHz, double highHz, bool centred) {
    o.passband.shape = shape;
    o.passband.lowHz = lowHz;
    o.passband.highHz = highHz;
    o.passband.centredOnTone = centred;
    o.passband.poles = kCrystalPoles;
    // The floor goes with the filter here, so a condition that sets no passband keeps the default
    // floor.
    o.output.floorDbfs = kSoundCardFloorDbfs;
}

void ssb(SynthOptions& o, Passband::Shape shape) {
    passband(o, shape, kSsbLowHz, kSsbHighHz, false);
}

void cw(SynthOptions& o, Passband::Shape shape, double widthHz) {
    // A width of 500 gives edges of -250 and 250, which for a 700 Hz tone become 450 and 950 Hz.
    // With the Butterworth shape the tone must lie above half the width, or the lower edge is not
    // positive and the filter's constructor throws.
    passband(o, shape, -widthHz / 2, widthHz / 2, true);
}

// One row of the zoo. `set` is a plain function pointer, which lambdas without captures convert
// to, so the table can be constexpr; a row's lambda therefore cannot capture anything. It changes
// default options, and what it leaves alone stays at the default.
struct Entry {
    const char* name;
    const char* description;
    void (*set)(SynthOptions&);
    // Rows that leave this out are for the beacon's lines; only the conditions of a contact in
    // plain text end with `true`.
    bool plainText = false;
};

using Shape = Passband::Shape;

// clang-format off
constexpr Entry kZoo[] = {
    {"white-noise", "white noise alone: the reference",
     [](SynthOptions&) {}},
    {"ssb-brickwall", "SSB filter 300-2,700 Hz with vertical edges",
     [](SynthOptions& o) { ssb(o, Shape::BrickWall); }},
    {"ssb-skirts", "SSB filter 300-2,700 Hz, 8-pole Butterworth",
     [](SynthOptions& o) { ssb(o, Shape::Butterworth); }},
    {"cw500-brickwall", "CW filter 500 Hz wide on the tone, vertical edges",
     [](SynthOptions& o) { cw(o, Shape::BrickWall, 500); }},
    {"cw500-skirts", "CW filter 500 Hz wide on the tone, 8-pole Butterworth",
     [](SynthOptions& o) { cw(o, Shape::Butterworth, 500); }},
    {"cw250-brickwall", "CW filter 250 Hz wide on the tone, vertical edges",
     [](SynthOptions& o) { cw(o, Shape::BrickWall, 250); }},
    {"cw250-skirts", "CW filter 250 Hz wide on the tone, 8-pole Butterworth",
     [](SynthOptions& o) { cw(o, Shape::Butterworth, 250); }},
    {"band-limited-noise", "16 kHz audio whose noise fills only 300-3,000 Hz",
     [](SynthOptions& o) {
         // Half of 16,000 is 8,000 Hz, which leaves a wide empty stretch above the 3,000 Hz that
         // the description gives as the noise's top.
         o.sampleRate = 16000;
         o.noise.kind = NoiseKind::BandLimited;
     }},
    {"pink-noise", "noise falling 3 dB an octave, its density at the tone as white",
     [](SynthOptions& o) { o.noise.kind = NoiseKind::Pink; }},
    {"static-crashes-4/s", "4 crashes a second, 2-20 ms, 30 dB over the noise",
     [](SynthOptions& o) {
         // Only the rate and the strength are set. The crash lengths in the description rest on
         // the defaults of SynthOptions and have to be kept in step with them.
         o.crashes.perSecond = 4;
         o.crashes.overNoiseDb = 30;
     }},
    {"static-crashes-20/s-cw500", "20 crashes a second at 20 dB, ringing in a 500 Hz filter",
     [](SynthOptions& o) {
         o.crashes.perSecond = 20;
         o.crashes.overNoiseDb = 20;
         cw(o, Shape::Butterworth, 500);
     }},
    {"mains-hum", "50 Hz hum and 7 harmonics at -30 dBFS in the audio path",
     [](SynthOptions& o) {
         o.hum.hz = 50;
         // The fundamental and the 7 harmonics of the description make 8 components, from 50 to
         // 400 Hz.
         o.hum.harmonics = 8;
         o.hum.dbfs = -30;
     }},
    {"mains-hum-60hz-cw500", "60 Hz hum at -40 dBFS after a 500 Hz CW filter",
     [](SynthOptions& o) {
         o.hum.hz = 60;
         o.hum.dbfs = -40;
         cw(o, Shape::Butterworth, 500);
     }},
    {"clarke-0.05hz", "Rayleigh fading, Clarke spectrum, 0.05 Hz: fades of many seconds",
     [](SynthOptions& o) { o.fadingHz = 0.05; }},
    {"clarke-0.3hz", "Rayleigh fading, Clarke spectrum, 0.3 Hz",
     [](SynthOptions& o) { o.fadingHz = 0.3; }},
    {"clarke-1hz", "Rayleigh fading, Clarke spectrum, 1 Hz",
     [](SynthOptions& o) { o.fadingHz = 1; }},
    {"clarke-2hz", "Rayleigh fading, Clarke spectrum, 2 Hz: fades within a character",
     [](SynthOptions& o) { o.fadingHz = 2; }},
    {"plain-text-clarke-1hz", "a contact in plain text from a keyer, Rayleigh fading at 1 Hz: "
                              "its word spaces and fades must not break its lines",
     [](SynthOptions& o) { o.fadingHz = 1; },
     true},
    {"gaussian-1hz", "Rayleigh fading with a Gaussian Doppler spectrum 1 Hz wide",
     [](SynthOptions& o) {
         o.fadingHz = 1;
         o.fadingSpectrum = FadingSpectrum::Gaussian;
     }},
    {"rician-k4-0.5hz", "a steady path 6 dB over 0.5 Hz scatter",
     [](SynthOptions& o) {
         o.fadingHz = 0.5;
         // A ratio of powers, not decibels: 10 log10(4) is about 6 dB, the figure in the
         // description.
         o.ricianK = 4;
     }},
    {"spin-nulls-0.5s", "a tumbling satellite: 25 dB nulls every 0.5 s",
     [](SynthOptions& o) {
         // Nulls 0.04 s wide every 0.5 s take up 8 % of the time. Their depth is left at the
         // default, as in the other two spin conditions.
         o.spinNulls.periodSeconds = 0.5;
         o.spinNulls.widthSeconds = 0.04;
     }},
    {"spin-nulls-2s", "25 dB nulls every 2 s",
     [](SynthOptions& o) { o.spinNulls.periodSeconds = 2; }},
    {"spin-nulls-5s", "25 dB nulls every 5 s, 0.3 s wide",
     [](SynthOptions& o) {
         o.spinNulls.periodSeconds = 5;
         o.spinNulls.widthSeconds = 0.3;
     }},
    {"drift-2hz/s", "linear drift of 2 Hz a second",
     [](SynthOptions& o) { o.driftHzPerSecond = 2; }},
    {"s-curve-25hz/s", "uncorrected Doppler: 600 Hz in all, falling 25 Hz/s at mid-pass",
     [](SynthOptions& o) { o.sCurve.peakHzPerSecond = -25; }},
    {"s-curve-30hz/s-1000hz", "1,000 Hz in all, falling 30 Hz/s at mid-pass",
     [](SynthOptions& o) {
         o.sCurve.peakHzPerSecond = -30;
         o.sCurve.swingHz = 1000;
         // Set together with the wider swing: even a full 1,000 Hz below 1,500 Hz would still
         // leave the tone at 500 Hz.
         o.toneHz = 1500;
     }},
    {"retune-steps", "the operator retunes by 80-300 Hz four times",
     [](SynthOptions& o) {
         // The second numbers are the steps in Hz, alternately up and down. Added up one after
         // another they give 120, -130, 170 and 90, so the tone stays within 170 Hz of its start.
         o.retunes = {{8, 120}, {20, -250}, {35, 300}, {50, -80}};
     }},
    {"cw-qrm-400hz+10db", "another station 400 Hz up, 10 dB stronger, at 28 WPM",
     [](SynthOptions& o) {
         o.otherCw.offsetHz = 400;
         o.otherCw.db = 10;
         o.otherCw.wpm = 28;
     }},
    {"cw-qrm-minus150hz+0db", "another station 150 Hz down, as strong, at 14 WPM",
     [](SynthOptions& o) {
         // The level is not set, so the "+0db" in the name relies on the default of `otherCw.db`.
         o.otherCw.offsetHz = -150;
         o.otherCw.wpm = 14;
     }},
    {"cw-qrm-1000hz+6db-ssb", "another station 1,000 Hz up, 6 dB stronger, in the SSB filter",
     [](SynthOptions& o) {
         // The other station sits 1,000 Hz above the tone, so it is inside the SSB filter's 2,700
         // Hz edge only for tones below 1,700 Hz.
         o.otherCw.offsetHz = 1000;
         o.otherCw.db = 6;
         o.otherCw.wpm = 22;
         ssb(o, Shape::Butterworth);
     }},
    {"carrier+20db", "a steady carrier 300 Hz up, 20 dB stronger",
     [](SynthOptions& o) {
         o.interfererOffsetHz = 300;
         o.interfererDb = 20;
     }},
    {"carrier-close+10db", "a steady carrier 80 Hz down, 10 dB stronger",
     [](SynthOptions& o) {
         o.interfererOffsetHz = -80;
         o.interfererDb = 10;
     }},
    {"agc-fast", "a station's fast AGC (2 ms attack, 20 ms decay)",
     [](SynthOptions& o) { o.agc = true; }},
    {"agc-slow", "a slow AGC after an SSB filter (5 ms attack, 0.3 s hang, 1.5 s decay)",
     [](SynthOptions& o) {
         ssb(o, Shape::Butterworth);
         // The values go by position: attack, decay, then hang. The decay of 1.5 s thus comes
         // before the hang of 0.3 s, the reverse of the description's order.
         o.receiverAgc = {0.005, 1.5, 0.3, 0.3};
         o.output.clip = true;
     }},
    {"agc-fast-static", "an AGC pumping on 4 crashes a second (1 ms attack, 0.1 s decay)",
     [](SynthOptions& o) {
         ssb(o, Shape::Butterworth);
         o.crashes.perSecond = 4;
         o.crashes.overNoiseDb = 30;
         o.receiverAgc = {0.001, 0.1, 0, 0.3};
         o.output.clip = true;
     }},
    {"key-clicks", "hard keying: no rise time",
     [](SynthOptions& o) { o.riseSeconds = 0; }},
    {"soft-keying-10ms", "10 ms rise and fall",
     [](SynthOptions& o) { o.riseSeconds = 0.010; }},
    {"chirp", "the tone pulled 8 Hz at each key-down, settling in 30 ms",
     [](SynthOptions& o) {
         o.chirp.hz = 8;
         o.chirp.seconds = 0.030;
     }},
    {"farnsworth-gaps", "gaps between characters and words twice as long",
     [](SynthOptions& o) { o.gapStretch = 2; }},
    {"lines-0.4s-apart", "0.4 s between lines, about a word space at 20 WPM",
     [](SynthOptions& o) { o.pauseMinSeconds = o.pauseMaxSeconds = 0.4; }},
    {"heavy-dashes", "dashes of 3.5 units", [](SynthOptions& o) { o.weightMin = o.weightMax = 3.5; }},
    {"keyer-dashes-4", "a keyer weighted to dashes of 4 units",
     [](SynthOptions& o) { o.weightMin = o.weightMax = 4; }},
    {"keyer-duty-60", "a keyer's marks lengthened to dots of 60 % duty, dashes of 3.2 units",
     [](SynthOptions& o) { o.fist.markExtra = 0.2; }},
    {"keyer-duty-40", "a keyer's marks shortened to dots of 40 % duty, dashes of 2.8 units",
     [](SynthOptions& o) { o.fist.markExtra = -0.2; }},
    {"hand-keying", "a contact sent by hand: speed swinging 20 % either way within a line, "
                    "elements and gaps 10 % off, characters run together or spaced out (0.6 "
                    "to 2 times)",
     [](SynthOptions& o) {
         // Assigning a whole new value resets the fields not named here, such as `markExtra`, to
         // their defaults.
         o.fist = {.speedSwing = 0.2, .jitter = 0.1, .charGapMin = 0.6, .charGapMax = 2};
         o.weightMin = 2.8;
         o.weightMax = 3.6;
     },
     true},
    {"bug-fist", "a contact sent on a bug: its pendulum's dots lighter than their gaps (0.75 "
                 "and 1.25 units), the hand's dashes 5 to 6 dots long, gaps between characters "
                 "of about a dash",
     [](SynthOptions& o) {
         // The -0.25 is added to dots and dashes alike: a dot is 0.75 units, and dashes of 3.9 to
         // 4.4 units become 3.65 to 4.15, which is 4.9 to 5.5 of those dots.
         o.fist = {.markExtra = -0.25, .jitter = 0.08, .charGapMin = 0.9, .charGapMax = 1.4};
         o.weightMin = 3.9;
         o.weightMax = 4.4;
     },
     true},
    {"light-dashes", "dashes of 2.5 units", [](SynthOptions& o) { o.weightMin = o.weightMax = 2.5; }},
    {"sample-rate-11025", "11,025 Hz audio", [](SynthOptions& o) { o.sampleRate = 11025; }},
    {"satnogs-48khz", "48 kHz, 3 kHz low-pass, fast AGC, clipped, Ogg Vorbis (as SatNOGS)",
     [](SynthOptions& o) {
         o.sampleRate = 48000;
         // The band-pass needs a lower edge above zero, so the 3 kHz low-pass is made as a band
         // from 50 Hz up.
         passband(o, Shape::Butterworth, 50, 3000, false);
         o.agc = true;
         o.output.clip = true;
         o.codec = Codec::OggVorbis;
     }},
    {"ogg-vorbis", "an Ogg Vorbis round trip at 8 kHz",
     [](SynthOptions& o) { o.codec = Codec::OggVorbis; }},
    {"mp3-8kbps", "an 8 kbit/s MP3 round trip at 8 kHz",
     [](SynthOptions& o) { o.codec = Codec::Mp3; }},
    {"level-minus50dbfs", "the carrier's peak at -50 dBFS in 16 bits",
     [](SynthOptions& o) {
         // The gain is -50 + 12.04 = -37.96 dB, which takes the amplitude from 0.25 to about
         // 0.0032, some 104 steps of a 16-bit sample.
         o.output.gainDb = -50 - kDefaultPeakDbfs;
         o.output.bits = kSoundCardBits;
     }},
    {"clipping", "the carrier's peak at +6 dBFS, clipped at full scale, in 16 bits",
     [](SynthOptions& o) {
         // The gain is 6 + 12.04 = 18.04 dB, about 8 times: the amplitude of 0.25 becomes about 2,
         // twice full scale, so the clipping below cuts the peaks.
         o.output.gainDb = 6 - kDefaultPeakDbfs;
         o.output.clip = true;
         o.output.bits = kSoundCardBits;
     }},
};
// clang-format on

ReceiverCondition make(const Entry& e) {
    // The values follow the order of ReceiverCondition's fields, with `{}` for default options, so
    // reordering that struct means changing this line.
    ReceiverCondition c{e.name, e.description, {}, e.plainText};
    // Runs on fresh default options each time, so no condition inherits anything from another row.
    e.set(c.options);
    return c;
}

} // namespace

// Builds new objects at each call, in the table's order; callers may change what they get without
// affecting later calls.
std::vector<ReceiverCondition> receiverZoo() {
    std::vector<ReceiverCondition> zoo;
    for (const Entry& e : kZoo)
        zoo.push_back(make(e));
    return zoo;
}

// Searches the table from the top for an exact, case-sensitive match and builds only that row.
// Names must be unique, since a second row of the same name would never be found here.
ReceiverCondition receiverCondition(std::string_view name) {
    for (const Entry& e : kZoo)
        if (name == e.name)
            return make(e);
    throw std::out_of_range("no receiver condition named " + std::string(name));
}

// Does not look at `plainText`: the caller chooses the lines to suit the condition.
Signal synthesize(const std::vector<std::string>& lines, const ReceiverCondition& condition,
                  double snrDb, std::uint64_t seed) {
    SynthOptions o = condition.options;
    // Replaces whatever SNR the condition's options hold. The change is made on a copy, so one
    // condition can serve for many SNRs.
    o.snrDb = snrDb;
    // Passing SynthOptions selects the overload that takes options, so this does not call itself.
    return synthesize(lines, o, seed);
}

Signal noiseOnly(double seconds, const ReceiverCondition& condition, double snrDb,
                 std::uint64_t seed) {
    // The same copy and SNR override as in synthesize, so noise made alone and noise under a
    // signal come from the same settings.
    SynthOptions o = condition.options;
    o.snrDb = snrDb;
    return noiseOnly(seconds, o, seed);
}

} // namespace kestavo::audio::synth
