#pragma once

#include "vexo/src/anim/x_insets.h"
#include "vexo/src/core/app_lifecycle.h"
#include "vexo/src/core/emitter.h"
#include "vexo/src/navi/x_router.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace vexo {

// The insets the media screens lay themselves out by: the view's safe areas and the system
// keyboard's height, both in logical pixels. A listener hears every change of either once.
class MediaInsets {
public:
    virtual ~MediaInsets() = default;
    virtual EdgeInsets viewPadding() const = 0;
    virtual double keyboardInset() const = 0;
    virtual ListenerId addListener(Listener listener) = 0;
    // A listener that was never added is ignored.
    virtual void removeListener(ListenerId id) = 0;
};

// The text of one caption as the media screens hold it: they read it when the media are sent
// and clear it afterwards. The host that made it knows what else it carries (formatting).
class MediaCaption {
public:
    virtual ~MediaCaption() = default;
    virtual QString text() const = 0;
    virtual void clear() = 0;
};

// The media screens' painted controls, as assistive technology names them.
enum class MediaControl {
    takePhoto,
    recordVideo,
    stopRecording,
    flipCamera,
    cancel,
    done,
    undo,
    rotate,
    mirror,
    aspectRatio,
    brushPen,
    brushArrow,
    brushMarker,
    brushNeon,
    brushEraser,
    colourRed,
    colourOrange,
    colourYellow,
    colourGreen,
    colourLightBlue,
    colourBlue,
    colourPurple,
    colourWhite,
    photoItem,
    videoItem,
    cameraItem,
    back,
};

// Everything the media screens (gallery, editors, compose flow, camera, picker) take from the
// application that hosts them: texts, colours, text styles, the application's lifecycle, its
// confirm button and keyboard lift, and the insets. Members are read when used, so the screens
// follow the language and the appearance on their next build.
class MediaHost {
public:
    virtual ~MediaHost() = default;

    // The process-wide host; installed once at start, before any media screen exists.
    static MediaHost& current();
    static bool isInstalled();
    static void install(std::unique_ptr<MediaHost> host);

    // Texts.
    virtual QString cameraError() const = 0;
    virtual QString failedToAccessCamera() const = 0;
    virtual QString noCameraFound() const = 0;
    virtual QString cameraTapToEnableMic() const = 0;
    // The camera's background control: its title, its three choices and the notice shown when
    // the effect stopped on its own.
    virtual QString cameraBackground() const = 0;
    virtual QString cameraBackgroundOff() const = 0;
    virtual QString cameraBackgroundBlur() const = 0;
    virtual QString cameraBackgroundDim() const = 0;
    virtual QString cameraBackgroundStopped() const = 0;
    virtual QString cameraAccessRationale() const = 0;
    virtual QString openSettings() const = 0;
    virtual QString photoAccessTitle() const = 0;
    virtual QString allowPhotoAccess() const = 0;
    virtual QString limitedPhotosRationale() const = 0;
    virtual QString manage() const = 0;
    // The title of the picker's album list.
    virtual QString albums() const = 0;
    virtual QString addACaption() const = 0;
    virtual QString deleteLabel() const = 0;
    virtual QString close() const = 0;
    // What a screen reader calls `control`.
    virtual QString controlName(MediaControl control) const = 0;

    // Colours.
    virtual QColor brand() const = 0;
    virtual QColor onBrand() const = 0;
    virtual QColor scaffold() const = 0;
    virtual QColor surface() const = 0;
    virtual QColor fill() const = 0;
    virtual QColor textPrimary() const = 0;
    virtual QColor textSecondary() const = 0;
    virtual QColor textTertiary() const = 0;
    virtual QColor destructive() const = 0;
    virtual QColor scrim() const = 0;
    virtual QColor onMedia() const = 0;
    virtual QColor mediaHint() const = 0;
    virtual QColor onMediaDestructive() const = 0;

    // Typography.
    virtual QString family() const = 0;
    virtual QFont body() const = 0;
    virtual QFont bodySmall() const = 0;

    // The application's lifecycle, which the camera follows to pause and resume.
    virtual AppLifecycle& lifecycle() const = 0;
    // The application's main button labelled "Confirm", running `onTap`.
    virtual QWidget* confirmButton(std::function<void()> onTap, QWidget* parent) const = 0;
    // A new caption text for one caption field; the caller owns it.
    virtual std::unique_ptr<MediaCaption> captionController() const = 0;
    // The application's message input as the caption field over `caption` (made by this host's
    // `captionController`): sending runs `onSend` and stays possible with an empty caption, since
    // the media are the content; `hint` shows while it is empty.
    virtual QWidget* captionField(MediaCaption& caption, std::function<void()> onSend, QString hint,
                                  QWidget* parent) const = 0;
    // `content` lifted above the keyboard by the application's layout inset.
    virtual QWidget* keyboardInsets(QWidget* content, QWidget* parent) const = 0;
    virtual MediaInsets& insets() const = 0;
    // Whether the window of `widget` counts as wide by the application's layout test.
    virtual bool isWideScreen(const QWidget& widget) const = 0;
    // The application's router, which the media screens are pushed on; none before the
    // application has one.
    virtual XRouter* router() const = 0;
};

} // namespace vexo
