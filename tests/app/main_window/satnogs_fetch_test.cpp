// File > "Fetch from SatNOGS…" on the real window against the SatNOGS stand-in: the satellite
// asked for once and remembered, the observations filed in the window's archive with their
// station as the history window shows, a fetch that fails saying why on the status line, and
// Cancel stopping between two observations with nothing half-filed, the next fetch taking up
// the rest; Cancel during a long wait, a stalled download or a hearing ends the fetch at once
// all the same.
#include "app/history/history_window.h"
#include "app/main_window/satnogs_fetch.h"
#include "tests/main_window.h"
#include "tests/satnogs/client/fetch_support.h"
#include "tests/satnogs/client/write_lock.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QTreeWidget>

using namespace kestavo;
using namespace kestavo::satnogs::testing;

namespace {

class WindowFetchTest : public FetchTest {
protected:
    void SetUp() override {
        FetchTest::SetUp();
        ::setenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8().constData(), 1);
        ::setenv("KESTAVO_SATNOGS_NETWORK", standin.url().toUtf8().constData(), 1);
        form = openMainWindow();
        ASSERT_TRUE(form);
        form->setArchivePath(archivePath());
        form->askNorad = [this] {
            ++asked;
            return std::optional<int>(kNorad);
        };
        SatnogsFetch* fetch = form->satnogsFetch();
        const auto finished = fetch->onFinished;
        fetch->onFinished = [this, finished](const satnogs::StoppableFetch& f) {
            outcome = f;
            finished(f);
        };
    }

    void TearDown() override {
        form.reset();
        ::unsetenv("KESTAVO_SATNOGS_NETWORK");
    }

    // Chooses the menu item and waits for the fetch's end, the window answering all along.
    std::optional<satnogs::StoppableFetch> fetchFromMenu() {
        outcome.reset();
        form->MenuFileSatnogs->trigger();
        if (form->satnogsFetch()->busy()) {
            EXPECT_TRUE(form->satnogsFetch()->progressDialog());
        }
        while (form->satnogsFetch()->busy())
            QTest::qWait(10);
        return outcome;
    }

    // Presses the progress dialog's Cancel button, as the user does.
    void clickCancel() {
        QProgressDialog* dialog = form->satnogsFetch()->progressDialog();
        if (!dialog)
            return;
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text() == "Cancel")
                button->click();
    }

    // Each observation kept as heard holds both beacon lines, once each.
    void expectWhole(std::int64_t id) {
        const auto o = kept(id);
        ASSERT_TRUE(o) << id;
        EXPECT_EQ(o->state, archive::ObservationState::Heard) << id;
        EXPECT_EQ(framesOf(id).size(), static_cast<std::size_t>(kBeaconLines.size())) << id;
    }

    std::unique_ptr<Form1> form;
    std::optional<satnogs::StoppableFetch> outcome;
    int asked = 0;
};

} // namespace

TEST_F(WindowFetchTest, FetchFilesTheObservationsAndTheHistoryShowsTheirStation) {
    serve(1, 20);
    serve(2, 21);
    form->showHistory();
    ASSERT_TRUE(form->historyWindow());

    const auto first = fetchFromMenu();
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->report.stopped);
    EXPECT_FALSE(first->report.failure.failed()) << first->report.failure.message();
    EXPECT_EQ(first->report.heard, 2);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(QSettings(QSettings::IniFormat, QSettings::UserScope, "kestavo_cw", "kestavo_cw")
                  .value("satnogs/norad")
                  .toInt(),
              kNorad);
    EXPECT_TRUE(form->Text7->text().startsWith("SatNOGS: 2 observations listed, 2 heard"))
        << form->Text7->text().toStdString();
    expectWhole(1);
    expectWhole(2);
    // Only the stand-in was asked, for this satellite.
    const QJsonArray lists = standin.requestsTo("/api/observations/");
    ASSERT_FALSE(lists.isEmpty());
    EXPECT_EQ(lists[0]["query"]["norad_cat_id"].toString(), QString::number(kNorad));

    // The history window, open all along, shows the latest line and the station that heard it.
    auto* tree = form->historyWindow()->findChild<QTreeWidget*>("latestTree");
    QTreeWidgetItem* as1 = tree->topLevelItem(0);
    EXPECT_EQ(as1->text(kColumnValue), kBeaconLines[1]);
    EXPECT_EQ(as1->text(kColumnHeardBy), "station QZ9QZ-home (42)");
    EXPECT_TRUE(as1->toolTip(kColumnHeardBy).startsWith("station QZ9QZ-home (42), 2025-12-21T"));

    // Again: the satellite remembered, nothing heard twice.
    const auto again = fetchFromMenu();
    ASSERT_TRUE(again);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(again->report.alreadyHeard, 2);
    EXPECT_EQ(again->report.heard, 0);
    EXPECT_EQ(framesOf(1).size(), static_cast<std::size_t>(kBeaconLines.size()));
}

