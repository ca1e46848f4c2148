/*
 * Checks how message text is broken into lines, where the boxes of highlights, monospace runs and
 * links fall, and what is painted behind them. A test builds a layout from sample text, sets a
 * width through metrics() or layOut(), and only then reads lines or boxes, since these belong to
 * the width last used. Widths are measured with the message font itself, so the checks do not rest
 * on one particular font.
 */
#include "app/core/design/design_colors.h"
#include "app/widgets/message/message_text_layout.h"
#include "tests/app/widgets/message/message_samples.h"

#include <QImage>
#include <QPainter>

#include <cmath>
#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

// Marks are character ranges whose end is just past the last character.
MessageTextLayout::Content plainContent(std::vector<TextRange> marks = {}) {
    MessageTextLayout::Content content;
    content.textColor = Qt::black;
    content.linkColor = Qt::blue;
    content.style = designText().message(16);
    content.marks = std::move(marks);
    return content;
}

// Compares red, green and blue one by one and leaves alpha out. The tolerance takes up the
// rounding of blended colours.
bool nearColor(const QColor& a, const QColor& b, int tolerance = 3) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

TEST(MessageTextLayoutTest, LaysOutOncePerWidth) {
    MessageTextLayout text(test::sampleRich(QStringLiteral("one two three four five six seven")),
                           plainContent());
    const BubbleTextMetrics wide = text.metrics(1000);
    EXPECT_EQ(text.textLayout().lineCount(), 1);
    EXPECT_DOUBLE_EQ(wide.lastLineWidth, wide.longestLineWidth);
    EXPECT_DOUBLE_EQ(wide.height, text.lineHeight());
    // Asking for another width breaks the same object into lines again, so textLayout() now
    // describes the narrow layout and `wide` is just a copy of the earlier numbers.
    const BubbleTextMetrics narrow = text.metrics(80);
    EXPECT_GT(text.textLayout().lineCount(), 2);
    EXPECT_DOUBLE_EQ(narrow.height, text.textLayout().lineCount() * text.lineHeight());
    EXPECT_LE(narrow.longestLineWidth, 80);
    EXPECT_DOUBLE_EQ(text.laidOutWidth(), 80);
}

TEST(MessageTextLayoutTest, AHitAcrossTwoLinesHasOneBoxPerLine) {
    const QString words = QStringLiteral("alpha beta gamma delta");
    // Characters 6 to 16 are "beta gamma", with the end not included.
    MessageTextLayout text(test::sampleRich(words), plainContent({{6, 16}}));
    // "alpha beta " on the first line, "gamma delta" on the second.
    const double firstLine = QFontMetricsF(designText().message(16).font())
                                 .horizontalAdvance(QStringLiteral("alpha beta gamm"));
    // One less than the width of "alpha beta gamm", so "gamma" cannot fit and moves to the second
    // line as a whole, which splits the hit.
    text.layOut(firstLine - 1);
    ASSERT_GE(text.textLayout().lineCount(), 2);
    const auto boxes = text.boxesOf(text.spans().hitRanges.front());
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_LT(boxes[0].bottom(), boxes[1].top() + 0.01);
    EXPECT_NEAR(boxes[1].left(), 0, 0.01);

    // The fills reach 2 beyond the text on both sides, at the highlight's strength.
    designColors().setPalette(Palette::light());
    QImage image(300, 100, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    text.paint(
        painter, QPointF(10, 10),
        {Qt::black, Qt::blue, Qt::transparent, Palette::light().matchHighlight, Qt::black, 0.5});
    // Painting is ended before the pixels are read.
    painter.end();
    const QColor expected = blendOver(withAlpha(Palette::light().matchHighlight, 0.5), Qt::white);
    // The text was painted at (10, 10), so the boxes are shifted by 10. The second box starts at
    // 0, which puts this point at x 9, inside the overhang of 2.
    const QPointF leftEdge(10 + boxes[1].left() - 1, 10 + boxes[1].center().y());
    EXPECT_TRUE(nearColor(image.pixelColor(leftEdge.toPoint()), expected))
        << image.pixelColor(leftEdge.toPoint()).name().toStdString();
    // Four to the left of the box, at x 6, is past the overhang, so the white background must be
    // untouched.
    const QPointF beyond(10 + boxes[1].left() - 4, 10 + boxes[1].center().y());
    EXPECT_EQ(image.pixelColor(beyond.toPoint()), QColor(Qt::white));
}

TEST(MessageTextLayoutTest, MonospaceRunOverThreeLinesHasThreeFills) {
    const QString code = QStringLiteral("let a = 1;\nlet b = 2;\nlet c = 3;");
    const TextSpanEntities mono{
        TextSpanEntity::decoration(0, code.size(), TextSpanDecorationType::monospace)};
    MessageTextLayout text(test::sampleRich(code, {}, mono), plainContent());
    // Wide enough that only the two line breaks in the text split it.
    text.layOut(400);
    EXPECT_EQ(text.textLayout().lineCount(), 3);
    ASSERT_EQ(text.spans().monoBoxes.size(), 3u);
    // The one monospace run was split into a range per line, so each range yields a single box.
    for (const TextRange& range : text.spans().monoBoxes) {
        EXPECT_EQ(text.boxesOf(range).size(), 1u);
    }
    // Each line starts with the 4-wide blank.
    const auto first = text.boxesOf(text.spans().monoBoxes.front());
    const QTextLine line = text.textLayout().lineAt(0);
    // Positions 0 and 1 enclose the blank itself. The fill starts at 0 and so covers the blank as
    // well.
    EXPECT_NEAR(line.cursorToX(1) - line.cursorToX(0), 4, 0.5);
    EXPECT_NEAR(first.front().left(), 0, 0.01);
}

TEST(MessageTextLayoutTest, LinksAreFoundUnderThePointer) {
    const QString words = QStringLiteral("go to example.com now");
    MessageTextLayout::Content content = plainContent();
    int taps = 0;
    content.onLinkTap = [&taps](const RichLink&) { ++taps; };
    // "example.com" takes up characters 6 to 17 of the text. The match is given ready made, so no
    // link detection takes part.
    MessageTextLayout text(
        test::sampleRich(words, {UrlMatch{6, 17, QStringLiteral("https://example.com")}}),
        std::move(content));
    text.layOut(1000);
    const auto box = text.boxesOf({6, 17}).front();
    LinkTapRecognizer* link = text.linkAt(box.center());
    ASSERT_NE(link, nullptr);
    link->tap();
    EXPECT_EQ(taps, 1);
    // Three misses: on the word "go" before the link, far to the right of the text, and three line
    // heights down, below the single line.
    EXPECT_EQ(text.linkAt(QPointF(2, box.center().y())), nullptr);
    EXPECT_EQ(text.linkAt(QPointF(box.right() + 200, box.center().y())), nullptr);
    EXPECT_EQ(text.linkAt(QPointF(box.center().x(), text.lineHeight() * 3)), nullptr);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
