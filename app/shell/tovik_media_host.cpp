/*
 * Gives the vexo media screens what they need from the application: texts, colours, fonts, insets,
 * the caption field and the router. Texts and colours are read at each call, so an answer follows
 * the language and theme of that moment. The device, router and clipboard belong to the running
 * application and are looked up when needed; without one the insets are zero and the pointers
 * null. The host owns the insets object, which the keyboard-lifting widgets listen to, so those
 * widgets have to go before the host.
 */
#include "app/shell/tovik_media_host.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_text.h"
#include "app/core/platform/device.h"
#include "app/l10n/current_l10n.h"
#include "app/shell/app.h"
#include "app/widgets/buttons.h"
#include "app/widgets/composer/composer.h"

#include <QPointer>
#include <QResizeEvent>

namespace tovik {
namespace {

const Palette& palette() {
    return designColors().palette();
}

// Holds the media screen's content above the keyboard: the content fills the widget except
// for the keyboard's height at the bottom, following every change of the insets.
class KeyboardLift final : public QWidget {
public:
    // Takes the content over as its child. Nothing is placed yet: the first resize or change of
    // the insets does that.
    KeyboardLift(QWidget* content, vexo::MediaInsets& insets, QWidget* parent)
        : QWidget(parent), _content(content), _insets(insets) {
        content->setParent(this);
        _listener = _insets.addListener([this] { place(); });
    }
    // Without this the insets would call into a destroyed widget. It also means the insets have to
    // outlive this one.
    ~KeyboardLift() override { _insets.removeListener(_listener); }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    void place() {
        if (_content) {
            // Rounded to whole pixels and kept from going negative: a height of 600 with an inset
            // of 250.4 leaves 350 for the content, while a height of 200 leaves 0.
            const int lift = static_cast<int>(std::lround(_insets.keyboardInset()));
            _content->setGeometry(0, 0, width(), std::max(0, height() - lift));
        }
    }

