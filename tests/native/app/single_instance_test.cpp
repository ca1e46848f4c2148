/*
 * Checks that one running instance receives what later launches bring. The in-process tests let a
 * SingleInstance listen, send to it with the static forwardToRunning and wait for its signals,
 * which Received collects. They cover the socket's place and permissions, the order of links, a
 * leftover socket file and messages that are too long. The last test does the same with two real
 * processes.
 */
#include "app/core/platform/data_roots.h"
#include "native/app/single_instance.h"
#include "tests/app/shell/offline_server_config.h"
#include "tests/support/run_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>

#include <gtest/gtest.h>

namespace orvane {
namespace {
namespace TOVIK_UNITY_ID {

using tovik::test::waitUntil;
using namespace std::chrono_literals;

// The connections capture this object's address, so it must stay in place for as long as the
// instance can emit signals.
struct Received {
    QStringList urls;
    int activations = 0;

    void follow(SingleInstance& instance) {
        QObject::connect(&instance, &SingleInstance::urlReceived,
                         [this](const QString& url) { urls << url; });
        QObject::connect(&instance, &SingleInstance::activationRequested,
                         [this] { ++activations; });
    }
};

TEST(SingleInstance, TheSocketLivesInTheUsersPrivateRuntimeFolder) {
    const QFileInfo socket(SingleInstance::socketPath());
    EXPECT_EQ(socket.absolutePath(), QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).absolutePath());
    // Masks out the owner's bits and requires the group and other read and write bits to be clear.
    EXPECT_EQ(QFileInfo(socket.absolutePath()).permissions() &
                  (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
              QFile::Permissions());
}

TEST(SingleInstance, ALaunchWithNobodyRunningKeepsItsLink) {
    // False tells the caller that nobody took the link, so the launch has to handle it itself.
    EXPECT_FALSE(SingleInstance::forwardToRunning(QStringLiteral("tvk://a/1"), 200ms));
}

TEST(SingleInstance, LaterLaunchesHandTheirLinksToTheRunningInstanceInOrder) {
    SingleInstance running;
    ASSERT_TRUE(running.listen());
    Received received;
    received.follow(running);

    EXPECT_TRUE(SingleInstance::forwardToRunning(QStringLiteral("tvk://a/CODE-1")));
    EXPECT_TRUE(SingleInstance::forwardToRunning(QStringLiteral("tvk://m/G-5/77")));
    // An empty message carries no link and arrives as an activation request, which is why two
    // links and one activation are expected.
    EXPECT_TRUE(SingleInstance::forwardToRunning(QString()));
    ASSERT_TRUE(waitUntil([&] { return received.urls.size() == 2 && received.activations == 1; }));
    EXPECT_EQ(received.urls,
              (QStringList{QStringLiteral("tvk://a/CODE-1"), QStringLiteral("tvk://m/G-5/77")}));
}

TEST(SingleInstance, ReplacesTheSocketOfACrashedInstance) {
    // A plain file takes the place of the stale socket. A local socket cannot be bound to a path
    // that exists, so listen() has to remove it first.
    QFile leftover(SingleInstance::socketPath());
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();

    SingleInstance running;
    ASSERT_TRUE(running.listen());
    Received received;
    received.follow(running);
    EXPECT_TRUE(SingleInstance::forwardToRunning(QStringLiteral("tvk://a/2")));
    EXPECT_TRUE(waitUntil([&] { return received.urls.size() == 1; }));
}

TEST(SingleInstance, DropsOversizedMessages) {
    SingleInstance running;
    ASSERT_TRUE(running.listen());
    Received received;
    received.follow(running);

    // Sending succeeds even though the receiver discards the message. The short link sent after it
    // shows that the instance still accepts messages.
    EXPECT_TRUE(SingleInstance::forwardToRunning(QString(20'000, QLatin1Char('a'))));
    EXPECT_TRUE(SingleInstance::forwardToRunning(QStringLiteral("tvk://a/3")));
    ASSERT_TRUE(waitUntil([&] { return received.urls.size() == 1; }));
    EXPECT_EQ(received.urls, QStringList{QStringLiteral("tvk://a/3")});
    EXPECT_EQ(received.activations, 0);
}

QString orvanePath() {
    return QDir(QStringLiteral(TOVIK_BIN_DIR)).filePath(QStringLiteral("Orvane"));
}

// The programs themselves: a second Orvane with a link hands it over and ends at once, and the
// first one keeps running.
TEST(SingleInstance, ASecondOrvaneHandsOverAndEnds) {
    // Must be stored before the first process starts, because the program reads its configuration
    // from disk.
    tovik::test::storeOfflineServerConfig(tovik::appDataRoot());
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess first;
    first.setProcessEnvironment(environment);
    first.setProcessChannelMode(QProcess::MergedChannels);
    first.start(orvanePath(), {});
    ASSERT_TRUE(first.waitForStarted(10'000));
    QByteArray output;
    // Output is collected inside the condition, and the wait also ends if the process dies, so a
    // failed start shows its output without using up the 30 seconds.
    ASSERT_TRUE(waitUntil(
        [&] {
            output += first.readAll();
            return output.contains("App started") || first.state() == QProcess::NotRunning;
        },
        30s))
        << output.toStdString();

    // Its channels stay separate, unlike the first one's, so that standard error can be searched
    // on its own.
    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(orvanePath(), {QStringLiteral("tvk://a/XY12")});
    ASSERT_TRUE(second.waitForFinished(30'000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_FALSE(second.readAllStandardError().contains("App started"));
    EXPECT_EQ(first.state(), QProcess::Running) << output.toStdString();

    first.terminate();
    first.waitForFinished(10'000);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace orvane
