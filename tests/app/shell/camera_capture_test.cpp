// The camera's photo as the application turns it into the WebP it sends: the plug-in's JPEG is
// decoded like every other picture, so a file that is cut short or not a JPEG at all gives no
// photo rather than one with grey rows, and the JPEG goes either way.

#include "app/shell/camera_screen.h"
#include "tests/support/decoded_webp.h"
#include "tests/support/run_task.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using test::runTask;

QByteArray encoded(const char* format) {
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(200, 40, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format);
    return bytes;
}

struct CaptureCase {
    const char* why;
    QByteArray bytes;
    bool normalised;
};

TEST(CameraCaptureNormalise, DecodesThePluginsJpegAsEveryPictureIsDecoded) {
    const QByteArray jpeg = encoded("JPG");
    const CaptureCase cases[] = {
        {"a whole photo", jpeg, true},
        {"a photo cut short", jpeg.left(jpeg.size() * 2 / 3), false},
        {"a PNG where a JPEG should be", encoded("PNG"), false},
    };
    for (const CaptureCase& c : cases) {
        SCOPED_TRACE(c.why);
        QTemporaryDir folder;
        const QString still = folder.filePath(QStringLiteral("still.jpg"));
        QFile file(still);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        vexo::CaptureRecord record;
        record.file.path = still;

        std::optional<QString> webp;
        try {
            webp = runTask(normalizeCameraCapture(record, folder.path()));
        } catch (const std::runtime_error&) {
        }
        const QStringList photos = QDir(folder.path()).entryList({QStringLiteral("*.webp")});
        if (c.normalised) {
            ASSERT_TRUE(webp);
            QFile written(*webp);
            ASSERT_TRUE(written.open(QIODevice::ReadOnly));
            EXPECT_EQ(test::decodedWebP(written.readAll()).size(), QSize(64, 48));
        } else {
            EXPECT_FALSE(webp);
            EXPECT_TRUE(photos.isEmpty()) << "no photo is made of it";
        }
        EXPECT_FALSE(QFile::exists(still)) << "the plug-in's JPEG is read by nobody now";
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
