/*
 * Turns clipboard content into something the chat can send. Files win over an image: the image is
 * read only when there are no files, then written to a new temporary file whose path goes to the
 * compose step. The host's `open` is asked again after each clipboard read and after the write,
 * and a closed chat gives false.
 */
#include "app/models/chat_actions/chat_paste.h"

#include "app/core/platform/private_temp_root.h"

#include <QDir>

#include <stdexcept>

namespace tovik {

QString writePastedImage(const PrivateTempRoot& root, const QByteArray& png,
                         std::chrono::microseconds sinceEpoch) {
    const QDir folder(root.folder(PrivateTempRoot::kPaste));
    const QString stem = QStringLiteral("paste_%1").arg(sinceEpoch.count());
    // With the stem "paste_1700" the names run "paste_1700.png", "paste_1700-1.png" and so on to
    // "paste_1700-99.png". After these 100 tries the function throws.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = attempt == 0 ? stem + QStringLiteral(".png")
                                          : QStringLiteral("%1-%2.png").arg(stem).arg(attempt);
        const QString path = folder.filePath(name);
        // `exists` follows links and answers false for a link whose target is missing, so links
        // are tested separately.
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
            continue;
        }
        QString error;
        std::unique_ptr<QFile> file = PrivateTempRoot::createExclusive(path, &error);
        if (!file) {
            continue; // taken between the look and the creation
        }
        // `QFile` buffers writes, so an error such as a full disk may show up only at the flush. A
        // short write counts as a failure too.
        if (file->write(png) != png.size() || !file->flush()) {
            // The reason is read before the close and the removal, and the partial file is removed
            // so that it isn't left behind.
            const QString reason = file->errorString();
            file->close();
            QFile::remove(path);
            throw std::runtime_error("cannot write the pasted image: " + reason.toStdString());
        }
        file->close();
        return path;
    }
    throw std::runtime_error("no free name for the pasted image");
}

QCoro::Task<bool> ChatPaste::attempt() {
    const auto self = vexo::weak(this);
    QList<vexo::XClipboardFile> files = co_await _host.readFiles();
    if (!self || !_host.open()) {
        co_return false;
    }
    if (!files.isEmpty()) {
        co_await _host.sendFiles(std::move(files));
        co_return true;
    }
    std::optional<QByteArray> image = co_await _host.readImage();
    // `self` is tested first, since `_host` belongs to this object and can't be read once it is
    // gone.
    if (!self || !image || image->isEmpty() || !_host.open()) {
        co_return false;
    }
    const QString path = _host.writeImage(*image);
    if (!self || !_host.open()) {
        co_return false;
    }
    co_await _host.composeImage(path);
    co_return true;
}

} // namespace tovik
