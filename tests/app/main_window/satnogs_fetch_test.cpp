// File > "Fetch from SatNOGS…" on the real window against the SatNOGS stand-in: the satellite
// asked for once and remembered, the observations filed in the window's archive with their
// station as the history window shows, and Cancel stopping between two observations with
// nothing half-filed, the next fetch taking up the rest.
#include "app/history/history_window.h"
#include "app/main_window/satnogs_fetch.h"
#include "tests/main_window.h"
#include "tests/satnogs/client/fetch_support.h"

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
    EXPECT_FALSE(first->stopped);
    EXPECT_EQ(first->report.error, "");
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

TEST_F(WindowFetchTest, CancelStopsBetweenObservationsAndTheNextFetchTakesUpTheRest) {
    serve(1, 20);
    serve(2, 21);
    serve(3, 22);
    // The third observation's audio fails until the fault is cleared: the run is still busy
    // with it, trying again, when the Cancel comes.
    standin.fault(QJsonObject{{"path", "/media/" + audioPath(3, 22)}, {"kind", "status"}});
    form->satnogsFetch()->onFiled = [this](const QString&) {
        QProgressDialog* dialog = form->satnogsFetch()->progressDialog();
        if (!dialog)
            return;
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text() == "Cancel")
                button->click();
    };
    const auto stopped = fetchFromMenu();
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(stopped->stopped);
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
    EXPECT_FALSE(rest->stopped);
    EXPECT_EQ(rest->report.failed, 0);
    for (int id : {1, 2, 3})
        expectWhole(id);
}
