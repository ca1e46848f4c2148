#pragma once

#include "vexo/src/media/media_host.h"

#include <functional>
#include <map>
#include <memory>

namespace tovik {

class ComposerTextController;
class Device;

// The media screens' insets from the device metrics: its view padding, and the system
// keyboard's height (the bottom view inset over the pixel ratio; the emoji panel never counts).
// Before the device exists both read zero and listeners wait for nothing.
class TovikMediaInsets final : public vexo::MediaInsets {
public:
    using DeviceSource = std::function<Device*()>;

    explicit TovikMediaInsets(DeviceSource device);
    ~TovikMediaInsets() override;

    vexo::EdgeInsets viewPadding() const override;
    double keyboardInset() const override;
    vexo::ListenerId addListener(vexo::Listener listener) override;
    void removeListener(vexo::ListenerId id) override;
    int listenerCount() const { return static_cast<int>(_listeners.size()); }

private:
    DeviceSource _device;
    std::uint64_t _nextId = 1;
    // Each listener's subscription to both of the device's emitters.
    std::map<vexo::ListenerId, vexo::Unsubscribe> _listeners;
};

// A caption of the media screens over the composer's text model, which keeps its formatting.
class TovikMediaCaption final : public vexo::MediaCaption {
public:
    TovikMediaCaption();
    ~TovikMediaCaption() override;

    QString text() const override;
    void clear() override;
    ComposerTextController& controller() const { return *_controller; }

private:
    std::unique_ptr<ComposerTextController> _controller;
};

// The application's media host: every member is read at the moment it is asked for, from the
// current language, the palette on screen, the text styles and the device, so the media screens
// follow language and appearance changes without a new host.
class TovikMediaHost final : public vexo::MediaHost {
public:
    explicit TovikMediaHost(std::unique_ptr<TovikMediaInsets> insets);
    ~TovikMediaHost() override;

    QString cameraError() const override;
    QString failedToAccessCamera() const override;
    QString noCameraFound() const override;
    QString cameraTapToEnableMic() const override;
    QString cameraBackground() const override;
    QString cameraBackgroundOff() const override;
    QString cameraBackgroundBlur() const override;
    QString cameraBackgroundDim() const override;
    QString cameraBackgroundStopped() const override;
    QString cameraAccessRationale() const override;
    QString openSettings() const override;
    QString photoAccessTitle() const override;
    QString albums() const override;
    QString allowPhotoAccess() const override;
    QString limitedPhotosRationale() const override;
    QString manage() const override;
    QString addACaption() const override;
    QString deleteLabel() const override;
    QString close() const override;
    QString controlName(vexo::MediaControl control) const override;

    QColor brand() const override;
    QColor onBrand() const override;
    QColor scaffold() const override;
    QColor surface() const override;
    QColor fill() const override;
    QColor textPrimary() const override;
    QColor textSecondary() const override;
    QColor textTertiary() const override;
    QColor destructive() const override;
    QColor scrim() const override;
    QColor onMedia() const override;
    QColor mediaHint() const override;
    QColor onMediaDestructive() const override;

    QString family() const override;
    QFont body() const override;
    QFont bodySmall() const override;

    vexo::AppLifecycle& lifecycle() const override;
    QWidget* confirmButton(std::function<void()> onTap, QWidget* parent) const override;
    std::unique_ptr<vexo::MediaCaption> captionController() const override;
    // Null for a caption another host made.
    QWidget* captionField(vexo::MediaCaption& caption, std::function<void()> onSend, QString hint,
                          QWidget* parent) const override;
    QWidget* keyboardInsets(QWidget* content, QWidget* parent) const override;
    vexo::MediaInsets& insets() const override { return *_insets; }
    bool isWideScreen(const QWidget& widget) const override;
    // The running application's router; none before it boots.
    vexo::XRouter* router() const override;

private:
    std::unique_ptr<TovikMediaInsets> _insets;
};

// Makes the application's media host the process-wide one; `main` calls it first.
void installTovikMediaHost();

} // namespace tovik
