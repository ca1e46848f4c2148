/*
 * Checks text labels placed on a picture, from their data up to their pixels: font size and
 * colours, line layout, the pills behind the lines, painting, and the reuse of painted label
 * images. A label is laid out against the image's size into lines that each hold a text box and a
 * pill; pill edges that nearly agree are snapped together, and one outline path joins the pills.
 * The last test paints the same labels directly and through the kept images and expects matching
 * pictures before and after each change.
 */
#include "tests/support/fake_media_host.h"
#include "tests/support/pictures.h"
#include "vexo/src/media/editors/text_entity.h"
#include "vexo/src/media/editors/text_entity_images.h"
#include "vexo/src/media/editors/text_entity_painter.h"
#include "vexo/src/media/editors/text_pill.h"

#include <QPainter>

#include <functional>
#include <gtest/gtest.h>

using tovik::test::gradientPicture;
using tovik::test::pixelsApart;
using tovik::test::ScopedMediaHost;
using namespace vexo;

namespace {
namespace TOVIK_UNITY_ID {

// Each label takes a new id. The default width of 2000 leaves short texts on one line, so a test
// gets more lines only through line breaks or a smaller width.
TextEntity label(QString text, double width = 2000, TextEntityStyle style = TextEntityStyle::filled,
                 QColor colour = Qt::white) {
    TextEntity e;
    e.id = TextEntity::nextId();
    e.text = std::move(text);
    e.width = width;
    e.style = style;
    e.colour = colour;
    return e;
}

TEST(TextEntityModel, FontSizeAndPadding) {
    ScopedMediaHost host;
    struct Case {
        QSizeF image;
        double size;
        double font;
    };
    // The font grows with `size` from 1/40 to 1/4 of the image's longest side: for 4000 that is
    // 100 + 900 × 0.08 = 172, and 100 and 1000 at the two ends. Turning the image on its side
    // changes nothing. For a longest side of 200 the same rule would give 5 + 45 × 0.5 = 27.5, but
    // 30 is expected, so small images get larger text than the plain proportion.
    for (const Case c : {Case{{4000, 3000}, 0.08, 172}, Case{{3000, 4000}, 0, 100},
                         Case{{4000, 3000}, 1, 1000}, Case{{200, 100}, 0.5, 30}}) {
        SCOPED_TRACE(c.size);
        TextEntity e = label("Hi");
        e.size = c.size;
        EXPECT_DOUBLE_EQ(e.displayFontSize(c.image), c.font);
        TextEntityLayout layout(e, c.image);
        // Padding is rounded down to whole pixels: 0.24 × 172 = 41.28 gives 41.
        EXPECT_DOUBLE_EQ(layout.padding(), std::floor(0.24 * c.font));
    }
}

TEST(TextEntityModel, LooksResolveTheirColours) {
    struct Case {
        TextEntityStyle style;
        QColor colour;
        std::optional<QColor> fill;
        std::optional<QColor> stroke;
        QColor text;
    };
    // An alpha of 191 out of 255 makes the plates about three quarters opaque.
    const QColor blackPlate = QColor::fromRgba(qRgba(0, 0, 0, 191));
    const QColor whitePlate = QColor::fromRgba(qRgba(255, 255, 255, 191));
    const QColor red(0xFFFF3B30);
    const QColor yellow(0xFFFFCC00); // lum about 0.81
    // The label's colour goes to the text in the regular and semi looks, and to the fill or the
    // stroke in the other two, where the text turns black on white and white on red. The semi look
    // picks its plate against the text instead: black behind the bright yellow, white behind the
    // darker red.
    const std::vector<Case> cases{
        {TextEntityStyle::regular, red, std::nullopt, std::nullopt, red},
        {TextEntityStyle::filled, Qt::white, Qt::white, std::nullopt, Qt::black},
        {TextEntityStyle::filled, red, red, std::nullopt, Qt::white},
        {TextEntityStyle::semi, yellow, blackPlate, std::nullopt, yellow},
        {TextEntityStyle::semi, red, whitePlate, std::nullopt, red},
        {TextEntityStyle::stroke, Qt::white, std::nullopt, Qt::white, Qt::black},
        {TextEntityStyle::stroke, red, std::nullopt, red, Qt::white},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.style));
        const TextEntityColors got = resolveTextColors(c.style, c.colour);
        EXPECT_EQ(got.fill.has_value(), c.fill.has_value());
        if (got.fill && c.fill) {
            // Compared as 8-bit channels, because QColor's own equality also looks at the finer
            // 16-bit values it stores.
            EXPECT_EQ(got.fill->rgba(), c.fill->rgba());
        }
        EXPECT_EQ(got.stroke, c.stroke);
        EXPECT_EQ(got.text, c.text);
    }
}

