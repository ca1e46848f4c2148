#include "tests/support/read_text.h"

#include <QProcess>
#include <QTemporaryDir>

namespace tovik::test {

namespace {

// Grey, enlarged four times and with the lighter of text and ground made the ground.
QImage preparedForReading(const QImage& picture, bool lightText) {
    QImage grey = picture.convertToFormat(QImage::Format_Grayscale8)
                      .scaled(picture.size() * 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (lightText) {
        grey.invertPixels();
    }
    return grey;
}

bool mostlyDark(const QImage& picture) {
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    qint64 sum = 0;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* line = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x) {
            sum += line[x];
        }
    }
    const qint64 pixels = qint64(grey.width()) * grey.height();
    return pixels > 0 && sum / pixels < 128;
}

} // namespace

std::optional<QString> readText(const QImage& picture) {
    QTemporaryDir folder;
    if (picture.isNull() || !folder.isValid()) {
        return std::nullopt;
    }
    const QString file = folder.filePath(QStringLiteral("text.png"));
    if (!preparedForReading(picture, mostlyDark(picture)).save(file)) {
        return std::nullopt;
    }
    QProcess tesseract;
    // Its threads spin while they wait for work: with several tests reading at once they take
    // every core and each reading runs many times slower. One thread reads a pill at once.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    tesseract.setProcessEnvironment(environment);
    tesseract.start(QStringLiteral("tesseract"),
                    {file, QStringLiteral("-"), QStringLiteral("--psm"), QStringLiteral("6"),
                     QStringLiteral("-l"), QStringLiteral("eng")});
    if (!tesseract.waitForFinished(30'000) || tesseract.exitStatus() != QProcess::NormalExit ||
        tesseract.exitCode() != 0) {
        return std::nullopt;
    }
    return QString::fromUtf8(tesseract.readAllStandardOutput()).simplified();
}

} // namespace tovik::test
