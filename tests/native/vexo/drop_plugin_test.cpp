/*
 * Tests the drop plug-in in its two roles: packing a folder into an archive, and reporting drags
 * over a window. DropPluginTest starts zip jobs over the method channel, and its onProgress hook
 * lets a test act while a job is still running. DropEventsTest builds on it with a listener on the
 * event channel and sends Qt drag events straight to the window. Everything on disk lives under
 * one temporary folder, where the job folders left in drops() show what a job kept or cleaned up.
 * Events travel over the channel, so a test calls settle() or waits before it reads them.
 */
#include "native/vexo/drop_plugin.h"
#include "native/vexo/file_bookmark.h"
#include "tests/support/run_task.h"
#include "vexo/src/channels/event_channel.h"
#include "vexo/src/channels/method_channel.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>
#include <utility>

namespace orvane {
namespace {
namespace TOVIK_UNITY_ID {

using tovik::test::runTask;
using tovik::test::waitUntil;
using vexo::Value;
using vexo::ValueMap;

// The assertion leaves only this function, so a test goes on after a failed open, though it is
// still marked as failed.
void writeDropFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class DropPluginTest : public ::testing::Test {
protected:
    DropPluginTest() {
        // The plug-in gets a function instead of a window. It reads shownWindow at each call, so a
        // test can make the window appear later.
        plugin = std::make_shared<DropPlugin>(drops(), [this] { return shownWindow; });
        PluginRegistrar registrar(messengers.host());
        plugin->registerWith(registrar);
        // The application's side of "zipProgress".
        channel.setMethodCallHandler([this](const vexo::MethodCall& call, vexo::MethodResult) {
            if (call.method == QLatin1String("zipProgress")) {
                // value() throws when the fraction is missing, so a progress message without one
                // does not pass unnoticed.
                fractions << vexo::doubleArg(call.arguments, QStringLiteral("fraction")).value();
                // Runs after the fraction is stored and while the job is under way, which is how
                // tests cancel a job or start a competing one at the right moment.
                if (onProgress) {
                    onProgress();
                }
            }
        });
    }

    QString drops() const { return work.filePath(QStringLiteral("tmp/vexo_drops")); }

    // Random bytes hardly compress, so the packer has real work in proportion to bigFileBytes, and
    // the fixed seed gives the same bytes in each run. Tests that must act in the middle of a job
    // ask for 24 MB.
    QString makeFolder(const QString& name, qsizetype bigFileBytes = 10) {
        const QString folder = work.filePath(name);
        QDir().mkpath(folder + QStringLiteral("/sub"));
        QByteArray bytes(bigFileBytes, Qt::Uninitialized);
        QRandomGenerator generator(3);
        generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), bigFileBytes / 4);
        writeDropFile(folder + QStringLiteral("/sub/big.bin"), bytes);
        return folder;
    }

    Value zip(const QString& jobId, const QString& path) {
        return runTask(channel.invoke(QStringLiteral("zipDirectory"),
                                      ValueMap{{"jobId", Value(jobId)}, {"path", Value(path)}}));
    }

    // Takes a Value so that incomplete or mistyped arguments can be sent. Returns the error for
    // the caller to compare, and marks the test as failed if the job succeeds.
    vexo::PlatformError zipFailure(const Value& arguments) {
        try {
            runTask(channel.invoke(QStringLiteral("zipDirectory"), arguments));
        } catch (const vexo::PlatformException& error) {
            return error.error();
        }
        ADD_FAILURE() << "zipDirectory did not fail";
        return {};
    }