TEST(TextEntityModel, StylesAndAlignmentsCycle) {
    EXPECT_EQ(nextStyle(TextEntityStyle::regular), TextEntityStyle::filled);
    EXPECT_EQ(nextStyle(TextEntityStyle::stroke), TextEntityStyle::regular);
    EXPECT_EQ(nextAlign(TextEntityAlign::left), TextEntityAlign::center);
    EXPECT_EQ(nextAlign(TextEntityAlign::right), TextEntityAlign::left);
    EXPECT_NE(TextEntity::nextId(), TextEntity::nextId());
}

TEST(TextEntityLayoutTest, EmptyTextHasNoPillButOneLine) {
    ScopedMediaHost host;
    TextEntityLayout empty(label(""), QSizeF(4000, 3000));
    TextEntityLayout one(label("Hello"), QSizeF(4000, 3000));
    // An empty text gives no line entries at all, so a caller has to check before taking the first
    // one. The height still counts one line, equal to that of a label with a word in it.
    EXPECT_TRUE(empty.lines().empty());
    EXPECT_TRUE(empty.pillPath().isEmpty());
    EXPECT_GT(empty.size().height(), 0);
    EXPECT_DOUBLE_EQ(empty.size().height(), one.size().height());
    EXPECT_EQ(one.lines().size(), 1u);
}

TEST(TextEntityLayoutTest, LinesBreaksAndNarrowWidths) {
    ScopedMediaHost host;
    const QSizeF image(1000, 800); // font 25 + 225 × 0.08 = 43, padding 10
    TextEntityLayout two(label("top\nbottom line"), image);
    // A fatal check, since the lines below index both entries.
    ASSERT_EQ(two.lines().size(), 2u);
    EXPECT_LT(two.lines()[0].box.bottom(), two.lines()[1].box.bottom());
    // The layout is as wide as the label's own width, even where that is more than the image's
    // 1000.
    EXPECT_DOUBLE_EQ(two.size().width(), 2000);

    // Narrower than the padding on both sides: laid out at width 0, a word a line at most.
    TextEntityLayout narrow(label("one two three", 15), image);
    EXPECT_DOUBLE_EQ(narrow.padding(), 10);
    // The width never drops below the padding on both sides: 15 is less than 2 × 10, so 20 is used
    // and nothing is left for the text.
    EXPECT_DOUBLE_EQ(narrow.size().width(), 20);
    EXPECT_GE(narrow.lines().size(), 3u);

    // An empty line between two keeps the two pills apart (a line height is above 15 px).
    TextEntityLayout gap(label("a\n\nb"), image);
    // The blank line has no entry, so index 1 is the line with "b" and not the empty one between.
    ASSERT_EQ(gap.lines().size(), 2u);
    EXPECT_GE(gap.lines()[1].pill.top() - gap.lines()[0].pill.bottom(), 15);
}

TEST(TextEntityLayoutTest, TrailingSpaceWidensThePillUnlessRightAligned) {
    ScopedMediaHost host;
    const QSizeF image(1000, 800);
    TextEntity plain = label("word", 2000);
    plain.align = TextEntityAlign::left;
    TextEntity spaced = plain;
    spaced.text = "word   ";
    TextEntityLayout a(plain, image);
    TextEntityLayout b(spaced, image);
    ASSERT_EQ(a.lines().size(), 1u);
    ASSERT_EQ(b.lines().size(), 1u);
    // Both labels are left aligned and start at the same edge, so comparing the right edges
    // compares the pill widths.
    EXPECT_GT(b.lines()[0].pill.right(), a.lines()[0].pill.right());
    spaced.align = TextEntityAlign::right;
    TextEntityLayout c(spaced, image);
    // Right aligned, the pill is just the text box plus the padding on each side, with nothing
    // added for the trailing spaces.
    EXPECT_DOUBLE_EQ(c.lines()[0].pill.width(), c.lines()[0].box.width() + 2 * c.padding());
}

