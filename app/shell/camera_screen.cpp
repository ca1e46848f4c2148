#include "app/shell/camera_screen.h"

#include "app/core/platform/private_temp_root.h"
#include "vexo/src/crypto/worker.h"
#include "vexo/src/image/image_decoder.h"
#include "vexo/src/media/camera/camera_capture.h"
#include "vexo/src/media/design.h"
#include "vexo/src/media/exif_orientation.h"
#include "vexo/src/webp/webp_encoder.h"
#include "vexo/src/window/x_sensor.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <stdexcept>

namespace tovik {
namespace {

constexpr double kCaptureQuality = 80;

// The photo's pixels as the encoder takes them, with the orientation to encode them with. Runs
// on a worker: the file is read and decoded there, through the decoder every picture goes
// through, which applies an EXIF orientation when the bytes carry one.
vexo::WebPEncodeInput decodeCapture(const vexo::CaptureRecord& record) {
    QFile source(record.file.path);
    if (!source.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read the photo: " + source.errorString().toStdString());
    }
    const QByteArray jpeg = source.readAll();
    source.close();
    // Its orientation is read from the JPEG's own markers: anything else is no photo of ours.
    if (vexo::sniffImageFormat(jpeg) != vexo::ImageFormat::jpeg) {
        throw std::runtime_error("the photo is not a JPEG");
    }
    const vexo::CapturePlan plan = vexo::planCameraCapture(
        jpeg, record.isFrontCamera, record.physical, record.sensorOrientation);
    QImage pixels;
    try {
        pixels = vexo::decodeImage(plan.decodeAsIs ? jpeg : vexo::stripJpegApp1(jpeg))
                     .convertToFormat(QImage::Format_RGBA8888);
    } catch (const vexo::ImageDecodeError& refused) {
        throw std::runtime_error(std::string("the photo does not decode: ") + refused.what());
    }
    if (pixels.isNull()) {
        throw std::runtime_error("toByteData returned null");
    }
    vexo::WebPEncodeInput input;
    input.rgba = QByteArray(reinterpret_cast<const char*>(pixels.constBits()),
                            qsizetype(pixels.sizeInBytes()));
    input.width = pixels.width();
    input.height = pixels.height();
    input.quality = kCaptureQuality;
    // The position of an encoder orientation plus one is its EXIF number.
    input.orientation = vexo::WebPOrientation(plan.orientation - 1);
    return input;
}

} // namespace

QCoro::Task<QString> normalizeCameraCapture(vexo::CaptureRecord record, QString folder) {
    // The plug-in's copy is read by nobody once this ends: the photo to send exists, or none will.
    const auto dropJpeg = qScopeGuard([jpeg = record.file.path] { QFile::remove(jpeg); });
    auto decoding = vexo::onWorker([record] { return decodeCapture(record); });
    vexo::WebPEncodeInput input = co_await std::move(decoding);
    const auto webp = co_await vexo::encodeWebPOnWorker(std::move(input));
    if (!webp) {
        throw std::runtime_error("WebP encode failed");
    }
    const QString path = QDir(folder).filePath(
        QStringLiteral("capture_%1.webp").arg(QDateTime::currentMSecsSinceEpoch() * 1000));
    QString why;
    auto file = PrivateTempRoot::createExclusive(path, &why);
    if (!file || file->write(*webp) != webp->size() || !file->flush()) {
        if (file) {
            file->close();
            QFile::remove(path);
        }
        throw std::runtime_error("cannot write the photo: " + why.toStdString());
    }
    file->close();
    co_return path;
}

vexo::ScreenFuture<vexo::XMediaPtr> openCameraScreen(std::function<void(vexo::XMediaPtr)> onResult,
                                                     vexo::CameraSession* session,
                                                     vexo::XCameraBackend* backend,
                                                     vexo::CameraCellSource* cell,
                                                     vexo::CameraFilter filter) {
    vexo::CameraPage::Setup setup;
    setup.filter = filter;
    setup.session = session;
    setup.backend = backend;
    setup.cell = cell;
    setup.onResult = std::move(onResult);
    setup.orientation = [] { return vexo::XSensor::orientation(); };
    setup.normalize = [](vexo::CaptureRecord record) -> QCoro::Task<QString> {
        const QString folder = PrivateTempRoot::open().folder(PrivateTempRoot::kCompose);
        co_return co_await normalizeCameraCapture(std::move(record), folder);
    };
    return vexo::MediaScreenPush::push(std::make_shared<vexo::CameraPage>(std::move(setup)));
}

} // namespace tovik
