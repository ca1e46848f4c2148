/*
 * Checks which clipboard contents reach the application as an image, as files or as media at all.
 * Each test puts a QMimeData on the application's clipboard and reads it back through XClipboard,
 * whose calls cross the messenger pair to the plug-in registered by the fixture. File tokens come
 * from a callback given to the plug-in, which here refuses one file name. The clipboard is shared
 * by the whole process, so the fixture empties it after each test.
 */
#include "native/vexo/clipboard_plugin.h"
#include "tests/support/run_task.h"
#include "vexo/src/clipboard/x_clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace orvane {
namespace {
namespace TOVIK_UNITY_ID {

using tovik::test::runTask;
using vexo::XClipboard;
using vexo::XClipboardFile;

// Two opposite corners differ in colour, red at the top left and blue at the bottom right, so a
// flipped picture or swapped colour channels would not compare equal.
QImage sampleImage() {
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    image.setPixel(2, 1, qRgb(0, 0, 255));
    return image;
}

QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The plug-in behind the channel, and the application's binding in front of it, over the
// offscreen platform's clipboard.
class ClipboardPluginTest : public ::testing::Test {
protected:
    ClipboardPluginTest() {
        PluginRegistrar registrar(messengers.host());
        plugin->registerWith(registrar);
    }
    ~ClipboardPluginTest() override { QGuiApplication::clipboard()->clear(); }

    // The clipboard takes ownership of the data, so tests allocate it with new and neither delete
    // nor reuse it.
    void put(QMimeData* data) { QGuiApplication::clipboard()->setMimeData(data); }

    // Creates a real file of one byte, since only files that exist are reported, and returns its
    // path.
    QString file(const QString& name) {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("x");
        return path;
    }

    std::optional<QByteArray> image() { return runTask(XClipboard::readImage(&messengers.app())); }
    QList<XClipboardFile> files() { return runTask(XClipboard::readFiles(&messengers.app())); }
    bool hasMedia() { return runTask(XClipboard::hasMedia(&messengers.app())); }

    QTemporaryDir dir;
    vexo::MessengerPair messengers;
    std::shared_ptr<ClipboardPlugin> plugin =
        std::make_shared<ClipboardPlugin>([](const QString& path) -> std::optional<QByteArray> {
            // Refusing b.txt lets a test show that a file without a token is still listed. Other
            // paths get a token made from the path, so a token given to the wrong file would show.
            if (path.endsWith(QLatin1String("b.txt"))) {
                return std::nullopt; // no token for this one
            }
            return QByteArray("token:") + QFile::encodeName(path);
        });
};

TEST_F(ClipboardPluginTest, APngComesBackByteForByte) {
    // Bytes after the image's end are kept too: nothing is decoded.
    const QByteArray png = encoded(sampleImage(), "PNG") + QByteArray("trailing");
    auto* data = new QMimeData;
    data->setData(QStringLiteral("image/png"), png);
    // A second format is offered beside the PNG to show that the PNG is the one taken.
    data->setData(QStringLiteral("image/bmp"), encoded(sampleImage(), "BMP"));
    put(data);
    // The comparison includes the eight bytes of "trailing", which decoding and encoding again
    // would lose.
    EXPECT_EQ(image(), png);
    EXPECT_TRUE(hasMedia());
}

TEST_F(ClipboardPluginTest, AnotherImageFormatBecomesAPngOfTheSamePixels) {
    // The same picture is offered once as encoded BMP bytes and once as a Qt image object, and
    // both must come out as PNG.
    for (const bool asQtImage : {false, true}) {
        SCOPED_TRACE(asQtImage);
        auto* data = new QMimeData;
        if (asQtImage) {
            data->setImageData(sampleImage());
        } else {
            data->setData(QStringLiteral("image/bmp"), encoded(sampleImage(), "BMP"));
        }
        put(data);
        const auto png = image();
        ASSERT_TRUE(png);
        EXPECT_TRUE(png->startsWith("\x89PNG"));
        // The decoded PNG may have another pixel format than the sample, so it is converted before
        // the two are compared.
        EXPECT_EQ(QImage::fromData(*png).convertToFormat(QImage::Format_RGB32), sampleImage());
        EXPECT_TRUE(hasMedia());
    }
}

TEST_F(ClipboardPluginTest, OnlyExistingLocalFilesCountAsFilesInClipboardOrder) {
    const QString a = file(QStringLiteral("a.txt"));
    const QString b = file(QStringLiteral("b.txt"));
    const QString folder = dir.filePath(QStringLiteral("folder"));
    QDir().mkpath(folder);
    auto* data = new QMimeData;
    // Five entries with b.txt deliberately ahead of a.txt, so sorting by name would be noticed.
    // The web link and the path that does not exist drop out; the folder stays, because it exists
    // locally.
    data->setUrls({QUrl::fromLocalFile(b), QUrl(QStringLiteral("https://example.com/x.txt")),
                   QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone.txt"))),
                   QUrl::fromLocalFile(folder), QUrl::fromLocalFile(a)});
    put(data);
    EXPECT_EQ(files(),
              (QList<XClipboardFile>{{b, "b.txt", std::nullopt},
                                     {folder, "folder", "token:" + QFile::encodeName(folder)},
                                     {a, "a.txt", "token:" + QFile::encodeName(a)}}));
    EXPECT_TRUE(hasMedia());
    // Files alone are enough for hasMedia, even though no image can be read.
    EXPECT_EQ(image(), std::nullopt);
}

TEST_F(ClipboardPluginTest, TextAndWebLinksAreNeitherFilesNorImages) {
    const QString a = file(QStringLiteral("a.txt"));
    struct Case {
        const char* name;
        // A function rather than a ready object, because the clipboard takes over what it is given
        // and each case needs data of its own.
        std::function<QMimeData*()> make;
    };
    const Case cases[] = {
        {"empty", [] { return new QMimeData; }},
        {"web link",
         [] {
             auto* data = new QMimeData;
             data->setUrls({QUrl(QStringLiteral("https://example.com"))});
             return data;
         }},
        {"a file URL as plain text",
         [&] {
             auto* data = new QMimeData;
             // The file exists, so only the form differs: a file's address given as text is not a
             // list of URLs and does not count.
             data->setText(QUrl::fromLocalFile(a).toString());
             return data;
         }},
        {"an image that does not decode",
         [] {
             auto* data = new QMimeData;
             // The type promises an image but the bytes are none, so hasMedia has to be false too:
             // the declared type alone is not enough.
             data->setData(QStringLiteral("image/jpeg"), QByteArray("not a jpeg"));
             return data;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put(c.make());
        EXPECT_EQ(image(), std::nullopt);
        EXPECT_TRUE(files().isEmpty());
        EXPECT_FALSE(hasMedia());
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace orvane
