// Photos, videos, documents and their forwards, sent by one signed-in client through the outgoing
// queue against the simulator, arrive at a second client with what they were sent with: sizes,
// durations, thumbnails, names, byte counts and the bytes themselves (downloaded and compared).
// The host's image and video probes answer in process, as the program's host would.

#include "app/core/files/file_service.h"
#include "app/core/records/record_extensions.h"
#include "app/core/users/user_service.h"
#include "app/services/dropped_files.h"
#include "app/services/outgoing_sends.h"
#include "app/services/pending_content_files.h"
#include "app/widgets/image_decoder.h"
#include "native/vexo/image_probe_plugin.h"
#include "native/vexo/video_probe_plugin.h"
#include "tests/app/core/dialogs/dialogs_test_support.h"
#include "tests/app/core/files/file_test_env.h"
#include "tests/app/services/queue_test_support.h"
#include "tests/native/vexo/test_media.h"
#include "vexo/src/channels/binary_messenger.h"
#include "vexo/src/core/log.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QTemporaryDir>

#include <cstdio>
#include <gtest/gtest.h>
#include <mutex>
#include <unistd.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using test::runTask;
using test::waitUntil;
using namespace std::chrono_literals;

// The host's probe plug-ins behind the default messenger while the test runs.
class InProcessProbes {
public:
    // Registers the plug-ins on the host end of the pair and makes the app end the default
    // messenger, so probe calls made through the default messenger are answered inside the test
    // process. The pair is declared before the plug-ins and is therefore ready when this body
    // runs.
    InProcessProbes() {
        orvane::PluginRegistrar registrar(_pair.host());
        _image->registerWith(registrar);
        _video->registerWith(registrar);
        vexo::setDefaultMessenger(&_pair.app());
    }
    // The default messenger points into _pair, and members are destroyed after this body, so the
    // pointer is cleared while the pair still exists.
    ~InProcessProbes() { vexo::setDefaultMessenger(nullptr); }

private:
    vexo::MessengerPair _pair;
    std::shared_ptr<orvane::ImageProbePlugin> _image = std::make_shared<orvane::ImageProbePlugin>();
    std::shared_ptr<orvane::VideoProbePlugin> _video = std::make_shared<orvane::VideoProbePlugin>();
};

// Top-left quarter red, the rest blue: shows where the corner went.
QImage cornerPhoto(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // The painter is a temporary that ends with this statement, so painting has finished before
    // the image is returned.
    QPainter(&image).fillRect(0, 0, size.width() / 2, size.height() / 2, Qt::red);
    return image;
}

// The limits leave room for the colour shifts of lossy compression: a red that comes back as (200,
// 40, 60) still passes, while pure blue fails both conditions.
bool reddish(QRgb pixel) {
    return qRed(pixel) > 150 && qBlue(pixel) < 100;
}

// Qt has no WebP reader here; the program's own decoder reads what was sent.
QImage webpImage(const QByteArray& bytes) {
    // A decoding failure becomes a null image, so the caller's check on size or isNull reports it
    // instead of an exception ending the test.
    try {
        return decodeImage(bytes);
    } catch (const ImageDecodeError&) {
        return {};
    }
}

// A file that cannot be opened reads as empty, which the callers then notice as a wrong size or
// wrong bytes.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The result points into the given content, so that content must stay alive while the pointer is
// used. Anything other than an image or a video, such as a document, gives null.
const proto::Thumbnail* thumbnailOf(const proto::Content& content) {
    if (const auto* image = std::get_if<proto::ContentContentImage>(&content.content())) {
        return &image->image.thumbnail();
    }
    if (const auto* video = std::get_if<proto::ContentContentVideo>(&content.content())) {
        return &video->video.thumbnail();
    }
    return nullptr;
}

