#pragma once

#include "vexo/src/media/editors/crop_editor.h"
#include "vexo/src/media/editors/crop_image_layer.h"
#include "vexo/src/media/editors/draw_tool.h"
#include "vexo/src/media/editors/editor.h"

#include <QByteArray>
#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tovik::test {

// Where the picture editors open until the compose page hosts them: a screen that owns one
// decoded image, its crop layer and camera, fits the crop above the dial's band, saves the
// snapshot on open, restores it on cancel and renders the output on done (the source, then
// through the crop when the crop holds an edit). Widget tests and the kit gallery use it.
class CropEditorHost final : public QWidget {
public:
    // Decodes `bytes` with the limits for pictures from others; none when they are refused,
    // and then no editor opens.
    static std::unique_ptr<CropEditorHost> open(const QByteArray& bytes, QSize size);
    // Opens over an image already decoded (the kit gallery's fixtures).
    static std::unique_ptr<CropEditorHost> open(QImage image, QSize size);
    ~CropEditorHost() override;

    vexo::CropImageLayer& layer() { return *_layer; }
    vexo::CropCamera& camera() { return _camera; }
    QWidget& presenter() { return *_presenter; }
    QWidget& controls() { return *_controls; }

    // The output after done; none before, and after a cancel.
    const std::optional<QImage>& output() const { return _output; }
    bool isClosed() const { return _closed; }
    QImage renderOutput() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    explicit CropEditorHost(QImage image);
    void fitCamera();

    QImage _image;
    std::unique_ptr<vexo::CropImageLayer> _layer;
    vexo::CropCamera _camera;
    std::unique_ptr<vexo::Editor> _editor;
    QWidget* _presenter = nullptr;
    QWidget* _controls = nullptr;
    std::optional<QImage> _output;
    bool _closed = false;
    vexo::Unsubscribe _unsubscribe;
};

// The draw editor's test host: a screen that owns one decoded image, its crop layer (which a test
// may edit before opening), its drawing and labels and the camera fitting the crop (or the whole
// image) above the controls. Opening saves the snapshots, cancel restores them, done renders the
// output: the source, the strokes, the labels, then through the crop when it holds an edit.
class DrawEditorHost final : public QWidget {
public:
    static std::unique_ptr<DrawEditorHost> open(const QByteArray& bytes, QSize size);
    // `prepareCrop` edits the crop layer before the editor opens (a turned or cropped picture).
    static std::unique_ptr<DrawEditorHost>
    open(QImage image, QSize size, std::function<void(vexo::CropImageLayer&)> prepareCrop = {});
    ~DrawEditorHost() override;

    vexo::CropImageLayer& crop() { return *_crop; }
    vexo::DrawImageLayer& drawing() { return _picture->drawing(); }
    vexo::EntityLayer& entities() { return _picture->entities(); }
    vexo::CropCamera& camera() { return _camera; }
    vexo::DrawTool& tool() { return *_tool; }
    QWidget& presenter() { return *_presenter; }
    QWidget& controls() { return *_controls; }

    const std::optional<QImage>& output() const { return _output; }
    bool isClosed() const { return _tool->isClosed(); }
    QImage renderOutput();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    explicit DrawEditorHost(QImage image, std::function<void(vexo::CropImageLayer&)> prepareCrop);
    void fitCamera();

    std::unique_ptr<vexo::CropImageLayer> _crop;
    std::unique_ptr<vexo::PictureDrawing> _picture;
    vexo::CropCamera _camera;
    std::unique_ptr<vexo::DrawTool> _tool;
    QWidget* _presenter = nullptr;
    QWidget* _controls = nullptr;
    std::optional<QImage> _output;
};

} // namespace tovik::test