TEST(TextPill, SnapsPropagateUpwards) {
    struct Case {
        const char* name;
        std::vector<QRectF> in;
        std::vector<std::pair<double, double>> out; // left, right
    };
    // Edges less than 20 apart move to the outer one, whichever line has it. In the three-line
    // case the middle pill first goes from 0 to -5 to match the last; the first pill's 10 is then
    // 15 away from -5 and follows it. A single pass downwards would have left the first pill at 0.
    const std::vector<Case> cases{
        {"a near-equal pair takes the lower's edges",
         {QRectF(10, 0, 180, 40), QRectF(0, 40, 200, 40)},
         {{0, 200}, {0, 200}}},
        {"a snap three lines down reaches the first",
         {QRectF(10, 0, 180, 40), QRectF(0, 40, 200, 40), QRectF(-5, 80, 210, 40)},
         {{-5, 205}, {-5, 205}, {-5, 205}}},
        {"edges 20 or more apart stay",
         {QRectF(50, 0, 100, 40), QRectF(0, 40, 200, 40)},
         {{50, 150}, {0, 200}}},
        {"a narrower lower line takes the upper's edges",
         {QRectF(0, 0, 200, 40), QRectF(5, 40, 190, 40)},
         {{0, 200}, {0, 200}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<QRectF> pills = c.in;
        snapNearEqualPillEdges(pills);
        ASSERT_EQ(pills.size(), c.out.size());
        for (std::size_t i = 0; i < pills.size(); ++i) {
            EXPECT_DOUBLE_EQ(pills[i].left(), c.out[i].first) << i;
            EXPECT_DOUBLE_EQ(pills[i].right(), c.out[i].second) << i;
            // Snapping moves edges sideways only; the lines keep their heights and places.
            EXPECT_DOUBLE_EQ(pills[i].top(), c.in[i].top()) << i;
        }
    }
}

TEST(TextPill, AdversarialWidthsEndWithinTheirBounds) {
    // Edges that keep qualifying in turn: the snap must stop and only ever copy existing edges.
    std::vector<QRectF> pills;
    for (int i = 0; i < 400; ++i) {
        // Lefts fall in 0 to 18 and rights in 284 to 300. Both ranges are narrower than 20, so
        // neighbouring edges qualify however earlier snaps have moved them. As edges are only
        // copied, the results must stay inside the same ranges, which the checks below test.
        const double left = (i * 7) % 19;
        const double right = 300 - (i * 11) % 17;
        pills.emplace_back(QPointF(left, i * 40.0), QPointF(right, i * 40.0 + 40));
    }
    snapNearEqualPillEdges(pills);
    for (const QRectF& pill : pills) {
        EXPECT_GE(pill.left(), 0);
        EXPECT_LE(pill.left(), 18);
        EXPECT_GE(pill.right(), 284);
        EXPECT_LE(pill.right(), 300);
    }
    EXPECT_FALSE(textPillPath(pills).isEmpty());
}

TEST(TextPill, JoinsFilletsAndNotches) {
    // r = 8 for 40-high lines; D = 16.
    struct Probe {
        QPointF at;
        bool inside;
        const char* where;
    };
    struct Case {
        const char* name;
        std::vector<QRectF> pills;
        std::vector<Probe> probes;
    };
    // The probes sit about a pixel from a corner. A rounded corner of radius 8 at (0, 40) has its
    // centre at (8, 32); the point (1, 39) is 9.9 away from it, so it is outside unless a join
    // fills the corner. The fillet beside the step at (100, 40) is centred on (108, 48): (101, 41)
    // is 9.9 away and filled, while (107.5, 47) is about 1.1 away and open.
    const std::vector<Case> cases{
        {"a shared left edge runs straight; the narrower lower line's right corner is squared",
         {QRectF(0, 0, 200, 40), QRectF(0, 40, 100, 40)},
         {{{1, 39}, true, "upper's bottom-left corner, filled"},
          {{1, 41}, true, "lower's top-left corner, filled"},
          {{99, 41}, true, "lower's top-right corner, squared"},
          {{101, 41}, true, "the fillet beside the step"},
          {{107.5, 47}, false, "inside the fillet's curve"},
          {{150, 41}, false, "below the wider line"}}},
        {"a wider lower line: the upper's corner squared, a fillet above the step",
         {QRectF(0, 0, 100, 40), QRectF(0, 40, 200, 40)},
         {{{99, 39}, true, "upper's bottom-right corner, squared"},
          {{101, 39}, true, "the fillet above the step"},
          {{107.5, 33}, false, "inside the fillet's curve"}}},
        {"15 px apart: no joins",
         {QRectF(0, 0, 200, 40), QRectF(0, 55, 100, 40)},
         {{{1, 39}, false, "rounded corner stays"}, {{50, 47}, false, "the gap"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QPainterPath path = textPillPath(c.pills);
        // With winding fill, overlapping parts that run the same way add up. Under the odd-even
        // rule an overlap of two parts would become a hole.
        EXPECT_EQ(path.fillRule(), Qt::WindingFill);
        for (const Probe& probe : c.probes) {
            EXPECT_EQ(path.contains(probe.at), probe.inside) << probe.where;
        }
    }
}

TEST(TextEntityPainter, LooksPaintTheirPillsAndText) {
    ScopedMediaHost host;
    const QSizeF image(1000, 800);
    struct Case {
        TextEntityStyle style;
        QColor colour;
        std::optional<QRgb> pill; // at the pill's left end
    };
    const std::vector<Case> cases{
        {TextEntityStyle::filled, QColor(0xFF0A84FF), 0xFF0A84FF},
        {TextEntityStyle::regular, QColor(0xFF0A84FF), std::nullopt},
        {TextEntityStyle::stroke, QColor(0xFF0A84FF), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.style));
        TextEntity e = label("Hello", 600, c.style, c.colour);
        e.position = QPointF(500, 400);
        QImage out(image.toSize(), QImage::Format_ARGB32_Premultiplied);
        // Starting from full transparency lets the alpha of a pixel tell whether anything was
        // painted there.
        out.fill(Qt::transparent);
        QPainter painter(&out);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        paintTextEntity(painter, e, image);
        painter.end();
        TextEntityLayout layout(e, image);
        // Layout coordinates start at the label's top-left corner, while `position` is its centre,
        // so the pill is shifted by the position minus half the size. With a width of 600 the
        // layout begins at x = 500 - 300 = 200.
        const QRectF pill = layout.lines().front().pill.translated(
            QPointF(500, 400) - QPointF(layout.size().width() / 2, layout.size().height() / 2));
        // 1.5 px in from the left edge, at half height, is past the anti-aliased border, away from
        // the rounded corners and still within the padding, before the text starts.
        const QPoint probe = (pill.topLeft() + QPointF(1.5, pill.height() / 2)).toPoint();
        if (c.pill) {
            EXPECT_EQ(out.pixel(probe), *c.pill);
        } else {
            EXPECT_EQ(qAlpha(out.pixel(probe)), 0);
        }
        int inked = 0;
        for (int x = qRound(pill.left()); x < qRound(pill.right()); ++x) {
            inked += qAlpha(out.pixel(x, qRound(pill.center().y()))) > 0 ? 1 : 0;
        }
        EXPECT_GT(inked, 10) << "the text shows";
    }
}

// Labels painted over an uneven opaque backdrop under `device`: through `images` when given,
// else one by one.
QImage paintLabels(const std::vector<TextEntity>& labels, const QTransform& device,
                   TextEntityImages* images) {
    QImage out = gradientPicture({640, 480});
    QPainter painter(&out);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    painter.setTransform(device);
    const QSizeF image(1000, 800);
    std::vector<const TextEntity*> shown;
    // Taken by reference, because the pointers must lead to the caller's labels; the address of a
    // loop copy would dangle after its turn.
    for (const TextEntity& e : labels) {
        shown.push_back(&e);
    }
    if (images != nullptr) {
        images->paint(painter, shown, image);
    } else {
        for (const TextEntity* e : shown) {
            paintTextEntity(painter, *e, image);
        }
    }
    return out;
}

TEST(TextEntityImages, KeptLabelsLookAsPaintedAndAnyChangeRepaintsThem) {
    ScopedMediaHost host;
    // Scaled like the editor's camera and off the pixel grid.
    const QTransform view(0.5, 0, 0, 0.5, 40.25, 30.5);
    TextEntity shadowed = label("Morning light", 600, TextEntityStyle::regular, QColor(0xFF0A84FF));
    shadowed.position = QPointF(500, 250);
    TextEntity outlined = label("Two\nlines", 500, TextEntityStyle::stroke, QColor(0xFFFFCC00));
    outlined.position = QPointF(450, 560);
    outlined.rotation = 0.3;
    using Labels = std::vector<TextEntity>;
    struct Case {
        const char* name;
        std::function<void(Labels&)> change;
        QTransform device;
        bool shows; // whether the change shows at all
    };
    // Translations and scales multiplied on the right act after the view, in device pixels. Moving
    // by 17 and -9 keeps the fractions .25 and .5 of the offset, while 0.4 and 0.3 turn them into
    // .65 and .8, so the edges fall differently on the pixel grid. The move by -300 puts the first
    // label's centre at x = 250 + 40.25 - 300 = -9.75, cut by the frame's left edge.
    const std::vector<Case> cases{
        {"nothing changes", [](Labels&) {}, view, false},
        {"the text", [](Labels& l) { l[0].text = "Evening"; }, view, true},
        {"the colour", [](Labels& l) { l[1].colour = QColor(0xFFFF3B30); }, view, true},
        {"the look", [](Labels& l) { l[0].style = TextEntityStyle::filled; }, view, true},
        {"the alignment", [](Labels& l) { l[1].align = TextEntityAlign::left; }, view, true},
        {"the size", [](Labels& l) { l[0].size = 0.12; }, view, true},
        {"the wrap width", [](Labels& l) { l[0].width = 300; }, view, true},
        {"moved", [](Labels& l) { l[1].position += QPointF(33.3, -12); }, view, true},
        {"turned", [](Labels& l) { l[0].rotation = 0.5; }, view, true},
        {"scaled", [](Labels& l) { l[1].scale = 1.7; }, view, true},
        {"one label gone", [](Labels& l) { l.pop_back(); }, view, true},
        {"a pan by whole pixels", [](Labels&) {}, view * QTransform::fromTranslate(17, -9), true},
        {"a pan by part of a pixel", [](Labels&) {}, view * QTransform::fromTranslate(0.4, 0.3),
         true},
        {"a zoom", [](Labels&) {}, view * QTransform::fromScale(1.5, 1.5), true},
        {"half out of the frame", [](Labels&) {}, view * QTransform::fromTranslate(-300, 0), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Labels labels{shadowed, outlined};
        TextEntityImages images;
        const QImage before = paintLabels(labels, view, &images);
        // A label blended into its image and then over the frame rounds differently on its
        // anti-aliased edges, by a few steps at the most.
        EXPECT_EQ(pixelsApart(before, paintLabels(labels, view, nullptr), 3), 0) << "first frame";
        // Changes are made in place and the ids stay as they were, so a new id cannot be what
        // causes the repaint. `images` already holds the labels from the first frame.
        c.change(labels);
        const QImage direct = paintLabels(labels, c.device, nullptr);
        EXPECT_EQ(pixelsApart(paintLabels(labels, c.device, &images), direct, 3), 0);
        if (c.shows) {
            // Compares the first frame with the direct painting, not with the kept images: it
            // proves that the change is large enough for the match above to mean something.
            EXPECT_GT(pixelsApart(before, direct, 3), 40) << "a stale image would show";
        }
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