// Everything the program prints while it lives: the tagged log at every level (errors with
// their text), Qt's messages and whatever is written to the standard error stream.
class CapturedOutput {
public:
    // The earlier sink and level are saved before anything is replaced, so that the destructor can
    // put them back. The Qt handler and the standard error stream are process-wide and current()
    // holds one object, so two captures must not overlap.
    CapturedOutput()
        : _previousSink(vexo::Log::sink()), _previousMinimum(vexo::Log::minimumLevel()) {
        vexo::Log::configure(std::make_shared<vexo::ConsoleSink>(
            vexo::LogLevel::trace, false, 8, [this](const QString& line) { add(line); }));
        vexo::detail::logMinimum.store(static_cast<int>(vexo::LogLevel::trace));
        // Has to be set before the Qt handler is installed, because the handler dereferences it at
        // the first message.
        current() = this;
        _previousHandler =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&,
                                      const QString& message) { current()->add(message); });
        // Text still buffered from before the capture is pushed to the real error stream;
        // otherwise it would land in the temporary file.
        std::fflush(stderr);
        _stderrFile = std::tmpfile();
        // Keeps a second descriptor for the real error stream, since dup2 on the next line closes
        // the original one. The destructor restores from it.
        _savedStderr = ::dup(STDERR_FILENO);
        ::dup2(::fileno(_stderrFile), STDERR_FILENO);
    }

    ~CapturedOutput() {
        // Flushed while the stream still leads to the temporary file, so captured text does not
        // spill onto the real error stream after the switch back.
        std::fflush(stderr);
        ::dup2(_savedStderr, STDERR_FILENO);
        ::close(_savedStderr);
        std::fclose(_stderrFile);
        // The earlier handler returns before current() is cleared, as a message arriving between
        // the two in the other order would go through a null pointer.
        qInstallMessageHandler(_previousHandler);
        current() = nullptr;
        vexo::Log::reset();
        // After the reset, a no-op sink is not configured again; a real one gets back both its
        // place and its former minimum level.
        if (!std::dynamic_pointer_cast<vexo::NoopSink>(_previousSink)) {
            vexo::Log::configure(_previousSink);
            vexo::detail::logMinimum.store(static_cast<int>(_previousMinimum));
        }
    }

    // Returns the log lines first and the error stream's text after them, so the order between the
    // two sources is lost. It can be called while the capture is still running.
    QString text() {
        std::fflush(stderr);
        QByteArray written;
        std::rewind(_stderrFile);
        char chunk[4096];
        while (const std::size_t n = std::fread(chunk, 1, sizeof chunk, _stderrFile)) {
            written.append(chunk, static_cast<qsizetype>(n));
        }
        // The error descriptor made by dup2 shares its file position with _stderrFile. Reading has
        // moved that position, so it goes back to the end, where later output is to be appended.
        std::fseek(_stderrFile, 0, SEEK_END);
        const std::lock_guard lock(_mutex);
        return _lines + QString::fromUtf8(written);
    }

private:
    // A Qt message handler is a plain function pointer and its lambda can capture nothing, so it
    // finds the live object through this static.
    static CapturedOutput*& current() {
        static CapturedOutput* output = nullptr;
        return output;
    }
    void add(const QString& line) {
        // Qt may call a message handler from several threads, so the line buffer is guarded here
        // and in text().
        const std::lock_guard lock(_mutex);
        _lines += line + QLatin1Char('\n');
    }

    vexo::LogSinkPtr _previousSink;
    vexo::LogLevel _previousMinimum;
    QtMessageHandler _previousHandler = nullptr;
    std::FILE* _stderrFile = nullptr;
    int _savedStderr = -1;
    std::mutex _mutex;
    QString _lines;
};

