/*
 * Drives the camera plug-in from the app's side of its method and event channels and checks the
 * replies, the events and the files it leaves. The fixture registers a fresh plug-in for each
 * test, with a backend that a test can replace or tell to fail. Replies arrive later, so a test
 * sends a request and then turns the Qt event loop until it is answered; requests sent together
 * overlap on purpose. Handles count up from 1 within a test, so the literal numbers show which
 * requests used one up and which did not.
 */
#include "native/vexo/camera/camera_plugin.h"
#include "native/vexo/camera/synthetic_camera.h"
#include "native/vexo/video_frame_source.h"
#include "tests/native/vexo/camera/capture_doubles.h"
#include "tests/native/vexo/channel_reply.h"
#include "vexo/src/channels/event_channel.h"
#include "vexo/src/channels/method_channel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace orvane {
namespace {
namespace TOVIK_UNITY_ID {

using camera::SyntheticCameraBackend;
using vexo::Value;
using vexo::ValueMap;

const QString kFront = SyntheticCameraBackend::kFrontId;
const QString kBack = SyntheticCameraBackend::kBackId;

class FakePermissions final : public CapturePermissions {
public:
    bool isGranted(CaptureFacility facility) const override {
        return facility == CaptureFacility::Camera ? camera : microphone;
    }
    // Both are granted at first. A test changes them through the fixture's shared pointer after
    // the plug-in has been built with this object.
    bool camera = true;
    bool microphone = true;
};

using Reply = test::ChannelReply;

// App's end of "vexo/camera" against the plug-in, on the test camera.
class CameraChannel : public ::testing::Test {
protected:
    // The body runs once every member below has been built, so the messengers, the registry and
    // the plug-in are ready. The registrar itself lives only for this call.
    CameraChannel() {
        PluginRegistrar registrar(messengers.host(), registry);
        plugin->registerWith(registrar);
    }

    // Tests call this themselves, since what is sent before anyone listens is part of what is
    // checked. Each event must be a map, because the result of toMap is dereferenced unchecked.
    void listen() {
        subscription = events.listen(
            {},
            vexo::EventListener{
                [this](const Value& event) { received.push_back(*vexo::toMap(event)); }, {}, {}});
        settle();
    }

    // Several passes are made because handling one queued event can queue another. This waits for
    // no other thread, so it suits only work that is already on its way to this one.
    static void settle() {
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
        }
    }