TEST_F(WindowFetchTest, AFetchThatFailsSaysWhyOnTheStatusLine) {
    const QString list =
        standin.url() + "/api/observations/?norad_cat_id=99999&transmitter_mode=CW";
    const struct {
        const char* what;
        QJsonObject fault; // on the list; none when empty
        bool locked;       // another program holds the archive locked
        QString says;
    } cases[] = {
        {"the list refused",
         {{"path", "/api/observations/"},
          {"kind", "status"},
          {"status", 404},
          {"body", R"({"detail": "Not found."})"},
          {"content_type", "application/json"}},
         false,
         "SatNOGS fetch failed: cannot list the observations: " + list + ": HTTP 404: Not found."},
        {"the archive locked",
         {},
         true,
         "SatNOGS fetch failed: cannot store lines in the archive " + archivePath() +
             ": another program keeps the archive locked (database is locked)"},
    };
    ASSERT_TRUE(openArchive()) << "an archive made, empty";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        standin.reset();
        serve(1, 20);
        if (!c.fault.isEmpty())
            standin.fault(c.fault);
        std::optional<WriteLock> lock;
        if (c.locked)
            lock.emplace(archivePath());
        const auto failed = fetchFromMenu();
        lock.reset();
        ASSERT_TRUE(failed);
        EXPECT_FALSE(failed->report.stopped);
        EXPECT_EQ(form->Text7->text().toStdString(), c.says.toStdString());
        EXPECT_FALSE(kept(1));
    }
}

TEST_F(WindowFetchTest, CancelStopsBetweenObservationsAndTheNextFetchTakesUpTheRest) {
    serve(1, 20);
    serve(2, 21);
    serve(3, 22);
    // The third observation's audio fails until the fault is cleared: the run is still busy
    // with it, trying again, when the Cancel comes.
    standin.fault(QJsonObject{{"path", "/media/" + audioPath(3, 22)}, {"kind", "status"}});
    form->satnogsFetch()->onFiled = [this](const QString&) { clickCancel(); };
    const auto stopped = fetchFromMenu();
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(stopped->report.stopped);
    EXPECT_TRUE(form->Text7->text().startsWith("SatNOGS fetch stopped:"))
        << form->Text7->text().toStdString();
    expectWhole(1);
    // The second is filed whole or not at all; the third not at all.
    if (const auto second = kept(2); second && second->state == archive::ObservationState::Heard)
        expectWhole(2);
    else
        EXPECT_TRUE(framesOf(2).empty());
    EXPECT_FALSE(kept(3));
    EXPECT_TRUE(framesOf(3).empty());

    form->satnogsFetch()->onFiled = nullptr;
    standin.clearFaults();
    const auto rest = fetchFromMenu();
    ASSERT_TRUE(rest);
    EXPECT_FALSE(rest->report.stopped);
    EXPECT_EQ(rest->report.failed, 0);
    for (int id : {1, 2, 3})
        expectWhole(id);
}

namespace {

// Cancel is to end the fetch within about a second; the test allows this much (milliseconds),
// generous for a busy machine yet far below the waits below, which a Cancel that waited them
// out would sit through.
constexpr qint64 kCancelBoundMs = 5000;

// How long the faults hold the fetch (seconds): six times the bound, short enough that a
// Cancel that waits them out fails the test soon.
constexpr int kFaultSeconds = 30;

// The bytes of the audio a stalled download has sent before it stalls.
constexpr int kSentBeforeStall = 4096;

// How long the fetch may take to reach the state Cancel is to find it in (milliseconds).
constexpr qint64 kReachMs = 60000;

// Silence after the beacon lines in the recording whose hearing is cancelled (seconds): its
// hearing lasts seconds, so that Cancel surely comes while it is under way.
constexpr double kLongRecordingSeconds = 20 * 60;

// kBeaconLines followed by a long silence, as Ogg Vorbis bytes (made once).
QByteArray longBeaconOgg() {
    static const QByteArray bytes = [] {
        std::vector<std::string> lines;
        for (const QString& l : kBeaconLines)
            lines.push_back(l.toStdString());
        audio::synth::Signal s = audio::synth::synthesize(lines, {}, 1);
        s.samples.resize(s.samples.size() +
                             static_cast<std::size_t>(kLongRecordingSeconds * s.sampleRate),
                         0.0f);
        return oggBytes(s.samples, s.sampleRate);
    }();
    return bytes;
}

// What the fetch is busy with, on the second observation, when Cancel comes.
enum class UnderWay {
    RetryAfterWait,  ///< waiting out a 429 on its audio
    StalledDownload, ///< its audio stalled part way, kSentBeforeStall bytes in its ".part"
    Hearing,         ///< its audio (a long recording) downloaded whole and being heard
};

struct CancelCase {
    const char* name;
    UnderWay underWay;
    QJsonObject fault; ///< on the second observation's audio, once; empty for none
};

const CancelCase kCancelCases[] = {
    {"RetryAfterWait",
     UnderWay::RetryAfterWait,
     {{"kind", "throttle"}, {"retry_after", kFaultSeconds}}},
    {"StalledDownload",
     UnderWay::StalledDownload,
     {{"kind", "stall_after"}, {"keep", kSentBeforeStall}, {"seconds", kFaultSeconds}}},
    {"Hearing", UnderWay::Hearing, {}},
};

// Names the case in the test's output.
void PrintTo(const CancelCase& c, std::ostream* out) {
    *out << c.name;
}

class WindowCancelTest : public WindowFetchTest, public ::testing::WithParamInterface<CancelCase> {
protected:
    QString secondMedia() const { return "/media/" + audioPath(2, 21); }
    QString secondName() const { return QFileInfo(audioPath(2, 21)).fileName(); }

