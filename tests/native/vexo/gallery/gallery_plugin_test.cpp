#include "native/vexo/gallery/gallery_plugin.h"
#include "tests/native/vexo/test_media.h"
#include "tests/support/file_bytes.h"
#include "tests/support/run_task.h"
#include "vexo/src/channels/channel_errors.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <gtest/gtest.h>

namespace orvane {
namespace {
namespace TOVIK_UNITY_ID {

using tovik::test::runTask;
using vexo::Value;
using vexo::ValueList;
using vexo::ValueMap;

QImage picture(QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A Pictures and a Videos folder of generated files, each a minute older than the one listed
// before it, so that the newest-first order is known:
//   Pictures/newest.jpg (EXIF 6, stored 80 × 60), Videos/clip.mp4, Pictures/Screenshots/shot.png,
//   Pictures/Trip/beach.jpg, Pictures/Trip/hill.png, Pictures/huge.png (declares 60000²),
// and what must stay out: a hidden folder, a link to a system folder, text named x.jpg.
class GalleryPluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        QDir(home.path()).mkpath(QStringLiteral("Pictures/Screenshots"));
        QDir(home.path()).mkpath(QStringLiteral("Pictures/Trip"));
        QDir(home.path()).mkpath(QStringLiteral("Pictures/.hidden"));
        QDir(home.path()).mkpath(QStringLiteral("Videos"));
        write("Pictures/newest.jpg", test::jpegWithOrientation(picture(QSize(80, 60), Qt::red), 6),
              0);
        test::TestVideo clip;
        clip.size = QSize(64, 48);
        clip.frames = 15;
        ASSERT_TRUE(test::writeTestVideo(path("Videos/clip.mp4"), clip));
        age("Videos/clip.mp4", 1);
        write("Pictures/Screenshots/shot.png",
              tovik::test::encodedImage(picture(QSize(40, 30), Qt::green), "PNG"), 2);
        write("Pictures/Trip/beach.jpg",
              test::jpegWithOrientation(picture(QSize(640, 480), Qt::blue), 1), 3);
        write("Pictures/Trip/hill.png",
              tovik::test::encodedImage(picture(QSize(30, 50), Qt::yellow), "PNG"), 4);
        write("Pictures/huge.png", test::lyingPng(QSize(60000, 60000)), 5);
        write("Pictures/.hidden/secret.jpg",
              test::jpegWithOrientation(picture(QSize(8, 8), Qt::red), 1), 0);
        write("Pictures/x.jpg", "just some text, named like a photo", 0);
        ASSERT_TRUE(QFile::link(QStringLiteral("/usr/share/pixmaps"), path("Pictures/system")));
    }

    QString path(const QString& relative) const { return home.filePath(relative); }

    // When a file without a taken date was made: its birth where the file system keeps one,
    // unless its modification time is older (a copy that kept its original's time).
    static std::int64_t madeMs(const QString& file) {
        const QFileInfo info(file);
        const std::int64_t modified = info.lastModified().toMSecsSinceEpoch();
        return info.birthTime().isValid()
                   ? std::min<std::int64_t>(info.birthTime().toMSecsSinceEpoch(), modified)
                   : modified;
    }

    // Writes a file whose modification time lies `minutesOld` minutes before the newest one.
    void write(const QString& relative, const QByteArray& bytes, int minutesOld) {
        ASSERT_TRUE(test::writeBytes(path(relative), bytes));
        age(relative, minutesOld);
    }
    void age(const QString& relative, int minutesOld) {
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            file.setFileTime(newest.addSecs(-60 * minutesOld), QFileDevice::FileModificationTime));
    }

    std::shared_ptr<GalleryPlugin> start(gallery::LibraryRoots roots) {
        auto plugin = std::make_shared<GalleryPlugin>(
            GalleryPlugin::Settings{std::move(roots), std::chrono::milliseconds(300)});
        plugin->registerWith(registrar);
        return plugin;
    }
    std::shared_ptr<GalleryPlugin> start() {
        return start({path(QStringLiteral("Pictures")), path(QStringLiteral("Videos"))});
    }