class MediaSendsE2eTest : public test::QueueTest {
protected:
    // The base fixture comes first because the second client is built from its simulator and
    // configurations. Bob must have caught up before a test sends anything; if he does not, the
    // fatal failure keeps the test body from running.
    void SetUp() override {
        test::QueueTest::SetUp();
        bob = std::make_unique<test::SecondClient>(*sim, *configs, wireAccountServices);
        bob->signIn("bob", "bob12345");
        ASSERT_TRUE(
            waitUntil([&] { return test::dialogsCaughtUp(bob->graph().dialogServices()); }));
    }
    void TearDown() override {
        // Bob uses the simulator that the base fixture holds, so he goes before the base tears
        // down.
        bob.reset();
        test::QueueTest::TearDown();
    }

    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = folder.filePath(name);
        orvane::test::writeBytes(path, bytes);
        return path;
    }

    // The message as alice's dialog holds it once the service stored it.
    proto::Message sent(const QString& dialogId, const QString& cid) {
        std::optional<proto::Message> found;
        EXPECT_TRUE(waitUntil(
            [&] {
                // While the queue still has a state for this message the send is not over.
                // Afterwards a copy with a nonzero id is awaited, as id 0 marks a message the
                // service has not stored yet.
                if (queue().stateFor(cid)) {
                    return false;
                }
                for (const auto& held : test::QueueTest::held(dialogId, cid)) {
                    if (held.messageId() != 0) {
                        found = held;
                    }
                }
                return found.has_value();
            },
            90s))
            << "not sent: " << cid.toStdString();
        // On a timeout the failure has already been recorded, and an empty message with a default
        // id lets the caller carry on.
        return found.value_or(proto::Message());
    }

    // The message with that id as bob's client holds it.
    proto::Content atBob(const QString& dialogId, std::int64_t messageId) {
        std::optional<proto::Content> found;
        EXPECT_TRUE(waitUntil([&] {
            // The list is missing until bob's client holds messages of this dialog, so null means
            // keep waiting, not failure. Content that cannot be parsed leaves found empty and is
            // waited on in the same way.
            const auto* list = bob->graph().dialogServices().messages.find(dialogId);
            if (!list) {
                return false;
            }
            for (const auto& held : *list) {
                if (held.messageId() == messageId) {
                    found = proto::contentOf(held.content().toByteArray());
                }
            }
            return found.has_value();
        })) << "bob never got message "
            << messageId;
        return found.value_or(proto::Content());
    }

    // Downloads a file as bob: its plain bytes.
    QByteArray download(const proto::MediaFile& media) {
        // The file's id, checksum, iv and key all come from the message bob received, so the
        // download succeeds only if these travelled with it correctly.
        const auto& info = media.file();
        const auto location = runTask(bob->graph().services().get<FileService>().ensureFile(
            info.fileId(), info.checksum().toByteArray(), info.iv().toByteArray(),
            info.key().toByteArray(), info.name(), 0));
        return readAll(location.path);
    }

    QTemporaryDir folder;
    InProcessProbes probes;
    std::unique_ptr<test::SecondClient> bob;
};

