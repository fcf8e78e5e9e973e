// Hearing a recording once, and again with other stations set aside when it held any.
#include "audio/recording/recording_hearing.h"

#include "audio/tone/other_stations.h"

#include <memory>
#include <utility>

namespace kestavo::audio {

namespace {

// Up to this many tones set aside are each tried alone; with more, only all together.
constexpr std::size_t kMostHeardAlone = 4;

struct Hearing {
    std::vector<HeardLine> lines;
    std::vector<StretchReport> reports;
    std::vector<double> otherTones;
    ReadResult read;
};

// One reading of the whole recording into a listener told `hints`.
Hearing hearOnce(const RecordingSource& source, const ListenHints& hints) {
    Hearing h;
    std::unique_ptr<BeaconListener> listener;
    const auto take = [&] {
        for (HeardLine& line : listener->takeLines())
            h.lines.push_back(std::move(line));
        for (StretchReport& report : listener->takeReports())
            h.reports.push_back(std::move(report));
    };
    h.read = source([&](const float* samples, std::size_t count, double rate) {
        if (!listener)
            listener = std::make_unique<BeaconListener>(rate, hints);
        listener->push(samples, count);
        take();
    });
    if (h.read.status == ReadStatus::Done && listener) {
        listener->finish();
        take();
        h.otherTones = listener->otherStationTones();
    }
    return h;
}

} // namespace

std::size_t beaconCharacters(const std::vector<HeardLine>& lines) {
    std::size_t n = 0;
    for (const HeardLine& line : lines)
        if (isBeaconLine(line.text))
            for (char c : line.text)
                n += c != ' ';
    return n;
}

RecordingHeard hearRecording(const RecordingSource& source, const ListenHints& hints) {
    Hearing first = hearOnce(source, hints);
    RecordingHeard heard;
    heard.lines = std::move(first.lines);
    heard.reports = std::move(first.reports);
    heard.read = std::move(first.read);
    if (heard.read.status != ReadStatus::Done || first.otherTones.empty())
        return heard;
    // The tones to set aside in each new hearing: all those set aside in the first, and,
    // when there were a few, each alone (a beacon line heard badly may have set the beacon's
    // own tone aside with the other station's).
    std::vector<std::vector<double>> asides{first.otherTones};
    if (first.otherTones.size() > 1 && first.otherTones.size() <= kMostHeardAlone)
        for (double hz : first.otherTones)
            asides.push_back({hz});
    std::size_t best = beaconCharacters(heard.lines);
    for (const std::vector<double>& aside : asides) {
        ListenHints again = hints;
        again.otherTones.insert(again.otherTones.end(), aside.begin(), aside.end());
        Hearing h = hearOnce(source, again);
        if (h.read.status == ReadStatus::Cancelled) {
            heard.lines.clear();
            heard.reports.clear();
            heard.read = std::move(h.read);
            return heard;
        }
        // A file that could be read once but not again keeps what was heard before.
        if (h.read.status != ReadStatus::Done)
            return heard;
        if (const std::size_t n = beaconCharacters(h.lines); n > best) {
            best = n;
            heard.lines = std::move(h.lines);
            heard.reports = std::move(h.reports);
            heard.heardAgain = true;
        }
    }
    return heard;
}

RecordingHeard hearRecording(const std::string& path, const ListenHints& hints,
                             const std::function<void(double)>& onProgress,
                             const std::atomic<bool>* cancel) {
    return hearRecording(
        [&](const BlockSink& onBlock) { return readRecording(path, onBlock, onProgress, cancel); },
        hints);
}

} // namespace kestavo::audio