    // Waits until `reply` is answered; the instance's steps run on threads of their own.
    static void waitFor(const std::shared_ptr<Reply>& reply) {
        // When the ten seconds run out this returns without failing the test, so the caller's own
        // check of the reply has to catch a missing answer.
        const QDeadlineTimer deadline(10000);
        while (!reply->answered && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }

    // Returns with the reply still open, so that a test can have several requests in flight and
    // wait for them afterwards.
    std::shared_ptr<Reply> send(const QString& method, Value arguments = {}) {
        return test::sendOnChannel(channel, method, arguments, answers);
    }

    // Turns the event loop while waiting, so events for the listener and answers to earlier
    // requests can also arrive during the call.
    Reply call(const QString& method, Value arguments = {}) {
        auto reply = send(method, std::move(arguments));
        waitFor(reply);
        return *reply;
    }

    // Adds the handle to the method's own arguments. It takes a Value, not an integer, so plain
    // numbers and 64-bit handles both fit.
    static ValueMap withHandle(Value handle, ValueMap more = {}) {
        more.insert(QStringLiteral("handle"), std::move(handle));
        return more;
    }
    static ValueMap createArgs(const QString& id, bool audio = false) {
        return {{QStringLiteral("cameraId"), Value(id)},
                {QStringLiteral("enableAudio"), Value(audio)},
                {QStringLiteral("preset"), Value("high")}};
    }
    // Gives -1 when the create was refused or its reply has no integer handle. Comparing the
    // result with 2 therefore checks both that the create worked and that exactly one handle was
    // used before it.
    std::int64_t create(const QString& id, bool audio = false) {
        const Reply reply = call(QStringLiteral("create"), createArgs(id, audio));
        return reply.value ? vexo::intArg(*reply.value, QStringLiteral("handle")).value_or(-1) : -1;
    }
    // An error also counts as answered here, so a start that must have worked shows in the later
    // checks of the test.
    std::int64_t running(const QString& id, bool audio = false) {
        const auto handle = create(id, audio);
        EXPECT_TRUE(call(QStringLiteral("initialize"), withHandle(handle)).answered);
        return handle;
    }

    // Keeps the order of arrival, so the last element is the newest event of that name.
    std::vector<ValueMap> eventsNamed(const QString& name) const {
        std::vector<ValueMap> found;
        for (const auto& event : received) {
            if (vexo::stringArg(event, QStringLiteral("event")) == name) {
                found.push_back(event);
            }
        }
        return found;
    }

    // Declared before the plug-in so that it is destroyed after it: the capture folder lies
    // inside, and QTemporaryDir deletes everything in its destructor.
    QTemporaryDir folder;
    std::shared_ptr<SyntheticCameraBackend> backend = std::make_shared<SyntheticCameraBackend>();
    std::shared_ptr<FakePermissions> permissions = std::make_shared<FakePermissions>();
    vexo::MessengerPair messengers;
    std::shared_ptr<vexo::TextureRegistry> registry = std::make_shared<vexo::TextureRegistry>();
    // The lambda below reads this when it runs, not when the plug-in is built. A test can thus put
    // another backend here, as long as it does so before its first request.
    std::shared_ptr<camera::CameraBackend> devices = backend;
    // The initialisers read `folder`, `devices` and `permissions`, so those members have to stay
    // above this one; members are built in the order they are declared.
    std::shared_ptr<CameraPlugin> plugin = std::make_shared<CameraPlugin>(
        camera::CaptureContext{camera::makeLazyCameraBackend([this] { return devices; }),
                               camera::openFfmpegMovieWriter,
                               QDir(folder.path()).filePath(QStringLiteral("vexo_camera")),
                               camera::steadyNow},
        permissions);
    vexo::MethodChannel channel{messengers.app(), QStringLiteral("vexo/camera")};
    vexo::EventChannel events{messengers.app(), QStringLiteral("vexo/camera/events")};
    vexo::EventSubscription subscription;
    std::vector<ValueMap> received;
    int answers = 0;
};

// An error without a message never matches, because the expected text is wrapped in a filled
// optional. A test for that case compares the message with std::nullopt itself.
MATCHER_P2(FailsWith, code, message, "") {
    return arg.error && arg.error->code == code &&
           arg.error->message == std::optional<QString>(QString(message));
}

// Cameras that are only listed, in the order the system gives them.
class ListedCameras final : public camera::CameraBackend {
public:
    std::vector<camera::CameraDevice> devices() override { return cameras; }
    std::unique_ptr<camera::CameraStream> openCamera(const QString& id,
                                                     camera::CameraError* error) override {
        *error = {-1, QStringLiteral("Camera %1 not found").arg(id)};
        return nullptr;
    }
    std::unique_ptr<camera::MicrophoneStream> openMicrophone() override { return nullptr; }
    bool hasMicrophone() override { return false; }