TEST_F(MediaSendsE2eTest, PhotoVideoDocumentAndTheirForwardsArriveWhole) {
    const QString dialog = directDialog();
    OutgoingSends sends(graph());

    // A photo stored turned (EXIF 6), large enough to get an uploaded thumbnail.
    const QString photo = file(QStringLiteral("IMG_7.JPG"),
                               orvane::test::jpegWithOrientation(cornerPhoto({1600, 1200}), 6));
    // Two and a half seconds of video at 160 × 120.
    orvane::test::TestVideo clip;
    // 25 frames at 10 per second last 2.5 seconds, which is the 2500 expected as the duration
    // below. Each frame has the red corner, so the poster can be checked whichever frame it is
    // taken from.
    clip.size = QSize(160, 120);
    clip.framesPerSecond = 10;
    clip.frames = 25;
    clip.paint = [](int, QSize size) { return cornerPhoto(size); };
    const QString video = folder.filePath(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(orvane::test::writeTestVideo(video, clip));
    // 300 * 1024 + 17 is 307217 bytes, deliberately not a whole number of KiB, so the end of the
    // file is a short remainder that must arrive too.
    const QByteArray documentBytes = test::patternedBytes(300 * 1024 + 17);
    const QString document = file(QStringLiteral("report.pdf"), documentBytes);

    OutgoingSends::Options captioned;
    captioned.caption =
        proto::Text(proto::Text::Fields{.text = QStringLiteral("corner"), .entities = {}});
    // Photos and videos give back a client id as soon as the task ends, and sent() then waits for
    // the stored message. A document's task gives the message itself, hence its longer time limit.
    const QString photoCid = runTask(sends.sendPhoto(dialog, photo, captioned));
    const QString videoCid = runTask(sends.sendVideo(dialog, video));
    auto documentSend = sends.sendDocument(dialog, document);
    const auto documentMessage = runTask(std::move(documentSend), 90s);
    ASSERT_TRUE(documentMessage.has_value());

    const proto::Message photoMessage = sent(dialog, photoCid);
    const proto::Message videoMessage = sent(dialog, videoCid);
    ASSERT_LT(photoMessage.messageId(), videoMessage.messageId()) << "sent in enqueue order";
    ASSERT_LT(videoMessage.messageId(), documentMessage->messageId());

    // The ids come back in the order of the messages passed in, which is what lets forwards[0],
    // [1] and [2] stand for photo, video and document below.
    const auto forwardIds =
        runTask(sends.forward(dialog, {photoMessage, videoMessage, *documentMessage}));
    ASSERT_EQ(forwardIds.size(), 3U);
    std::vector<proto::Message> forwards;
    for (const auto& cid : forwardIds) {
        forwards.push_back(sent(dialog, cid));
    }

    struct Expected {
        const char* what;
        std::int64_t messageId;
        bool forwarded;
    };
    const Expected cases[] = {
        {"photo", photoMessage.messageId(), false},
        {"video", videoMessage.messageId(), false},
        {"document", documentMessage->messageId(), false},
        {"forwarded photo", forwards[0].messageId(), true},
        {"forwarded video", forwards[1].messageId(), true},
        {"forwarded document", forwards[2].messageId(), true},
    };
    // Filled by the three originals and read by the forwards, so the originals must stay ahead of
    // the forwards in cases; otherwise the comparison would be made with an empty id.
    QHash<QString, QString> fileIdOf;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const proto::Content content = atBob(dialog, c.messageId);
        const proto::MediaFile* media = mediaFileOf(content);
        ASSERT_NE(media, nullptr);
        const QByteArray bytes = download(*media);
        EXPECT_EQ(bytes.size(), media->file().size());
        // Takes the last word, so "photo" and "forwarded photo" both give "photo" and share the
        // checks for that kind.
        const QString kind = QString::fromLatin1(c.what).section(u' ', -1);
        if (c.forwarded) {
            EXPECT_NE(media->file().fileId(), fileIdOf.value(kind)) << "a copy of the file";
        } else {
            fileIdOf.insert(kind, media->file().fileId());
        }
        if (kind == QLatin1String("photo")) {
            const auto* image = std::get_if<proto::ContentContentImage>(&content.content());
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(media->file().name(), QStringLiteral("IMG_7.webp"));
            EXPECT_EQ(media->fileType(), QStringLiteral("image/webp"));
            // The file stores 1600 × 1200 pixels with a quarter turn, so the upright picture has
            // width and height swapped.
            EXPECT_EQ(media->width(), 1200);
            EXPECT_EQ(media->height(), 1600);
            if (!c.forwarded) {
                EXPECT_EQ(image->image.caption().text(), QStringLiteral("corner"));
            }
            const QImage decoded = webpImage(bytes);
            ASSERT_EQ(decoded.size(), QSize(1200, 1600)) << "sent upright";
            // EXIF 6 turns the picture a quarter clockwise: the red corner goes top right.
            EXPECT_TRUE(reddish(decoded.pixel(1100, 100)));
            EXPECT_FALSE(reddish(decoded.pixel(100, 100)));
            const auto* thumbnail = thumbnailOf(content);
            const QImage inline_ = webpImage(thumbnail->thumbData().toByteArray());
            // The 1200 × 1600 picture divided by 16 gives 75 × 100 for the thumbnail inside the
            // message. The uploaded one below is 0.8 of the picture, 960 × 1280.
            EXPECT_EQ(inline_.size(), QSize(75, 100));
            ASSERT_TRUE(thumbnail->hasThumbFile());
            EXPECT_EQ(thumbnail->thumbFile().width(), 960);
            EXPECT_EQ(thumbnail->thumbFile().height(), 1280);
            const QImage thumb = webpImage(download(thumbnail->thumbFile()));
            EXPECT_EQ(thumb.size(), QSize(960, 1280));
        } else if (kind == QLatin1String("video")) {
            const auto* sentVideo = std::get_if<proto::ContentContentVideo>(&content.content());
            ASSERT_NE(sentVideo, nullptr);
            EXPECT_EQ(media->file().name(), QStringLiteral("clip.mp4"));
            EXPECT_EQ(media->fileType(), QStringLiteral("video/mp4"));
            EXPECT_EQ(media->width(), 160);
            EXPECT_EQ(media->height(), 120);
            EXPECT_EQ(sentVideo->video.duration(), 2500);
            // Unlike the photo, which is re-encoded as WebP, the video must arrive byte for byte
            // as it was on disk.
            EXPECT_EQ(bytes, readAll(video));
            const auto* thumbnail = thumbnailOf(content);
            EXPECT_FALSE(webpImage(thumbnail->thumbData().toByteArray()).isNull());
            ASSERT_TRUE(thumbnail->hasThumbFile());
            const QImage poster = webpImage(download(thumbnail->thumbFile()));
            EXPECT_EQ(poster.size(), QSize(160, 120));
            EXPECT_TRUE(reddish(poster.pixel(10, 10)));
        } else {
            ASSERT_NE(std::get_if<proto::ContentContentFile>(&content.content()), nullptr);
            EXPECT_EQ(media->file().name(), QStringLiteral("report.pdf"));
            EXPECT_EQ(media->fileType(), QStringLiteral("application/pdf"));
            EXPECT_EQ(media->file().size(), documentBytes.size());
            EXPECT_EQ(bytes, documentBytes);
        }
    }
    // Once everything has been delivered, no row may remain in the database for this dialog, since
    // the pending rows belong to sends that are not finished.
    EXPECT_TRUE(graph().db().getPendingMessages(dialog).empty());
}

