// The recording chain: a float WAV file of any rate and channel count, read in mono blocks
// into the beacon decoder in blocks of any size. Whatever the samples (silence, full-scale
// noise, a single sample, NaN, infinities), nothing crashes or hangs and every heard line
// keeps its promises.
//
// Input layout: byte 0 picks the sample rate, byte 1 the channel count (1 to 8), byte 2
// the push block size, byte 3 what the samples are; the rest is either the samples
// themselves (32-bit floats) or the parameters of a generated signal.
#include "audio/listener.h"
#include "audio/sound/audio_file.h"
#include "audio/synth/recording_writer.h"
#include "fuzz/fuzz_util.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using namespace kestavo;
using namespace kestavo::fuzz;

namespace {

constexpr int kRates[] = {8000, 48000, 44100, 11025, 22050, 16000, 96000, 192000,
                          6000, 1000,  100,   1,     5000,  2500,  12000, 384000};

// At most this much audio per input, so that every run stays short.
constexpr std::size_t kMaxFrames = 1 << 17;

std::string scratchFile() {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_listener_" +
           std::to_string(::getpid()) + ".wav";
}

float floatAt(const std::uint8_t* p) {
    float f;
    std::memcpy(&f, p, sizeof f);
    return f;
}

// The interleaved samples the input describes.
std::vector<float> samplesOf(const std::uint8_t* data, std::size_t size, int rate, int channels) {
    const std::uint8_t mode = size > 3 ? data[3] : 0;
    const std::uint8_t* rest = data + std::min<std::size_t>(size, 4);
    const std::size_t restSize = size > 4 ? size - 4 : 0;
    std::vector<float> x;
    if (mode < 128) { // the bytes are the samples
        for (std::size_t i = 0; i + 4 <= restSize; i += 4)
            x.push_back(floatAt(rest + i));
        return x;
    }
    // A generated signal: its length in tenths of a second, then a level, then a seed.
    const double tenths = restSize > 0 ? rest[0] : 10;
    const double toneHz = 300 + 10 * tenths;
    const std::size_t frames =
        std::min(kMaxFrames, static_cast<std::size_t>(tenths / 10 * rate) + (mode & 1 ? 1 : 0));
    const float level = restSize > 1 ? rest[1] / 255.0f : 1.0f;
    std::mt19937 rng(restSize > 2 ? rest[2] : 0);
    std::uniform_real_distribution<float> full(-1.0f, 1.0f);
    const float special[] = {std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), 1e30f, -1e-30f};
    x.resize(frames * static_cast<std::size_t>(channels));
    switch (mode % 4) {
    case 0: // silence, or a constant level
        std::fill(x.begin(), x.end(), level > 0.5f ? level : 0.0f);
        break;
    case 1: // noise at any level up to full scale
        for (float& v : x)
            v = level * full(rng);
        break;
    case 2: // noise with NaN and infinities strewn in
        for (float& v : x)
            v = (rng() % 64 == 0) ? special[rng() % 5] : level * full(rng);
        break;
    case 3: // a steady tone, keyed on and off at random
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double t = double(i / channels) / rate;
            const bool on = (static_cast<std::size_t>(t * 16.0) * 2654435761u >> 7) & 1;
            x[i] = on ? level * float(std::sin(2 * 3.14159265 * toneHz * t)) : 0.0f;
        }
        break;
    }
    return x;
}

void checkLines(const std::vector<audio::HeardLine>& lines) {
    for (const audio::HeardLine& l : lines) {
        require(l.confidence.size() == l.text.size(), "one confidence per character");
        for (char c : l.text)
            require(c >= ' ' && c <= '~' && !(c >= 'a' && c <= 'z'),
                    "heard text is printable and upper case, without line ends");
        for (float c : l.confidence)
            require(c >= 0 && c <= 1, "confidences lie in 0 to 1");
        require(std::isfinite(l.startSeconds) && std::isfinite(l.endSeconds) &&
                    l.startSeconds <= l.endSeconds && l.startSeconds >= 0,
                "a line's times are in order");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3)
        return 0;
    const int rate = kRates[data[0] % 16];
    const int channels = 1 + data[1] % 8;
    const std::size_t block = 1 + (std::size_t(data[2]) * data[2]) % 20000;
    std::vector<float> x = samplesOf(data, size, rate, channels);
    x.resize(x.size() - x.size() % static_cast<std::size_t>(channels));

    static const std::string path = scratchFile();
    if (audio::synth::writeRecording(path, x.data(), x.size() / channels, channels, rate,
                                     audio::synth::RecordingFormat::WavFloat)
            .failed())
        return 0; // a rate or channel count the file format cannot hold

    std::unique_ptr<audio::BeaconListener> listener;
    std::vector<float> pending;
    const audio::ReadResult r =
        audio::readRecording(path, [&](const float* s, std::size_t n, double fileRate) {
            if (!listener)
                listener = std::make_unique<audio::BeaconListener>(fileRate);
            pending.insert(pending.end(), s, s + n);
            std::size_t at = 0;
            for (; at + block <= pending.size(); at += block)
                listener->push(pending.data() + at, block);
            pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(at));
            checkLines(listener->takeLines());
        });
    ::unlink(path.c_str());
    require(r.status == audio::ReadStatus::Done, "a float WAV file just written reads back");
    if (!listener) {
        require(x.empty(), "samples written are read");
        return 0;
    }
    listener->push(pending.data(), pending.size());
    listener->finish();
    checkLines(listener->takeLines());
    require(std::isfinite(listener->toneHz()) && std::isfinite(listener->wpm()),
            "the tone and speed estimates are numbers");
    return 0;
}
