/*
 * Answers the camera channel's method calls: a call is matched by name, its handle is looked up
 * among the live instances, and the camera work goes to that instance's session queue, whose
 * outcome is posted back to the main thread as the answer. The instances, the booked cameras and
 * the microphone flag are plain members without a lock, so they are touched on the main thread and
 * not inside the queued steps. A booking is made before the step is queued and settled when its
 * answer returns, which is why a competing call in between is already refused. The late answers
 * reach the plug-in through a weak pointer and still reply when it is gone.
 */
#include "native/vexo/camera/camera_plugin.h"

#include "native/vexo/media_runtime.h"
#include "native/vexo/plugin_channels.h"

#include <QStringList>

#include <algorithm>

namespace orvane {
namespace {

using camera::CameraError;
using camera::RecordingOutcome;
using SharedAnswer = std::shared_ptr<vexo::MethodResult>;
// The preview size of a camera that opened, or why it did not.
using OpenOutcome = std::variant<QSizeF, CameraError>;

const QString kCameraChannel = QStringLiteral("vexo/camera");
const QString kCameraEventChannel = QStringLiteral("vexo/camera/events");

// Answers the result in place, so a caller must return afterwards without answering or moving it
// again.
void badArgs(vexo::MethodResult& result, const QString& name) {
    result.error(QStringLiteral("bad_args"), QStringLiteral("Bad arguments for ") + name);
}

// Used by `setDescription` as its whole answer and by `create`, which merges both keys into its
// own. The rotation is a constant 0 quarter turns.
vexo::ValueMap sizeAnswer(QSizeF size) {
    return {{QStringLiteral("previewSize"),
             vexo::Value(vexo::ValueMap{{QStringLiteral("width"), vexo::Value(size.width())},
                                        {QStringLiteral("height"), vexo::Value(size.height())}})},
            {QStringLiteral("previewRotationQuarterTurns"), vexo::Value(0)}};
}

// Runs `step` on the instance's session queue and hands what it gives to `answer` on the main
// thread; the instance is let go there too.
template <typename Outcome>
void onSessionQueue(std::shared_ptr<camera::CameraInstance> instance,
                    std::function<Outcome(camera::CameraInstance&)> step,
                    std::function<void(Outcome)> answer) {
    // The raw pointer is taken first because the capture below empties `instance`. The closure
    // that takes it over keeps the camera alive until the step has run.
    auto* queue = instance.get();
    queue->runOnSessionQueue([instance = std::move(instance), step = std::move(step),
                              answer = std::move(answer)]() mutable {
        Outcome outcome = step(*instance);
        // The reference moves on to the main thread with the outcome, so the finished step leaves
        // none behind on the session queue's thread.
        postToMain([instance = std::move(instance), answer = std::move(answer),
                    outcome = std::move(outcome)]() mutable {
            // Dropped before the answer runs, so code reacting to the answer does not find the
            // camera still held by this step.
            instance.reset();
            answer(std::move(outcome));
        });
    });
}

// A `QSet` iterates in no fixed order, so the ids are sorted to keep the text stable: the set of b
// and a gives ["a", "b"], an empty one gives [].
QString quotedSorted(const QSet<QString>& ids) {
    QStringList sorted(ids.begin(), ids.end());
    sorted.sort();
    for (QString& id : sorted) {
        id = QLatin1Char('"') + id + QLatin1Char('"');
    }
    return QLatin1Char('[') + sorted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

// Only stores its parts. Connecting to the channels waits for `registerWith`, since
// `weak_from_this` gives an empty pointer until a shared pointer owns the plug-in.
CameraPlugin::CameraPlugin(camera::CaptureContext context,
                           std::shared_ptr<CapturePermissions> permissions,
                           std::shared_ptr<effects::CameraEffectsService> effects)
    : _context(std::move(context))
    , _permissions(std::move(permissions))
    , _effects(std::move(effects)) {}

// Undoes the `install` of `registerWith`. Nothing records whether that ran, so the call is also
// made for a plug-in that was not registered.
CameraPlugin::~CameraPlugin() {
    _effects->uninstall();
}

void CameraPlugin::registerWith(PluginRegistrar& registrar) {
    // Held weakly, so the registry may end before the plug-in does; `create` checks for that
    // before it makes a texture.
    _textureRegistry = registrar.textures();
    registerMethodsAndEvents(registrar, kCameraChannel, kCameraEventChannel, weak_from_this(),
                             &CameraPlugin::handle, &CameraPlugin::_eventSink);
    // The adapter is given the lender itself, not a list of cameras. That lets `create` lend
    // instances later without installing again.
    _effects->install(std::make_shared<CameraEffectsBridgeAdapter>(_tracks));
}

// Dispatches on the exact method name. A branch either answers `result` itself or moves it on, and
// `required` reads it by reference, so `required` has to be called before the move.
void CameraPlugin::handle(const vexo::MethodCall& call, vexo::MethodResult result) {
    const QString& method = call.method;
    const vexo::Value& arguments = call.arguments;
    const auto answerNull = [](SharedAnswer answer) { answer->success(); };
    // The methods with a string of their own check it before the handle.
    const auto required = [&](const QString& key) -> std::optional<QString> {
        // An empty return means the bad_args error has already gone out; the caller then just
        // leaves its branch.
        auto value = args::strictString(arguments, key);
        if (!value) {
            badArgs(result, method);
        }
        return value;
    };

    if (method == QLatin1String("availableCameras")) {
        availableCameras(std::move(result));
    } else if (method == QLatin1String("create")) {
        create(arguments, std::move(result));
    } else if (method == QLatin1String("initialize")) {
        withCamera(arguments, std::move(result), [this](Instance instance, SharedAnswer answer) {
            initialize(instance, answer);
        });
    } else if (method == QLatin1String("dispose")) {
        // The step receives the instance alone, but `dispose` needs the whole entry with its
        // bookings, hence the second parse. `withCamera` runs the step only after the same parse
        // and lookup have succeeded, so the handle has a value and `at` finds it.
        const auto handle = args::truncatedInt(arguments, QStringLiteral("handle"));
        withCamera(arguments, std::move(result), [this, handle](Instance, SharedAnswer answer) {
            dispose(_instances.at(*handle), answer);
        });
    } else if (method == QLatin1String("setDescription")) {
        if (auto id = required(QStringLiteral("cameraId"))) {
            withCamera(arguments, std::move(result),
                       [this, id](Instance instance, SharedAnswer answer) {
                           setDescription(instance, *id, answer);
                       });
        }
    } else if (method == QLatin1String("setFlashMode")) {
        // Only the exact name "always" counts as on. Another string, "auto" for instance, is kept
        // as off and still answered with success.
        if (auto mode = required(QStringLiteral("mode"))) {
            // No flash here: the mode is only kept.
            const bool on = *mode == QLatin1String("always");
            withCamera(arguments, std::move(result),
                       [on, answerNull](Instance instance, SharedAnswer a) {
                           // The bool carries no information. `onSessionQueue` stores the outcome
                           // in a variable, which a void step could not provide.
                           onSessionQueue<bool>(
                               instance,
                               [on](camera::CameraInstance& camera) {
                                   camera.setFlashOn(on);
                                   return true;
                               },
                               [a, answerNull](bool) { answerNull(a); });
                       });
        }
    } else if (method == QLatin1String("lockCaptureOrientation") ||
               method == QLatin1String("unlockCaptureOrientation")) {
        // Stays empty for the unlock call, and an empty value is what releases the lock in
        // `lockOrientation`. Both methods can thus share one path.
        std::optional<camera::DeviceOrientation> orientation;
        if (method == QLatin1String("lockCaptureOrientation")) {
            auto name = required(QStringLiteral("orientation"));
            if (!name) {
                return;
            }
            // An unknown name is not refused: it falls back to portraitUp, so bad_args is left for
            // a missing or unusable string.
            orientation = camera::orientationFromName(*name);
        }
        withCamera(arguments, std::move(result),
                   [orientation, answerNull](Instance instance, SharedAnswer a) {
                       onSessionQueue<bool>(
                           instance,
                           [orientation](camera::CameraInstance& camera) {
                               camera.lockOrientation(orientation);
                               return true;
                           },
                           [a, answerNull](bool) { answerNull(a); });
                   });
    } else if (method == QLatin1String("takePicture")) {
        // The argument must be there, but its value is not passed on: `takePicture` takes no
        // orientation.
        if (required(QStringLiteral("snapshotOrientation"))) {
            withCamera(arguments, std::move(result), [](Instance instance, SharedAnswer a) {
                onSessionQueue<std::variant<QString, CameraError>>(
                    instance, [](camera::CameraInstance& camera) { return camera.takePicture(); },
                    [a](std::variant<QString, CameraError> outcome) {
                        if (auto* path = std::get_if<QString>(&outcome)) {
                            a->success(
                                vexo::ValueMap{{QStringLiteral("path"), vexo::Value(*path)}});
                        } else {
                            a->error(QStringLiteral("take_picture_failed"),
                                     std::get<CameraError>(outcome).description);
                        }
                    });
            });
        }
    } else if (method == QLatin1String("startVideoRecording")) {
        if (auto name = required(QStringLiteral("snapshotOrientation"))) {
            const auto orientation = camera::orientationFromName(*name);
            withCamera(
                arguments, std::move(result), [orientation](Instance instance, SharedAnswer a) {
                    onSessionQueue<std::optional<CameraError>>(
                        instance,
                        [orientation](camera::CameraInstance& camera) {
                            return camera.startRecorder(orientation);
                        },
                        [a](std::optional<CameraError> failed) {
                            // The optional holds the error, so a value here means failure and an
                            // empty one means that the recorder started.
                            if (failed) {
                                a->error(QStringLiteral("recorder_failed"), failed->description);
                            } else {
                                a->success();
                            }
                        });
                });
        }
    } else if (method == QLatin1String("stopVideoRecording")) {
        withCamera(arguments, std::move(result), [](Instance instance, SharedAnswer a) {
            // Does not use `onSessionQueue`, because the end of this step is not the end of the
            // recording. `stopRecorder` calls its completion on the main thread once the outcome
            // is known, and the answer has to wait for that.
            instance->runOnSessionQueue([instance, a] {
                instance->stopRecorder([a](RecordingOutcome outcome) {
                    if (auto* path = std::get_if<QString>(&outcome)) {
                        a->success(vexo::ValueMap{{QStringLiteral("path"), vexo::Value(*path)}});
                    } else {
                        a->error(QStringLiteral("recorder_failed"),
                                 std::get<CameraError>(outcome).description);
                    }
                });
            });
        });
    } else if (method == QLatin1String("cameraPermissionStatus")) {
        // The two status checks answer within the call, while the request methods below answer on
        // a later turn.
        result.success(_permissions->isGranted(CaptureFacility::Camera));
    } else if (method == QLatin1String("audioPermissionStatus")) {
        result.success(_permissions->isGranted(CaptureFacility::Microphone));
    } else if (method == QLatin1String("requestCameraPermission")) {
        requestPermission(CaptureFacility::Camera, std::move(result));
    } else if (method == QLatin1String("requestAudioPermission")) {
        requestPermission(CaptureFacility::Microphone, std::move(result));
    } else if (method == QLatin1String("openSettings")) {
        // This desktop has no privacy settings to open.
        auto answer = std::make_shared<vexo::MethodResult>(std::move(result));
        postToMain([answer] { answer->success(); });
    } else {
        result.notImplemented();
    }
}

// Asks the backend directly on the calling thread, since listing needs no instance and so no
// session queue. An empty list is still a success, preceded by a diagnostic event when there is an
// event sink.
void CameraPlugin::availableCameras(vexo::MethodResult result) {
    vexo::ValueList cameras;
    for (const auto& device : camera::inOfferOrder(_context.backend->devices())) {
        // Only a camera that says it faces away is a back camera.
        const bool back = device.position == camera::CameraPosition::back;
        cameras.push_back(
            vexo::ValueMap{{QStringLiteral("id"), vexo::Value(device.id)},
                           {QStringLiteral("lens"),
                            vexo::Value(back ? QStringLiteral("back") : QStringLiteral("front"))},
                           {QStringLiteral("sensorOrientation"), vexo::Value(0)}});
    }
    // The event shows what this plug-in itself holds at that moment, which helps to tell a machine
    // without cameras from one whose cameras are taken.
    if (cameras.empty() && _eventSink) {
        QStringList handles;
        for (const auto& [handle, entry] : _instances) {
            handles << QString::number(handle);
        }
        // The handle -1 belongs to no instance, as handles count up from 1. With camera "a" booked
        // with sound under handle 1, the message ends in devicesInUse=["a"] audioInUse=true
        // instances=[1]. The three texts go into one `arg` call, which replaces in a single pass,
        // so a percent sign in a device id is not taken for a placeholder.
        deliver(
            {{QStringLiteral("handle"), vexo::Value(-1)},
             {QStringLiteral("event"), vexo::Value("diagnostic")},
             {QStringLiteral("message"),
              vexo::Value(QStringLiteral("availableCameras: empty devicesInUse=%1 "
                                         "audioInUse=%2 instances=[%3]")
                              .arg(quotedSorted(_devicesInUse),
                                   _audioInUse ? QStringLiteral("true") : QStringLiteral("false"),
                                   handles.join(QStringLiteral(", "))))}});
    }
    result.success(vexo::Value(std::move(cameras)));
}

// Works in two stages. The checks refuse without having taken anything; after them the handle, the
// texture, the camera and the microphone are taken at once and the slow opening is queued. If the
// opening fails, its answer has to undo that second stage.
void CameraPlugin::create(const vexo::Value& arguments, vexo::MethodResult result) {
    const auto cameraId = args::strictString(arguments, QStringLiteral("cameraId"));
    const auto enableAudio = args::strictBool(arguments, QStringLiteral("enableAudio"));
    if (!cameraId || !enableAudio) {
        badArgs(result, QStringLiteral("create"));
        return;
    }
    if (_textureRegistry.expired()) {
        result.error(QStringLiteral("init_failed"), QStringLiteral("Texture registry unavailable"));
        return;
    }
    // The message of device_busy is the bare camera id, here and in `setDescription`.
    if (_devicesInUse.contains(*cameraId)) {
        result.error(QStringLiteral("device_busy"), *cameraId);
        return;
    }
    // The microphone matters only to a create that asks for sound; a silent camera can be opened
    // beside one that records sound.
    if (*enableAudio && _audioInUse) {
        result.error(QStringLiteral("audio_busy"));
        return;
    }
    // Taken after the last refusal. A create whose opening fails later does use its number up: if
    // handle 1 fails to open, the next create gets 2.
    const std::int64_t handle = _nextHandle++;
    auto preview = vexo::FrameMailbox::create(_textureRegistry);
    auto instance = camera::CameraInstance::make(handle, _context, preview);
    // The plug-in owns the instance through its map, so a strong pointer in the handler would form
    // a cycle and neither would be destroyed.
    instance->setEventHandler([weak = weak_from_this()](vexo::ValueMap event) {
        if (auto self = weak.lock()) {
            self->deliver(std::move(event));
        }
    });
    // Entry and bookings are made before the opening is queued. A second create for the same
    // camera that arrives before the first answer then finds it busy.
    _instances.emplace(handle, Entry{instance, *cameraId, *enableAudio});
    _tracks->lend(instance);
    _devicesInUse.insert(*cameraId);
    _audioInUse = _audioInUse || *enableAudio;

    auto answer = std::make_shared<vexo::MethodResult>(std::move(result));
    onSessionQueue<OpenOutcome>(
        instance,
        [id = *cameraId, audio = *enableAudio](camera::CameraInstance& camera) -> OpenOutcome {
            if (auto failed = camera.prepare(id, audio)) {
                return *failed;
            }
            return camera.previewSize();
        },
        [weak = weak_from_this(), handle, id = *cameraId, audio = *enableAudio, preview,
         answer](OpenOutcome opened) {
            // The closure holds `preview` itself, so the texture id can be read and the texture
            // disposed of here even if the plug-in has gone.
            if (auto* size = std::get_if<QSizeF>(&opened)) {
                vexo::ValueMap reply{
                    {QStringLiteral("handle"), vexo::Value(handle)},
                    {QStringLiteral("textureId"), vexo::Value(preview->textureId())}};
                for (const auto& [key, value] : sizeAnswer(*size)) {
                    reply.insert(key, value);
                }
                answer->success(vexo::Value(std::move(reply)));
                return;
            }
            // A failed set-up gives back everything the create took, the texture too.
            preview->dispose();
            // Only the bookkeeping depends on the plug-in; the texture is given up and the error
            // answered without it too.
            if (auto self = weak.lock()) {
                self->_devicesInUse.remove(id);
                // The flag is cleared only by a create that had claimed it. Otherwise a silent
                // camera that fails to open would free the microphone another instance holds.
                if (audio) {
                    self->_audioInUse = false;
                }
                self->_instances.erase(handle);
            }
            answer->error(QStringLiteral("init_failed"), std::get<CameraError>(opened).description);
        });
}

// The closure captures the permissions, the instance and the answer but not the plug-in, so it
// needs no check that the plug-in still exists. The permission is read when the posted turn runs,
// not when the call comes in.
void CameraPlugin::initialize(Instance instance, SharedAnswer answer) {
    // The permission answers on a later turn, as a prompt would; a dispose handled meanwhile
    // queues its teardown first, and the start behind it answers "disposed".
    postToMain([permissions = _permissions, instance = std::move(instance), answer]() mutable {
        if (!permissions->isGranted(CaptureFacility::Camera)) {
            answer->error(QStringLiteral("permission_denied"), QStringLiteral("camera"));
            return;
        }
        // A refused microphone does not fail the start: the camera runs without sound.
        onSessionQueue<std::optional<CameraError>>(
            std::move(instance),
            [](camera::CameraInstance& camera) { return camera.startRunning(); },
            [answer](std::optional<CameraError> failed) {
                if (failed) {
                    answer->error(QStringLiteral("disposed"), failed->description);
                } else {
                    answer->success();
                }
            });
    });
}

// `entry` refers into `_instances`, so whatever is needed from it must be read before the erase.
// As the entry goes before the teardown runs, later calls with this handle are answered "disposed"
// at once, while this call's own answer waits for the teardown.
void CameraPlugin::dispose(const Entry& entry, SharedAnswer answer) {
    // The cameras and the microphone are free for a new create at once; the new instance's open
    // waits until this one's teardown has let the device go. A switch still unanswered may leave
    // the instance on its new camera until the teardown, so that camera is given back too.
    Instance instance = entry.instance;
    _devicesInUse.remove(entry.deviceId);
    // An instance that holds camera A with unanswered switches to B and C gives back all three.
    // Removing an id twice does no harm in a set.
    for (const QString& id : entry.switching) {
        _devicesInUse.remove(id);
    }
    if (entry.audio) {
        _audioInUse = false;
    }
    // Ends the life of `entry`; below this line only the local copy of the instance may be used.
    _instances.erase(instance->handle());
    onSessionQueue<bool>(
        std::move(instance),
        [](camera::CameraInstance& camera) {
            camera.dispose();
            return true;
        },
        [answer](bool) { answer->success(); });
}

// Books the new camera on top of the held one, because until the open has run either may turn out
// to be the one in use. `switchAnswered` later drops the booking that is no longer needed.
void CameraPlugin::setDescription(Instance instance, const QString& cameraId, SharedAnswer answer) {
    // A camera the instance holds or is switching to may be opened again; any other one must be
    // free.
    const std::int64_t handle = instance->handle();
    Entry& entry = _instances.at(handle);
    if (!entry.books(cameraId)) {
        if (_devicesInUse.contains(cameraId)) {
            answer->error(QStringLiteral("device_busy"), cameraId);
            return;
        }
        _devicesInUse.insert(cameraId);
    }
    // Added even when the camera is booked already, so two pending switches to B are listed as B,
    // B and each answer takes one of them away.
    entry.switching.push_back(cameraId);
    onSessionQueue<OpenOutcome>(
        std::move(instance),
        [cameraId](camera::CameraInstance& camera) -> OpenOutcome {
            if (auto failed = camera.openDevice(cameraId, true)) {
                return *failed;
            }
            return camera.previewSize();
        },
        [weak = weak_from_this(), handle, cameraId, answer](OpenOutcome opened) {
            auto* size = std::get_if<QSizeF>(&opened);
            // The book is settled before the answer goes out, so a create sent in reaction to the
            // answer finds the released camera free.
            if (auto self = weak.lock()) {
                self->switchAnswered(handle, cameraId, size != nullptr);
            }
            if (size) {
                answer->success(vexo::Value(sizeAnswer(*size)));
            } else {
                answer->error(QStringLiteral("init_failed"),
                              std::get<CameraError>(opened).description);
            }
        });
}

// Example: the instance holds A, and switches to B and then C are pending. B opens: `switching` is
// left with C, the held camera becomes B and A is released. Then C fails: nothing is pending, B
// stays and C is released.
void CameraPlugin::switchAnswered(std::int64_t handle, const QString& cameraId, bool opened) {
    const auto found = _instances.find(handle);
    if (found == _instances.end()) {
        return; // disposed meanwhile: the dispose gave back every camera booked for it
    }
    Entry& entry = found->second;
    // Removes a single occurrence. It is there because `setDescription` added it, and while the
    // entry lives nothing else takes it out; erasing at `end()` would be undefined.
    entry.switching.erase(std::ranges::find(entry.switching, cameraId));
    // A copy, since `deviceId` may be overwritten just below and the old value is still needed to
    // release that camera.
    const QString previous = entry.deviceId;
    if (opened) {
        entry.deviceId = cameraId;
    }
    // The book keeps the camera the instance holds now (the new one, or the previous one that a
    // failed switch restored) and those of the switches still to answer.
    for (const QString& id : {previous, cameraId}) {
        // When both ids are the same camera, the second pass finds the same result as the first. A
        // failed camera also stays booked while another switch to it is pending.
        if (!entry.books(id)) {
            _devicesInUse.remove(id);
        }
    }
}

// Runs the step before returning, or not at all when the handle is unusable, so a step may rely on
// the map being as the lookup found it.
void CameraPlugin::withCamera(const vexo::Value& arguments, vexo::MethodResult result,
                              const Step& step) {
    const auto handle = args::truncatedInt(arguments, QStringLiteral("handle"));
    if (!handle) {
        badArgs(result, QStringLiteral("missing handle"));
        return;
    }
    // A handle that was not given out, one already disposed of and one whose create failed look
    // the same here and get the same error.
    const auto found = _instances.find(*handle);
    if (found == _instances.end()) {
        result.error(QStringLiteral("disposed"),
                     QStringLiteral("No camera for handle %1").arg(*handle));
        return;
    }
    // The step gets its own copy of the shared pointer, so it may erase the entry, as `dispose`
    // does. The result is shared because the closures that carry it are stored in `std::function`,
    // which requires them to be copyable.
    step(found->second.instance, std::make_shared<vexo::MethodResult>(std::move(result)));
}

void CameraPlugin::requestPermission(CaptureFacility facility, vexo::MethodResult result) {
    // Nothing to ask on this desktop: the answer is the same as the check, given on a later turn.
    auto answer = std::make_shared<vexo::MethodResult>(std::move(result));
    // The request is made right away and only its answer is posted; the closure holds the plain
    // bool and needs nothing of the plug-in.
    const bool granted = _permissions->request(facility);
    postToMain([answer, granted] { answer->success(granted); });
}

// An event without an active listener is dropped, not kept for a later one.
void CameraPlugin::deliver(vexo::ValueMap event) const {
    if (_eventSink && _eventSink->isActive()) {
        _eventSink->success(vexo::Value(std::move(event)));
    }
}

} // namespace orvane
