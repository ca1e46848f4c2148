// An edited video is exported by the host before its upload. Signed in against the simulator,
// with the host's exporter served in this process on an engine whose exports run until they are
// cancelled or the test lets them finish: cancelling the send, deleting the unsent message and
// signing out each cancel the export behind it and leave nothing in the uploads folder; an
// export that finishes is uploaded and its file is gone afterwards, and so are the camera's
// recording and the drawing it was made from, while a video of the user's own library stays.
// Until its upload has a copy of its own, a send keeps the recording and the drawing it is made
// from, in its row and on disk: after a quit during the export the next start exports and sends
// them; after an upload that could not be registered, the retry does; withdrawn, they go.

#include "app/core/files/file_service.h"
#include "app/core/platform/private_temp_root.h"
#include "app/services/outgoing_media.h"
#include "app/services/outgoing_sends.h"
#include "native/vexo/video_export/video_exporter_plugin.h"
#include "native/vexo/video_probe_plugin.h"
#include "tests/app/services/queue_test_support.h"
#include "tests/native/vexo/test_media.h"
#include "tests/support/held_video_exports.h"
#include "vexo/src/channels/binary_messenger.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using test::runTask;
using test::waitUntil;
using namespace std::chrono_literals;

using HeldExports = test::HeldVideoExports;

// The host's video probe and exporter behind the default messenger while the test runs.
class InProcessExportHost {
public:
    InProcessExportHost() {
        orvane::PluginRegistrar registrar(_pair.host());
        _probe->registerWith(registrar);
        _exporter->registerWith(registrar);
        vexo::setDefaultMessenger(&_pair.app());
    }
    ~InProcessExportHost() { vexo::setDefaultMessenger(nullptr); }

    HeldExports engine;

private:
    vexo::MessengerPair _pair;
    std::shared_ptr<orvane::VideoProbePlugin> _probe = std::make_shared<orvane::VideoProbePlugin>();
    std::shared_ptr<orvane::VexoVideoExporterPlugin> _exporter =
        std::make_shared<orvane::VexoVideoExporterPlugin>(
            [this]() -> orvane::VideoExportEngine* { return &engine; });
};

class VideoExportSendsTest : public test::QueueTest {
protected:
    void SetUp() override {
        test::QueueTest::SetUp();
        orvane::test::TestVideo clip;
        clip.codec = orvane::test::TestVideo::Codec::H264;
        clip.size = {160, 120};
        clip.framesPerSecond = 10;
        clip.frames = 30;
        clip.keyFrameInterval = 10;
        clip.toneHz = 440;
        source = folder.filePath(QStringLiteral("clip.mp4"));
        ASSERT_TRUE(orvane::test::writeTestVideo(source, clip));
        uploads = graph().services().get<FileService>().uploadsFolder();
    }

    // Sends the clip muted and cut at two seconds: its export has begun when this returns.
    QString sendEdited(const QString& dialog) {
        vexo::VideoEditValues edits;
        edits.muted = true;
        edits.trimEnd = std::chrono::milliseconds(2000);
        return sendEdited(dialog, std::make_shared<OutgoingVideoFromFile>(source, QString(), false,
                                                                          std::nullopt, edits));
    }

    QString sendEdited(const QString& dialog, const std::shared_ptr<OutgoingVideoFromFile>& media) {
        const std::size_t before = host.engine.jobs.size();
        OutgoingSends sends(graph());
        const QString cid = runTask(sends.sendPrepared(dialog, media), 30s);
        EXPECT_TRUE(waitUntil([&] { return host.engine.jobs.size() > before; }, 30s))
            << "the export begins";
        return cid;
    }

    // What the uploads folder holds, apart from what was there before the send.
    QStringList leftInUploads() const {
        return QDir(uploads).entryList(QDir::Files | QDir::Hidden);
    }

    QTemporaryDir folder;
    InProcessExportHost host;
    QString source;
    QString uploads;
};