    std::vector<camera::CameraDevice> cameras;
};

// Back cameras come first, then front ones, then those that do not say where they face (listed
// as front ones); each group keeps the system's order.
TEST_F(CameraChannel, ListsBackCamerasFirstThenFrontOnesThenTheRest) {
    using camera::CameraPosition;
    using Listed = std::vector<std::pair<std::string, std::string>>;
    // Held under its own type as well as in `devices`, so that the loop can change the list behind
    // the plug-in's back without building a new plug-in for each case.
    const auto listing = std::make_shared<ListedCameras>();
    devices = listing;
    // The second case mixes the three kinds, so that both the grouping and the order within a
    // group show: back-1 moves from fourth to first and usb-1 from first to fifth, while usb-1
    // stays ahead of usb-2.
    const struct {
        const char* name;
        std::vector<camera::CameraDevice> cameras;
        Listed listed;
    } cases[] = {
        {"the test cameras",
         SyntheticCameraBackend().devices(),
         {{kBack.toStdString(), "back"}, {kFront.toStdString(), "front"}}},
        {"webcams, front and back cameras",
         {{"usb-1", "Webcam", CameraPosition::unspecified},
          {"front-1", "Front", CameraPosition::front},
          {"usb-2", "Capture card", CameraPosition::unspecified},
          {"back-1", "Back", CameraPosition::back},
          {"front-2", "Second front", CameraPosition::front},
          {"back-2", "Second back", CameraPosition::back}},
         {{"back-1", "back"},
          {"back-2", "back"},
          {"front-1", "front"},
          {"front-2", "front"},
          {"usb-1", "front"},
          {"usb-2", "front"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        listing->cameras = c.cameras;
        Listed listed;
        const Reply reply = call(QStringLiteral("availableCameras"));
        for (const Value& camera : *vexo::toList(*reply.value)) {
            listed.emplace_back(vexo::stringArg(camera, QStringLiteral("id"))->toStdString(),
                                vexo::stringArg(camera, QStringLiteral("lens"))->toStdString());
            // intArg gives an optional, so a missing entry fails here just as a value other than 0
            // does.
            EXPECT_EQ(vexo::intArg(camera, QStringLiteral("sensorOrientation")), 0);
        }
        EXPECT_EQ(listed, c.listed);
    }
}

TEST_F(CameraChannel, AnEmptyListIsExplainedOnlyToAListener) {
    devices = camera::makeEmptyCameraBackend();
    EXPECT_EQ(vexo::toList(*call(QStringLiteral("availableCameras")).value)->size(), 0u);
    listen();
    // The first listing was made with nobody listening. Nothing may arrive now, which shows that
    // its explanation was not kept for a later listener.
    EXPECT_TRUE(received.empty());
    call(QStringLiteral("availableCameras"));
    settle();
    ASSERT_EQ(received.size(), 1u);
    // The whole map is compared, so an additional entry would fail too. No instance exists, hence
    // the handle of -1 and the empty lists in the message.
    EXPECT_EQ(received[0],
              (ValueMap{{QStringLiteral("handle"), Value(-1)},
                        {QStringLiteral("event"), Value("diagnostic")},
                        {QStringLiteral("message"),
                         Value("availableCameras: empty devicesInUse=[] audioInUse=false "
                               "instances=[]")}}));
}

TEST_F(CameraChannel, ABusyCameraOrMicrophoneIsRefusedWithoutUsingAHandle) {
    // The second create is refused while the first is still opening.
    auto first = send(QStringLiteral("create"), createArgs(kFront, true));
    auto second = send(QStringLiteral("create"), createArgs(kFront));
    waitFor(first);
    waitFor(second);
    EXPECT_EQ(vexo::intArg(*first->value, QStringLiteral("handle")), 1);
    EXPECT_THAT(*second, FailsWith("device_busy", kFront));
    // The microphone is held by the first: no message at all.
    const Reply audio = call(QStringLiteral("create"), createArgs(kBack, true));
    ASSERT_TRUE(audio.error);
    EXPECT_EQ(audio.error->code, QStringLiteral("audio_busy"));
    EXPECT_EQ(audio.error->message, std::nullopt);
    // The refused request for sound had named this same camera, so booking it now shows that the
    // refusal left no booking behind. Had the two refusals used handles, this one would be 4.
    EXPECT_EQ(create(kBack, false), 2);
}

TEST_F(CameraChannel, AFailedCreateUsesItsHandleAndGivesEverythingBack) {
    // The open fails after the request itself has been accepted, so this create takes handle 1 and
    // books the camera and the microphone before it has to give them back.
    backend->setSwitches({.failingOpen = true});
    EXPECT_THAT(call(QStringLiteral("create"), createArgs(kFront, true)),
                FailsWith("init_failed", "Cannot add input"));
    // Its texture, its camera and the microphone are free again.
    EXPECT_FALSE(registry->contains(1));
    // The same camera and the microphone are asked for again, so a booking left over from the
    // failure would give -1 here instead of 2.
    backend->setSwitches({});
    EXPECT_EQ(create(kFront, true), 2);
    // The entries for sound and preset are missing. This is refused before a handle is taken,
    // which is why the next create gets 3 and not 4.
    EXPECT_THAT(
        call(QStringLiteral("create"), ValueMap{{QStringLiteral("cameraId"), Value(kBack)}}),
        FailsWith("bad_args", "Bad arguments for create"));
    EXPECT_EQ(create(kBack), 3);
}

TEST_F(CameraChannel, ArgumentsAreCheckedBeforeTheHandle) {
    const auto handle = create(kFront);
    struct Case {
        const char* method;
        ValueMap arguments;
        const char* code;
        QString message;
    };
    // The cases cover a handle that is absent or no integer, a missing argument of the method
    // itself, a handle that no instance has, and a request that the instance cannot carry out. The
    // text "1" counts as a missing handle although instance 1 exists.
    const Case cases[] = {
        {"initialize",
         {{QStringLiteral("handle"), Value("1")}},
         "bad_args",
         "Bad arguments for missing handle"},
        {"takePicture", withHandle(handle), "bad_args", "Bad arguments for takePicture"},
        {"takePicture",
         {{QStringLiteral("snapshotOrientation"), Value("portraitUp")}},
         "bad_args",
         "Bad arguments for missing handle"},
        {"setFlashMode", withHandle(handle), "bad_args", "Bad arguments for setFlashMode"},
        {"startVideoRecording",
         withHandle(9, {{QStringLiteral("snapshotOrientation"), Value("portraitUp")}}), "disposed",
         "No camera for handle 9"},
        {"stopVideoRecording", withHandle(handle), "recorder_failed", "No recording in flight"},
        {"setDescription", withHandle(handle, {{QStringLiteral("cameraId"), Value("gone")}}),
         "init_failed", "Camera gone not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        EXPECT_THAT(call(QString::fromLatin1(c.method), c.arguments), FailsWith(c.code, c.message));
    }
    // An unknown method is told apart from a failing one: it is answered as not implemented, even
    // with a valid handle.
    EXPECT_TRUE(call(QStringLiteral("zoom"), withHandle(handle)).notImplemented);
    // The failed switch left the front camera in place and the missing id unbooked.
    EXPECT_THAT(call(QStringLiteral("create"), createArgs(kFront)),
                FailsWith("device_busy", kFront));
}

TEST_F(CameraChannel, ACameraIsFreeOnceItsDisposeIsHandled) {
    const auto handle = running(kFront, true);
    // Both requests go out before either is answered, so the create reaches the plug-in without
    // waiting for the dispose to be confirmed.
    auto disposed = send(QStringLiteral("dispose"), withHandle(handle));
    auto again = send(QStringLiteral("create"), createArgs(kFront, true));
    waitFor(disposed);
    waitFor(again);
    EXPECT_TRUE(disposed->value);
    ASSERT_TRUE(again->value) << again->error->message->toStdString();
    EXPECT_EQ(vexo::intArg(*again->value, QStringLiteral("handle")), 2);
    // A handle is not used again: 1 stays gone although instance 2 now has the same camera.
    EXPECT_THAT(call(QStringLiteral("dispose"), withHandle(handle)),
                FailsWith("disposed", "No camera for handle 1"));
}

TEST_F(CameraChannel, AStartQueuedBehindTheTeardownAnswersDisposed) {
    const auto handle = create(kFront);
    // Nothing is waited for between these two sends; waiting for the start first would let it
    // succeed, and there would be nothing to overtake.
    auto start = send(QStringLiteral("initialize"), withHandle(handle));
    auto gone = send(QStringLiteral("dispose"), withHandle(handle));
    waitFor(start);
    waitFor(gone);
    EXPECT_THAT(*start, FailsWith("disposed", "No camera for handle 1"));
    EXPECT_TRUE(gone->value);
    // A lower order means an earlier answer: the dispose was sent second but is answered first.
    EXPECT_LT(gone->order, start->order);
}

TEST_F(CameraChannel, WithoutCameraAccessTheStartIsRefused) {
    permissions->camera = false;
    // The create succeeds without access and only the start is refused. The refusal leaves the
    // instance usable, since the same handle starts further down.
    const auto handle = create(kFront);
    EXPECT_THAT(call(QStringLiteral("initialize"), withHandle(handle)),
                FailsWith("permission_denied", "camera"));
    EXPECT_EQ(call(QStringLiteral("cameraPermissionStatus")).value, Value(false));
    EXPECT_EQ(call(QStringLiteral("requestCameraPermission")).value, Value(false));
    // A refused microphone does not stop the camera.
    permissions->camera = true;
    permissions->microphone = false;
    EXPECT_TRUE(call(QStringLiteral("initialize"), withHandle(handle)).value);
}

TEST_F(CameraChannel, APhotoIsTheNewestFrameAsAJpegInThePrivateFolder) {
    // Listening begins before the camera starts, so that the size event belonging to the start is
    // received.
    listen();
    const auto handle = running(kFront);
    const Reply photo =
        call(QStringLiteral("takePicture"),
             withHandle(handle, {{QStringLiteral("snapshotOrientation"), Value("landscapeLeft")}}));
    ASSERT_TRUE(photo.value);
    const QString path = *vexo::stringArg(*photo.value, QStringLiteral("path"));
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QStringLiteral("vexo_camera_")));
    EXPECT_TRUE(path.endsWith(QStringLiteral(".jpg")));
    EXPECT_EQ(QFileInfo(path).dir().path(),
              QDir(folder.path()).filePath(QStringLiteral("vexo_camera")));
    QImageReader reader(path);
    EXPECT_EQ(reader.format(), "jpeg");
    const QImage image = reader.read();
    EXPECT_EQ(image.size(), QSize(1280, 720));
    // The mark is on the left: the still is not mirrored.
    EXPECT_GT(qRed(image.pixel(5, 360)), 180);
    // The bounds are wide because JPEG does not keep colours exactly. In a mirrored picture, 1280
    // wide, the mark seen at x = 5 would be at x = 1274 instead.
    EXPECT_LT(qGreen(image.pixel(5, 360)), 90);
    settle();
    const auto sized = eventsNamed(QStringLiteral("previewSizeChanged"));
    // One event for the whole run: taking the photo does not announce the size a second time.
    ASSERT_EQ(sized.size(), 1u);
    EXPECT_EQ(vexo::intArg(sized[0], QStringLiteral("handle")), handle);
    const auto lines = eventsNamed(QStringLiteral("diagnostic"));
    ASSERT_FALSE(lines.empty());
    // Only the newest line is compared, as there may be earlier ones that do not concern the
    // photo.
    EXPECT_EQ(vexo::stringArg(lines.back(), QStringLiteral("message")),
              QStringLiteral("photo: 1280x720 (cgImageRepresentation, no EXIF)"));
}

// The mean difference of the red, green and blue values of two pixels.
int colourDistance(QRgb a, QRgb b) {
    // Whole-number division rounds down: differences of 3, 0 and 2 add up to 5 and give 1.
    return (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
            std::abs(qBlue(a) - qBlue(b))) /
           3;
}

// A camera whose frames have odd sides records them one larger, with the last column and row
// repeated: H.264 in 4:2:0 takes only even sides, and the picture is neither cut nor stretched.
TEST_F(CameraChannel, AnOddSizedFrameIsRecordedOneLargerWithItsEdgeRepeated) {
    backend->setSwitches({.frameSize = QSize(321, 241)});
    const auto handle = running(kFront);
    const ValueMap upright{{QStringLiteral("snapshotOrientation"), Value("portraitUp")}};
    ASSERT_TRUE(call(QStringLiteral("startVideoRecording"), withHandle(handle, upright)).value);
    // Half a second of recording. The event loop is turned instead of sleeping, so that work
    // queued on this thread goes on meanwhile.
    const QDeadlineTimer recording(500);
    while (!recording.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    const Reply stopped = call(QStringLiteral("stopVideoRecording"), withHandle(handle));
    ASSERT_TRUE(stopped.value) << stopped.error->message->toStdString();
    QString why;
    const auto movie =
        openFfmpegFrameSource(*vexo::stringArg(*stopped.value, QStringLiteral("path")), &why);
    ASSERT_TRUE(movie) << why.toStdString();
    const QImage first = movie->frameAt(0);
    // 321 by 241 becomes 322 by 242. The size must be right before going on, as the loops below
    // read column 321 and row 241, the added ones.
    ASSERT_EQ(first.size(), QSize(322, 242));
    int columnDifference = 0;
    for (int y = 0; y < first.height(); ++y) {
        columnDifference += colourDistance(first.pixel(321, y), first.pixel(320, y));
    }
    int rowDifference = 0;
    for (int x = 0; x < first.width(); ++x) {
        rowDifference += colourDistance(first.pixel(x, 241), first.pixel(x, 240));
    }
    // The video is compressed with loss, so the copied edge need not be identical, only close on
    // average. Over 242 rows a total of 1451 still divides to 5 and passes, while 1452 gives 6 and
    // fails.
    EXPECT_LT(columnDifference / first.height(), 6);
    EXPECT_LT(rowDifference / first.width(), 6);
}

TEST_F(CameraChannel, SwitchingCamerasMovesTheBooking) {
    const auto handle = running(kFront);
    const Reply switched = call(QStringLiteral("setDescription"),
                                withHandle(handle, {{QStringLiteral("cameraId"), Value(kBack)}}));
    ASSERT_TRUE(switched.value);
    EXPECT_EQ(vexo::doubleArg(*vexo::toMap(*switched.value)->find(QStringLiteral("previewSize")),
                              QStringLiteral("width")),
              1280.0);
    // The same camera again is no conflict; the front one is free for another instance.
    EXPECT_TRUE(call(QStringLiteral("setDescription"),
                     withHandle(handle, {{QStringLiteral("cameraId"), Value(kBack)}}))
                    .value);
    // Checks both ends of the move: the front camera can be booked by a second instance, and the
    // back one is still held by the first after being chosen twice.
    EXPECT_EQ(create(kFront), 2);
    EXPECT_THAT(call(QStringLiteral("create"), createArgs(kBack)), FailsWith("device_busy", kBack));
}

// A dispose sent while a switch is unanswered gives back both cameras, the one the instance had
// and the one it was switching to, and the switch's late answer leaves the bookings of others
// alone.
TEST_F(CameraChannel, ADisposeDuringASwitchGivesBackBothCameras) {
    const auto handle = create(kFront);
    // The three requests are sent without waiting, so the dispose and the new create meet a switch
    // that is still open.
    auto switched = send(QStringLiteral("setDescription"),
                         withHandle(handle, {{QStringLiteral("cameraId"), Value(kBack)}}));
    auto disposed = send(QStringLiteral("dispose"), withHandle(handle));
    auto front = send(QStringLiteral("create"), createArgs(kFront));
    for (const auto& reply : {switched, disposed, front}) {
        waitFor(reply);
    }
    // The switch is answered with a value, not an error, even though its instance was disposed of
    // in the meantime.
    EXPECT_TRUE(switched->value);
    EXPECT_TRUE(disposed->value);
    ASSERT_TRUE(front->value);
    // Handles 1 and 2 went to the disposed instance and to the new one on the front camera. If the
    // switch's late answer had booked the back camera again, this would be -1.
    EXPECT_EQ(create(kBack), 3) << "the camera it was switching to is free";
    EXPECT_THAT(call(QStringLiteral("create"), createArgs(kFront)),
                FailsWith("device_busy", kFront))
        << "the new instance keeps the camera it booked";
}

TEST_F(CameraChannel, ARuntimeErrorIsReportedAsASessionError) {
    listen();
    backend->setSwitches({.runtimeError = true});
    running(kFront);
    // The error may come after initialize has been answered, so it is waited for by the clock; a
    // fixed number of event loop passes could end too early.
    const QDeadlineTimer deadline(5000);
    while (eventsNamed(QStringLiteral("sessionError")).empty() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    const auto errors = eventsNamed(QStringLiteral("sessionError"));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(vexo::stringArg(errors[0], QStringLiteral("code")),
              QStringLiteral("session_runtime_error"));
}

// The crash this guards against: the camera's thread held the instance to send an error at the
// moment the host went, let go of it last, and destroying the instance there joined that very
// thread. The instance ends on the main thread instead.
TEST_F(CameraChannel, TheHostGoingWhileTheCameraReportsErrorsEndsTheCameraOnTheMainThread) {
    // Shared with the camera's stream, so that it can still be read here after the stream has been
    // destroyed.
    auto end = std::make_shared<test::StreamEnd>();
    devices = std::make_shared<test::RestlessCamera>(end);
    running(test::RestlessCamera::kId);
    // Set only once the start has been answered, so that the errors do not mix with opening the
    // camera.
    end->reporting = true;
    // The camera's thread looks at the flag about every millisecond, so after two it is most
    // likely in the middle of reporting.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    plugin.reset();

    const QDeadlineTimer deadline(10000);
    bool stopped = false;
    while (!stopped && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Held only to the end of each turn. The stream takes this lock at the end of its stop,
        // which can run on this thread inside processEvents; still holding the lock there would
        // block for good.
        std::lock_guard guard(end->lock);
        stopped = end->stopped;
    }
    ASSERT_TRUE(stopped);
    std::lock_guard guard(end->lock);
    EXPECT_FALSE(end->stoppedOnItsThread);
    // The test body runs on the main thread, so its own id is the one to expect.
    EXPECT_EQ(end->stoppedOn, std::this_thread::get_id());
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace orvane