    Value call(const QString& method, const Value& arguments = {}) {
        return runTask(vexo::MethodChannel(messengers.app(), QStringLiteral("vexo/gallery"))
                           .invoke(method, arguments));
    }
    ValueList list(const QString& method, const Value& arguments = {}) {
        const Value answer = call(method, arguments);
        const ValueList* items = vexo::toList(answer);
        return items ? *items : ValueList{};
    }
    QStringList albumNames(const QString& filter) {
        QStringList names;
        for (const Value& album : list(QStringLiteral("albums"), ValueMap{{"filter", filter}})) {
            names << QStringLiteral("%1:%2")
                         .arg(vexo::stringArg(album, QStringLiteral("name")).value_or("?"))
                         .arg(vexo::intArg(album, QStringLiteral("count")).value_or(-1));
        }
        return names;
    }
    ValueList assets(ValueMap arguments) { return list(QStringLiteral("assets"), arguments); }
    // The file names of a page, through "resolveFile".
    QStringList names(const ValueList& page) {
        QStringList found;
        for (const Value& asset : page) {
            const Value file = call(QStringLiteral("resolveFile"),
                                    ValueMap{{"assetId", vexo::stringArg(asset, "id").value()}});
            found << QFileInfo(vexo::toString(file).value_or(QString())).fileName();
        }
        return found;
    }
    QString idOf(const QString& fileName) {
        const ValueList all = assets(ValueMap{{"start", 0}, {"end", 100}});
        const QStringList files = names(all);
        const auto index = files.indexOf(fileName);
        return index < 0 ? QString() : vexo::stringArg(all[index], "id").value();
    }

    void expectError(const QString& method, const Value& arguments, const char* code,
                     const char* message) {
        SCOPED_TRACE(vexo::describe(arguments).toStdString());
        try {
            call(method, arguments);
            ADD_FAILURE() << "no error";
        } catch (const vexo::PlatformException& error) {
            EXPECT_EQ(error.code(), QString::fromLatin1(code));
            EXPECT_EQ(error.error().message.value_or(QString()), QString::fromLatin1(message));
        }
    }