TEST_F(VideoExportSendsTest, EndingTheSendCancelsItsExportAndLeavesNoFile) {
    const QString dialog = directDialog();
    struct Case {
        const char* name;
        std::function<void(const QString& cid)> end;
    };
    const Case cases[] = {
        {"cancelling the send",
         [&](const QString& cid) { EXPECT_TRUE(queue().cancel(dialog, cid)); }},
        {"deleting the message",
         [&](const QString& cid) { EXPECT_TRUE(bloc(dialog).cancelSend(cid)); }},
        // Last: the account is gone afterwards.
        {"signing out", [&](const QString&) { runTask(session().logout(), 30s); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList before = leftInUploads();
        const QString cid = sendEdited(dialog);
        ASSERT_FALSE(host.engine.jobs.empty());
        const auto job = host.engine.jobs.back();
        ASSERT_FALSE(job->ended);
        c.end(cid);
        EXPECT_TRUE(waitUntil([&] { return job->cancelled; }, 10s)) << "the export is cancelled";
        // Whatever the send had begun to stage goes with it.
        EXPECT_TRUE(waitUntil([&] { return leftInUploads() == before; }, 10s))
            << leftInUploads().join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(QFile::exists(job->request.outPath));
    }
}

TEST_F(VideoExportSendsTest, TheExportedFileIsGoneOnceUploaded) {
    const QString dialog = directDialog();
    const QString cid = sendEdited(dialog);
    const auto job = host.engine.jobs.back();
    EXPECT_TRUE(job->request.outPath.startsWith(uploads + QLatin1Char('/')))
        << "the export is written as the program's own temporary file";
    job->finish();
    ASSERT_TRUE(waitUntil([&] { return test::QueueTest::finalised(dialog, cid); }, 60s))
        << "the video is sent";
    EXPECT_FALSE(QFile::exists(job->request.outPath)) << "the exported copy is deleted";
    EXPECT_TRUE(QFile::exists(source)) << "the user's own video stays";
}

// A copy of `from` as a new file in the folder `folder` of the program's temporary root, as the
// camera and the compose page write theirs.
QString copyIntoTempRoot(const QString& folder, const QString& from, const QString& name) {
    const QString path = PrivateTempRoot::open().folder(folder) + u'/' + name;
    QFile source(from);
    const auto file = PrivateTempRoot::createExclusive(path);
    if (!file || !source.open(QIODevice::ReadOnly) || file->write(source.readAll()) < 0 ||
        !file->flush()) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
        return {};
    }
    return path;
}

TEST_F(VideoExportSendsTest, ARecordingAndItsDrawingGoOnceExportedAndALibraryVideoStays) {
    const QString dialog = directDialog();
    QImage drawing(160, 120, QImage::Format_ARGB32);
    drawing.fill(Qt::transparent);
    const QString drawingPng = folder.filePath(QStringLiteral("drawing.png"));
    ASSERT_TRUE(drawing.save(drawingPng));
    const struct {
        const char* name;
        QString video;
        bool isTemporaryCopy;
    } cases[] = {
        {"a recording of the camera",
         copyIntoTempRoot(
             PrivateTempRoot::kCamera, source,
             QStringLiteral("vexo_camera_%1.mp4").arg(QUuid::createUuid().toString(QUuid::Id128))),
         true},
        {"a video of the user's library", source, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QFile::exists(c.video));
        const QString overlay = copyIntoTempRoot(
            PrivateTempRoot::kCompose, drawingPng,
            QStringLiteral("draw_%1.png").arg(QUuid::createUuid().toString(QUuid::Id128)));
        ASSERT_TRUE(QFile::exists(overlay));
        vexo::VideoEditValues edits;
        edits.overlay = vexo::VideoDrawOverlay{overlay, 160, 120};
        const QString cid =
            sendEdited(dialog, std::make_shared<OutgoingVideoFromFile>(
                                   c.video, QString(), c.isTemporaryCopy, std::nullopt, edits));
        const auto job = host.engine.jobs.back();
        EXPECT_EQ(job->request.overlayPath, overlay);
        EXPECT_TRUE(QFile::exists(c.video)) << "the export reads the video";
        EXPECT_TRUE(QFile::exists(overlay)) << "and the drawing";
        job->finish();
        ASSERT_TRUE(waitUntil([&] { return test::QueueTest::finalised(dialog, cid); }, 60s))
            << "the video is sent";
        EXPECT_FALSE(QFile::exists(overlay)) << "the drawing is deleted";
        EXPECT_EQ(QFile::exists(c.video), !c.isTemporaryCopy)
            << "the program's own recording is deleted, the user's video stays";
        EXPECT_FALSE(QFile::exists(job->request.outPath)) << "the exported copy is deleted";
    }
}

// A recording of the camera and the drawing the compose page made over it, and the edits that
// cut it at two seconds and lay the drawing over it.
struct DrawnRecording {
    QString video;
    QString drawing;
    vexo::VideoEditValues edits;

    bool onDisk() const { return QFile::exists(video) && QFile::exists(drawing); }
};

class CaptureExportSendsTest : public VideoExportSendsTest {
protected:
    DrawnRecording record() {
        QImage picture(160, 120, QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        const QString png = folder.filePath(QStringLiteral("drawing.png"));
        EXPECT_TRUE(picture.save(png));
        const QString id = QUuid::createUuid().toString(QUuid::Id128);
        DrawnRecording made;
        made.video = copyIntoTempRoot(PrivateTempRoot::kCamera, source,
                                      QStringLiteral("vexo_camera_%1.mp4").arg(id));
        made.drawing =
            copyIntoTempRoot(PrivateTempRoot::kCompose, png, QStringLiteral("draw_%1.png").arg(id));
        made.edits.trimEnd = std::chrono::milliseconds(2000);
        made.edits.overlay = vexo::VideoDrawOverlay{made.drawing, 160, 120};
        return made;
    }

    QString send(const QString& dialog, const DrawnRecording& made) {
        return sendEdited(dialog, std::make_shared<OutgoingVideoFromFile>(
                                      made.video, QString(), true, std::nullopt, made.edits));
    }

    // The next export the queue begins, once it has.
    std::shared_ptr<HeldExports::Job> nextExport(std::size_t before) {
        EXPECT_TRUE(waitUntil([&] { return host.engine.jobs.size() > before; }, 30s))
            << "the send exports its video again";
        return host.engine.jobs.size() > before ? host.engine.jobs.back() : nullptr;
    }
};

TEST_F(CaptureExportSendsTest, AQuitDuringTheExportThenAStartExportsAndSendsItAgain) {
    const QString dialog = directDialog();
    const DrawnRecording made = record();
    const QString cid = send(dialog, made);
    const auto broken = host.engine.jobs.back();
    ASSERT_EQ(graph().db().getPendingMessage(dialog, cid)->source,
              (PendingSource{made.video, true, std::nullopt, made.edits}))
        << "its row keeps what it is made from";

    const std::size_t before = host.engine.jobs.size();
    restart(&QueueTest::wire);
    EXPECT_TRUE(waitUntil([&] { return broken->cancelled; }, 10s))
        << "the end of the program stops it";
    ASSERT_TRUE(runTask(session().restoreSession()));
    EXPECT_TRUE(made.onDisk()) << "the start-up sweep keeps what the send is made from";
    auth().reauthInBackground();
    const auto again = nextExport(before);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->request.path, made.video);
    EXPECT_EQ(again->request.overlayPath, made.drawing);
    EXPECT_EQ(again->request.trimEndMs, 2000);
    again->finish();
    ASSERT_TRUE(waitUntil([&] { return test::QueueTest::finalised(dialog, cid); }, 60s))
        << "the restored video is sent";
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(made.video); }, 10s))
        << "the recording goes once the upload has its own copy";
    EXPECT_FALSE(QFile::exists(made.drawing));
}

