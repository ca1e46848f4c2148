#include "app/widgets/rich_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

// The formatting of a rich text as the message views see it: entities and the links' runs.
struct Shape {
    QString text;
    TextSpanEntities entities;
    std::vector<std::pair<int, QString>> linkRuns; // start, address

    friend bool operator==(const Shape&, const Shape&) = default;
};

Shape shapeOf(const Rich& rich) {
    Shape shape{rich.text(), rich.entities(), {}};
    for (const auto& run : rich.runs()) {
        if (run.link) {
            shape.linkRuns.emplace_back(run.start, run.link->url);
        }
    }
    return shape;
}

QClipboard& system() {
    return *QGuiApplication::clipboard();
}

// "Hi @Ann, see our docs: **now**", with a mention, a named link and a bold run.
Rich formattedMessage() {
    const QString text = QStringLiteral("Hi @Ann, see our docs now");
    return Rich(text,
                {TextSpanEntity::mention(3, 7, 1001),
                 TextSpanEntity::link(13, 21, QStringLiteral("https://example.com/docs")),
                 TextSpanEntity::decoration(22, 25, TextSpanDecorationType::bold)},
                QList<UrlMatch>{});
}

class RichClipboardTest : public ::testing::Test {
protected:
    ~RichClipboardTest() override { system().clear(); }
    RichClipboard clipboard;
};

TEST_F(RichClipboardTest, CopyAndPasteInsideTheApplicationKeepsTheFormatting) {
    const Rich message = formattedMessage();
    clipboard.copy(message);
    // Outside the application there is only the text, the named link's address after it.
    EXPECT_EQ(system().text(),
              QStringLiteral("Hi @Ann, see our docs (https://example.com/docs) now"));
    const auto pasted = clipboard.paste();
    ASSERT_TRUE(pasted);
    EXPECT_EQ(shapeOf(*pasted), shapeOf(message));
    EXPECT_FALSE(shapeOf(*pasted).linkRuns.empty());
}

TEST_F(RichClipboardTest, TextFromElsewherePastesPlain) {
    clipboard.copy(formattedMessage());
    system().setText(QStringLiteral("copied in another program"));
    const auto pasted = clipboard.paste();
    ASSERT_TRUE(pasted);
    EXPECT_EQ(shapeOf(*pasted), (Shape{"copied in another program", {}, {}}));
}

TEST_F(RichClipboardTest, OnlyTheTextDecidesWhetherTheFormattingComesBack) {
    const Rich message = formattedMessage();
    clipboard.copy(message);
    const QString copied = system().text();
    system().setText(QStringLiteral("something else"));
    system().setText(copied);
    EXPECT_EQ(shapeOf(*clipboard.paste()), shapeOf(message));
}

TEST_F(RichClipboardTest, AnEmptyClipboardPastesNothing) {
    EXPECT_EQ(clipboard.paste(), std::nullopt);
    clipboard.copy(formattedMessage());
    system().clear();
    EXPECT_EQ(clipboard.paste(), std::nullopt);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