TEST_F(MediaSendsE2eTest, AnUnreadableDocumentLeavesNothingBehindAndUploadsGoOneAtATime) {
    const QString dialog = directDialog();
    OutgoingSends sends(graph());
    // A file that cannot be read ends in an empty result rather than an exception, and the next
    // check shows that no pending row stays behind.
    EXPECT_EQ(runTask(sends.sendDocument(dialog, folder.filePath(QStringLiteral("gone.bin")))),
              std::nullopt);
    EXPECT_TRUE(graph().db().getPendingMessages(dialog).empty());

    // Two documents of one dialog: the second waits for the first's upload slot.
    const QString first = file(QStringLiteral("a.bin"), test::patternedBytes(200 * 1024, 1));
    const QString second = file(QStringLiteral("b.bin"), test::patternedBytes(200 * 1024, 2));
    // Both sends are started before either is awaited; awaiting the first at once would leave no
    // moment at which the second has to wait.
    auto firstSend = sends.sendDocument(dialog, first);
    auto secondSend = sends.sendDocument(dialog, second);
    bool sawSecondWaiting = false;
    auto& q = queue();
    // The waiting state is short-lived, so it is looked for at each notification from the queue
    // instead of after the sends. The row of the second document is found by its file name in the
    // stored content.
    const auto listener = q.addListener([&] {
        for (const auto& row : graph().db().getPendingMessages(dialog)) {
            if (row.content.contains("b.bin") &&
                q.stateFor(row.clientMessageId) == PendingSendState::WaitingForUploadToStart) {
                sawSecondWaiting = true;
                EXPECT_FALSE(q.canBeginUpload(row.clientMessageId));
            }
        }
    });
    const auto a = runTask(std::move(firstSend), 90s);
    const auto b = runTask(std::move(secondSend), 90s);
    // The listener refers to local variables of this test, so it is removed before they go out of
    // scope.
    q.removeListener(listener);
    ASSERT_TRUE(a && b);
    EXPECT_LT(a->messageId(), b->messageId());
    EXPECT_TRUE(sawSecondWaiting);
}