TEST_F(CaptureExportSendsTest, AnUploadThatCannotBeRegisteredLeavesTheRecordingForTheRetry) {
    const QString dialog = directDialog();
    const DrawnRecording made = record();
    const QString cid = send(dialog, made);
    // The export says it is done, but a folder stands where its file should be: the upload
    // cannot be registered.
    const QString blocked = host.engine.jobs.back()->request.outPath;
    ASSERT_TRUE(QDir().mkpath(blocked));
    host.engine.jobs.back()->finish();
    ASSERT_TRUE(
        waitUntil([&] { return queue().stateFor(cid) == PendingSendState::FailedSend; }, 30s));
    EXPECT_TRUE(made.onDisk()) << "the retry exports from them again";

    ASSERT_TRUE(QDir(blocked).removeRecursively());
    const std::size_t before = host.engine.jobs.size();
    auto retried = queue().retrySend(dialog, cid);
    const auto again = nextExport(before);
    ASSERT_NE(again, nullptr);
    again->finish();
    EXPECT_TRUE(runTask(std::move(retried), 60s).has_value()) << "the retry sends it";
    EXPECT_TRUE(test::QueueTest::finalised(dialog, cid));
    EXPECT_TRUE(waitUntil([&] { return !made.onDisk(); }, 10s));
}

TEST_F(CaptureExportSendsTest, AWithdrawnSendTakesTheRecordingAndItsDrawingWithIt) {
    const QString dialog = directDialog();
    const struct {
        const char* name;
        bool exportFails;
        std::function<void(const QString& cid)> withdraw;
    } cases[] = {
        {"cancelling the send", false,
         [&](const QString& cid) { EXPECT_TRUE(queue().cancel(dialog, cid)); }},
        {"deleting the message", false,
         [&](const QString& cid) { EXPECT_TRUE(bloc(dialog).cancelSend(cid)); }},
        {"deleting the message after its export failed", true,
         [&](const QString& cid) { EXPECT_TRUE(bloc(dialog).cancelSend(cid)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DrawnRecording made = record();
        const QString cid = send(dialog, made);
        if (c.exportFails) {
            host.engine.jobs.back()->fail();
            ASSERT_TRUE(waitUntil(
                [&] { return queue().stateFor(cid) == PendingSendState::FailedSend; }, 30s));
            EXPECT_TRUE(made.onDisk()) << "a retry exports from them again";
        }
        c.withdraw(cid);
        EXPECT_FALSE(QFile::exists(made.video));
        EXPECT_FALSE(QFile::exists(made.drawing));
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
