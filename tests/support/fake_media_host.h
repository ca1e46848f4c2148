/*
 * Stands in for the application's side of vexo's media screens, so that they can run in a test
 * without it. A test installs the host, keeps the returned reference and sets its public fields;
 * the overrides read those fields at call time, so a change shows at the next call. Texts, fonts
 * and most colours are constants, and the widget factories return bare placeholders that ignore
 * their callbacks. The installed host is global state, which the scope guard at the end installs
 * and removes.
 */
#pragma once

#include "vexo/src/core/app_lifecycle.h"
#include "vexo/src/media/media_host.h"

#include <QLabel>
#include <QWidget>

#include <map>
#include <memory>

namespace tovik::test {

// Insets a test sets by hand.
class FakeMediaInsets final : public vexo::MediaInsets {
public:
    // Plain fields: assigning to them calls no listener, so set them before the code under test
    // reads them.
    vexo::EdgeInsets padding;
    double keyboard = 0;

    vexo::EdgeInsets viewPadding() const override { return padding; }
    double keyboardInset() const override { return keyboard; }
    vexo::ListenerId addListener(vexo::Listener listener) override {
        return _changes.addListener(std::move(listener));
    }
    void removeListener(vexo::ListenerId id) override { _changes.removeListener(id); }

private:
    // Holds the listeners for add and remove, so a listener's id is valid only with the insets
    // object that gave it out.
    vexo::PublicEmitter _changes;
};

// A caption the test types into.
class FakeMediaCaption final : public vexo::MediaCaption {
public:
    // Stands for what the user typed: a test writes it directly, and it reads back as empty after
    // the code under test calls clear().
    QString value;
    QString text() const override { return value; }
    void clear() override { value.clear(); }
};

// A media host with fixed English texts and plain colours, installed for the test's scope (and
// removed again afterwards, so a later test sees no host unless it installs one).
class FakeMediaHost final : public vexo::MediaHost {
public:
    // Ownership passes to vexo::MediaHost. The reference is taken before the move and stays good
    // because only the pointer moves, not the object; do not use it once the host has been
    // uninstalled or replaced.
    static FakeMediaHost& install() {
        auto host = std::make_unique<FakeMediaHost>();
        FakeMediaHost& installed = *host;
        // The qualification is needed, since this class's own install() hides the base function of
        // the same name.
        vexo::MediaHost::install(std::move(host));
        return installed;
    }
    static void uninstall() { vexo::MediaHost::install(nullptr); }

    FakeMediaInsets fakeInsets;
    // Not owned: the test keeps the router alive for as long as the host may hand it out. While
    // null, router() returns null.
    vexo::XRouter* fakeRouter = nullptr;
    // The answer of isWideScreen for every widget, whatever its real size.
    bool wide = false;
    QColor onMediaColor = QColor(0xFFFFFFFF);

    QString cameraError() const override { return "Camera error"; }
    QString failedToAccessCamera() const override { return "Failed to access camera"; }
    QString noCameraFound() const override { return "No camera found"; }
    QString cameraTapToEnableMic() const override { return "Tap to enable microphone"; }
    QString cameraBackground() const override { return "Background"; }
    QString cameraBackgroundOff() const override { return "Off"; }
    QString cameraBackgroundBlur() const override { return "Blur"; }
    QString cameraBackgroundDim() const override { return "Dim"; }
    QString cameraBackgroundStopped() const override { return "Background effect stopped"; }
    QString cameraAccessRationale() const override { return "Allow camera access."; }
    QString openSettings() const override { return "Open Settings"; }
    QString photoAccessTitle() const override { return "Allow access to your photos"; }
    QString allowPhotoAccess() const override { return "Allow Access"; }
    QString limitedPhotosRationale() const override { return "Only selected photos."; }
    QString manage() const override { return "Manage"; }
    QString albums() const override { return "Albums"; }
    QString addACaption() const override { return "Add a caption..."; }
    QString deleteLabel() const override { return "Delete"; }
    QString close() const override { return "Close"; }
    // There is no default case, so compilers that check enum switches can warn when a control is
    // added without a name here.
    QString controlName(vexo::MediaControl control) const override {
        switch (control) {
        case vexo::MediaControl::takePhoto:
            return "Take photo";
        case vexo::MediaControl::recordVideo:
            return "Record video";
        case vexo::MediaControl::stopRecording:
            return "Stop recording";
        case vexo::MediaControl::flipCamera:
            return "Switch camera";
        case vexo::MediaControl::cancel:
            return "Cancel";
        case vexo::MediaControl::done:
            return "Done";
        case vexo::MediaControl::undo:
            return "Undo";
        case vexo::MediaControl::rotate:
            return "Rotate";
        case vexo::MediaControl::mirror:
            return "Mirror";
        case vexo::MediaControl::aspectRatio:
            return "Aspect ratio";
        case vexo::MediaControl::brushPen:
            return "Pen";
        case vexo::MediaControl::brushArrow:
            return "Arrow";
        case vexo::MediaControl::brushMarker:
            return "Marker";
        case vexo::MediaControl::brushNeon:
            return "Neon";
        case vexo::MediaControl::brushEraser:
            return "Eraser";
        case vexo::MediaControl::colourRed:
            return "Red";
        case vexo::MediaControl::colourOrange:
            return "Orange";
        case vexo::MediaControl::colourYellow:
            return "Yellow";
        case vexo::MediaControl::colourGreen:
            return "Green";
        case vexo::MediaControl::colourLightBlue:
            return "Light blue";
        case vexo::MediaControl::colourBlue:
            return "Blue";
        case vexo::MediaControl::colourPurple:
            return "Purple";
        case vexo::MediaControl::colourWhite:
            return "White";
        case vexo::MediaControl::photoItem:
            return "Photo";
        case vexo::MediaControl::videoItem:
            return "Video";
        case vexo::MediaControl::cameraItem:
            return "Camera";
        case vexo::MediaControl::back:
            return "Back";
        }
        // Reached only by a value that has no case above; the name is then a null QString.
        return {};
    }

