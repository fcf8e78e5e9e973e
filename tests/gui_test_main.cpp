// GoogleTest main for tests that drive real widgets: one QApplication for the run.
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Headless unless a display is asked for.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef KESTAVO_TEST_SCALE_FACTOR
    // A program whose tests need a scaled display gets one.
    qputenv("QT_SCALE_FACTOR", KESTAVO_TEST_SCALE_FACTOR);
#endif
    // The window files what it hears in the telemetry archive: a folder of the run's own,
    // never the user's.
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    // Objects the tests left to be deleted later go now, before the leak check at exit.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return status;
}