// The account's half of a drop queues its documents; its photos and videos wait for the compose
// page the screen adds, and without one none of them goes out as it is.
TEST_F(MediaSendsE2eTest, ADropQueuesItsDocumentsAndNeverItsPicturesWithoutTheComposePage) {
    const QString dialog = directDialog();
    DropTargetServices drop;
    sendDropsTo(drop, OutgoingSends(graph()), dialog);
    drop.isImage = [](const QString& name, const std::optional<QString>&) {
        return name.endsWith(QLatin1String(".jpg"));
    };
    drop.isVideo = [](const QString&, const std::optional<QString>&) { return false; };
    const auto dropped = [](const QString& path) {
        vexo::XDropFile item;
        item.path = path;
        item.name = QFileInfo(path).fileName();
        return item;
    };
    const QString photo = file(QStringLiteral("view.jpg"),
                               orvane::test::jpegWithOrientation(cornerPhoto({64, 48}), 1));
    const QString paper = file(QStringLiteral("paper.pdf"), test::patternedBytes(4096));
    // Remembers what the dialog already held, so that messages from before the drop are not
    // counted as queued by it.
    QSet<QString> before;
    for (const auto& held : services().messages.listFor(dialog)) {
        before.insert(held.clientMessageId());
    }
    runTask(DroppedFiles(drop).send({dropped(photo), dropped(paper)}));

    // Everything the drop queued is held once the document has gone out.
    std::vector<proto::Content> queued;
    ASSERT_TRUE(waitUntil(
        [&] {
            // The condition runs repeatedly until it holds, so each round starts with an empty
            // list; otherwise the same message would be collected several times.
            queued.clear();
            bool documentSent = false;
            for (const auto& held : services().messages.listFor(dialog)) {
                if (before.contains(held.clientMessageId())) {
                    continue;
                }
                const std::optional<proto::Content> content =
                    proto::contentOf(held.content().toByteArray());
                if (!content) {
                    continue;
                }
                queued.push_back(*content);
                documentSent |=
                    held.messageId() != 0 &&
                    std::holds_alternative<proto::ContentContentFile>(content->content());
            }
            // Waiting for the pending rows to empty as well means that a photo queued next to the
            // document would have been finished and collected by now.
            return documentSent && graph().db().getPendingMessages(dialog).empty();
        },
        90s))
        << "the document goes out";
    for (const proto::Content& content : queued) {
        EXPECT_FALSE(std::holds_alternative<proto::ContentContentImage>(content.content()))
            << "no photo is queued without the compose page";
    }
}