    QColor brand() const override { return QColor(0xFF2F80ED); }
    QColor onBrand() const override { return Qt::white; }
    QColor scaffold() const override { return Qt::white; }
    QColor surface() const override { return QColor(0xFFF2F2F2); }
    QColor fill() const override { return QColor(0xFFE0E0E0); }
    QColor textPrimary() const override { return Qt::black; }
    QColor textSecondary() const override { return Qt::darkGray; }
    QColor textTertiary() const override { return Qt::gray; }
    QColor destructive() const override { return Qt::red; }
    QColor scrim() const override { return QColor(0x80000000); }
    QColor onMedia() const override { return onMediaColor; }
    QColor mediaHint() const override { return QColor(0xB3FFFFFF); }
    QColor onMediaDestructive() const override { return QColor(0xFFFF453A); }

    // If this family is not installed, Qt substitutes another, and text widths measured in a test
    // change with it.
    QString family() const override { return "DejaVu Sans"; }
    // The size is in points, so its height in pixels depends on the screen's resolution.
    QFont body() const override { return QFont(family(), 15); }
    QFont bodySmall() const override { return QFont(family(), 12); }

    // Not a fake: this is the lifecycle object that vexo::appLifecycle() returns, so state a test
    // changes on it does not go away with this host.
    vexo::AppLifecycle& lifecycle() const override { return vexo::appLifecycle(); }
    // A label in place of a button: the callback is dropped, so clicking it confirms nothing. The
    // parent, when given, owns the label.
    QWidget* confirmButton(std::function<void()>, QWidget* parent) const override {
        return new QLabel("Confirm", parent);
    }
    // Each call makes a new, empty caption that belongs to the caller. The host keeps no pointer
    // to it, so a test has to reach it through the code that asked for it.
    std::unique_ptr<vexo::MediaCaption> captionController() const override {
        return std::make_unique<FakeMediaCaption>();
    }
    // An empty widget with no link to the caption passed in: typing into it changes no text, and
    // the submit callback is never called.
    QWidget* captionField(vexo::MediaCaption&, std::function<void()>, QString,
                          QWidget* parent) const override {
        return new QWidget(parent);
    }
    // Hands the content back unwrapped and leaves its parent as it was, so keyboard insets do not
    // move it.
    QWidget* keyboardInsets(QWidget* content, QWidget*) const override { return content; }
    // The interface wants a mutable reference from a const method, hence the cast. It is well
    // defined because install() creates the host as a non-const object. The reference lives as
    // long as the host.
    vexo::MediaInsets& insets() const override { return const_cast<FakeMediaInsets&>(fakeInsets); }
    bool isWideScreen(const QWidget&) const override { return wide; }
    vexo::XRouter* router() const override { return fakeRouter; }
};

// Installs a fake media host for one scope.
struct ScopedMediaHost {
    // The initialiser does the installing, so declaring the struct is enough. Declare it before
    // the widgets that use the host: locals are destroyed in reverse order, and the widgets then
    // go first.
    FakeMediaHost& host = FakeMediaHost::install();
    // Leaves no host installed, not the one from before, so these scopes must not be nested. A
    // copy of the struct would uninstall at its own end too.
    ~ScopedMediaHost() { FakeMediaHost::uninstall(); }
};

} // namespace tovik::test