    // Becomes null if the content is deleted before this widget, and place() then does nothing.
    QPointer<QWidget> _content;
    vexo::MediaInsets& _insets;
    vexo::ListenerId _listener{};
};

} // namespace

// ---- TovikMediaInsets ----

TovikMediaInsets::TovikMediaInsets(DeviceSource device) : _device(std::move(device)) {}

// Ends the subscriptions still open, whose callbacks would otherwise stay with the device's
// emitters. Entries added while there was no device have nothing to end.
TovikMediaInsets::~TovikMediaInsets() {
    for (auto& [id, unsubscribe] : _listeners) {
        if (unsubscribe) {
            unsubscribe();
        }
    }
}

vexo::EdgeInsets TovikMediaInsets::viewPadding() const {
    Device* device = _device();
    return device ? device->viewPadding().value() : vexo::EdgeInsets{};
}

// Divided by the pixel ratio to get the units widgets are laid out in: a bottom inset of 900 at a
// ratio of 3 is 300. KeyboardLift subtracts the result from its height.
double TovikMediaInsets::keyboardInset() const {
    Device* device = _device();
    return device ? device->viewInsets().value().bottom / device->dpr() : 0.0;
}

// Ids come from a counter that only goes up here, so a removed listener's id isn't handed out
// again. The subscription is to the device present now; if there is none the listener is not kept,
// but the id is recorded all the same, so removing it works as usual.
vexo::ListenerId TovikMediaInsets::addListener(vexo::Listener listener) {
    const vexo::ListenerId id{_nextId++};
    vexo::Unsubscribe unsubscribe;
    if (Device* device = _device()) {
        // One subscription covers both emitters, so a single call ends it.
        unsubscribe = vexo::Emitter::subscribe({&device->viewPadding(), &device->viewInsets()},
                                               std::move(listener));
    }
    _listeners.emplace(id, std::move(unsubscribe));
    return id;
}

// An unknown id, or one removed before, is ignored.
void TovikMediaInsets::removeListener(vexo::ListenerId id) {
    const auto found = _listeners.find(id);
    if (found == _listeners.end()) {
        return;
    }
    // Moved out and erased before it is called, so the map is already in order if ending the
    // subscription leads back here.
    auto unsubscribe = std::move(found->second);
    _listeners.erase(found);
    if (unsubscribe) {
        unsubscribe();
    }
}

// ---- TovikMediaHost ----

TovikMediaHost::TovikMediaHost(std::unique_ptr<TovikMediaInsets> insets)
    : _insets(std::move(insets)) {}

TovikMediaHost::~TovikMediaHost() = default;

QString TovikMediaHost::cameraError() const {
    return l10n().cameraError();
}
QString TovikMediaHost::failedToAccessCamera() const {
    return l10n().failedToAccessCamera();
}
QString TovikMediaHost::noCameraFound() const {
    return l10n().noCameraFound();
}
QString TovikMediaHost::cameraTapToEnableMic() const {
    return l10n().cameraTapToEnableMic();
}
QString TovikMediaHost::cameraBackground() const {
    return l10n().cameraBackground();
}
QString TovikMediaHost::cameraBackgroundOff() const {
    return l10n().cameraBackgroundOff();
}
QString TovikMediaHost::cameraBackgroundBlur() const {
    return l10n().cameraBackgroundBlur();
}
QString TovikMediaHost::cameraBackgroundDim() const {
    return l10n().cameraBackgroundDim();
}
QString TovikMediaHost::cameraBackgroundStopped() const {
    return l10n().cameraBackgroundStopped();
}
QString TovikMediaHost::cameraAccessRationale() const {
    return l10n().cameraAccessRationale();
}
QString TovikMediaHost::openSettings() const {
    return l10n().openSettings();
}
QString TovikMediaHost::albums() const {
    return l10n().mediaAlbums();
}

QString TovikMediaHost::photoAccessTitle() const {
    return l10n().photoAccessTitle();
}
QString TovikMediaHost::allowPhotoAccess() const {
    return l10n().allowPhotoAccess();
}
QString TovikMediaHost::limitedPhotosRationale() const {
    return l10n().limitedPhotosRationale();
}
QString TovikMediaHost::manage() const {
    return l10n().manage();
}
QString TovikMediaHost::addACaption() const {
    return l10n().addACaption();
}
QString TovikMediaHost::deleteLabel() const {
    return l10n().deleteAction();
}
QString TovikMediaHost::close() const {
    return l10n().close();
}
// The switch has no default, which lets a compiler that checks enum switches point out a control
// added without a name.
QString TovikMediaHost::controlName(vexo::MediaControl control) const {
    using vexo::MediaControl;
    const AppLocalizations& texts = l10n();
    switch (control) {
    case MediaControl::takePhoto:
        return texts.mediaTakePhoto();
    case MediaControl::recordVideo:
        return texts.mediaRecordVideo();
    case MediaControl::stopRecording:
        return texts.mediaStopRecording();
    case MediaControl::flipCamera:
        return texts.mediaFlipCamera();
    case MediaControl::cancel:
        return texts.mediaCancel();
    case MediaControl::done:
        return texts.mediaDone();
    case MediaControl::undo:
        return texts.mediaUndo();
    case MediaControl::rotate:
        return texts.mediaRotate();
    case MediaControl::mirror:
        return texts.mediaMirror();
    case MediaControl::aspectRatio:
        return texts.mediaAspectRatio();
    case MediaControl::brushPen:
        return texts.mediaBrushPen();
    case MediaControl::brushArrow:
        return texts.mediaBrushArrow();
    case MediaControl::brushMarker:
        return texts.mediaBrushMarker();
    case MediaControl::brushNeon:
        return texts.mediaBrushNeon();
    case MediaControl::brushEraser:
        return texts.mediaBrushEraser();
    case MediaControl::colourRed:
        return texts.mediaColourRed();
    case MediaControl::colourOrange:
        return texts.mediaColourOrange();
    case MediaControl::colourYellow:
        return texts.mediaColourYellow();
    case MediaControl::colourGreen:
        return texts.mediaColourGreen();
    case MediaControl::colourLightBlue:
        return texts.mediaColourLightBlue();
    case MediaControl::colourBlue:
        return texts.mediaColourBlue();
    case MediaControl::colourPurple:
        return texts.mediaColourPurple();
    case MediaControl::colourWhite:
        return texts.mediaColourWhite();
    case MediaControl::photoItem:
        return texts.mediaPhotoItem();
    case MediaControl::videoItem:
        return texts.mediaVideoItem();
    case MediaControl::cameraItem:
        return texts.mediaCameraItem();
    // Shares the application's general "back" text; the other controls have texts of their own.
    case MediaControl::back:
        return texts.back();
    }
    // Reached only by a value outside the cases above, which gets an empty name.
    return {};
}

// This and the colours below are returned by value: a screen that keeps one has to ask again after
// a change of theme.
QColor TovikMediaHost::brand() const {
    return palette().brand;
}
QColor TovikMediaHost::onBrand() const {
    return palette().onBrand;
}
QColor TovikMediaHost::scaffold() const {
    return palette().scaffold;
}
QColor TovikMediaHost::surface() const {
    return palette().surface;
}
QColor TovikMediaHost::fill() const {
    return palette().fill;
}
QColor TovikMediaHost::textPrimary() const {
    return palette().textPrimary;
}
QColor TovikMediaHost::textSecondary() const {
    return palette().textSecondary;
}
QColor TovikMediaHost::textTertiary() const {
    return palette().textTertiary;
}
// The palette calls this colour `danger`; the variant for use over media is a separate entry,
// returned by onMediaDestructive.
QColor TovikMediaHost::destructive() const {
    return palette().danger;
}
QColor TovikMediaHost::scrim() const {
    return palette().scrim;
}
QColor TovikMediaHost::onMedia() const {
    return palette().onMedia;
}
QColor TovikMediaHost::mediaHint() const {
    return palette().mediaHint;
}
QColor TovikMediaHost::onMediaDestructive() const {
    return palette().onMediaDestructive;
}

QString TovikMediaHost::family() const {
    return designText().fonts().textFamily;
}
// The media screens' body text is the application's subhead style and their small text its
// footnote style, so a change to either shows there too.
QFont TovikMediaHost::body() const {
    return designText().subhead.font();
}
QFont TovikMediaHost::bodySmall() const {
    return designText().footnote.font();
}

vexo::AppLifecycle& TovikMediaHost::lifecycle() const {
    return vexo::appLifecycle();
}

// The button gets the text's getter, not its present result, so the wording isn't fixed at this
// point. It belongs to `parent`; with none, the caller has to delete it.
QWidget* TovikMediaHost::confirmButton(std::function<void()> onTap, QWidget* parent) const {
    auto* button = new PrimaryButton(Phrase(&AppLocalizations::confirmAction), parent);
    button->setSize(ButtonSize::regular);
    button->setOnTap(std::move(onTap));
    return button;
}

TovikMediaCaption::TovikMediaCaption() : _controller(tovik::captionController()) {}

TovikMediaCaption::~TovikMediaCaption() = default;

QString TovikMediaCaption::text() const {
    return _controller->text();
}

void TovikMediaCaption::clear() {
    _controller->clear();
}

// Makes the kind of caption captionField accepts; the two are meant to be used as a pair.
std::unique_ptr<vexo::MediaCaption> TovikMediaHost::captionController() const {
    return std::make_unique<TovikMediaCaption>();
}

QWidget* TovikMediaHost::captionField(vexo::MediaCaption& caption, std::function<void()> onSend,
                                      QString hint, QWidget* parent) const {
    // Only a caption of this host's own type has the controller the field needs. For any other the
    // result is null, which the caller has to expect.
    auto* ours = dynamic_cast<TovikMediaCaption*>(&caption);
    if (!ours) {
        return nullptr;
    }
    App* running = appOrNull();
    // The `tovik::` is needed: inside this method the plain name finds the member function, not
    // the free one that builds the field.
    return tovik::captionField(ours->controller(), std::move(onSend), Phrase(std::move(hint)),
                               running ? &running->clipboard() : nullptr, parent);
}

// The insets are dereferenced here, so the host must have been constructed with a non-null object.
QWidget* TovikMediaHost::keyboardInsets(QWidget* content, QWidget* parent) const {
    return new KeyboardLift(content, *_insets, parent);
}

bool TovikMediaHost::isWideScreen(const QWidget& widget) const {
    return isWideScreenFor(widget);
}

vexo::XRouter* TovikMediaHost::router() const {
    App* running = appOrNull();
    return running ? &running->router() : nullptr;
}

// The source asks for the running application each time it is called, so the host can be installed
// before there is one, and picks up the device once it exists.
void installTovikMediaHost() {
    vexo::MediaHost::install(
        std::make_unique<TovikMediaHost>(std::make_unique<TovikMediaInsets>([]() -> Device* {
            App* running = appOrNull();
            return running ? &running->device() : nullptr;
        })));
}

} // namespace tovik
