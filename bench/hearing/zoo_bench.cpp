// Hearing through the receiver zoo: for each named condition of the synthesiser's zoo and
// at several SNRs, the CER and the share of frames heard exactly, by our decoder (not told
// the tone or the speed) and by multimon-ng on the same files; and the characters each
// prints in the condition's noise alone.
#include "audio/synth/receiver_zoo.h"
#include "audio/synth/recording_writer.h"
#include "bench/hearing/audio_sections.h"
#include "bench/hearing/bench_signals.h"
#include "bench/hearing/hearing_score.h"
#include "bench/hearing/listen_file.h"
#include "bench/hearing/multimon.h"
#include "bench/hearing/parallel_jobs.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kestavo::bench {

namespace {

using namespace kestavo::audio::synth;

// Sent characters per point, over all seeds: 600 puts one character error at 0.17 % and
// holds about 30 frames.
constexpr std::size_t kCharsPerPoint = 600;

// The SNR grid (dB, before the receiver's filter): from where ours begins to fail under
// white noise to where every decoder should hear every frame. The section takes about 11
// minutes on two idle cores.
const std::vector<double> kSnrsDb{-3, 0, 3, 6, 10, 20};
// The short grid: one point near ours' threshold, one well above multimon-ng's.
const std::vector<double> kQuickSnrsDb{0, 10};

// Minutes of each condition's noise alone; the counts are printed per 10 minutes.
constexpr double kNoiseMinutes = 10;
constexpr double kQuickNoiseMinutes = 2;
constexpr double kNoiseReportMinutes = 10;
// The noise's density is set by an SNR against the carrier that is not sent; 0 dB puts the
// noise where the grid's middle points have it, the level effects acting as they would.
constexpr double kNoiseSnrDb = 0;

struct Cell {
    CharacterErrors ours, multimon;
    FrameTally oursFrames, multimonFrames;
    std::size_t sent = 0;   ///< characters sent, blanks aside
    std::size_t lost = 0;   ///< of them, in lines that no line ours heard overlaps
    std::size_t lines = 0;  ///< lines sent
    std::size_t breaks = 0; ///< places where one sent line came out as two heard lines
    std::size_t joins = 0;  ///< places where two sent lines came out as one heard line

