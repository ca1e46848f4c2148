/*
 * Answers questions about the clipboard's images and files. Each call fetches the clipboard's data
 * anew and passes it to the static readers, which accept null data and depend on nothing but their
 * argument. Images are looked for as PNG first and in other formats second; files are URLs
 * filtered down to paths that exist now.
 */
#include "native/vexo/clipboard_plugin.h"

#include <QBuffer>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>

namespace orvane {
namespace {

const QString kClipboardChannel = QStringLiteral("vexo/clipboard");
const QString kPng = QStringLiteral("image/png");

// The clipboard owns the data and may replace it, so the pointer serves one call and is not kept.
const QMimeData* clipboardData() {
    return QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
}

// An empty array means that the encoding failed.
QByteArray encodePng(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    return image.save(&buffer, "PNG") ? png : QByteArray();
}

// The first image the data holds in a format other than PNG.
QImage otherImage(const QMimeData* data) {
    // Qt's own decoded image goes first; the raw formats are tried only when it is missing or
    // null.
    if (data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        if (!image.isNull()) {
            return image;
        }
    }
    for (const QString& format : data->formats()) {
        // PNG is skipped because both callers test for it before they come here.
        if (format.startsWith(QLatin1String("image/")) && format != kPng) {
            const QImage image = QImage::fromData(data->data(format));
            if (!image.isNull()) {
                return image;
            }
        }
    }
    return {};
}

} // namespace

ClipboardPlugin::ClipboardPlugin(BookmarkMaker bookmark) : _bookmark(std::move(bookmark)) {}

void ClipboardPlugin::registerWith(PluginRegistrar& registrar) {
    vexo::MethodChannel(registrar.messenger(), kClipboardChannel)
        .setMethodCallHandler(
            [weak = weak_from_this()](const vexo::MethodCall& call, vexo::MethodResult result) {
                if (auto self = weak.lock()) {
                    self->handle(call, std::move(result));
                }
            });
}

std::optional<QByteArray> ClipboardPlugin::imageAsPng(const QMimeData* data) {
    if (!data) {
        return std::nullopt;
    }
    if (data->hasFormat(kPng)) {
        // Passed through without decoding.
        return data->data(kPng);
    }
    const QImage image = otherImage(data);
    if (image.isNull()) {
        return std::nullopt;
    }
    // An image that cannot be encoded is reported like no image at all.
    QByteArray png = encodePng(image);
    return png.isEmpty() ? std::nullopt : std::optional<QByteArray>(std::move(png));
}

QStringList ClipboardPlugin::localFiles(const QMimeData* data) {
    QStringList paths;
    if (!data || !data->hasUrls()) {
        return paths;
    }
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) {
            continue;
        }
        const QFileInfo file(url.toLocalFile());
        // The check is made at reading time: a file deleted after it was copied drops out, and the
        // others keep their order.
        if (file.isAbsolute() && file.exists()) {
            paths << file.absoluteFilePath();
        }
    }
    return paths;
}

void ClipboardPlugin::handle(const vexo::MethodCall& call, vexo::MethodResult result) const {
    const QMimeData* data = clipboardData();
    if (call.method == QLatin1String("readImage")) {
        const auto png = imageAsPng(data);
        result.success(png ? vexo::Value(*png) : vexo::Value());
    } else if (call.method == QLatin1String("readFiles")) {
        result.success(readFiles(data));
    } else if (call.method == QLatin1String("hasMedia")) {
        // A PNG is recognised by its format alone; other images are decoded to make sure, but not
        // encoded. The file system is asked only when no image was found.
        const bool image = data && (data->hasFormat(kPng) || !otherImage(data).isNull());
        result.success(image || !localFiles(data).isEmpty());
    } else {
        result.notImplemented();
    }
}

vexo::Value ClipboardPlugin::readFiles(const QMimeData* data) const {
    vexo::ValueList files;
    for (const QString& path : localFiles(data)) {
        vexo::ValueMap entry{{QStringLiteral("path"), vexo::Value(path)},
                             {QStringLiteral("name"), vexo::Value(QFileInfo(path).fileName())}};
        // Without a maker the entries carry just the path and the name.
        if (_bookmark) {
            entry.insertIfPresent(QStringLiteral("bookmark"), _bookmark(path));
        }
        files.emplace_back(std::move(entry));
    }
    return files;
}

} // namespace orvane
