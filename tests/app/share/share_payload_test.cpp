/*
 * Feeds hand-built channel values to the share payload parser and checks what comes out, then
 * sorts parsed items into texts and files. Parsing is strict about kinds but lenient about
 * absence: null or missing optional fields pass, while one value of the wrong kind throws for the
 * whole payload. Classification is tested on items built directly, so it does not depend on the
 * parser.
 */
#include "app/share/share_payload.h"

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

// A field left out is still present in the map, holding null, so these items test null values. The
// "no path" case builds its own map because there the key itself has to be missing.
vexo::Value fileItem(vexo::Value path, vexo::Value name = nullptr, vexo::Value mime = nullptr,
                     vexo::Value size = nullptr) {
    return vexo::ValueMap{{QStringLiteral("path"), std::move(path)},
                          {QStringLiteral("name"), std::move(name)},
                          {QStringLiteral("mimeType"), std::move(mime)},
                          {QStringLiteral("sizeBytes"), std::move(size)}};
}

vexo::Value payloadWith(vexo::ValueList items) {
    return vexo::ValueMap{{QStringLiteral("items"), std::move(items)}};
}

TEST(SharePayload, NullAndEmptyAnswersAreAnEmptyPayload) {
    // Three ways to say nothing: a null answer, a map without keys, and a map whose keys hold
    // null.
    for (const vexo::Value& answer :
         {vexo::Value(), vexo::Value(vexo::ValueMap{}),
          vexo::Value(vexo::ValueMap{{QStringLiteral("items"), nullptr},
                                     {QStringLiteral("conversationId"), nullptr}})}) {
        const SharePayload payload = SharePayload::fromMap(answer);
        EXPECT_TRUE(payload.items.empty()) << vexo::describe(answer).toStdString();
        EXPECT_FALSE(payload.conversationId.has_value());
    }
}

TEST(SharePayload, ReadsItemsInHostOrderWithTheirFields) {
    vexo::ValueMap answer{
        {QStringLiteral("items"),
         vexo::ValueList{vexo::ValueMap{{QStringLiteral("text"), QStringLiteral("hello")}},
                         fileItem(QStringLiteral("/d/a b.jpg"), QStringLiteral("Holiday.jpg"),
                                  QStringLiteral("image/jpeg"), std::int64_t{12}),
                         fileItem(QStringLiteral("/d/notes"))}},
        {QStringLiteral("conversationId"), QStringLiteral("G-7")}};
    const SharePayload payload = SharePayload::fromMap(answer);
    ASSERT_EQ(payload.items.size(), 3U);
    EXPECT_EQ(std::get<ShareTextItem>(payload.items[0]).text, QStringLiteral("hello"));
    // The expected item has a path, a name and a type but no size: the host's 12 is accepted
    // without showing up here.
    EXPECT_EQ(std::get<ShareFileItem>(payload.items[1]),
              (ShareFileItem{QStringLiteral("/d/a b.jpg"), QStringLiteral("Holiday.jpg"),
                             QStringLiteral("image/jpeg")}));
    // The null name is read as an empty string, and the display name then falls back to the last
    // part of the path: "/d/notes" shows as "notes".
    const auto& bare = std::get<ShareFileItem>(payload.items[2]);
    EXPECT_EQ(bare.name, QString());
    EXPECT_EQ(bare.displayName(), QStringLiteral("notes"));
    EXPECT_EQ(payload.conversationId, QStringLiteral("G-7"));
}

// Each answer has a single thing wrong with it, so a case that stops throwing points at one check.
// Even the size, which the parsed items above do not show, must be a number.
TEST(SharePayload, AValueOfAnotherKindFailsTheWholePayload) {
    const struct {
        const char* what;
        vexo::Value answer;
    } cases[] = {
        {"number under path", payloadWith({fileItem(std::int64_t{42})})},
        {"no path", payloadWith({vexo::ValueMap{{QStringLiteral("name"), QStringLiteral("x")}}})},
        {"item not a map", payloadWith({QStringLiteral("/d/a.jpg")})},
        {"name a number", payloadWith({fileItem(QStringLiteral("/a"), std::int64_t{1})})},
        {"mime a bool", payloadWith({fileItem(QStringLiteral("/a"), nullptr, true)})},
        {"size a string",
         payloadWith({fileItem(QStringLiteral("/a"), nullptr, nullptr, QStringLiteral("12"))})},
        {"items a map", vexo::ValueMap{{QStringLiteral("items"), vexo::ValueMap{}}}},
        {"conversation a number", vexo::ValueMap{{QStringLiteral("conversationId"), 5}}},
        {"answer a list", vexo::ValueList{}},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(SharePayload::fromMap(c.answer), SharePayloadError) << c.what;
    }
}

TEST(SharePayload, ClassifyKeepsNonEmptyTextsAndGivesFilesTheirKinds) {
    // The kinds come from different hints: "clip.mp4" has only its extension, "scan" has no
    // extension and relies on its MIME type, and "x" is known by the separate name "report.pdf".
    const std::vector<ShareItem> items{
        ShareTextItem{QStringLiteral("first")},
        ShareTextItem{QString()},
        ShareFileItem{QStringLiteral("/d/clip.mp4"), QString(), std::nullopt},
        ShareFileItem{QStringLiteral("/d/scan"), QString(), QStringLiteral("image/png")},
        ShareFileItem{QStringLiteral("/d/x"), QStringLiteral("report.pdf"), std::nullopt},
        ShareTextItem{QStringLiteral("second")},
    };
    const ClassifiedShareItems classified = classifyShareItems(items);
    // The empty text is dropped, and the other two keep their order although files stood between
    // them.
    EXPECT_EQ(classified.texts, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    ASSERT_EQ(classified.files.size(), 3U);
    EXPECT_EQ(classified.files[0].kind, FileKind::video);
    EXPECT_EQ(classified.files[1].kind, FileKind::image);
    EXPECT_EQ(classified.files[2].kind, FileKind::file);
    EXPECT_EQ(classified.files[2].name(), QStringLiteral("report.pdf"));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
