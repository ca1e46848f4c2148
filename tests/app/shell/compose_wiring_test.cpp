/*
 * Checks captionWireText, which turns a media caption into the text that is sent: whitespace at
 * both ends is cut, a caption with nothing left gives no text at all, and a mention still covers
 * the same characters after the cut.
 */
#include "app/models/composer/composer_text_controller.h"
#include "app/shell/compose_wiring.h"
#include "app/shell/tovik_media_host.h"

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

TEST(ComposeCaption, TheWireTextIsTrimmedWithItsMentionOnTheSameCharacters) {
    struct Case {
        const char* name;
        QString typed;
        std::optional<QString> sent;
    };
    const Case cases[] = {
        {"plain", QStringLiteral("sunset"), QStringLiteral("sunset")},
        {"only spaces", QStringLiteral("   "), std::nullopt},
        {"empty", QString(), std::nullopt},
        {"spaces around", QStringLiteral("  dusk \n"), QStringLiteral("dusk")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TovikMediaCaption caption;
        caption.controller().insertText(c.typed);
        const auto text = captionWireText(caption);
        EXPECT_EQ(text ? std::optional(text->text()) : std::nullopt, c.sent);
    }

    TovikMediaCaption mentioned;
    mentioned.controller().insertText(QStringLiteral("  @bob look"));
    // The span runs from 2 up to but not including 6, the four characters of "@bob". Cutting the
    // two leading spaces must move it to offset 0 and leave its length at 4.
    mentioned.controller().addMentionSpan(2, 6, 42);
    const auto text = captionWireText(mentioned);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), QStringLiteral("@bob look"));
    ASSERT_EQ(text->entities().size(), 1U);
    EXPECT_EQ(text->entities()[0].offset(), 0);
    EXPECT_EQ(text->entities()[0].length(), 4);
    const auto* mention =
        std::get_if<proto::TextEntityEntityMention>(&text->entities()[0].entity());
    ASSERT_TRUE(mention);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