    // Whether the fetch has come to what the case cancels.
    bool reached(UnderWay underWay) {
        switch (underWay) {
        case UnderWay::RetryAfterWait:
            for (const QJsonValue& r : standin.requestsTo(secondMedia()))
                if (r["status"].toInt() == 429)
                    return true;
            return false;
        case UnderWay::StalledDownload:
            return QFileInfo(cache().filePath(secondName() + ".part")).size() >= kSentBeforeStall;
        case UnderWay::Hearing:
            return cache().exists(secondName());
        }
        return false;
    }
};

} // namespace

TEST_P(WindowCancelTest, CancelEndsTheFetchAtOnceAndTheNextFetchTakesUpTheRest) {
    const CancelCase& c = GetParam();
    serve(1, 20);
    standin.media(audioPath(2, 21),
                  c.underWay == UnderWay::Hearing ? longBeaconOgg() : beaconOgg());
    standin.observations({observation(2, 21, secondMedia())});
    if (!c.fault.isEmpty()) {
        QJsonObject fault = c.fault;
        fault["path"] = secondMedia();
        fault["times"] = 1;
        standin.fault(fault);
    }

    outcome.reset();
    form->MenuFileSatnogs->trigger();
    QElapsedTimer reaching;
    reaching.start();
    while (form->satnogsFetch()->busy() && !reached(c.underWay) && reaching.elapsed() < kReachMs)
        QTest::qWait(10);
    ASSERT_TRUE(form->satnogsFetch()->busy()) << "the fetch ended before Cancel";
    ASSERT_TRUE(reached(c.underWay));
    clickCancel();
    QElapsedTimer stopping;
    stopping.start();
    while (form->satnogsFetch()->busy())
        QTest::qWait(10);
    EXPECT_LT(stopping.elapsed(), kCancelBoundMs);
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->report.stopped);
    EXPECT_TRUE(form->Text7->text().startsWith("SatNOGS fetch stopped: 1 observations heard"))
        << form->Text7->text().toStdString();
    expectWhole(1);
    EXPECT_FALSE(kept(2)) << "given up, not filed";
    EXPECT_TRUE(framesOf(2).empty());
    // Audio that came whole stays for the next fetch; a download cut short stays a ".part",
    // never heard.
    EXPECT_EQ(cache().exists(secondName()), c.underWay == UnderWay::Hearing);
    if (c.underWay == UnderWay::StalledDownload) {
        EXPECT_EQ(QFileInfo(cache().filePath(secondName() + ".part")).size(), kSentBeforeStall);
    }

    standin.clearFaults();
    const qsizetype fetchedBefore = standin.requestsTo(secondMedia()).size();
    const auto rest = fetchFromMenu();
    ASSERT_TRUE(rest);
    EXPECT_FALSE(rest->report.stopped);
    EXPECT_FALSE(rest->report.failure.failed()) << rest->report.failure.message();
    EXPECT_EQ(rest->report.alreadyHeard, 1);
    EXPECT_EQ(rest->report.heard, 1);
    EXPECT_EQ(rest->report.failed, 0);
    expectWhole(1);
    expectWhole(2);
    EXPECT_EQ(standin.requestsTo(secondMedia()).size(),
              fetchedBefore + (c.underWay == UnderWay::Hearing ? 0 : 1))
        << "whole audio is heard from the cache; a cut download is fetched afresh";
    EXPECT_EQ(standin.requestsTo("/media/" + audioPath(1, 20)).size(), 1);
    EXPECT_TRUE(cache().entryList({"*.part"}).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(WhileBusy, WindowCancelTest, ::testing::ValuesIn(kCancelCases),
                         [](const ::testing::TestParamInfo<CancelCase>& info) {
                             return std::string(info.param.name);
                         });