    Cell& operator+=(const Cell& o) {
        ours += o.ours;
        sent += o.sent;
        lost += o.lost;
        lines += o.lines;
        breaks += o.breaks;
        joins += o.joins;
        multimon += o.multimon;
        oursFrames += o.oursFrames;
        multimonFrames += o.multimonFrames;
        return *this;
    }
};

// The tone multimon-ng is band-passed around: the median of the lines' true tones at
// their start (a tone that moves during the signal leaves the band for part of it).
double trueTone(const Signal& sig, double fallbackHz) {
    std::vector<double> tones;
    for (const SentLine& l : sig.lines)
        tones.push_back(l.toneHz);
    if (tones.empty())
        return fallbackHz;
    std::nth_element(tones.begin(), tones.begin() + tones.size() / 2, tones.end());
    return tones[tones.size() / 2];
}

// One seed's signal of one point, heard by both decoders.
// `keep`: the folder the signal is kept in, or empty to remove it.
Cell hearPoint(const ReceiverCondition& c, double snrDb, std::uint64_t seed, std::size_t seeds,
               bool multimon, bool show, const std::string& path, const std::string& keep) {
    const std::vector<std::string> lines = linesOf(kCharsPerPoint / seeds, seed, c.plainText);
    const Signal sig = synthesize(lines, c, snrDb, seed);
    writeRecording(path, sig.samples, sig.sampleRate, RecordingFormat::WavFloat);
    const std::string sent = joined(lines);
    Cell cell;
    const Heard h = listenToFile(path);
    cell.ours = characterErrors(sent, h.text);
    cell.oursFrames = framesHeard(lines, h.text);
    for (const SentLine& l : sig.lines) {
        const std::size_t chars = characterErrors("", l.text).errors;
        cell.sent += chars;
        if (std::none_of(h.lines.begin(), h.lines.end(), [&](const audio::HeardLine& heard) {
                return heard.startSeconds < l.endSeconds && heard.endSeconds > l.startSeconds;
            }))
            cell.lost += chars;
    }
    // A heard line that ends and the next that begins within one sent line broke it; a heard
    // line overlapping two sent lines joined them.
    const auto overlaps = [](const audio::HeardLine& h, const SentLine& l) {
        return h.startSeconds < l.endSeconds && h.endSeconds > l.startSeconds;
    };
    cell.lines = sig.lines.size();
    for (std::size_t k = 0; k + 1 < h.lines.size(); ++k)
        cell.breaks += static_cast<std::size_t>(
            std::count_if(sig.lines.begin(), sig.lines.end(), [&](const SentLine& l) {
                return overlaps(h.lines[k], l) && overlaps(h.lines[k + 1], l);
            }));
    for (std::size_t k = 0; k + 1 < sig.lines.size(); ++k)
        cell.joins += static_cast<std::size_t>(
            std::count_if(h.lines.begin(), h.lines.end(), [&](const audio::HeardLine& l) {
                return overlaps(l, sig.lines[k]) && overlaps(l, sig.lines[k + 1]);
            }));
    if (show)
        std::printf("  -- %s %+.0f dB seed %llu: CER %.1f %%\n  sent:  %s\n  heard: %s\n",
                    c.name.c_str(), snrDb, static_cast<unsigned long long>(seed),
                    100 * cell.ours.rate(), sent.c_str(), h.text.c_str());
    if (multimon) {
        std::string heard;
        cell.multimon =
            multimonBest(sent, path, trueTone(sig, c.options.toneHz), c.options.wpm, heard);
        cell.multimonFrames = framesHeard(lines, heard);
    }
    if (keep.empty()) {
        std::filesystem::remove(path);
    } else {
        std::string name = c.name;
        std::replace(name.begin(), name.end(), '/', '_');
        char tail[64];
        std::snprintf(tail, sizeof tail, "_%+.0fdB_seed%llu.wav", snrDb,
                      static_cast<unsigned long long>(seed));
        std::filesystem::create_directories(keep);
        std::filesystem::rename(path, std::filesystem::path(keep) / (name + tail));
    }
    return cell;
}

// Characters printed in the condition's noise alone: ours, and multimon-ng's.
std::pair<std::size_t, std::size_t> hearNoise(const ReceiverCondition& c, double minutes,
                                              std::uint64_t seed, bool multimon,
                                              const std::string& path) {
    const Signal n = noiseOnly(minutes * 60, c, kNoiseSnrDb, seed);
    writeRecording(path, n.samples, n.sampleRate, RecordingFormat::WavFloat);
    std::pair<std::size_t, std::size_t> counts{characterErrors("", listenToFile(path).text).errors,
                                               0};
    if (multimon)
        counts.second = multimonBest("", path, c.options.toneHz, c.options.wpm).errors;
    std::filesystem::remove(path);
    return counts;
}

void printRow(const char* name, const char* decoder, const std::vector<Cell>& cells, bool ours,
              double noise) {
    std::printf("  %-26s %-9s", name, decoder);
    for (const Cell& c : cells) {
        const CharacterErrors& e = ours ? c.ours : c.multimon;
        const FrameTally& f = ours ? c.oursFrames : c.multimonFrames;
        std::printf("  %6.1f %4.0f", 100 * e.rate(), 100 * f.share());
        const auto perLine = [&c](std::size_t n) {
            return c.lines ? 100.0 * double(n) / double(c.lines) : 0.0;
        };
        if (ours)
            std::printf(" %4.1f %3.0f %3.0f",
                        c.sent ? 100.0 * double(c.lost) / double(c.sent) : 0.0, perLine(c.breaks),
                        perLine(c.joins));
        else
            std::printf(" %4s %3s %3s", "", "", "");
    }
    if (noise >= 0)
        std::printf("  %7.0f", noise);
    std::printf("\n");
}

std::vector<ReceiverCondition> chosenConditions(const BenchSettings& s) {
    if (s.zooConditions.empty())
        return receiverZoo();
    std::vector<ReceiverCondition> chosen;
    for (const std::string& name : s.zooConditions) {
        try {
            chosen.push_back(receiverCondition(name));
        } catch (const std::out_of_range&) {
            std::printf("  (no condition named %s in the zoo)\n", name.c_str());
        }
    }
    return chosen;
}

} // namespace

