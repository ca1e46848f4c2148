#pragma once

// The camera screen's controls: the shutter, the photo/video switch, the background choice, the
// microphone banner, the round buttons and the corner guideline. The painters draw into a given
// box and are table-tested on their own; the widgets hold the state and the input.

#include "vexo/src/media/camera/camera_page_model.h"

#include <QColor>
#include <QPointer>
#include <QSizeF>
#include <QVariantAnimation>
#include <QWidget>

#include <array>
#include <functional>

class QPainter;

namespace vexo {

class ReaderSpot;

// The shutter: a ring 3 wide around a 64 × 64 shape, a white disc for photos, a red disc for
// videos and a small red rounded square while recording.
struct ShutterPainter {
    static constexpr double kSide = 76;

    CameraButtonState state = CameraButtonState::photo;
    QColor onMedia;
    QColor destructive;

    void paint(QPainter& painter, QSizeF size) const;
    // The inner shape's rectangle and corner radius in a box of `kSide`.
    static QRectF shapeRect(CameraButtonState state);
    static double shapeRadius(CameraButtonState state);
};

// The corner brackets drawn over a preview without a flight.
struct CameraGuidelinePainter {
    QColor color;
    void paint(QPainter& painter, QSizeF size) const;
};

// The microphone banner's four bars at `phase` (0 to 1).
struct WaveformPainter {
    double phase = 0;
    QColor color;
    void paint(QPainter& painter, QSizeF size) const;
    // Bar i's height share of the box.
    static double barShare(int bar, double phase);
};

// The background choice: a translucent pill with the title and the three choices (off, blur,
// dim), the chosen one on an amber pill, and a ring while it has the keyboard focus.
struct BackgroundChoicePainter {
    static constexpr double kHeight = 32;
    static constexpr double kPadding = 4;
    static constexpr double kOptionPadding = 12;

    QString title;
    std::array<QString, 3> labels;
    int selected = 0;
    bool focused = false;
    QFont font;
    QColor onMedia;

    void paint(QPainter& painter, QSizeF size) const;
    // The width the pill needs.
    double width() const;
    // Each choice's box, left to right.
    std::array<QRectF, 3> optionRects() const;
};

// The background choice over the camera: a click on a choice picks it; with the keyboard focus
// (Tab) the arrow keys, Home and End move the choice.
class CameraBackgroundPicker final : public QWidget {
public:
    explicit CameraBackgroundPicker(QWidget* parent = nullptr);
    void setChoice(XCameraEffect effect);
    XCameraEffect choice() const { return _choice; }
    void setOnChoose(std::function<void(XCameraEffect)> onChoose) {
        _onChoose = std::move(onChoose);
    }
    QSize sizeHint() const override;
    // Where a click picks `effect`.
    QRectF optionRect(XCameraEffect effect) const;
    // The choices in their order on screen.
    static constexpr std::array<XCameraEffect, 3> kChoices{XCameraEffect::none, XCameraEffect::blur,
                                                           XCameraEffect::dim};

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    BackgroundChoicePainter painter() const;
    void choose(int index);
    // The choices as assistive technology reads them; the keys stay with the picker.
    std::array<ReaderSpot*, 3> _spots{};

    XCameraEffect _choice = XCameraEffect::none;
    std::function<void(XCameraEffect)> _onChoose;
};

// The shutter. A tap and a long press (a right click) run their handlers when set.
class CameraButton final : public QWidget {
public:
    explicit CameraButton(QWidget* parent = nullptr);
    void setState(CameraButtonState state);
    CameraButtonState state() const { return _state; }
    void setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }
    void setOnLongPress(std::function<void()> onLongPress) {
        _onLongPress = std::move(onLongPress);
    }
    QSize sizeHint() const override {
        return {int(ShutterPainter::kSide), int(ShutterPainter::kSide)};
    }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CameraButtonState _state = CameraButtonState::photo;
    std::function<void()> _onTap;
    std::function<void()> _onLongPress;
    bool _pressed = false;
};

// "PHOTO" and "VIDEO", the selected one centred in amber; a tap asks for the other, a drag
// slides between them and asks for the one it ends nearer (or flicks towards).
class PhotoVideoSwap final : public QWidget {
public:
    static constexpr int kOptionWidth = 80;
    static constexpr int kHeight = 32;

    explicit PhotoVideoSwap(QWidget* parent = nullptr);
    void setPhoto(bool isPhoto);
    void setOnChange(std::function<void(bool isPhoto)> onChange) {
        _onChange = std::move(onChange);
    }
    double slide() const { return _slide; }
    QSize sizeHint() const override { return {2 * kOptionWidth, kHeight}; }

    // Which mode a drag that ends at `slide` with `velocity` (pixels a second, right positive)
    // selects.
    static bool dragSelectsPhoto(double slide, double velocity);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void animateTo(double target);
    // "PHOTO" and "VIDEO" for the keyboard and assistive technology.
    std::array<ReaderSpot*, 2> _spots{};

    bool _isPhoto = true;
    double _slide = 0;
    std::function<void(bool)> _onChange;
    QVariantAnimation _animation;
    std::optional<QPointF> _dragStart;
    double _slideAtPress = 0;
    bool _dragged = false;
    qint64 _lastMoveMs = 0;
    double _lastX = 0;
    double _velocity = 0;
};

// "Tap to enable microphone" with a moving waveform.
class MicPermissionBanner final : public QWidget {
public:
    MicPermissionBanner(QString text, std::function<void()> onTap, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString _text;
    std::function<void()> _onTap;
    QVariantAnimation _phase;
};

// A round button over the preview: a cross that closes or two arrows that flip.
class CameraCircleButton final : public QWidget {
public:
    enum class Icon { close, flip };
    CameraCircleButton(Icon icon, QWidget* parent = nullptr);
    void setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }
    QSize sizeHint() const override { return {44, 44}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Icon _icon;
    std::function<void()> _onTap;
};

} // namespace vexo
