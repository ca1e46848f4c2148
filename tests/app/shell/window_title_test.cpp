/*
 * Checks that a window title set in the app reaches the host over a method channel once per
 * change, and that the title is kept when no handler listens. A messenger pair joins the two
 * sides: the host end records calls, the app end goes to the title. Messages may need turns of the
 * event loop, so the tests run it before comparing.
 */
#include "app/shell/window_title.h"
#include "tests/support/run_task.h"
#include "vexo/src/channels/binary_messenger.h"
#include "vexo/src/channels/method_channel.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace tovik;
using namespace tovik::test;

namespace {
namespace TOVIK_UNITY_ID {

TEST(WindowTitle, SendsTheFirstTitleAndEveryChange) {
    vexo::MessengerPair messengers;
    QStringList received;
    vexo::MethodChannel(messengers.host(), QStringLiteral("tovik/window"))
        .setMethodCallHandler([&](const vexo::MethodCall& call, vexo::MethodResult result) {
            received << call.method + QLatin1Char(':') + vexo::toString(call.arguments).value();
            result.success();
        });

    WindowTitle title(&messengers.app());
    title.setTitle(QStringLiteral("Velmo"));
    title.setTitle(QStringLiteral("Velmo"));
    title.setTitle(QStringLiteral("Orvane"));
    ASSERT_TRUE(waitUntil([&] { return received.size() >= 2; }));
    // The wait ends at the second message; this extra turn lets a wrongly sent repeat arrive, so
    // that the exact comparison catches it.
    QCoreApplication::processEvents();
    EXPECT_EQ(received,
              (QStringList{QStringLiteral("setTitle:Velmo"), QStringLiteral("setTitle:Orvane")}));
}

TEST(WindowTitle, IgnoresAHostWithoutTheChannel) {
    vexo::MessengerPair messengers;
    WindowTitle title(&messengers.app());
    title.setTitle(QStringLiteral("Velmo"));
    QCoreApplication::processEvents();
    EXPECT_EQ(title.title(), QStringLiteral("Velmo"));
}

} // namespace TOVIK_UNITY_ID
} // namespace
