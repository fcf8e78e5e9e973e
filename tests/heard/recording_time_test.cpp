// A recording's start time from each source it can come from: a SatNOGS file name, the
// file's own metadata, the operator, and the file's modification time (approximate).
#include "archive/time/utc_time.h"
#include "heard/recording_time.h"

#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/time.h>
#include <vector>

using namespace kestavo::archive;
using namespace kestavo::heard;

namespace {

constexpr int kRate = 8000;

// Writes a second of silence; `prepare` may set metadata before the samples.
std::string writeSilence(const QTemporaryDir& dir, const char* name, int format,
                         void (*prepare)(SNDFILE*) = nullptr) {
    const std::string path = dir.filePath(name).toStdString();
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_TRUE(f) << sf_strerror(nullptr);
    if (!f)
        return path;
    if (prepare)
        prepare(f);
    const std::vector<float> silence(kRate, 0.0f);
    sf_writef_float(f, silence.data(), kRate);
    sf_close(f);
    return path;
}

} // namespace

TEST(RecordingTime, SatnogsNames) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> start;
    } cases[] = {
        {"satnogs_1692904_2020-02-14T10-24-03.ogg", utcMilliseconds(2020, 2, 14, 10, 24, 3)},
        {"/data/obs/satnogs_169356_2018-06-27T10-36-45.ogg",
         utcMilliseconds(2018, 6, 27, 10, 36, 45)},
        {"satnogs_7_2024-05-01T00-00-00.wav", utcMilliseconds(2024, 5, 1, 0, 0, 0)},
        {"satnogs_x1_2020-02-14T10-24-03.ogg", std::nullopt}, // the id is a number
        {"satnogs_1692904_2020-02-14T10:24:03.ogg", std::nullopt},
        {"satnogs_1692904_2020-02-30T10-24-03.ogg", std::nullopt}, // no such day
        {"satnogs_1692904_2020-02-14T10-24-03", std::nullopt},     // no extension
        {"pass_2020-02-14T10-24-03.ogg", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(satnogsNameStart(c.name), c.start) << c.name;
}

TEST(RecordingTime, UtcTextBothWays) {
    EXPECT_EQ(parseUtc("2024-05-01T12:00:00Z"), 1714564800000);
    EXPECT_EQ(parseUtc("2024-05-01 14:00:00.250+02:00"), 1714564800250);
    EXPECT_EQ(parseUtc("2024-05-01"), 1714521600000);
    EXPECT_EQ(parseUtc("1969-12-31T23:59:59.999Z"), -1);
    EXPECT_EQ(parseUtc("2024-05-01T12:00:00.5Z"), 1714564800500);
    EXPECT_EQ(parseUtc("2024-05-01T12:00:00.123456Z"), 1714564800123);
    EXPECT_FALSE(parseUtc("2024-05-01T12:00:00.Z"));
    EXPECT_FALSE(parseUtc("2024-05-01T24:00:00Z"));
    EXPECT_FALSE(parseUtc("2024-05-01T12:00:00 UTC"));
    EXPECT_EQ(formatUtc(1714564800250), "2024-05-01T12:00:00.250Z");
    EXPECT_EQ(formatUtc(-1), "1969-12-31T23:59:59.999Z");
    EXPECT_EQ(formatUtc(utcMilliseconds(2000, 2, 29, 23, 59, 59, 999)), "2000-02-29T23:59:59.999Z");
}

TEST(RecordingTime, EachSourceInTurn) {
    QTemporaryDir dir;
    kestavo::Failure failure;
    const std::int64_t given = utcMilliseconds(2024, 1, 2, 3, 4, 5);

    // The name wins over the metadata and the operator's time.
    const std::string named = writeSilence(dir, "satnogs_42_2023-11-05T21-30-00.wav",
                                           SF_FORMAT_WAV | SF_FORMAT_PCM_16, [](SNDFILE* f) {
                                               SF_BROADCAST_INFO b{};
                                               std::memcpy(b.origination_date, "2001-01-01", 10);
                                               std::memcpy(b.origination_time, "01:01:01", 8);
                                               sf_command(f, SFC_SET_BROADCAST_INFO, &b, sizeof b);
                                           });
    auto start = recordingStart(named, given, failure);
    ASSERT_TRUE(start) << failure.message();
    EXPECT_EQ(start->from, StartFrom::SatnogsName);
    EXPECT_EQ(start->utcMs, utcMilliseconds(2023, 11, 5, 21, 30, 0));

    const std::string bext =
        writeSilence(dir, "bext.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, [](SNDFILE* f) {
            SF_BROADCAST_INFO b{};
            std::memcpy(b.origination_date, "2022-07-14", 10);
            std::memcpy(b.origination_time, "09:15:30", 8);
            sf_command(f, SFC_SET_BROADCAST_INFO, &b, sizeof b);
        });
    start = recordingStart(bext, given, failure);
    ASSERT_TRUE(start) << failure.message();
    EXPECT_EQ(start->from, StartFrom::Metadata);
    EXPECT_EQ(start->utcMs, utcMilliseconds(2022, 7, 14, 9, 15, 30));

    const std::string vorbis =
        writeSilence(dir, "dated.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS,
                     [](SNDFILE* f) { sf_set_string(f, SF_STR_DATE, "2021-03-04T05:06:07Z"); });
    start = recordingStart(vorbis, given, failure);
    ASSERT_TRUE(start) << failure.message();
    EXPECT_EQ(start->from, StartFrom::Metadata);
    EXPECT_EQ(start->utcMs, utcMilliseconds(2021, 3, 4, 5, 6, 7));

    // A DATE comment with a day only tells no start: the operator's time stands.
    const std::string dayOnly =
        writeSilence(dir, "day.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
                     [](SNDFILE* f) { sf_set_string(f, SF_STR_DATE, "2021-03-04"); });
    start = recordingStart(dayOnly, given, failure);
    ASSERT_TRUE(start) << failure.message();
    EXPECT_EQ(start->from, StartFrom::Given);
    EXPECT_EQ(start->utcMs, given);
    EXPECT_FALSE(start->approximate);
}

TEST(RecordingTime, WithoutAnyOtherSourceTheModificationTimeLessTheLengthIsApproximate) {
    QTemporaryDir dir;
    const std::string plain = writeSilence(dir, "plain.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const std::int64_t modified = utcMilliseconds(2024, 6, 1, 8, 0, 10);
    const timeval times[2] = {{modified / 1000, 0}, {modified / 1000, 0}};
    ASSERT_EQ(::utimes(plain.c_str(), times), 0);
    kestavo::Failure failure;
    const auto start = recordingStart(plain, std::nullopt, failure);
    ASSERT_TRUE(start) << failure.message();
    EXPECT_EQ(start->from, StartFrom::FileTime);
    EXPECT_TRUE(start->approximate);
    EXPECT_EQ(start->utcMs, modified - 1000); // one second of samples

    // A file that cannot be read is a failure that names it.
    const std::string missing = dir.filePath("missing.wav").toStdString();
    EXPECT_FALSE(recordingStart(missing, {}, failure));
    EXPECT_EQ(failure.what, "cannot read");
    EXPECT_EQ(failure.subject, missing);
    EXPECT_FALSE(failure.reason.empty());
    EXPECT_EQ(failure.message(), "cannot read " + missing + ": " + failure.reason);
}