    // Also empty when drops() itself does not exist, so tests can use it before any job has made
    // the folder.
    QStringList jobFolders() const {
        return QDir(drops()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }

    QTemporaryDir work;
    QWindow window;
    // What the plug-in is told is the current window; null stands for a window that does not exist
    // yet.
    QWindow* shownWindow = &window;
    vexo::MessengerPair messengers;
    std::shared_ptr<DropPlugin> plugin;
    vexo::MethodChannel channel{messengers.app(), QStringLiteral("vexo/drop")};
    QList<double> fractions;
    std::function<void()> onProgress;
};

TEST_F(DropPluginTest, AFolderBecomesAnArchiveInAPrivateFolderOfItsOwn) {
    const QString photos = makeFolder(QStringLiteral("Photos"), 2'000'000);
    const Value answer = zip(QStringLiteral("job-1"), photos);

    const QString path = vexo::stringArg(answer, QStringLiteral("path")).value_or(QString());
    EXPECT_EQ(vexo::stringArg(answer, QStringLiteral("name")), QStringLiteral("Photos.zip"));
    EXPECT_TRUE(QFileInfo(path).isFile());
    const QFileInfo jobFolder(QFileInfo(path).absolutePath());
    // The archive sits two levels down, as drops()/<job folder>/Photos.zip, so the parent of its
    // folder must be drops().
    EXPECT_EQ(jobFolder.absolutePath(), drops());
    // Qt keeps permissions as hex digits: 0x0070 covers the group and 0x0007 all others. A zero
    // result therefore means that neither can read, write or enter the folder.
    EXPECT_EQ(QFileInfo(drops()).permissions() & 0x0077, 0) << "only the owner may look inside";
    EXPECT_FALSE(plugin->isZipping(QStringLiteral("job-1")));
    ASSERT_FALSE(fractions.isEmpty());
    EXPECT_LE(fractions.size(), 201);
    EXPECT_DOUBLE_EQ(fractions.last(), 1.0);

    // A second job of the same folder gets a folder of its own.
    const Value again = zip(QStringLiteral("job-2"), photos);
    // The archive name is the same for both jobs, so separate folders are what keeps the second
    // from overwriting the first.
    EXPECT_NE(vexo::stringArg(again, QStringLiteral("path")), path);
    EXPECT_EQ(jobFolders().size(), 2);
}

// The cancel is sent from within a progress message, so the job is certain to have started. The
// cancel call itself answers null; it is the zipDirectory call that fails, with "cancelled", and
// the half-made job folder is gone by then.
TEST_F(DropPluginTest, CancellingAJobAnswersCancelledAndLeavesNothing) {
    const QString folder = makeFolder(QStringLiteral("Videos"), 24'000'000);
    onProgress = [&] {
        onProgress = nullptr;
        EXPECT_EQ(runTask(channel.invoke(QStringLiteral("cancelZip"), Value("job-9"))), Value());
    };
    const auto failure = zipFailure(ValueMap{{"jobId", Value("job-9")}, {"path", Value(folder)}});
    EXPECT_EQ(failure.code, QStringLiteral("cancelled"));
    EXPECT_TRUE(jobFolders().isEmpty());
}

TEST_F(DropPluginTest, AJobIdInUseIsRefusedAndTheRunningJobKeepsIt) {
    const QString first = makeFolder(QStringLiteral("First"), 24'000'000);
    const QString second = makeFolder(QStringLiteral("Second"));
    std::optional<Value> firstAnswer;
    std::exception_ptr firstFailure;
    bool refusedWhileRunning = false;
    // Started with callbacks because runTask would hold the test until the job ends, and the
    // second request has to come before that.
    channel.invokeMethod(
        QStringLiteral("zipDirectory"), ValueMap{{"jobId", Value("job-1")}, {"path", Value(first)}},
        [&](Value answer) { firstAnswer = std::move(answer); },
        [&](std::exception_ptr failure) { firstFailure = failure; });
    bool asked = false;
    onProgress = [&] {
        // exchange returns false the first time and true from then on. The flag is set before the
        // nested request, so progress that arrives during that request, or from the last job
        // below, returns at once.
        if (std::exchange(asked, true)) {
            return;
        }
        refusedWhileRunning = plugin->isZipping(QStringLiteral("job-1"));
        const auto refused =
            zipFailure(ValueMap{{"jobId", Value("job-1")}, {"path", Value(second)}});
        EXPECT_EQ(refused.code, QStringLiteral("bad_args"));
        const QString message = refused.message.value_or(QString());
        EXPECT_TRUE(message.contains(QStringLiteral("job-1"))) << message.toStdString();
    };
    // Waits for either outcome, so a job that fails ends the wait too, and the check for an answer
    // below reports it.
    ASSERT_TRUE(waitUntil([&] { return firstAnswer || firstFailure; }));
    EXPECT_TRUE(refusedWhileRunning);
    ASSERT_TRUE(firstAnswer.has_value()) << "the first job still answers";
    EXPECT_EQ(vexo::stringArg(*firstAnswer, QStringLiteral("name")), QStringLiteral("First.zip"));
    EXPECT_EQ(jobFolders().size(), 1) << "the refused call packed nothing";
    EXPECT_FALSE(plugin->isZipping(QStringLiteral("job-1")));
    // Once answered, the id may be used again.
    EXPECT_EQ(vexo::stringArg(zip(QStringLiteral("job-1"), second), QStringLiteral("name")),
              QStringLiteral("Second.zip"));
}

TEST_F(DropPluginTest, BadCallsAndFailedPackingAnswerTheirCodes) {
    EXPECT_EQ(zipFailure(ValueMap{{"path", Value("/x")}}),
              (vexo::PlatformError{"bad_args", "zipDirectory requires jobId and path", Value()}));
    // A path of the wrong type counts as a missing one and gets the same code.
    EXPECT_EQ(zipFailure(ValueMap{{"jobId", Value("j")}, {"path", Value(42)}}).code,
              QStringLiteral("bad_args"));
    // Cancelling with a map, or an unknown id, changes nothing and answers null.
    EXPECT_EQ(runTask(channel.invoke(QStringLiteral("cancelZip"), ValueMap{{"jobId", "j"}})),
              Value());
    EXPECT_EQ(runTask(channel.invoke(QStringLiteral("cancelZip"), Value("nobody"))), Value());

    // These arguments are well formed, so the call is not refused as "bad_args"; it fails while
    // packing.
    const auto missing = zipFailure(
        ValueMap{{"jobId", Value("j")}, {"path", Value(work.filePath(QStringLiteral("gone")))}});
    EXPECT_EQ(missing.code, QStringLiteral("zip_failed"));
    EXPECT_TRUE(jobFolders().isEmpty()) << "a failed job leaves no folder behind";
}

// The bookmark is made for the first Docs folder, which is then renamed, and a new Docs takes its
// place. An archive named Moved.zip would mean that the bookmark was followed; Docs.zip shows that
// the path was used.
TEST_F(DropPluginTest, AStaleBookmarkFallsBackToThePath) {
    const QString folder = makeFolder(QStringLiteral("Docs"));
    const auto bookmark = *FileBookmark::make(folder);
    ASSERT_TRUE(QDir().rename(folder, work.filePath(QStringLiteral("Moved"))));
    makeFolder(QStringLiteral("Docs"));
    const Value answer = runTask(channel.invoke(
        QStringLiteral("zipDirectory"),
        ValueMap{{"jobId", Value("b")}, {"path", Value(folder)}, {"bookmark", Value(bookmark)}}));
    EXPECT_EQ(vexo::stringArg(answer, QStringLiteral("name")), QStringLiteral("Docs.zip"));
}

// Drags as the window system delivers them to the window, before any widget sees them.
class DropEventsTest : public DropPluginTest {
protected:
    void startListening() {
        subscription =
            vexo::EventChannel(messengers.app(), QStringLiteral("vexo/drop/events"))
                .listen(Value(), {.onEvent = [this](const Value& event) { events << event; },
                                  .onError = {},
                                  .onDone = {}});
        // settle() makes a round trip with a cancelZip for an unknown job, which changes nothing.
        // Once it is answered, the plug-in has handled the listen request sent before it, so a
        // drag sent next is not lost.
        settle();
    }