void zoo(const BenchSettings& s, const std::string& folder) {
    const std::vector<double>& snrs = !s.zooSnrsDb.empty() ? s.zooSnrsDb
                                      : s.zooQuick         ? kQuickSnrsDb
                                                           : kSnrsDb;
    const std::vector<std::uint64_t>& seeds = s.zooSeeds;
    const std::size_t seedCount = seeds.size();
    const double noiseMinutes = s.zooQuick ? kQuickNoiseMinutes : kNoiseMinutes;
    const std::vector<ReceiverCondition> conditions = chosenConditions(s);
    std::printf("\n== Receiver zoo: %zu conditions, each at its own speed and tone; seeds "
                "%llu-%llu,\n   %zu+ characters a point%s\n",
                conditions.size(), static_cast<unsigned long long>(seeds.front()),
                static_cast<unsigned long long>(seeds.back()), kCharsPerPoint,
                s.zooQuick ? " (short form: fewer SNR points, less noise)" : "");
    std::printf(
        "   SNR before the receiver's filter; each cell CER %% and frames (AS2-AS5 "
        "lines) heard exactly %%;\n   lost: characters sent in lines that no line heard "
        "overlaps in time, per 100 sent (lines the\n   squelch or an earlier test took "
        "for noise);\n   br, jn: sent lines heard broken in two, and pairs of sent lines heard "
        "joined in one,\n   per 100 lines sent;\n   noise: characters printed in %.0f "
        "minutes of the condition's noise alone, per %.0f minutes\n",
        noiseMinutes, kNoiseReportMinutes);
    if (s.multimon)
        std::printf("   multimon-ng band-passed around the lines' true tone (median), the better "
                    "of its two timing setups\n");
    std::printf("  %-26s %-9s", "condition", "decoder");
    for (double snr : snrs)
        std::printf("  %+21.0f dB", snr);
    std::printf("  %7s\n  %-36s", "noise", "");
    for (std::size_t i = 0; i < snrs.size(); ++i)
        std::printf("  %6s %4s %4s %3s %3s", "CER", "fr", "lost", "br", "jn");
    std::printf("\n");

    const auto start = Clock::now();
    const double scale = kNoiseReportMinutes / noiseMinutes;
    std::vector<Cell> total(snrs.size());
    std::pair<double, double> totalNoise{0, 0};
    for (std::size_t k = 0; k < conditions.size(); ++k) {
        const ReceiverCondition& c = conditions[k];
        std::vector<Cell> cells(snrs.size() * seedCount);
        std::pair<std::size_t, std::size_t> noise;
        // The noise first: the longest job, so the others fill in around it.
        parallel(s.jobs, cells.size() + 1, [&](std::size_t i) {
            const std::string path =
                folder + "/zoo_" + std::to_string(k) + "_" + std::to_string(i) + ".wav";
            if (i == 0)
                noise = hearNoise(c, noiseMinutes, seeds.front(), s.multimon, path);
            else
                cells[i - 1] = hearPoint(c, snrs[(i - 1) / seedCount], seeds[(i - 1) % seedCount],
                                         seedCount, s.multimon, s.zooShow, path, s.zooKeep);
        });
        std::vector<Cell> row(snrs.size());
        for (std::size_t i = 0; i < cells.size(); ++i)
            row[i / seedCount] += cells[i];
        for (std::size_t i = 0; i < snrs.size(); ++i)
            total[i] += row[i];
        totalNoise.first += double(noise.first) * scale;
        totalNoise.second += double(noise.second) * scale;
        printRow(c.name.c_str(), "ours", row, true, double(noise.first) * scale);
        if (s.multimon)
            printRow("", "multimon", row, false, double(noise.second) * scale);
        std::fflush(stdout);
    }
    if (conditions.size() > 1) {
        printRow("all conditions together", "ours", total, true, totalNoise.first);
        if (s.multimon)
            printRow("", "multimon", total, false, totalNoise.second);
    }
    std::printf("  (receiver zoo: %.0f s)\n", seconds(Clock::now() - start));
    std::fflush(stdout);
}

} // namespace kestavo::bench