    QTemporaryDir home;
    QDateTime newest = QDateTime::currentDateTimeUtc().addSecs(-3600);
    vexo::MessengerPair messengers;
    PluginRegistrar registrar{messengers.host()};
};

TEST_F(GalleryPluginTest, ListsTheFoldersNewestFirstAndLeavesOutWhatIsNotMedia) {
    auto plugin = start();
    EXPECT_EQ(call(QStringLiteral("permission")), Value("granted"));
    EXPECT_EQ(call(QStringLiteral("requestPermission")), Value("granted"));
    EXPECT_EQ(call(QStringLiteral("openSettings")), Value());
    EXPECT_EQ(call(QStringLiteral("presentLimitedLibraryPicker")), Value());

    const ValueList all = assets(ValueMap{{"start", 0}, {"end", 200}});
    EXPECT_EQ(names(all), (QStringList{"newest.jpg", "clip.mp4", "shot.png", "beach.jpg",
                                       "hill.png", "huge.png"}));
    EXPECT_EQ(all, assets(ValueMap{{"albumId", "recents"}, {"start", 0}, {"end", 200}}));
    EXPECT_EQ(vexo::intArg(all[0], "created_ms"), newest.toMSecsSinceEpoch());

    // The EXIF 6 photo reports its sides turned; the clip its length; pictures no duration.
    EXPECT_EQ(all[0], Value(ValueMap{{"id", vexo::stringArg(all[0], "id").value()},
                                     {"kind", "image"},
                                     {"duration_ms", Value()},
                                     {"width", 60},
                                     {"height", 80},
                                     {"created_ms", newest.toMSecsSinceEpoch()}}));
    EXPECT_EQ(vexo::stringArg(all[1], "kind"), QStringLiteral("video"));
    EXPECT_EQ(vexo::intArg(all[1], "duration_ms"), 1500);
    EXPECT_EQ(vexo::intArg(all[1], "width"), 64);
    EXPECT_EQ(vexo::intArg(all[5], "width"), 60000);
    // Ids are opaque digests, not paths.
    EXPECT_FALSE(vexo::stringArg(all[0], "id")->contains(QLatin1Char('/')));
}

// Recents lists pictures by when they were made: the date the camera wrote into a photo, else
// the file's birth. Editing a file later (a newer modification time) moves nothing.
TEST_F(GalleryPluginTest, RecentsFollowWhenAPictureWasMadeNotWhenItWasLastChanged) {
    QDir(home.path()).mkpath(QStringLiteral("Made"));
    // Written as they are: each file's modification time is its birth until it is edited.
    const auto put = [&](const QString& relative, const QByteArray& bytes) {
        ASSERT_TRUE(test::writeBytes(path(relative), bytes));
    };
    put("Made/first.png", tovik::test::encodedImage(picture(QSize(8, 8), Qt::red), "PNG"));
    if (!QFileInfo(path("Made/first.png")).birthTime().isValid()) {
        GTEST_SKIP() << "this file system keeps no birth times";
    }
    // The clock that stamps files moves in ticks of some milliseconds: a file written right after
    // another may share its birth, so each is written again until it is born later.
    const auto writeBornAfter = [&](const QString& earlier, const QString& relative,
                                    const QByteArray& bytes) {
        do {
            QFile::remove(path(relative));
            QThread::msleep(2);
            put(relative, bytes);
        } while (madeMs(path(relative)) <= madeMs(path(earlier)));
    };
    writeBornAfter("Made/first.png", "Made/second.png",
                   tovik::test::encodedImage(picture(QSize(8, 8), Qt::green), "PNG"));
    write("Made/taken.jpg",
          test::jpegTakenAt(picture(QSize(8, 8), Qt::blue), "2019:05:06 07:08:09"), 0);
    writeBornAfter("Made/second.png", "Made/unreadable_date.jpg",
                   test::jpegTakenAt(picture(QSize(8, 8), Qt::blue), "2019:13:45 99:08:09"));
    // first.png is edited after all of them were made.
    QFile edited(path("Made/first.png"));
    ASSERT_TRUE(edited.open(QIODevice::ReadWrite));
    ASSERT_TRUE(edited.setFileTime(QDateTime::currentDateTimeUtc().addSecs(600),
                                   QFileDevice::FileModificationTime));
    edited.close();

    auto plugin = start({path(QStringLiteral("Made")), QString()});
    const ValueList all = assets(ValueMap{{"start", 0}, {"end", 200}});
    EXPECT_EQ(names(all),
              (QStringList{"unreadable_date.jpg", "second.png", "first.png", "taken.jpg"}));
    ASSERT_EQ(all.size(), 4U);
    EXPECT_EQ(vexo::intArg(all[1], "created_ms"), madeMs(path("Made/second.png")));
    EXPECT_EQ(vexo::intArg(all[2], "created_ms"), madeMs(path("Made/first.png")));
    // The camera's date names no zone: it is the local time where the picture was taken.
    EXPECT_EQ(vexo::intArg(all[3], "created_ms"),
              QDateTime(QDate(2019, 5, 6), QTime(7, 8, 9)).toMSecsSinceEpoch());
}

TEST_F(GalleryPluginTest, AlbumsFollowTheFilter) {
    auto plugin = start();
    EXPECT_EQ(albumNames("any"), (QStringList{"Recents:6", "Videos:1", "Screenshots:1", "Trip:2"}));
    EXPECT_EQ(albumNames("video"), (QStringList{"Recents:1", "Videos:1"}));
    EXPECT_EQ(albumNames("image"), (QStringList{"Recents:5", "Screenshots:1", "Trip:2"}));
    // No filter lists everything.
    EXPECT_EQ(list(QStringLiteral("albums")).size(), 4U);

    const ValueList albums = list(QStringLiteral("albums"), ValueMap{{"filter", "any"}});
    const QString trip = vexo::stringArg(albums[3], "id").value();
    EXPECT_EQ(names(assets(ValueMap{{"albumId", trip}, {"start", 0}, {"end", 200}})),
              (QStringList{"beach.jpg", "hill.png"}));
    EXPECT_EQ(names(assets(ValueMap{{"albumId", "screenshots"}, {"start", 0}, {"end", 9}})),
              (QStringList{"shot.png"}));
    EXPECT_EQ(names(assets(ValueMap{{"albumId", "videos"}, {"start", 0}, {"end", 9}})),
              (QStringList{"clip.mp4"}));
    // An unknown album lists Recents.
    EXPECT_EQ(assets(ValueMap{{"albumId", "nope"}, {"start", 0}, {"end", 9}}).size(), 6U);
}

TEST_F(GalleryPluginTest, ALibraryWithoutVideosListsNoAlbumUnderVideo) {
    auto plugin = start({path(QStringLiteral("Pictures/Trip")), QString()});
    EXPECT_EQ(albumNames("video"), QStringList());
    EXPECT_EQ(albumNames("any"), QStringList{"Recents:2"});
}

TEST_F(GalleryPluginTest, PagesAreClampedSlices) {
    auto plugin = start();
    struct Case {
        ValueMap arguments;
        QStringList expected;
    };
    const Case cases[] = {
        {ValueMap{{"start", 0}}, {}},
        {ValueMap{{"start", 10}, {"end", 5}}, {}},
        {ValueMap{{"start", -5}, {"end", 3}}, {"newest.jpg", "clip.mp4", "shot.png"}},
        {ValueMap{{"start", 4}, {"end", 99}}, {"hill.png", "huge.png"}},
        {ValueMap{{"start", 1.0}, {"end", 2.5}}, {}}, // a fraction is no integer: end 0
        {ValueMap{{"filter", "image"}, {"start", 1}, {"end", 3}}, {"shot.png", "beach.jpg"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(vexo::describe(c.arguments).toStdString());
        EXPECT_EQ(names(assets(c.arguments)), c.expected);
    }
}

// Upright stripes of equal width in these colours, from left to right.
QImage stripes(QSize size, const std::vector<QColor>& colours) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    const int count = int(colours.size());
    for (int i = 0; i < count; ++i) {
        const int left = size.width() * i / count;
        painter.fillRect(left, 0, size.width() * (i + 1) / count - left, size.height(), colours[i]);
    }
    return image;
}

// Which of red, green and blue a JPEG shows at a point given as fractions of its sides.
QString colourAt(const QImage& image, QPointF at) {
    const QColor colour =
        image.pixelColor(int(at.x() * (image.width() - 1)), int(at.y() * (image.height() - 1)));
    const auto strong = [](int value) { return value > 160; };
    const auto weak = [](int value) { return value < 96; };
    if (strong(colour.red()) && weak(colour.green()) && weak(colour.blue())) {
        return QStringLiteral("red");
    }
    if (strong(colour.green()) && weak(colour.red()) && weak(colour.blue())) {
        return QStringLiteral("green");
    }
    if (strong(colour.blue()) && weak(colour.red()) && weak(colour.green())) {
        return QStringLiteral("blue");
    }
    return QStringLiteral("mixed");
}

TEST_F(GalleryPluginTest, ThumbnailsAreSquareJpegsFromTheMiddleOfTheUprightPicture) {
    // 90 × 30 in red, green and blue thirds.
    write("Pictures/thirds.png",
          tovik::test::encodedImage(stripes(QSize(90, 30), {Qt::red, Qt::green, Qt::blue}), "PNG"),
          6);
    // Stored 60 × 40, red left and blue right, to be turned upright (EXIF 6): 40 × 60, red above
    // blue.
    write("Pictures/turned.jpg",
          test::jpegWithOrientation(stripes(QSize(60, 40), {Qt::red, Qt::blue}), 6), 7);
    auto plugin = start();
    expectError(QStringLiteral("thumbnail"),
                ValueMap{{"assetId", idOf("beach.jpg")}, {"sizePx", 200.5}}, "bad_args",
                "missing assetId/sizePx");
    expectError(QStringLiteral("thumbnail"), ValueMap{{"sizePx", 200}}, "bad_args",
                "missing assetId/sizePx");
    expectError(QStringLiteral("thumbnail"),
                ValueMap{{"assetId", "../../../etc/passwd"}, {"sizePx", 200}}, "not_found",
                "no asset for id");
    expectError(QStringLiteral("thumbnail"),
                ValueMap{{"assetId", idOf("huge.png")}, {"sizePx", 200}}, "encode_failed",
                "thumbnail unavailable");

    using Sample = std::pair<QPointF, const char*>;
    struct Case {
        const char* file;
        int sizePx;
        QSize expected;
        std::vector<Sample> shows;
    };
    const Case cases[] = {
        {"beach.jpg", 240, {240, 240}, {}}, // 640 × 480: its middle square
        // Only the middle third, to the edges of the square.
        {"thirds.png", 24, {24, 24}, {{{0.05, 0.5}, "green"}, {{0.95, 0.5}, "green"}}},
        // Turned before its middle is taken: red above, blue below, each across the square.
        {"turned.jpg",
         40,
         {40, 40},
         {{{0.1, 0.1}, "red"}, {{0.9, 0.1}, "red"}, {{0.1, 0.9}, "blue"}, {{0.9, 0.9}, "blue"}}},
        {"hill.png", 200, {30, 30}, {}}, // 30 × 50: never enlarged
        {"clip.mp4", 24, {24, 24}, {}},  // a video's first frame
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Value answer = call(QStringLiteral("thumbnail"),
                                  ValueMap{{"assetId", idOf(c.file)}, {"sizePx", c.sizePx}});
        const QImage decoded =
            QImage::fromData(vexo::bytesArg(answer, "bytes").value_or(QByteArray()), "JPEG");
        EXPECT_EQ(decoded.size(), c.expected);
        EXPECT_EQ(QSize(int(vexo::intArg(answer, "width").value_or(0)),
                        int(vexo::intArg(answer, "height").value_or(0))),
                  c.expected);
        for (const auto& [at, colour] : c.shows) {
            EXPECT_EQ(colourAt(decoded, at), QLatin1String(colour))
                << "at " << at.x() << ", " << at.y();
        }
    }
}

TEST_F(GalleryPluginTest, ResolveFileAnswersTheIndexedOriginalOnly) {
    auto plugin = start();
    const QString beach = idOf("beach.jpg");
    EXPECT_EQ(call(QStringLiteral("resolveFile"), ValueMap{{"assetId", beach}}),
              Value(QFileInfo(path("Pictures/Trip/beach.jpg")).canonicalFilePath()));
    expectError(QStringLiteral("resolveFile"), Value(), "bad_args", "missing assetId");
    expectError(QStringLiteral("resolveFile"), ValueMap{{"assetId", "../Trip/beach.jpg"}},
                "not_found", "no asset for id");
    // Swapped for a link to another file before the index noticed: refused, not followed.
    ASSERT_TRUE(QFile::remove(path("Pictures/Trip/beach.jpg")));
    ASSERT_TRUE(QFile::link(path("Pictures/Trip/hill.png"), path("Pictures/Trip/beach.jpg")));
    expectError(QStringLiteral("resolveFile"), ValueMap{{"assetId", beach}}, "no_resource",
                "asset has no readable resource");
}

TEST_F(GalleryPluginTest, AnotherPageReadsNoFolderOrFileAgain) {
    auto plugin = start();
    EXPECT_EQ(assets(ValueMap{{"start", 0}, {"end", 3}}).size(), 3U);
    const int folders = plugin->foldersRead();
    EXPECT_EQ(folders, 4); // Pictures, Screenshots, Trip and Videos
    EXPECT_EQ(plugin->filesRead(), 3);
    EXPECT_EQ(assets(ValueMap{{"start", 3}, {"end", 6}}).size(), 3U);
    EXPECT_EQ(assets(ValueMap{{"start", 0}, {"end", 6}}).size(), 6U);
    EXPECT_EQ(plugin->foldersRead(), folders);
    EXPECT_EQ(plugin->filesRead(), 6);
}

class GalleryChangesTest : public GalleryPluginTest {
protected:
    void listen() {
        subscription = vexo::EventChannel(messengers.app(), QStringLiteral("vexo/gallery/changes"))
                           .listen(Value(), {.onEvent =
                                                 [this](const Value& event) {
                                                     EXPECT_TRUE(event.isNull());
                                                     ++events;
                                                 },
                                             .onError = {},
                                             .onDone = {}});
    }
    // Twenty photos written within 100 ms into Trip.
    void copyBurst() {
        const QByteArray photo = test::jpegWithOrientation(picture(QSize(16, 16), Qt::red), 1);
        for (int i = 0; i < 20; ++i) {
            ASSERT_TRUE(
                test::writeBytes(path(QStringLiteral("Pictures/Trip/burst%1.jpg").arg(i)), photo));
            QThread::msleep(4);
        }
    }
    // Lets the quiet period pass twice and the rescan finish.
    void waitPastQuiet() {
        tovik::test::waitUntil([] { return false; }, std::chrono::milliseconds(1200));
    }

    vexo::EventSubscription subscription;
    int events = 0;
};

TEST_F(GalleryChangesTest, ABurstOfCopiesIsOneEventAfterTheIndexCaughtUp) {
    auto plugin = start();
    listen();
    EXPECT_EQ(call(QStringLiteral("permission")), Value("granted"));
    EXPECT_EQ(assets(ValueMap{{"start", 0}, {"end", 200}}).size(), 6U);
    const int folders = plugin->foldersRead();

    copyBurst();
    waitPastQuiet();
    EXPECT_EQ(events, 1);
    EXPECT_EQ(assets(ValueMap{{"start", 0}, {"end", 200}}).size(), 26U);
    // Only Trip changed, so only Trip was read again.
    EXPECT_EQ(plugin->foldersRead(), folders + 1);
}

TEST_F(GalleryChangesTest, NoEventBeforeAPermissionCall) {
    auto plugin = start();
    listen();
    EXPECT_EQ(assets(ValueMap{{"start", 0}, {"end", 200}}).size(), 6U);
    copyBurst();
    waitPastQuiet();
    EXPECT_EQ(events, 0);
    // The index still caught up.
    EXPECT_EQ(assets(ValueMap{{"start", 0}, {"end", 200}}).size(), 26U);
}

TEST_F(GalleryChangesTest, TheFoldersAreLeftAloneWhileNobodyListens) {
    auto plugin = start();
    listen();
    EXPECT_EQ(call(QStringLiteral("permission")), Value("granted"));
    EXPECT_EQ(assets(ValueMap{{"start", 0}, {"end", 200}}).size(), 6U);
    const int folders = plugin->foldersRead();

    // The picker closed: nobody listens, and nothing watches or reads the folders.
    subscription.cancel();
    call(QStringLiteral("openSettings"));
    copyBurst();
    waitPastQuiet();
    EXPECT_EQ(plugin->foldersRead(), folders);
    // The next question finds the library as it is now, reading only the folder that changed.
    EXPECT_EQ(assets(ValueMap{{"start", 0}, {"end", 200}}).size(), 26U);
    EXPECT_EQ(plugin->foldersRead(), folders + 1);
    EXPECT_EQ(events, 0);

    // A new listener hears of changes again.
    listen();
    call(QStringLiteral("openSettings"));
    write("Pictures/Trip/late.jpg", test::jpegWithOrientation(picture(QSize(16, 16), Qt::red), 1),
          0);
    EXPECT_TRUE(tovik::test::waitUntil([&] { return events == 1; }, std::chrono::seconds(10)));
    EXPECT_EQ(assets(ValueMap{{"start", 0}, {"end", 200}}).size(), 27U);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace orvane