    // Lets the channel messages of the last step arrive.
    void settle() { runTask(channel.invoke(QStringLiteral("cancelZip"), Value("none"))); }

    // The "items" of a drop event.
    static vexo::ValueList itemsOf(const Value& event) {
        // std::get throws if the event is not a map, while a map without "items" gives an empty
        // list.
        const auto* items = std::get<ValueMap>(event.storage()).find(QStringLiteral("items"));
        return items ? std::get<vexo::ValueList>(items->storage()) : vexo::ValueList{};
    }

    QStringList types() const {
        QStringList seen;
        for (const Value& event : events) {
            // An event without a type shows up as "?", so it breaks the comparison instead of
            // being dropped.
            seen << vexo::stringArg(event, QStringLiteral("type")).value_or(QStringLiteral("?"));
        }
        return seen;
    }

    // Sends one drag event; answers whether the window accepted it.
    bool drag(QEvent::Type type, QPointF at, const QMimeData* data) {
        // A leave event has no position or data and its acceptance means nothing, so both
        // arguments are ignored and the answer is fixed.
        if (type == QEvent::DragLeave) {
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent(&window, &leave);
            return true;
        }
        if (type == QEvent::Drop) {
            QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&window, &drop);
            return drop.isAccepted();
        }
        // An enter event derives from a move event, so one pointer holds either and the sending
        // code below serves both.
        std::unique_ptr<QDragMoveEvent> move;
        if (type == QEvent::DragEnter) {
            move = std::make_unique<QDragEnterEvent>(at.toPoint(), Qt::CopyAction, data,
                                                     Qt::LeftButton, Qt::NoModifier);
        } else {
            move = std::make_unique<QDragMoveEvent>(at.toPoint(), Qt::CopyAction, data,
                                                    Qt::LeftButton, Qt::NoModifier);
        }
        // Clears the accepted flag first, so that a true result can come only from whoever handled
        // the event. sendEvent delivers before it returns, so the flag can be read straight away.
        move->ignore();
        QCoreApplication::sendEvent(&window, move.get());
        return move->isAccepted();
    }

