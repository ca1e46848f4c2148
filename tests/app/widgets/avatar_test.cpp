// The avatar: its initials, its tile colour, and the picture that replaces the tile once it
// arrives (and never when it fails).

#include "app/core/design/design_colors.h"
#include "app/core/design/design_motion.h"
#include "app/core/design/theme_controller.h"
#include "app/widgets/avatar.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace tovik;
using tovik::test::waitUntil;

namespace {
namespace TOVIK_UNITY_ID {

TEST(TovikAvatar, InitialsOfNames) {
    struct Case {
        QString name;
        QString expected;
    };
    const std::vector<Case> cases{
        {QStringLiteral("red apple"), QStringLiteral("RA")},
        {QStringLiteral("apple"), QStringLiteral("A")},
        {QStringLiteral("red green blue"), QStringLiteral("RG")},
        {QStringLiteral("  spaced   out  "), QStringLiteral("SO")},
        {QStringLiteral("王小明"), QStringLiteral("王")},
        {QStringLiteral("王 Lee"), QStringLiteral("王")},
        {QStringLiteral("Lee 王"), QStringLiteral("L王")},
        {QStringLiteral("   "), QStringLiteral("?")},
        {QString(), QStringLiteral("?")},
        {QStringLiteral("\u3000\t"), QStringLiteral("?")}, // ideographic space and a tab
        // A thumbs-up with a skin tone is one character; so is a flag.
        {QStringLiteral("\U0001F44D\U0001F3FD fan"), QStringLiteral("\U0001F44D\U0001F3FDF")},
        {QStringLiteral("\U0001F1EF\U0001F1F5"), QStringLiteral("\U0001F1EF\U0001F1F5")},
        // A letter with a combining accent stays whole, and upper-cases.
        {QStringLiteral("e\u0301lan vital"), QStringLiteral("E\u0301V")},
        // A nickname that looks like markup is plain text.
        {QStringLiteral("<b>x</b>"), QStringLiteral("<")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TovikAvatar::initials(c.name), c.expected) << c.name.toStdString();
    }
}

TEST(TovikAvatar, TileColourIndexesTheListWithANonNegativeRemainder) {
    const Palette& p = designColors().palette();
    const auto n = static_cast<std::int64_t>(p.avatarColors.size());
    struct Case {
        std::int64_t uid;
        std::size_t index;
    };
    for (const Case c : {Case{7, 7 % std::size_t(n)}, Case{-1, std::size_t(n - 1)}, Case{n, 0},
                         Case{-n - 2, std::size_t(n - 2)}}) {
        EXPECT_EQ(designColors().avatar(c.uid).second, p.avatarColors[c.index]) << c.uid;
    }
    EXPECT_EQ(designColors().avatar(std::nullopt).first, p.brand);
    EXPECT_EQ(designColors().avatar(7, true).second, p.onBrand);
}

// A picture of one colour that arrives when the test opens its gate (at once without one), or
// a refusal.
class ColourProvider final : public ImageProvider {
public:
    ColourProvider(QString key, std::optional<QColor> color, test::Gate* gate = nullptr)
        : _key(key), _color(color), _gate(gate) {}
    QString cacheKey() const override { return _key; }
    QString debugLabel() const override { return _key; }
    QCoro::Task<QImage> load() const override {
        if (_gate) {
            co_await *_gate;
        }
        if (!_color) {
            throw ImageDecodeError("refused");
        }
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(*_color);
        co_return image;
    }

private:
    QString _key;
    std::optional<QColor> _color;
    test::Gate* _gate;
};

TEST(TovikAvatar, APictureReplacesTheTileAndAFailureLeavesTheTile) {
    imageCache().clear();
    const QRgb tile = designColors().avatar(3).first.rgb();
    test::Gate arrival;
    test::Gate refusal;
    TovikAvatar loading({.side = 44,
                         .name = QStringLiteral("red apple"),
                         .uid = 3,
                         .image = std::make_shared<ColourProvider>(QStringLiteral("red"),
                                                                   QColor(Qt::red), &arrival)});
    TovikAvatar failing(
        {.side = 44,
         .name = QStringLiteral("red apple"),
         .uid = 3,
         .image = std::make_shared<ColourProvider>(QStringLiteral("bad"), std::nullopt, &refusal)});
    // The initials tile until the picture arrives.
    EXPECT_FALSE(loading.showsPicture());
    EXPECT_EQ(test::pixelAt(loading, {22, 22}).rgb(), tile);
    arrival.open();
    refusal.open();
    ASSERT_TRUE(waitUntil([&] { return loading.showsPicture(); }));
    EXPECT_EQ(test::pixelAt(loading, {22, 22}), QColor(Qt::red));
    // Clipped to the rounded outline: the very corner stays empty.
    EXPECT_EQ(test::pixelAt(loading, {0, 0}).alpha(), 0);
    QApplication::processEvents();
    EXPECT_FALSE(failing.showsPicture());
    EXPECT_EQ(test::pixelAt(failing, {22, 22}).rgb(), tile);

    // Once kept, a new avatar of the same picture shows it at once.
    TovikAvatar again(
        {.side = 44,
         .name = QStringLiteral("red apple"),
         .uid = 3,
         .image = std::make_shared<ColourProvider>(QStringLiteral("red"), QColor(Qt::red))});
    EXPECT_TRUE(again.showsPicture());
    imageCache().clear();
}

class AvatarPaintCounter final : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

TEST(TovikAvatar, AShownTileRepaintsInTheNewLookOnItsOwn) {
    // An earlier test may have left the dark look on, and setting it again changes nothing; one
    // that started the app bound the theme to the frame ticker, whose fade this test does not
    // step: reduced motion switches at once.
    const bool reduced = motion().reducedMotion();
    motion().setReducedMotion(true);
    theme().setMode(Brightness::light);
    TovikAvatar avatar({.side = 44, .name = QStringLiteral("red apple"), .uid = 3});
    avatar.show();
    QApplication::processEvents();
    AvatarPaintCounter counter;
    avatar.installEventFilter(&counter);
    theme().setMode(Brightness::dark);
    QApplication::processEvents();
    EXPECT_GT(counter.paints, 0);
    EXPECT_EQ(test::pixelAt(avatar, {22, 22}).rgb(), designColors().avatar(3).first.rgb());
    theme().setMode(Brightness::light);
    motion().setReducedMotion(reduced);
}

TEST(TovikAvatar, RemotePicturesAreDecodedAtTheShownSize) {
    auto remote = std::make_shared<const RemoteImageProvider>(
        ImageFileRef{QStringLiteral("f"), QStringLiteral("f"), {}, {}, {}}, nullptr);
    TovikAvatar avatar({.side = 40, .name = QStringLiteral("x"), .uid = 1, .image = remote});
    ASSERT_NE(avatar.shownProvider(), nullptr);
    const int pixels = static_cast<int>(std::lround(40 * avatar.devicePixelRatioF()));
    EXPECT_EQ(avatar.shownProvider()->cacheKey(),
              QStringLiteral("cover:%1x%1:remote:f").arg(pixels));
    QApplication::processEvents();
}

TEST(TovikAvatar, InitialsIgnoreTheTextScaleAndBrandLooksNeedNoUid) {
    TovikAvatar bot({.side = 44, .name = QStringLiteral("helper"), .brandMark = true});
    const auto [tile, ink] = designColors().avatar(std::nullopt, true);
    const QImage picture = test::grabImage(bot);
    EXPECT_EQ(picture.pixel(4, 22), tile.rgba());
    // The mark is drawn in the ink colour in the middle half.
    bool inked = false;
    for (int x = 11; x < 33 && !inked; ++x) {
        inked = picture.pixel(x, 22) == ink.rgba();
    }
    EXPECT_TRUE(inked);
    EXPECT_EQ(bot.sizeHint(), QSize(44, 44));
}

} // namespace TOVIK_UNITY_ID
} // namespace
