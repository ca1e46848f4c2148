/*
 * Checks how file names, extensions and file kinds are derived from an asset's name, MIME type,
 * asset type and file id. Tables pair the inputs with the expected result, and the reason or the
 * name is traced so that a failing row can be found. The functions under test work on their
 * arguments alone, so the order of rows and tests doesn't matter.
 */
#include "app/models/asset.h"

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

// The file id is fixed to "f1", so an expected name that starts with it shows that the asset had
// no usable name.
Asset asset(AssetType type, std::optional<QString> name, std::optional<QString> mimeType) {
    Asset out;
    out.type = type;
    out.fileId = QStringLiteral("f1");
    out.name = std::move(name);
    out.mimeType = std::move(mimeType);
    return out;
}

TEST(AssetTest, FileNamesComeFromTheNameTheTypeOrTheFileId) {
    struct Case {
        const char* why;
        Asset asset;
        const char* filename;
    };
    // The base is the name, or the file id when the name is missing or empty. A name that has an
    // extension stays as it is; otherwise the MIME type supplies one, and failing that the asset
    // type. So "report" with "application/pdf; charset=binary" loses the parameter, maps to ".pdf"
    // and becomes "report.pdf".
    const Case cases[] = {
        {"MIME type with a parameter",
         asset(AssetType::file, QStringLiteral("report"),
               QStringLiteral("application/pdf; charset=binary")),
         "report.pdf"},
        {"photo without name or type", asset(AssetType::photo, QString(), std::nullopt), "f1.jpg"},
        {"unknown type falls back",
         asset(AssetType::file, std::nullopt, QStringLiteral("application/x-unknown")), "f1.bin"},
        {"video fallback", asset(AssetType::video, std::nullopt, std::nullopt), "f1.mp4"},
        {"sound fallback", asset(AssetType::sound, QStringLiteral("voice"), QString()),
         "voice.m4a"},
        {"a name with an extension is kept",
         asset(AssetType::file, QStringLiteral("song.MP3"), QStringLiteral("application/pdf")),
         "song.MP3"},
        {"a leading dot is no extension",
         asset(AssetType::file, QStringLiteral(".bashrc"), QStringLiteral("text/plain")),
         ".bashrc.txt"},
        {"type in capitals with blanks",
         asset(AssetType::video, QStringLiteral("clip"), QStringLiteral("  VIDEO/QUICKTIME  ")),
         "clip.mov"},
        {"heif is saved as heic",
         asset(AssetType::photo, std::nullopt, QStringLiteral("image/heif")), "f1.heic"},
        {"only the last segment counts",
         asset(AssetType::file, QStringLiteral("v1.2/readme"), QStringLiteral("text/markdown")),
         "v1.2/readme.md"},
        {"Chinese names", asset(AssetType::file, QStringLiteral("报告.文档"), std::nullopt),
         "报告.文档"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(assetFilename(c.asset), QString::fromUtf8(c.filename));
    }
}

TEST(AssetTest, ThumbnailsAreWebpUnlessTheyHaveANamedFile) {
    AssetThumb thumb{QStringLiteral("t9"), {}, {}, {}, QString()};
    EXPECT_EQ(assetThumbFilename(thumb), QStringLiteral("t9.webp"));
    // A thumbnail's name is used only when it has both a base and an extension. "thumb" lacks the
    // extension and ".png" the base, so both give way to the file id with ".webp", where an
    // asset's name would have been completed instead.
    thumb.name = QStringLiteral("thumb");
    EXPECT_EQ(assetThumbFilename(thumb), QStringLiteral("t9.webp"));
    thumb.name = QStringLiteral(".png");
    EXPECT_EQ(assetThumbFilename(thumb), QStringLiteral("t9.webp"));
    thumb.name = QStringLiteral("small.png");
    EXPECT_EQ(assetThumbFilename(thumb), QStringLiteral("small.png"));
}

TEST(AssetTest, ExtensionsOfMimeTypes) {
    EXPECT_EQ(extensionForMimeType(QStringLiteral("image/jpg")), QStringLiteral(".jpg"));
    EXPECT_EQ(extensionForMimeType(QStringLiteral("audio/opus")), QStringLiteral(".ogg"));
    EXPECT_EQ(extensionForMimeType(QStringLiteral(
                  "application/vnd.openxmlformats-officedocument.presentationml.presentation")),
              QStringLiteral(".pptx"));
    // Case is ignored and everything from the semicolon on is cut, so this is looked up as
    // "text/xml".
    EXPECT_EQ(extensionForMimeType(QStringLiteral("Text/XML;q=1")), QStringLiteral(".xml"));
    // A type without a subtype gives no extension rather than an empty one, just like a missing
    // type, and leaves the fallback to the caller.
    EXPECT_EQ(extensionForMimeType(QStringLiteral("image/")), std::nullopt);
    EXPECT_EQ(extensionForMimeType(QString()), std::nullopt);
    EXPECT_EQ(extensionForMimeType(std::nullopt), std::nullopt);
}

TEST(AssetTest, FileKindsByTypeThenByExtension) {
    struct Case {
        const char* name;
        std::optional<QString> mimeType;
        FileKind kind;
    };
    // A MIME type that names an image or video decides before the extension, so "x.mov" sent as
    // image/png is an image. Without a type the extension decides, in either case of letters:
    // "logo.svg" is then a plain file, and "jpg" without a dot has no extension at all.
    const Case cases[] = {
        {"PHOTO.JPG", std::nullopt, FileKind::image},
        {"clip", QStringLiteral("video/mp4"), FileKind::video},
        {"logo.svg", QStringLiteral("image/svg+xml"), FileKind::image},
        {"logo.svg", std::nullopt, FileKind::file},
        {"movie.MKV", std::nullopt, FileKind::video},
        {"shot.heic", QString(), FileKind::image},
        {"x.mov", QStringLiteral("image/png"), FileKind::image},
        {"archive.tar.gz", std::nullopt, FileKind::file},
        {"noext", QStringLiteral("application/pdf"), FileKind::file},
        {"jpg", std::nullopt, FileKind::file},
        {"照片.webp", std::nullopt, FileKind::image},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(fileKindOf(name, c.mimeType), c.kind);
        // The yes-or-no helper must agree with fileKindOf on every row, so a change to one needs
        // the other to follow.
        EXPECT_EQ(isImageFile(name, c.mimeType), c.kind == FileKind::image);
        if (c.kind != FileKind::image) {
            EXPECT_EQ(isVideoFile(name, c.mimeType), c.kind == FileKind::video);
        }
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