// The log is read by whoever the user sends it to: it names messages and files by their ids and
// sizes, never by the user's words or the paths of the user's files, whatever happens to a send.
TEST_F(MediaSendsE2eTest, TheLogOfASendHoldsNoPathAndNoMessageText) {
    const QString dialog = directDialog();
    OutgoingSends sends(graph());
    // The marker appears in the message text, the caption and all four file names, so one search
    // covers them all. The text is also searched for words of its own.
    const QString marker = QStringLiteral("q7zx");
    const QString words = QStringLiteral("meet me at the old mill, q7zx");
    const QString photo = file(QStringLiteral("holiday-q7zx.jpg"),
                               orvane::test::jpegWithOrientation(cornerPhoto({800, 600}), 1));
    const QString document =
        file(QStringLiteral("tax-return-q7zx.pdf"), test::patternedBytes(120 * 1024 + 3));
    // A "video" that is no video, and a document that is not there.
    const QString notAVideo = file(QStringLiteral("clip-q7zx.mp4"), QByteArray(4096, 'x'));
    const QString missing = folder.filePath(QStringLiteral("gone-q7zx.bin"));

    QString log;
    {
        // The capture lives just for this block, and its text is read before the block ends,
        // because the destructor closes the temporary file.
        CapturedOutput output;
        const QString textCid = enqueue(dialog, words);
        OutgoingSends::Options captioned;
        captioned.caption = proto::Text(proto::Text::Fields{.text = words, .entities = {}});
        const QString photoCid = runTask(sends.sendPhoto(dialog, photo, captioned));
        const auto documentMessage = runTask(sends.sendDocument(dialog, document), 90s);
        ASSERT_TRUE(documentMessage.has_value());
        EXPECT_EQ(runTask(sends.sendDocument(dialog, missing)), std::nullopt);
        try {
            runTask(sends.sendVideo(dialog, notAVideo));
        } catch (const test::TaskTimeout&) {
            ADD_FAILURE() << "the video send hung";
        } catch (...) {
            // Refused: what matters here is what the log says of it.
        }
        // The text and the photo go on after their calls return, so both are awaited before the
        // log is read; otherwise lines from the end of a send could be missed.
        EXPECT_TRUE(waitUntil([&] { return finalised(dialog, textCid); }));
        EXPECT_NE(sent(dialog, photoCid).messageId(), 0);
        log = output.text();
    }
    // An empty log would satisfy the three searches below without proving anything.
    EXPECT_FALSE(log.isEmpty()) << "nothing was captured";
    EXPECT_FALSE(log.contains(folder.path())) << log.toStdString();
    EXPECT_FALSE(log.contains(marker)) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("old mill"))) << log.toStdString();
}

TEST_F(MediaSendsE2eTest, ANewAvatarReachesTheOtherClientsProfile) {
    // A PNG with a transparent half: the avatar keeps its size and its transparency.
    QImage picture(300, 200, QImage::Format_ARGB32);
    // A new QImage of this size holds uninitialised pixels, so it is filled before the left half
    // is painted red.
    picture.fill(Qt::transparent);
    QPainter(&picture).fillRect(0, 0, 150, 200, Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");

    const std::int64_t alice = uidOf("alice");
    runTask(graph().services().get<UserService>().updateAvatar(png));
    const auto& own = graph().auth().user();
    ASSERT_TRUE(own && own->hasAvatar());
    EXPECT_TRUE(own->avatar().loRes().file().name() == QStringLiteral("avatar.webp"));
    EXPECT_TRUE(graph().db().getAllPendingUploads().size() >= 1) << "kept until the next start";

    auto& bobUsers = bob->graph().services().get<UserService>();
    runTask(bobUsers.refreshProfiles({alice}));
    // Bob must hold the same file id as alice, not merely some avatar, so a picture from an
    // earlier state does not end the wait.
    ASSERT_TRUE(waitUntil([&] {
        const auto* held = bobUsers.user(alice);
        return held && held->hasAvatar() &&
               held->avatar().loRes().file().fileId() == own->avatar().loRes().file().fileId();
    })) << "bob sees alice's new avatar";
    const proto::MediaFile avatar = bobUsers.user(alice)->avatar().loRes();
    EXPECT_EQ(avatar.width(), 300);
    EXPECT_EQ(avatar.height(), 200);
    EXPECT_EQ(avatar.fileType(), QStringLiteral("image/webp"));
    const QByteArray bytes = download(avatar);
    EXPECT_EQ(bytes.size(), avatar.file().size());
    const QImage shown = webpImage(bytes);
    ASSERT_EQ(shown.size(), QSize(300, 200));
    EXPECT_TRUE(reddish(shown.pixel(10, 10)));
    // x = 290 lies in the half that was left transparent, which starts at 150. The limit of 16 out
    // of 255 allows for small changes from the encoding.
    EXPECT_LT(qAlpha(shown.pixel(290, 10)), 16);

    // Bytes that are no picture are refused before anything goes up.
    EXPECT_ANY_THROW(runTask(graph().services().get<UserService>().updateAvatar("not a picture")));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
