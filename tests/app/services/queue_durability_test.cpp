// Nothing the user sends is lost or sent twice when the client process dies at any point: a
// client that sends a numbered stream is killed (SIGKILL) at random points and started again,
// and at the end the peer's dialog holds every number exactly once.

#include "app/core/records/record_extensions.h"
#include "tests/support/run_task.h"
#include "tools/gateway-sim/src/gateway_sim.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <random>
#include <sqlite3.h>

using tovik::test::waitUntil;
using namespace std::chrono_literals;

namespace {
namespace TOVIK_UNITY_ID {

// The stream runs from n1 to this number. The client gets it as its last argument, and the final
// check expects exactly this many distinct numbers.
constexpr int kLastNumber = 60;
// An upper bound: the loop stops earlier once a client has finished by itself.
constexpr int kKilledRuns = 6;

// One run of the stream client, reading its lines as they come.
class StreamClient {
public:
    // The arguments follow the client's usage line, and `what` is either the last number or
    // "photo=<path>". The start is not waited for, so a program that cannot be started shows up
    // later as finished().
    StreamClient(const QString& dataDir, quint16 port, const QString& dialogId,
                 const QString& what = QString::number(kLastNumber)) {
        // The client's stderr goes straight to the test's own output, so read() sees only the
        // progress lines on stdout.
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _process.start(QStringLiteral(TOVIK_QUEUE_STREAM_CLIENT),
                       {dataDir, QString::number(port), QStringLiteral("alice"),
                        QStringLiteral("alice123"), dialogId, what});
    }
    // A failed ASSERT returns from the test with the client still running, so it is killed and
    // waited for here.
    ~StreamClient() {
        if (_process.state() != QProcess::NotRunning) {
            _process.kill();
            _process.waitForFinished(10'000);
        }
    }

    // Lines are kept, so one that was seen is found again on later calls. The match is on the
    // whole line: "queued 1" does not match "queued 12".
    bool saw(const QString& line) {
        read();
        return _lines.contains(line);
    }
    void kill() {
        _process.kill(); // SIGKILL
        _process.waitForFinished(10'000);
        // Picks up what the client printed before it died, so that lines() is complete for failure
        // messages.
        read();
    }
    // QProcess notes the exit while events are processed or in one of its wait calls, which is why
    // callers poll this through waitUntil.
    bool finished() const { return _process.state() == QProcess::NotRunning; }
    int exitCode() const { return _process.exitCode(); }
    const QStringList& lines() const { return _lines; }

private:
    // Takes complete lines only: a line cut short by the kill has no newline and does not count as
    // seen.
    void read() {
        while (_process.canReadLine()) {
            _lines << QString::fromUtf8(_process.readLine()).trimmed();
        }
    }

    QProcess _process;
    QStringList _lines;
};

// How many times each text the user sent stands in the dialog at the service.
std::map<int, int> numbersAtService(const QString& databasePath, const QString& dialogId,
                                    int senderUid) {
    sqlite3* db = nullptr;
    std::map<int, int> counts;
    if (sqlite3_open_v2(databasePath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        ADD_FAILURE() << "cannot open the service's database";
        // SQLite may hand out a handle even when opening fails, and it has to be closed as well;
        // closing null does nothing.
        sqlite3_close(db);
        return counts;
    }
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT content FROM messages WHERE dialog_id = ? AND sender_uid = ? AND "
                       "type = 0",
                       -1, &statement, nullptr);
    const QByteArray dialog = dialogId.toUtf8();
    sqlite3_bind_text(statement, 1, dialog.constData(), static_cast<int>(dialog.size()),
                      SQLITE_TRANSIENT);
    sqlite3_bind_int(statement, 2, senderUid);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        // Copies the blob, because SQLite's pointer is valid only until the next step or the
        // finalize.
        const QByteArray bytes(static_cast<const char*>(sqlite3_column_blob(statement, 0)),
                               sqlite3_column_bytes(statement, 0));
        const auto content = proto::contentOf(bytes);
        const auto* text =
            content ? std::get_if<proto::ContentContentText>(&content->content()) : nullptr;
        // For "n17" the count of 17 goes up. An "n" without a valid number after it would count
        // under 0 and so break the size check at the end of the test.
        if (text && text->text.text().startsWith(QLatin1Char('n'))) {
            ++counts[text->text.text().mid(1).toInt()];
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return counts;
}

// All runs share one data dir and one service, so each start continues from what the killed one
// left on disk. After the kills a last client is left to drain the queue, and the service's
// database is counted.
TEST(QueueDurability, EveryNumberOfAStreamKilledAtRandomPointsArrivesExactlyOnce) {
    QTemporaryDir simDir;
    QTemporaryDir clientDir;
    const QString simDb = simDir.filePath(QStringLiteral("service.db"));
    gwsim::GatewaySim::Options options;
    options.tcpPort = 0;
    options.tlsPort = std::nullopt;
    options.databasePath = simDb;
    options.seedFile = QStringLiteral(TOVIK_SOURCE_DIR "/tools/gateway-sim/seed/demo.json");
    options.passwordIterations = 1000;
    auto sim = gwsim::GatewaySim::start(options);
    const int alice = sim->uidOf(QStringLiteral("alice"));
    const int bob = sim->uidOf(QStringLiteral("bob"));
    // The smaller uid comes first whoever sends: uids 7 and 3 give "U-3-7".
    const QString dialog =
        QStringLiteral("U-%1-%2").arg(std::min(alice, bob)).arg(std::max(alice, bob));

    // A fixed seed: the same kill points on every run.
    std::mt19937 random(20261214);
    // The client pauses about 4 ms after each enqueue, so 60 numbers take at least some 240 ms. A
    // delay of 0 to 350 ms can therefore fall among the enqueues or among the sends that follow
    // them.
    std::uniform_int_distribution<int> killAfterMs(0, 350);
    int killedMidStream = 0;
    for (int run = 0; run < kKilledRuns; ++run) {
        StreamClient client(clientDir.path(), sim->tcpPort(), dialog);
        // Also stops on finished(), so a client that exits early is noticed at once and not after
        // the full 60 s.
        ASSERT_TRUE(waitUntil(
            [&] { return client.saw(QStringLiteral("ready")) || client.finished(); }, 60s))
            << "run " << run << " never got online";
        if (client.finished()) {
            // A starved test loop may read "ready" only after the client has sent everything:
            // that run must have ended cleanly, and there is nothing left to kill.
            ASSERT_TRUE(client.saw(QStringLiteral("drained")) && client.exitCode() == 0)
                << "run " << run << ": " << client.lines().join(' ').toStdString();
            break;
        }
        const auto wait = std::chrono::milliseconds(killAfterMs(random));
        // A condition that is never true turns waitUntil into a pause of the chosen length.
        waitUntil([] { return false; }, wait);
        // The client may have drained during the pause. That is no kill and is not counted as one.
        if (!client.finished()) {
            client.kill();
            ++killedMidStream;
        }
    }
    // Without at least one real kill the test would pass without having tried a restart in the
    // middle of the stream.
    EXPECT_GT(killedMidStream, 0);

    // Nobody kills this one: it continues after the highest number it holds, sends the rest and
    // must drain the queue.
    StreamClient last(clientDir.path(), sim->tcpPort(), dialog);
    ASSERT_TRUE(waitUntil([&] { return last.finished(); }, 120s));
    EXPECT_TRUE(last.saw(QStringLiteral("drained")));
    ASSERT_EQ(last.exitCode(), 0) << last.lines().join(' ').toStdString();

    sim.reset(); // closes the service's database before it is read
    const auto counts = numbersAtService(simDb, dialog, alice);
    // The loop finds numbers from 1 to 60 that are lost or doubled; the size check after it finds
    // numbers outside that range.
    for (int n = 1; n <= kLastNumber; ++n) {
        const auto found = counts.find(n);
        EXPECT_TRUE(found != counts.end() && found->second == 1)
            << "n" << n << " arrived " << (found == counts.end() ? 0 : found->second) << " times";
    }
    EXPECT_EQ(counts.size(), static_cast<std::size_t>(kLastNumber));
}

// The image messages alice has at the service in the dialog, by their file names.
QStringList photosAtService(const QString& databasePath, const QString& dialogId, int senderUid) {
    sqlite3* db = nullptr;
    QStringList names;
    if (sqlite3_open_v2(databasePath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        ADD_FAILURE() << "cannot open the service's database";
        sqlite3_close(db);
        return names;
    }
    sqlite3_stmt* statement = nullptr;
    // The query takes every message type, and the decoded content below decides which rows are
    // images.
    sqlite3_prepare_v2(db, "SELECT content FROM messages WHERE dialog_id = ? AND sender_uid = ?",
                       -1, &statement, nullptr);
    const QByteArray dialog = dialogId.toUtf8();
    sqlite3_bind_text(statement, 1, dialog.constData(), static_cast<int>(dialog.size()),
                      SQLITE_TRANSIENT);
    sqlite3_bind_int(statement, 2, senderUid);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const QByteArray bytes(static_cast<const char*>(sqlite3_column_blob(statement, 0)),
                               sqlite3_column_bytes(statement, 0));
        const auto content = proto::contentOf(bytes);
        if (const auto* image =
                content ? std::get_if<proto::ContentContentImage>(&content->content()) : nullptr) {
            names << image->image.file().file().name();
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return names;
}

// The first client dies while parts of the photo are going up. The second starts on the same data
// dir and has to finish the send from the restored queue, after which the service must hold one
// image.
TEST(QueueDurability, APhotoKilledDuringItsUploadResumesAfterTheRestartAndArrivesOnce) {
    QTemporaryDir simDir;
    QTemporaryDir clientDir;
    const QString simDb = simDir.filePath(QStringLiteral("service.db"));
    gwsim::GatewaySim::Options options;
    options.tcpPort = 0;
    options.tlsPort = std::nullopt;
    options.databasePath = simDb;
    options.seedFile = QStringLiteral(TOVIK_SOURCE_DIR "/tools/gateway-sim/seed/demo.json");
    options.passwordIterations = 1000;
    options.plainFileUrls = true;
    // Small parts mean many requests: a file of 200 KiB goes up in 13 parts, which leaves time for
    // the kill between the first and the last.
    options.uploadPartSize = 16 * 1024;
    auto sim = gwsim::GatewaySim::start(options);
    // Slow parts, so that the kill lands while the photo is going up.
    gwsim::HttpFault slow;
    slow.delay = 100ms;
    slow.times = 0;
    sim->httpFaults().script(gwsim::HttpMatch{}, slow);
    const int alice = sim->uidOf(QStringLiteral("alice"));
    const int bob = sim->uidOf(QStringLiteral("bob"));
    const QString dialog =
        QStringLiteral("U-%1-%2").arg(std::min(alice, bob)).arg(std::max(alice, bob));

    // Noise does not compress: the WebP stays large enough for many parts.
    QImage noise(600, 400, QImage::Format_RGB32);
    QRandomGenerator random(11);
    for (int y = 0; y < noise.height(); ++y) {
        for (int x = 0; x < noise.width(); ++x) {
            // Format_RGB32 expects 0xff in the top byte of each pixel, so the random value gets it
            // set.
            noise.setPixel(x, y, random.generate() | 0xff000000U);
        }
    }
    const QString photo = clientDir.filePath(QStringLiteral("noise.png"));
    ASSERT_TRUE(noise.save(photo, "PNG"));
    const QString what = QStringLiteral("photo=") + photo;
    const QString dataDir = clientDir.filePath(QStringLiteral("data"));

    {
        StreamClient first(dataDir, sim->tcpPort(), dialog, what);
        // The client prints "uploading" once the progress of its parts is above zero. Seeing that
        // line while the process still runs puts the kill inside the upload.
        ASSERT_TRUE(waitUntil(
            [&] { return first.saw(QStringLiteral("uploading")) || first.finished(); }, 60s))
            << first.lines().join(' ').toStdString();
        ASSERT_FALSE(first.finished()) << first.lines().join(' ').toStdString();
        first.kill();
    }
    EXPECT_TRUE(photosAtService(simDb, dialog, alice).isEmpty()) << "killed before it was sent";

    StreamClient second(dataDir, sim->tcpPort(), dialog, what);
    ASSERT_TRUE(waitUntil([&] { return second.finished(); }, 120s));
    // The client prints this line only when it holds no photo and makes a new send, so its absence
    // shows that the restored queue did the work.
    EXPECT_FALSE(second.saw(QStringLiteral("queued photo"))) << "resumed, not sent again";
    EXPECT_TRUE(second.saw(QStringLiteral("drained")));
    ASSERT_EQ(second.exitCode(), 0) << second.lines().join(' ').toStdString();

    // Ends the service first, so that its database is closed before it is read.
    sim.reset();
    // Comparing the whole list also catches a second copy, which would add a second name. The
    // source was a PNG; the name at the service ends in .webp because the photo is sent converted.
    EXPECT_EQ(photosAtService(simDb, dialog, alice), QStringList{QStringLiteral("noise.webp")});
}

} // namespace TOVIK_UNITY_ID
} // namespace
