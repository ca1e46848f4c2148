// An edited video is exported by the host before its upload. Signed in against the simulator,
// with the host's exporter served in this process on an engine whose exports run until they are
// cancelled or the test lets them finish: cancelling the send, deleting the unsent message and
// signing out each cancel the export behind it and leave nothing in the uploads folder; an
// export that finishes is uploaded and its file is gone afterwards, and so are the camera's
// recording and the drawing it was made from, while a video of the user's own library stays.

#include "app/core/files/file_service.h"
#include "app/core/platform/private_temp_root.h"
#include "app/services/outgoing_media.h"
#include "app/services/outgoing_sends.h"
#include "native/vexo/video_export/video_exporter_plugin.h"
#include "native/vexo/video_probe_plugin.h"
#include "tests/app/services/queue_test_support.h"
#include "tests/native/vexo/test_media.h"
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

// Exports that go on until they are cancelled, or until the test finishes one: then the output
// is a copy of the source. Main thread only.
class HeldExports final : public orvane::VideoExportEngine {
public:
    struct Job final : orvane::VideoExportJob {
        orvane::VideoExportRequest request;
        orvane::VideoExportListener listener;
        bool cancelled = false;
        bool ended = false;

        void cancel() override {
            if (ended) {
                return;
            }
            cancelled = true;
            ended = true;
            listener.failed(QStringLiteral("cancelled"), QStringLiteral("export cancelled"));
        }
        void finish() {
            ended = true;
            QFile::copy(request.path, request.outPath);
            listener.done({160, 120, 2000});
        }
    };

    std::shared_ptr<orvane::VideoExportJob> start(const orvane::VideoExportRequest& request,
                                                  orvane::VideoExportListener listener) override {
        auto job = std::make_shared<Job>();
        job->request = request;
        job->listener = std::move(listener);
        jobs.push_back(job);
        return job;
    }

    std::vector<std::shared_ptr<Job>> jobs;
};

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

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