    vexo::EventSubscription subscription;
    QList<Value> events;
};

TEST_F(DropEventsTest, AFileDragReportsItsWayAndItsItems) {
    startListening();
    ASSERT_TRUE(plugin->isWatchingWindow());
    const QString folder = makeFolder(QStringLiteral("Album"));
    const QString file = work.filePath(QStringLiteral("notes.txt"));
    writeDropFile(file, "n");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(folder), QUrl::fromLocalFile(file),
                  QUrl(QStringLiteral("https://example.com/x"))});

    EXPECT_TRUE(drag(QEvent::DragEnter, {0, 0}, &data));
    EXPECT_TRUE(drag(QEvent::DragMove, {30, 40}, &data));
    EXPECT_TRUE(drag(QEvent::Drop, {30, 40}, &data));
    settle();

    EXPECT_EQ(types(), (QStringList{"enter", "update", "drop"}));
    // Event 1 is the move to (30, 40), so its y is 40.
    EXPECT_EQ(vexo::doubleArg(events[1], QStringLiteral("y")), 40.0);
    const auto items = itemsOf(events[2]);
    // Three URLs were dragged, but the web address is left out, which leaves the folder and the
    // file in the order they were given.
    ASSERT_EQ(items.size(), 2u) << "only local files";
    EXPECT_EQ(vexo::stringArg(items[0], QStringLiteral("name")), QStringLiteral("Album"));
    EXPECT_EQ(vexo::boolArg(items[0], QStringLiteral("isDirectory")), true);
    EXPECT_EQ(vexo::boolArg(items[1], QStringLiteral("isDirectory")), false);
    EXPECT_EQ(vexo::boolArg(items[1], QStringLiteral("isTemporaryCopy")), false);
    EXPECT_TRUE(vexo::bytesArg(items[1], QStringLiteral("bookmark")));
}

TEST_F(DropEventsTest, WithoutRegionsDragsAreRefusedButLeavingIsStillTold) {
    startListening();
    // Waits for the answer, so the setting is in force before the first drag is sent.
    runTask(channel.invoke(QStringLiteral("setHasRegions"), Value(false)));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(work.path())});
    EXPECT_FALSE(drag(QEvent::DragEnter, {5, 5}, &data));
    EXPECT_FALSE(drag(QEvent::DragMove, {6, 6}, &data));
    drag(QEvent::DragLeave, {}, &data);
    settle();
    // The refused enter and move sent no events, yet the leave did.
    EXPECT_EQ(types(), QStringList{"exit"});

    // Anything but a bool turns the regions back on.
    runTask(channel.invoke(QStringLiteral("setHasRegions"), ValueMap{{"on", Value(false)}}));
    EXPECT_TRUE(drag(QEvent::DragEnter, {5, 5}, &data));
}

TEST_F(DropEventsTest, TextDragsPassToTheWidgetsAndPicturesBecomeTemporaryCopies) {
    startListening();
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    EXPECT_FALSE(drag(QEvent::DragEnter, {1, 1}, &text)) << "left to the widgets";
    // Unlike the leave in the test before, this one sends no "exit": the list of events checked
    // below starts with the picture's "enter".
    drag(QEvent::DragLeave, {}, &text);

    QMimeData picture;
    picture.setData(QStringLiteral("image/png"), QByteArray("\x89PNG fake"));
    EXPECT_TRUE(drag(QEvent::DragEnter, {1, 1}, &picture));
    EXPECT_TRUE(drag(QEvent::Drop, {1, 1}, &picture));
    // The picture has to be written to a file first, so the test waits for the event itself
    // instead of relying on one settle().
    ASSERT_TRUE(waitUntil([&] { return types().contains(QStringLiteral("drop")); }));
    EXPECT_EQ(types(), (QStringList{"enter", "drop"}));
    const auto items = itemsOf(events.last());
    ASSERT_EQ(items.size(), 1u);
    const QString path = vexo::stringArg(items[0], QStringLiteral("path")).value_or(QString());
    // The added slash keeps a neighbouring folder whose name merely starts the same from matching.
    EXPECT_TRUE(path.startsWith(drops() + u'/'));
    // The bytes are no real picture, so the ending follows from the MIME type and not from
    // decoding the data.
    EXPECT_TRUE(path.endsWith(QStringLiteral(".png")));
    EXPECT_EQ(vexo::boolArg(items[0], QStringLiteral("isTemporaryCopy")), true);
}

TEST_F(DropEventsTest, TheWindowIsWatchedOnceItExistsAndNoLongerAfterACancel) {
    shownWindow = nullptr;
    startListening();
    EXPECT_FALSE(plugin->isWatchingWindow());
    // Listening began without a window and is not started again; the plug-in has to ask for the
    // window once more by itself.
    shownWindow = &window;
    settle();
    EXPECT_TRUE(plugin->isWatchingWindow()) << "found by a later retry";
    subscription.cancel();
    // Gives the cancel time to reach the plug-in before its state is checked.
    settle();
    EXPECT_FALSE(plugin->isWatchingWindow());
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace orvane
