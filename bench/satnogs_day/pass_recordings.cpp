// Making a pass's recording a few lines at a time up to its length, and keeping it.
#include "bench/satnogs_day/pass_recordings.h"

#include "audio/synth/receiver_zoo.h"
#include "audio/synth/recording_writer.h"

#include <QDir>
#include <QFile>
#include <QTextStream>
#include <cstdint>

namespace kestavo::bench {

namespace {

// The beacon as a station hears it during a fair pass: key-down carrier over the noise in
// 2,500 Hz (dB), well above where the hearing starts to miss characters.
constexpr double kPassSnrDb = 20;
// The beacon sends a line every half minute or so: the pause after a line (seconds).
constexpr double kPauseMinSeconds = 5;
constexpr double kPauseMaxSeconds = 25;
// Lines synthesised at once: a stretch of about two minutes, short enough to keep memory low.
constexpr int kLinesPerStretch = 4;
// Quiet kept after the last whole line before the recording is cut there (seconds): the
// hearing needs a pause after a line to end it.
constexpr double kTailSeconds = 2;
// Seeds of different passes and stretches never meet.
constexpr std::uint64_t kSeedsPerPass = 1000;

QString baseName(const QString& folder, int index, int minutes) {
    // The SNR in the name: recordings made at another one are not taken for these.
    return QDir(folder).filePath(QStringLiteral("pass_%1min_%2db_%3")
                                     .arg(minutes)
                                     .arg(kPassSnrDb)
                                     .arg(index, 3, 10, QChar('0')));
}

bool readSent(const QString& path, std::vector<std::string>& sent) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&f);
    while (!in.atEnd())
        if (const QString line = in.readLine(); !line.isEmpty())
            sent.push_back(line.toStdString());
    return true;
}

// The samples of the pass and the lines keyed whole in them.
std::vector<float> synthesisePass(std::uint64_t seed, double seconds,
                                  std::vector<std::string>& sent, double& sampleRate) {
    audio::synth::ReceiverCondition condition = audio::synth::receiverCondition("satnogs-48khz");
    // The recording is encoded once, when it is written; no round trip beforehand.
    condition.options.codec = audio::synth::Codec::None;
    condition.options.pauseMinSeconds = kPauseMinSeconds;
    condition.options.pauseMaxSeconds = kPauseMaxSeconds;
    sampleRate = condition.options.sampleRate;
    const auto target = static_cast<std::size_t>(seconds * sampleRate);
    std::vector<float> samples;
    samples.reserve(target);
    for (std::uint64_t stretch = 0; samples.size() < target; ++stretch) {
        const std::uint64_t s = seed * kSeedsPerPass + stretch;
        const audio::synth::Signal signal = audio::synth::synthesize(
            audio::synth::randomBeaconLines(s, kLinesPerStretch), condition, kPassSnrDb, s);
        const double room = static_cast<double>(target - samples.size()) / sampleRate;
        std::size_t keep = signal.samples.size();
        if (signal.seconds() > room) {
            // Only the lines that end, with their tail, within the room left.
            double cut = 0;
            for (const audio::synth::SentLine& line : signal.lines)
                if (line.endSeconds + kTailSeconds <= room)
                    cut = line.endSeconds + kTailSeconds;
            keep = static_cast<std::size_t>(cut * sampleRate);
        }
        for (const audio::synth::SentLine& line : signal.lines)
            if (line.endSeconds * sampleRate <= static_cast<double>(keep))
                sent.push_back(line.text);
        samples.insert(samples.end(), signal.samples.begin(),
                       signal.samples.begin() + static_cast<std::ptrdiff_t>(keep));
        if (keep < signal.samples.size()) {
            // The rest of the pass is the receiver's noise alone.
            const double left = static_cast<double>(target - samples.size()) / sampleRate;
            if (left > 0) {
                const audio::synth::Signal quiet =
                    audio::synth::noiseOnly(left, condition, kPassSnrDb, s + kSeedsPerPass / 2);
                samples.insert(samples.end(), quiet.samples.begin(), quiet.samples.end());
            }
            break;
        }
    }
    samples.resize(target, 0.0f);
    return samples;
}

} // namespace

PassRecording passRecording(const QString& folder, int index, int minutes, bool& madeNow,
                            std::string& error) {
    const QString base = baseName(folder, index, minutes);
    PassRecording pass{base + ".ogg", {}, minutes * 60.0};
    madeNow = false;
    if (QFile::exists(pass.path) && readSent(base + ".txt", pass.sent))
        return pass;
    madeNow = true;
    if (!QDir().mkpath(folder)) {
        error = "cannot make " + folder.toStdString();
        return {};
    }
    double sampleRate = 0;
    const std::vector<float> samples =
        synthesisePass(static_cast<std::uint64_t>(index) + 1, pass.seconds, pass.sent, sampleRate);
    // Written under another name first: a run stopped meanwhile leaves no half file behind.
    const QString part = base + ".part.ogg";
    if (const Failure written = audio::synth::writeRecording(
            part.toStdString(), samples, sampleRate, audio::synth::RecordingFormat::OggVorbis);
        written.failed()) {
        error = written.reason;
        return {};
    }
    QFile text(base + ".txt");
    if (!text.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        error = "cannot write " + text.fileName().toStdString();
        return {};
    }
    for (const std::string& line : pass.sent)
        text.write(QByteArray::fromStdString(line + "\n"));
    text.close();
    QFile::remove(pass.path);
    if (!QFile::rename(part, pass.path)) {
        error = "cannot rename " + part.toStdString();
        return {};
    }
    return pass;
}

} // namespace kestavo::bench
