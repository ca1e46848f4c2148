// Pictures from other users: which bytes are decoded at all and at what size, how the cache
// shares, keeps and evicts them, and how a remote picture whose cached file vanished comes back.

#include "app/widgets/image_cache.h"
#include "app/widgets/image_decoder.h"
#include "app/widgets/image_providers.h"
#include "tests/support/run_task.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>
#include <webp/encode.h>

using namespace tovik;
using tovik::test::runTask;

namespace {
namespace TOVIK_UNITY_ID {

// The buffer writes straight into the byte array, so the picture becomes a complete file in memory
// and no test needs a file on disk for it.
QByteArray encoded(const QImage& image, const char* format, int quality = 90) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// A new QImage has uninitialised pixels, so it is filled before use. RGB32 takes four bytes a
// pixel, which the cache tests rely on when they count in frames.
QImage filled(QSize size, QColor color) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// Encodes with libwebp directly rather than through Qt. The conversion matters because
// WebPEncodeRGBA expects the bytes in the order R, G, B, A, and the row length is passed because
// QImage may pad its rows.
QByteArray webp(QSize size) {
    QImage image = filled(size, Qt::green).convertToFormat(QImage::Format_RGBA8888);
    std::uint8_t* out = nullptr;
    const std::size_t length = WebPEncodeRGBA(image.constBits(), image.width(), image.height(),
                                              static_cast<int>(image.bytesPerLine()), 80, &out);
    // Copies the result, since libwebp allocated the output and it has to be given back with
    // WebPFree.
    QByteArray bytes(reinterpret_cast<const char*>(out), static_cast<qsizetype>(length));
    WebPFree(out);
    return bytes;
}

// The CRC-32 that PNG puts at the end of each chunk, worked out bit by bit without a table. It
// starts from all ones and is inverted at the end, as the format demands.
quint32 crc32Of(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        // The cast keeps a byte of 0x80 or more from being sign-extended where char is signed,
        // which would disturb the upper 24 bits.
        crc ^= static_cast<unsigned char>(byte);
        for (int bit = 0; bit < 8; ++bit) {
            // The bracket is all ones when the lowest bit is set and zero otherwise, so the
            // polynomial is mixed in only for a set bit, without a branch.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// Lays out one PNG chunk: length, type, data, checksum, with both numbers big-endian. A 13-byte
// IHDR starts with 00 00 00 0D and takes 25 bytes in all, since the length counts the data alone.
QByteArray pngChunk(const char* type, const QByteArray& data) {
    QByteArray chunk;
    chunk.append(char(data.size() >> 24)).append(char(data.size() >> 16));
    chunk.append(char(data.size() >> 8)).append(char(data.size()));
    // The checksum covers type and data but not the length, so these two are joined first. The
    // type has to be exactly four characters.
    const QByteArray typed = QByteArray(type, 4) + data;
    chunk.append(typed);
    const quint32 crc = crc32Of(typed);
    chunk.append(char(crc >> 24)).append(char(crc >> 16)).append(char(crc >> 8)).append(char(crc));
    return chunk;
}

// A few hundred bytes that declare a 60000 x 60000 picture: 14 GB once decoded.
QByteArray decompressionBomb() {
    // The last three bytes stay zero: the standard compression and filter methods, and no
    // interlacing.
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(60000, header.data());
    qToBigEndian<quint32>(60000, header.data() + 4);
    header[8] = 8; // bit depth
    header[9] = 6; // RGBA
    // One row of the declared picture would need 1 + 60000 x 4 = 240001 bytes, so these 4096 are
    // not even the first. The header alone makes the picture huge.
    QByteArray rows(4096, '\0');
    const QByteArray idat = qCompress(rows).mid(4); // zlib stream without Qt's length prefix
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", idat) +
           pngChunk("IEND", {});
}

// Sniffing and decoding are checked on the same bytes, so the two cannot disagree. What the
// sniffer does not know must also be refused by the decoder, even a BMP that Qt's own reader would
// accept.
TEST(ImageDecoder, ReadsOnlyTheFourFormatsBySignature) {
    const QImage picture = filled({40, 20}, Qt::red);
    // Qt writes no GIF: the smallest one there is, a single pixel.
    const QByteArray gif = QByteArray::fromHex("474946383961010001008000"
                                               "00ffffff00000021f90401000000002c000000"
                                               "00010001000002024401003b");
    struct Case {
        const char* name;
        QByteArray bytes;
        std::optional<ImageFormat> format;
        QSize size;
    };
    const std::vector<Case> cases{
        {"jpeg", encoded(picture, "jpeg"), ImageFormat::jpeg, {40, 20}},
        {"png", encoded(picture, "png"), ImageFormat::png, {40, 20}},
        {"gif", gif, ImageFormat::gif, {1, 1}},
        {"webp", webp({40, 20}), ImageFormat::webp, {40, 20}},
        {"bmp, which Qt would read", encoded(picture, "bmp"), std::nullopt, {}},
        {"svg text", QByteArray("<svg xmlns='http://www.w3.org/2000/svg'/>"), std::nullopt, {}},
        {"empty", QByteArray(), std::nullopt, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sniffImageFormat(c.bytes), c.format) << c.name;
        if (c.format) {
            EXPECT_EQ(decodeImage(c.bytes).size(), c.size) << c.name;
        } else {
            // Unknown and empty input ends in an exception, not in a null image that a caller
            // might take for a picture.
            EXPECT_THROW(decodeImage(c.bytes), ImageDecodeError) << c.name;
        }
    }
}

// The scale is the larger of the two side ratios, but at most 1. For 1000 x 500 in a 100 x 100 box
// the ratios are 0.1 and 0.2, so 0.2 gives 200 x 100: the box is covered and one side hangs over.
TEST(ImageDecoder, CoversTheBoxWithoutEnlarging) {
    struct Case {
        QSize intrinsic, box, expected;
    };
    const std::vector<Case> cases{
        {{1000, 500}, {100, 100}, {200, 100}},  {{50, 50}, {100, 100}, {50, 50}},
        {{4000, 3000}, {300, 225}, {300, 225}}, {{3000, 4000}, {300, 225}, {300, 400}},
        {{120, 60}, {100, 100}, {120, 60}}, // covering would need 200 x 100
    };
    for (const auto& c : cases) {
        EXPECT_EQ(coverSize(c.intrinsic, c.box), c.expected) << c.intrinsic.width();
    }
    // The decoders themselves deliver that size.
    const QImage photo = filled({1000, 500}, Qt::blue);
    // Each format is decoded on its own, because a decoder could ignore the box while coverSize
    // still calculates correctly.
    for (const auto& bytes : {encoded(photo, "jpeg"), encoded(photo, "png"), webp({1000, 500})}) {
        EXPECT_EQ(decodeImage(bytes, {.coverBox = QSize(100, 100)}).size(), QSize(200, 100));
    }
}

// The exact reason is compared as well as the exception type, so a picture refused for some other
// cause does not pass.
TEST(ImageDecoder, RefusesBombsAndTruncatedFilesBeforeDecoding) {
    const QByteArray jpeg = encoded(filled({400, 300}, Qt::darkCyan), "jpeg");
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* reason;
    };
    // The bomb is stopped by its declared side, not by its missing rows. The two cut JPEGs must be
    // reported as truncated instead of yielding a partly filled picture.
    const std::vector<Case> cases{
        {"png declaring 60000 x 60000", decompressionBomb(), "image side beyond the limit"},
        {"jpeg cut in half", jpeg.left(jpeg.size() / 2), "jpeg truncated"},
        {"jpeg cut after its header", jpeg.left(200), "jpeg truncated"},
    };
    for (const auto& c : cases) {
        try {
            decodeImage(c.bytes);
            // Reached only if nothing was thrown. An exception of another type is not caught below
            // and fails the test too.
            ADD_FAILURE() << c.name << " decoded";
        } catch (const ImageDecodeError& error) {
            EXPECT_STREQ(error.what(), c.reason) << c.name;
        }
    }
    // Within the side limit but past the decoded-bytes limit.
    const QByteArray big = encoded(filled({2000, 2000}, Qt::gray), "png");
    // A side of 2000 is well under 16384, but 2000 x 2000 pixels at four bytes are 16 million
    // bytes against a limit of one million.
    EXPECT_THROW(decodeImage(big, {.limits = {.maxSide = 16384, .maxDecodedBytes = 1'000'000}}),
                 ImageDecodeError);
}

// A one-pixel frame on a logical screen of `screen`: for a large screen Qt's reader reports the
// frame's size, but it decodes into a picture of the screen's.
QByteArray gifWithScreen(QSize screen) {
    QByteArray gif = QByteArray::fromHex("474946383961010001008000"
                                         "00ffffff00000021f90401000000002c000000"
                                         "00010001000002024401003b");
    // The screen's width and height follow the six-byte signature as little-endian 16-bit numbers.
    // The frame's own size further back is left at one pixel.
    qToLittleEndian<quint16>(quint16(screen.width()), gif.data() + 6);
    qToLittleEndian<quint16>(quint16(screen.height()), gif.data() + 8);
    return gif;
}

// A limit checked against the frame would see one pixel and let every one of these through. The
// cases hold the side limit, the byte limit and the box to the screen instead.
TEST(ImageDecoder, HoldsAGifToItsScreenNotItsFirstFrame) {
    struct Case {
        const char* name;
        QSize screen;
        std::optional<QSize> box;
        std::optional<QSize> decoded; // none: refused
    };
    // The first screen has only 20000 pixels, so the side alone condemns it, while the second
    // would need 1024 million bytes at four a pixel. In the box, 5000 x 4000 scales by 50 / 4000 =
    // 0.0125 to 62.5 x 50, rounded to 63 x 50.
    const std::vector<Case> cases{
        {"a screen past the side limit", {1, 20000}, std::nullopt, std::nullopt},
        {"a screen past the bytes limit", {16000, 16000}, std::nullopt, std::nullopt},
        // Qt reports the frame's size for a screen this large, and would decode 100 MB.
        {"a screen shown in a box", {5000, 4000}, QSize(50, 50), QSize(63, 50)},
        {"a screen at its own size", {300, 200}, std::nullopt, QSize(300, 200)},
    };
    for (const auto& c : cases) {
        try {
            const QImage image = decodeImage(gifWithScreen(c.screen), {.coverBox = c.box});
            // If a picture that should be refused decodes after all, its size is compared with an
            // empty optional and the check fails.
            EXPECT_EQ(std::optional<QSize>(image.size()), c.decoded) << c.name;
        } catch (const ImageDecodeError& error) {
            EXPECT_FALSE(c.decoded) << c.name << ": " << error.what();
        }
    }
}

// A picture that takes no decoding: a 4K frame of one colour.
class FrameProvider final : public ImageProvider {
public:
    explicit FrameProvider(int id, QSize size = {3840, 2160}) : _id(id), _size(size) {}
    // The key holds the id and not the size, so a frame of another size needs an id of its own.
    QString cacheKey() const override { return QStringLiteral("frame:%1").arg(_id); }
    QString debugLabel() const override { return cacheKey(); }
    // Never suspends, so the frame is made in one go, with no file or network involved.
    QCoro::Task<QImage> load() const override { co_return filled(_size, Qt::white); }

private:
    int _id;
    QSize _size;
};

// A frame takes 3840 x 2160 x 4 = 33177600 bytes and the cap is three and a half of them. Three
// fit and a fourth would not, so from the fourth on each arrival pushes out one entry.
TEST(ImageCache, EvictionKeepsDecodedBytesUnderTheCapWhileFramesStreamIn) {
    EXPECT_EQ(ImageCache::kDefaultMaxBytes, 314'572'800);
    const std::int64_t frameBytes = filled({3840, 2160}, Qt::white).sizeInBytes();
    ImageCache cache(3 * frameBytes + frameBytes / 2);
    for (int i = 0; i < 12; ++i) {
        runTask(cache.obtain(std::make_shared<FrameProvider>(i)));
        EXPECT_LE(cache.currentBytes(), cache.maxBytes()) << i;
        // The exact count also catches a cache that drops more than it has to.
        EXPECT_EQ(cache.entryCount(), std::min(i + 1, 3)) << i;
    }
    // The least recently used went first; touching one keeps it past the next arrival.
    EXPECT_FALSE(cache.peek(FrameProvider(8)));
    // Frames 9, 10 and 11 are left, and this peek counts as a use. That makes 10 the oldest, so 10
    // and not 9 gives way to frame 12.
    EXPECT_TRUE(cache.peek(FrameProvider(9)));
    runTask(cache.obtain(std::make_shared<FrameProvider>(12)));
    EXPECT_TRUE(cache.peek(FrameProvider(9)));
    EXPECT_FALSE(cache.peek(FrameProvider(10)));
    // Lowering the cap trims at once; a picture larger than the cap is shown but not kept.
    cache.setMaxBytes(frameBytes);
    EXPECT_EQ(cache.entryCount(), 1);
    // 4000 x 4000 x 4 = 64 million bytes, almost twice the lowered cap. The caller still gets the
    // picture.
    const QImage huge =
        runTask(cache.obtain(std::make_shared<FrameProvider>(99, QSize(4000, 4000))));
    EXPECT_EQ(huge.size(), QSize(4000, 4000));
    EXPECT_FALSE(cache.peek(FrameProvider(99)));
    EXPECT_LE(cache.currentBytes(), cache.maxBytes());
}

// The file service as the kit sees it: files in a folder, fetched on demand, counted.
class FakeFiles final : public ImageFiles {
public:
    explicit FakeFiles(QByteArray picture) : _picture(std::move(picture)) {}

    QCoro::Task<QString> ensureFile(ImageFileRef file, std::int64_t, ImageFileKind) override {
        // Counted before the failure check, so failed attempts show up in ensureCalls too.
        ++ensureCalls;
        if (fail) {
            throw std::runtime_error("download failed");
        }
        const QString path = _dir.filePath(file.fileId);
        // Trusts its own record and does not look at the disk. Once a test deletes the file, the
        // path still comes back with nothing behind it, until invalidateLocation is called.
        if (!located.contains(file.fileId)) {
            ++downloads;
            // The file is closed at the end of this block, so the bytes are written out before the
            // path is handed over.
            QFile out(path);
            out.open(QIODevice::WriteOnly);
            out.write(_picture);
            located.insert(file.fileId);
        }
        co_return path;
    }
    void invalidateLocation(const QString& fileId) override {
        // Forgets the location only. The next ensureFile for this id then writes the file again
        // and counts another download.
        ++invalidations;
        located.remove(fileId);
    }
    QString pathOf(const QString& fileId) const { return _dir.filePath(fileId); }

    int ensureCalls = 0;
    int downloads = 0;
    int invalidations = 0;
    bool fail = false;
    QSet<QString> located;

private:
    // Removes the folder with all its files when the service is destroyed.
    QTemporaryDir _dir;
    QByteArray _picture;
};

// The file id also serves as the name. FakeFiles looks only at the id and stores the picture as it
// is, so key and kind can differ between providers without changing what is loaded.
std::shared_ptr<const RemoteImageProvider> remote(const std::shared_ptr<FakeFiles>& files,
                                                  const QString& fileId, QByteArray key = "k1",
                                                  ImageFileKind kind = ImageFileKind::full) {
    return std::make_shared<const RemoteImageProvider>(
        ImageFileRef{fileId, fileId, std::move(key), "iv", "sum"}, files, 0, kind);
}

// Both requests are made before either is awaited, since a QCoro task starts running when it is
// called. Awaiting the first before making the second would test a finished entry instead of a
// shared request. The providers are taken by value and so live in the coroutine until it ends.
QCoro::Task<std::vector<QImage>> both(ImageCache& cache, ImageProviderPtr a, ImageProviderPtr b) {
    auto first = cache.obtain(std::move(a));
    auto second = cache.obtain(std::move(b));
    std::vector<QImage> images;
    images.push_back(co_await std::move(first));
    images.push_back(co_await std::move(second));
    co_return images;
}

TEST(ImageCache, TwoProvidersOfOneFileShareOneEntry) {
    auto files = std::make_shared<FakeFiles>(encoded(filled({64, 48}, Qt::red), "png"));
    ImageCache cache;
    // Different keys and kinds: still the same picture, fetched and decoded once.
    auto a = remote(files, QStringLiteral("f1"), "key-a", ImageFileKind::full);
    auto b = remote(files, QStringLiteral("f1"), "key-b", ImageFileKind::thumb);
    EXPECT_EQ(a->cacheKey(), b->cacheKey());
    EXPECT_EQ(a->debugLabel(), QStringLiteral("RemoteImageProvider(f1)"));
    const auto images = runTask(both(cache, a, b));
    EXPECT_EQ(files->ensureCalls, 1);
    EXPECT_EQ(cache.entryCount(), 1);
    // This is QImage's own cache key, which is equal only for copies of the same pixel data. Two
    // separate decodes of the file would differ here even though they look alike.
    EXPECT_EQ(images[0].cacheKey(), images[1].cacheKey());
    // Another file is another entry.
    runTask(cache.obtain(remote(files, QStringLiteral("f2"))));
    EXPECT_EQ(cache.entryCount(), 2);
}

TEST(ImageCache, ACachedFileDeletedBehindTheServiceIsFetchedAgain) {
    auto files = std::make_shared<FakeFiles>(encoded(filled({64, 48}, Qt::red), "jpeg"));
    ImageCache cache;
    runTask(cache.obtain(remote(files, QStringLiteral("f1"))));
    ASSERT_EQ(files->downloads, 1);
    // Without this the decoded picture would answer the next request and the missing file would
    // never be noticed.
    cache.clear();
    // The service still lists f1 as present, so its next answer is a path to nothing. The provider
    // has to report that and ask again, which gives one invalidation and a second download.
    QFile::remove(files->pathOf(QStringLiteral("f1")));
    const QImage again = runTask(cache.obtain(remote(files, QStringLiteral("f1"))));
    EXPECT_EQ(again.size(), QSize(64, 48));
    EXPECT_EQ(files->invalidations, 1);
    EXPECT_EQ(files->downloads, 2);
}

// Covers a failure in decoding and one in fetching. A failure that was kept would block a picture
// that could be had a moment later.
TEST(ImageCache, FailuresAreNotKeptAndTheNextRequestTriesAgain) {
    auto bomb = std::make_shared<FakeFiles>(decompressionBomb());
    ImageCache cache;
    EXPECT_THROW(runTask(cache.obtain(remote(bomb, QStringLiteral("b")))), ImageDecodeError);
    EXPECT_EQ(cache.entryCount(), 0);
    // A request left pending after its failure would be joined by later ones instead of being
    // tried again.
    EXPECT_EQ(cache.pendingCount(), 0);

    auto files = std::make_shared<FakeFiles>(encoded(filled({10, 10}, Qt::red), "png"));
    files->fail = true;
    auto cover = std::make_shared<const CoverResizeImage>(remote(files, QStringLiteral("c")), 4, 4);
    // The fetch fails inside the wrapped provider, and the resizing one has to pass that on.
    EXPECT_ANY_THROW(runTask(cache.obtain(cover)));
    files->fail = false;
    EXPECT_EQ(runTask(cache.obtain(cover)).size(), QSize(4, 4));
    // One failed attempt and one that worked. A remembered failure would have left the count at 1.
    EXPECT_EQ(files->ensureCalls, 2);
}

TEST(ImageCache, InlinePreviewsHashASampleAndCompareAllBytes) {
    // Ten bytes: every byte is in both samples. Ten thousand: only the first and last 64.
    QByteArray small(10, 'a');
    // Copies share their bytes until one is written to, so the change below does not reach the
    // original.
    QByteArray smallChanged = small;
    smallChanged[5] = 'b';
    EXPECT_NE(InlineImageProvider::sampleHash(small),
              InlineImageProvider::sampleHash(smallChanged));
    QByteArray large(10'000, 'a');
    QByteArray largeChanged = large;
    // The sample covers bytes 0 to 63 and 9936 to 9999, so a change at 5000 leaves the hash as it
    // was.
    largeChanged[5'000] = 'b';
    EXPECT_EQ(InlineImageProvider::sampleHash(large),
              InlineImageProvider::sampleHash(largeChanged));
    // Equal samples, different bytes: not the same picture.
    const InlineImageProvider a(large);
    const InlineImageProvider b(largeChanged);
    // The key rests on the sample, so it can be equal for different pictures. A lookup must also
    // ask sameImage, or one preview could appear in place of another.
    EXPECT_EQ(a.cacheKey(), b.cacheKey());
    EXPECT_FALSE(a.sameImage(b));
    EXPECT_TRUE(a.sameImage(InlineImageProvider(large)));
    EXPECT_EQ(a.debugLabel(), QStringLiteral("InlineImageProvider(10000 B)"));

    ImageCache cache;
    const QByteArray png = encoded(filled({8, 8}, Qt::red), "png");
    EXPECT_EQ(runTask(cache.obtain(std::make_shared<InlineImageProvider>(png))).size(),
              QSize(8, 8));
    // A new provider object over equal bytes finds the entry: it is the content that counts, not
    // the object.
    EXPECT_TRUE(cache.peek(InlineImageProvider(png)));
}

// Without a file id there is nothing to fetch, so both a missing record and an empty one give a
// null provider, which callers have to check for. No picture is loaded here, so the service can
// hold empty bytes.
TEST(ImageCache, RemoteImageOfNeedsAFileId) {
    auto files = std::make_shared<FakeFiles>(QByteArray());
    EXPECT_EQ(remoteImageOf(std::nullopt, files), nullptr);
    EXPECT_EQ(remoteImageOf(proto::FileInfo{}, files), nullptr);
    proto::FileInfo record;
    record.setFileId(QStringLiteral("abc"));
    const auto provider = remoteImageOf(record, files);
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(provider->file().name, QStringLiteral("abc")); // no name: the file id
    EXPECT_EQ(provider->priority(), 0);
    EXPECT_EQ(provider->kind(), ImageFileKind::full);
}

} // namespace TOVIK_UNITY_ID
} // namespace
