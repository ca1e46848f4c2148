// The main of every test executable: a Qt application object of the right kind, a fixed time
// zone, and a temporary home for the whole run so no test can touch the real one.

#include "tests/support/temp_data_root.h"

#include <gtest/gtest.h>

#ifdef TOVIK_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#include <QEvent>
#include <QThreadPool>

#include <ctime>

int main(int argc, char** argv) {
    // UTC+8 without daylight saving, spelled as a POSIX rule so no tz database is needed. Day
    // boundaries then differ from UTC, which catches code that mixes the two.
    qputenv("TZ", "CST-8");
    tzset();
#ifdef TOVIK_TEST_GUI
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
#endif
    tovik::test::TempDataRoot home;
    TestApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Objects handed to deleteLater by the last test go now, and work the last test left on the
    // thread pool finishes and resumes its waiter, as the event loop of the program would take
    // them, rather than being reported as leaks at exit.
    for (int round = 0; round < 3; ++round) {
        QThreadPool::globalInstance()->waitForDone(10000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    return result;
}
