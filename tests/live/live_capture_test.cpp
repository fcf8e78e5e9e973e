// Live capture from a private sound server (tests/live/with_pulse.sh runs this program): the
// test input is listed, a tone played into the server's sink shows in the level and the
// spectrum, and a server that stops ends the capture with a message.
#include "audio/live/live_capture.h"
#include "tests/live/test_server.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <csignal>
#include <gtest/gtest.h>
#include <numbers>

using kestavo::audio::chooseInput;
using kestavo::audio::InputDevice;
using kestavo::audio::LiveCapture;
using kestavo::audio::LiveStatus;

namespace {

std::optional<InputDevice> testInput() {
    for (const InputDevice& input : kestavo::audio::listInputs())
        if (input.name == QStringLiteral("cwin") || input.id == "cwin")
            return input;
    return std::nullopt;
}

// Plays `seconds` of a tone at `hz` into the test sink; the player runs on.
std::unique_ptr<QProcess> playTone(const QString& folder, double hz, double seconds) {
    QFile raw(folder + "/tone.raw");
    if (!raw.open(QIODevice::WriteOnly))
        return nullptr;
    const int n = int(seconds * 48000);
    QByteArray bytes(qsizetype(n) * 2, '\0');
    for (int i = 0; i < n; ++i) {
        const auto v = std::int16_t(8000 * std::sin(2 * std::numbers::pi * hz * i / 48000.0));
        bytes[2 * i] = char(std::uint16_t(v) & 0xff);
        bytes[2 * i + 1] = char(std::uint16_t(v) >> 8);
    }
    raw.write(bytes);
    raw.close();
    auto player = std::make_unique<QProcess>();
    player->start("paplay", {"--raw", "--format=s16le", "--rate=48000", "--channels=1",
                             "--device=cwsink", raw.fileName()});
    return player;
}

} // namespace

TEST(ChooseInput, RememberedIdElseFirstElseNone) {
    const QList<InputDevice> inputs = {{"a", "First"}, {"b", "Second"}};
    EXPECT_EQ(chooseInput(inputs, "b")->id, "b");
    EXPECT_EQ(chooseInput(inputs, "gone")->id, "a");
    EXPECT_EQ(chooseInput(inputs, "")->id, "a");
    EXPECT_FALSE(chooseInput({}, "a").has_value());
}

TEST(WaterfallRow, PeaksAtTheTone) {
    std::vector<float> samples(2048);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(0.5 * std::sin(2 * std::numbers::pi * 1234.0 * double(i) / 48000.0));
    const auto row = kestavo::audio::waterfallRow(samples.data(), samples.size(), 48000);
    ASSERT_EQ(row.size(), std::size_t(kestavo::audio::kWaterfallBins));
    const auto peak = std::max_element(row.begin(), row.end()) - row.begin();
    const double step = (kestavo::audio::kWaterfallHighHz - kestavo::audio::kWaterfallLowHz) /
                        (kestavo::audio::kWaterfallBins - 1);
    EXPECT_NEAR(kestavo::audio::kWaterfallLowHz + double(peak) * step, 1234.0, step);
    // Non-finite samples and an empty block give a row, never a crash.
    samples[7] = std::nanf("");
    samples[9] = INFINITY;
    EXPECT_EQ(kestavo::audio::waterfallRow(samples.data(), samples.size(), 48000).size(),
              row.size());
    EXPECT_EQ(kestavo::audio::waterfallRow(samples.data(), 0, 48000).size(), row.size());
}

TEST(LiveCapture, HearsAToneFromTheTestInput) {
    if (!haveServer())
        GTEST_SKIP() << "needs tests/live/with_pulse.sh";
    const auto input = testInput();
    ASSERT_TRUE(input) << "the test input is not listed";
    QObject receiver;
    std::vector<LiveStatus> reports;
    kestavo::audio::LiveCallbacks callbacks;
    callbacks.status = [&](const LiveStatus& s) { reports.push_back(s); };
    LiveCapture capture(&receiver, callbacks);
    const kestavo::Failure started = capture.start(input->id);
    ASSERT_FALSE(started.failed()) << started.message();
    EXPECT_TRUE(capture.running());
    QTemporaryDir folder;
    const auto player = playTone(folder.path(), 1500, 3);
    ASSERT_TRUE(player);
    const auto heardTone = [&] {
        for (const LiveStatus& s : reports) {
            const auto peak = std::max_element(s.spectrumDb.begin(), s.spectrumDb.end());
            const double hz =
                kestavo::audio::kWaterfallLowHz + double(peak - s.spectrumDb.begin()) * 20.0;
            if (s.levelDb > -30 && std::abs(hz - 1500) < 40)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(QTest::qWaitFor(heardTone, 10000)) << reports.size() << " reports";
    player->waitForFinished(10000);
    capture.stop();
    EXPECT_FALSE(capture.running());
}

TEST(LiveCapture, UnknownInputIsRefusedWithAReason) {
    if (!haveServer())
        GTEST_SKIP() << "needs tests/live/with_pulse.sh";
    QObject receiver;
    LiveCapture capture(&receiver, {});
    const kestavo::Failure refused = capture.start("no-such-input");
    EXPECT_TRUE(refused.failed());
    EXPECT_NE(refused.message().find("no-such-input"), std::string::npos) << refused.message();
    EXPECT_FALSE(capture.running());
}

// Last: it stops the server.
TEST(LiveCapture, ServerThatStopsEndsTheCaptureWithAMessage) {
    if (!haveServer())
        GTEST_SKIP() << "needs tests/live/with_pulse.sh";
    const auto input = testInput();
    ASSERT_TRUE(input);
    QObject receiver;
    QString stoppedWhy;
    kestavo::audio::LiveCallbacks callbacks;
    callbacks.stopped = [&](const QString& why) { stoppedWhy = why; };
    LiveCapture capture(&receiver, callbacks);
    const kestavo::Failure started = capture.start(input->id);
    ASSERT_FALSE(started.failed()) << started.message();
    QTest::qWait(500);
    ASSERT_EQ(::kill(qEnvironmentVariable("KESTAVO_PULSE_PID").toInt(), SIGTERM), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !stoppedWhy.isEmpty(); }, 10000));
    EXPECT_FALSE(capture.running());
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
