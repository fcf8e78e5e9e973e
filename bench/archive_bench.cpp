// The telemetry archive's figures: ten years of one satellite's frames (a million) inserted
// in batches, one channel read over all time, and the bytes a frame takes on disk. Prints
// figures; judges nothing.

#include "archive/telemetry_archive.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace kestavo::archive;
using Clock = std::chrono::steady_clock;

constexpr int kFrames = 1'000'000;
// Ten years in a million frames: one every 315 s.
constexpr std::int64_t kStepMs = 315'000;
// Lines stored per transaction, as a recording's batch or an import would.
constexpr int kBatch = 10'000;
constexpr std::int64_t kStartMs = 1'577'836'800'000; // 2020-01-01T00:00:00Z

// A line of each kind as the listener prints it; its hex digits are redrawn per frame.
constexpr const char* kTemplates[] = {"AS1 MIRELL1 DE QZ9QZ BEACON", "AS2 00 01 2A 0 0123 8F 0",
                                      "AS3 1 0 1 1 8C 0", "AS4 1A 33 66 4C 0F 20 05 40 2B 10 95 0",
                                      "AS5 91 C8 80 7A 99 0 1F2E"};

std::string drawLine(int kind, std::mt19937& rng) {
    std::string text = kTemplates[kind];
    if (kind == 0)
        return text;
    constexpr char kHex[] = "0123456789ABCDEF";
    for (std::size_t i = 4; i < text.size(); ++i)
        if (text[i] != ' ')
            text[i] = kHex[rng() % 16];
    return text;
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

struct Figures {
    double insertPerSecond = 0;
    double bytesPerFrame = 0;
    double readMs = 0;
    std::size_t points = 0;
};

// Fills an archive with a million frames (kinds drawn from `kinds`, AS1 = 0), then reads
// channel `channel` over all time.
bool run(const std::string& path, const std::vector<int>& kinds, int channel, Figures& f) {
    ArchiveError error;
    auto archive = TelemetryArchive::open(path, error);
    if (!archive) {
        std::fprintf(stderr, "archive_bench: %s\n", error.message.c_str());
        return false;
    }
    std::mt19937 rng(7);
    std::vector<LineInput> batch(kBatch);
    Clock::duration inserting{};
    for (int done = 0; done < kFrames; done += kBatch) {
        for (int i = 0; i < kBatch; ++i) {
            LineInput& l = batch[static_cast<std::size_t>(i)];
            l.text = drawLine(kinds[rng() % kinds.size()], rng);
            l.confidence.assign(l.text.size(), 0.0f);
            for (float& c : l.confidence)
                c = static_cast<float>(rng() % 1000) / 1000.0f;
            l.timeMs = kStartMs + kStepMs * (done + i);
            l.source = SourceKind::Recording;
            l.sourceName = "satnogs_" + std::to_string((done + i) / 40) + ".ogg";
            l.offsetMs = ((done + i) % 40) * 20'000;
        }
        const auto t0 = Clock::now();
        if (error = archive->add(batch); error.failed()) {
            std::fprintf(stderr, "archive_bench: %s\n", error.message.c_str());
            return false;
        }
        inserting += Clock::now() - t0;
    }
    f.insertPerSecond = kFrames / seconds(inserting);
    archive.reset();
    // Reopened, as the window would read it later; the file is checkpointed on close.
    archive = TelemetryArchive::open(path, error);
    if (!archive)
        return false;
    f.bytesPerFrame = static_cast<double>(std::filesystem::file_size(path)) / kFrames;
    std::vector<ChannelPoint> points;
    points.reserve(kFrames);
    const auto t0 = Clock::now();
    error = archive->channelSeries(channel, INT64_MIN, INT64_MAX, points);
    f.readMs = seconds(Clock::now() - t0) * 1000;
    f.points = points.size();
    return !error.failed();
}

} // namespace

int main() {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("archive_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::printf("Telemetry archive, %d frames (one every %lld s: ten years), batches of %d\n",
                kFrames, static_cast<long long>(kStepMs / 1000), kBatch);
    const struct {
        const char* name;
        std::vector<int> kinds;
        int channel;
    } cases[] = {
        {"AS1 to AS5 mixed", {0, 1, 2, 3, 4}, 21},
        {"every frame AS4 (the channel in all of them)", {3}, 21},
    };
    int status = 0;
    for (const auto& c : cases) {
        Figures f;
        const std::string path = (folder / "bench.sqlite").string();
        if (!run(path, c.kinds, c.channel, f)) {
            status = 1;
        } else {
            std::printf("%s:\n", c.name);
            std::printf("  insert            %10.0f frames/s\n", f.insertPerSecond);
            std::printf("  channel %d read   %10.1f ms for %zu values\n", c.channel, f.readMs,
                        f.points);
            std::printf("  on disk           %10.1f bytes/frame\n", f.bytesPerFrame);
        }
        std::error_code ec;
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(path + suffix, ec);
    }
    std::filesystem::remove_all(folder);
    return status;
}
