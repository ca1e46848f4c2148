// The picker and the compose page together in the running program, driven by the mouse through
// the window: Alice picks three photos of her library by their rings, pages through them on the
// compose page by dragging, crops the first square, draws a line across the second and captions
// the third, goes back to the picker (whose tiles show the edits) and comes back with all of
// it kept, and sends: Bob receives the square, the line and the caption.

#include "app/core/design/design_colors.h"
#include "app/core/design/theme_controller.h"
#include "app/l10n/current_l10n.h"
#include "app/models/stream/stream_controller.h"
#include "app/models/x_scroll.h"
#include "app/pages/chat/chat_message_row.h"
#include "app/widgets/composer/composer.h"
#include "app/widgets/composer/composer_field.h"
#include "app/widgets/message/assets/message_asset_view.h"
#include "tests/app/shell/compose_launch_fixture.h"
#include "tests/app/shell/media_picker_launch_fixture.h"
#include "tests/support/stepped_frame_ticker.h"
#include "vexo/src/media/compose/compose_page.h"
#include "vexo/src/media/compose/compose_page_view.h"
#include "vexo/src/media/compose/draw_tool_screen.h"
#include "vexo/src/media/editors/crop_editor.h"
#include "vexo/src/media/editors/draw_controls.h"
#include "vexo/src/media/editors/draw_editor.h"
#include "vexo/src/media/media_commands_bar.h"
#include "vexo/src/media/media_host.h"
#include "vexo/src/media/touch.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineF>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using test::waitUntil;
using test::widgetsOf;

const QSize kPhotoSize(1200, 900);
// Photo 1 (the one drawn on) is this one colour; the caption goes on photo 2.
const QColor kPlain(40, 90, 200);
const QColor kThird(200, 160, 40);
const QString kCaption = QStringLiteral("third of three");

// Column x carries x in its red channel (x below 256 repeats), green 128.
QImage columnCodedPicture(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    for (int x = 0; x < size.width(); ++x) {
        const QRgb colour = qRgb(x & 0xFF, 128, 60);
        for (int y = 0; y < size.height(); ++y) {
            image.setPixel(x, y, colour);
        }
    }
    return image;
}

// Whether a pixel of `image` within `radius` above or below `at` leans towards `ink` more than
// towards the plain photo under it (a thin line, shrunk or lossily coded, blends with it).
bool inkNear(const QImage& image, QPoint at, int radius, const QColor& ink) {
    const auto distance = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
               std::abs(a.blue() - b.blue());
    };
    for (int dy = -radius; dy <= radius; ++dy) {
        const QColor seen = image.pixelColor(at + QPoint(0, dy));
        if (distance(seen, ink) < distance(seen, kPlain)) {
            return true;
        }
    }
    return false;
}

void expectColour(QRgb shown, const QColor& expected, int tolerance, const char* what) {
    EXPECT_NEAR(qRed(shown), expected.red(), tolerance) << what;
    EXPECT_NEAR(qGreen(shown), expected.green(), tolerance) << what;
    EXPECT_NEAR(qBlue(shown), expected.blue(), tolerance) << what;
}

class PickerComposeLaunchTest : public test::MediaPickerLaunchFixture {
protected:
    // photo-0.jpg (the newest, column-coded), photo-1.jpg (plain) and photo-2.jpg (plain).
    void writeLibrary() override {
        ASSERT_TRUE(QDir().mkpath(roots.pictures));
        const QDateTime newest = QDateTime::currentDateTimeUtc().addSecs(-600);
        QImage plain(kPhotoSize, QImage::Format_RGB32);
        plain.fill(kPlain);
        QImage third(kPhotoSize, QImage::Format_RGB32);
        third.fill(kThird);
        const std::vector<QImage> photos{columnCodedPicture(kPhotoSize), plain, third};
        for (std::size_t i = 0; i < photos.size(); ++i) {
            writePhoto(roots.pictures + QStringLiteral("/photo-%1.jpg").arg(i), photos[i],
                       newest.addSecs(-60 * int(i)));
        }
    }
    std::size_t listedItems() const override { return 3; }

    // A press, moves every `pause` and a release on `target`, `by` apart, as a mouse drags.
    void dragBy(QWidget& target, QPointF from, QPointF by, int steps = 10,
                std::chrono::milliseconds pause = 16ms) {
        QTest::mousePress(&target, Qt::LeftButton, Qt::NoModifier, from.toPoint());
        for (int i = 1; i <= steps; ++i) {
            QTest::qWait(int(pause.count()));
            const QPointF at = from + by * (double(i) / steps);
            QMouseEvent move(QEvent::MouseMove, at, target.mapToGlobal(at), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&target, &move);
        }
        QTest::mouseRelease(&target, Qt::LeftButton, Qt::NoModifier, (from + by).toPoint());
    }

    // The entry's picture is placed and done gliding into its rect.
    bool cameraSettles(vexo::ComposeEntry& entry) {
        return waitUntil(
            [&] { return entry.isCameraPlaced() && !entry.cameraAnimator().isAnimating(); }, 10s);
    }

    // Wheel notches up over Alice's chat until it leaves its newest end.
    bool scrollChatUp() {
        ChatView* chat = chatOf(direct);
        if (!chat || !chat->stream()) {
            return false;
        }
        StreamView& stream = *chat->stream();
        const QPointF middle = QRectF(stream.rect()).center();
        for (int notch = 0; notch < 3; ++notch) {
            QWheelEvent wheel(middle, stream.mapToGlobal(middle), QPoint(), QPoint(0, 120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(&stream, &wheel);
        }
        return waitUntil(
            [&] {
                const StreamController& controller = chat->model().controller();
                return controller.anchor() == StreamAnchor::free && !controller.atEnd() &&
                       !controller.position()->activity().isScrolling();
            },
            5s);
    }

    // What the chat itself shows (the compose page and its flight, painted above it, left out)
    // a quarter into `bubble` from its top left corner, away from its upload disc.
    QColor bubbleShows(const MessageAssetView& bubble) {
        ChatView* chat = chatOf(direct);
        const std::optional<QRectF> shown = bubble.shownGlobalRect();
        if (!chat || !shown) {
            return {};
        }
        const QImage image = chat->grab().toImage();
        const QPointF at = chat->mapFromGlobal(shown->topLeft().toPoint()) +
                           QPointF(shown->width() / 4, shown->height() / 4);
        return image.pixelColor((at * image.devicePixelRatio()).toPoint());
    }

    // Photos 1 and 2, chosen by their rings, on the compose page, the first settled in view;
    // null (and a failure) otherwise.
    std::shared_ptr<vexo::ComposePage> composeTwoPhotos() {
        vexo::PickerSheetView* sheet = openPickerFromChat();
        if (!sheet) {
            ADD_FAILURE() << "the picker opens";
            return nullptr;
        }
        for (int index : {1, 2}) {
            clickAt(*sheet, sheet->ringRect(index).center());
        }
        clickAt(*sheet, sheet->sendRect().center());
        auto compose = composePageWith(2);
        QWidget* view = named(QStringLiteral("ComposePage"));
        if (!compose || !view || !cameraSettles(compose->model().focusedEntry()) ||
            !settles(*view)) {
            ADD_FAILURE() << "the compose page shows the first photo";
            return nullptr;
        }
        return compose;
    }

    // A sideways drag across the page's middle: the next item (negative) or the previous one.
    void swipe(double dx) {
        QWidget* page = named(QStringLiteral("ComposePage"));
        ASSERT_NE(page, nullptr);
        dragBy(*page, QRectF(page->rect()).center(), QPointF(dx, 0));
    }
};

// While the compose page shows a photo of the picker, the picker's tile of that photo is empty
// (the photo is on the page, not in two places); closing the page puts it back in its tile.
TEST_F(PickerComposeLaunchTest, ATilesPhotoLeavesItsTileWhileTheComposePageShowsIt) {
    launchAliceBesideBob({1200, 800});
    vexo::PickerSheetView* sheet = openPickerFromChat();
    ASSERT_NE(sheet, nullptr);
    const auto tileCentre = [&] {
        const QImage shown = sheet->grab().toImage();
        return QColor(
            shown.pixel(sheet->tileRect(1).center().toPoint() * shown.devicePixelRatio()));
    };
    const auto isPlain = [&](const QColor& seen) {
        return std::abs(seen.red() - kPlain.red()) + std::abs(seen.green() - kPlain.green()) +
                   std::abs(seen.blue() - kPlain.blue()) <
               40;
    };
    ASSERT_TRUE(waitUntil([&] { return isPlain(tileCentre()); }, 20s)) << "the tile shows";
    clickAt(*sheet, sheet->tileRect(1).center());
    auto compose = composePageWith(1);
    ASSERT_NE(compose, nullptr);
    ASSERT_TRUE(cameraSettles(compose->model().focusedEntry()));
    EXPECT_FALSE(isPlain(tileCentre())) << "the tile is empty while the page shows its photo";

    QWidget* close = named(QStringLiteral("ComposeClose"));
    ASSERT_NE(close, nullptr);
    clickOn(*close);
    ASSERT_TRUE(waitUntil([&] { return named(QStringLiteral("ComposePage")) == nullptr; }, 20s));
    EXPECT_TRUE(waitUntil([&] { return isPlain(tileCentre()); }, 10s))
        << "the photo is back in its tile";
}

TEST_F(PickerComposeLaunchTest, ThreePhotosEditedByMouseKeepTheirEditsAcrossThePickerAndReachBob) {
    launchAliceBesideBob({1200, 800});
    vexo::PickerSheetView* sheet = openPickerFromChat();
    ASSERT_NE(sheet, nullptr);
    auto picker = active<vexo::MediaPickerPage>();
    ASSERT_NE(picker, nullptr);
    vexo::MediaPickerModel& model = picker->model();
    for (int index : {0, 1, 2}) {
        clickAt(*sheet, sheet->ringRect(index).center());
    }
    ASSERT_EQ(model.selection().size(), 3);
    clickAt(*sheet, sheet->sendRect().center());

    auto compose = composePageWith(3);
    ASSERT_NE(compose, nullptr);
    vexo::ComposePageModel& page = compose->model();
    std::vector<vexo::ComposeEntry*> entries;
    for (const auto& entry : page.entries()) {
        entries.push_back(entry.get());
    }
    ASSERT_TRUE(cameraSettles(*entries[0])) << "the first photo shows";
    ASSERT_TRUE(settles(*named(QStringLiteral("ComposePage"))));
    saveWindow(QStringLiteral("picker-compose-first"));

    // 1. Crop: the aspect button's first step is 1:1, then Done.
    clickCommand(vexo::MediaGlyph::crop);
    QWidget* cropTool = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (cropTool = named(QStringLiteral("CropTool"))); }, 20s));
    auto controls = widgetsOf<vexo::CropControls>(*cropTool);
    ASSERT_EQ(controls.size(), 1U);
    auto buttons = widgetsOf<vexo::Touch>(*controls.front());
    ASSERT_EQ(buttons.size(), 5U);
    ASSERT_TRUE(settles(*buttons[3]));
    clickOn(*buttons[3]);
    clickOn(*buttons[4]);
    ASSERT_TRUE(waitUntil([&] { return active<vexo::ComposePage>() == compose; }, 20s));
    ASSERT_TRUE(entries[0]->hasEdits()) << "the crop was applied";

    // 2. A drag to the left turns to the second photo; a line across its middle.
    ASSERT_TRUE(cameraSettles(*entries[0]));
    swipe(-420);
    ASSERT_TRUE(waitUntil([&] { return page.currentIndex().value() == 1; }, 5s))
        << "the drag turned the page";
    ASSERT_TRUE(cameraSettles(*entries[1]));
    saveWindow(QStringLiteral("picker-compose-second"));
    const QTransform onPage = entries[1]->camera().value();
    clickCommand(vexo::MediaGlyph::draw);
    QWidget* drawTool = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            return active<vexo::DrawToolScreen>() && (drawTool = named(QStringLiteral("DrawTool")));
        },
        20s));
    auto surfaces = widgetsOf<vexo::DrawEditorSurface>(*drawTool);
    ASSERT_EQ(surfaces.size(), 1U);
    ASSERT_TRUE(waitUntil([&] { return entries[1]->camera().value() != onPage; }, 10s) &&
                cameraSettles(*entries[1]))
        << "the picture glided into the tool's rect";
    const QTransform camera = entries[1]->camera().value();
    QWidget& surface = *surfaces.front();
    const auto onSurface = [&](QPointF source) {
        return QPointF(surface.mapFrom(surface.window(), camera.map(source).toPoint()));
    };
    const QPointF start = onSurface({200, 450});
    // Slowly, so that the pen's line stays wide.
    dragBy(surface, start, onSurface({1000, 450}) - start, 16, 40ms);
    auto* drawing = dynamic_cast<vexo::ComposePictureDrawing*>(entries[1]->drawing());
    ASSERT_NE(drawing, nullptr);
    ASSERT_EQ(drawing->picture().drawing().strokes().size(), 1U) << "the drag drew one stroke";
    const QColor ink = drawing->picture().drawing().strokeColorFor(0);
    auto drawControls = widgetsOf<vexo::DrawControls>(*drawTool);
    ASSERT_EQ(drawControls.size(), 1U);
    vexo::Touch* done = drawControls.front()->actionRow().doneButton();
    ASSERT_TRUE(settles(*done));
    clickOn(*done);
    ASSERT_TRUE(waitUntil([&] { return active<vexo::ComposePage>() == compose; }, 20s));
    ASSERT_TRUE(entries[1]->hasEdits()) << "the line was applied";

    // 3. On to the third photo; its caption, typed into the field clicked.
    ASSERT_TRUE(cameraSettles(*entries[1]));
    swipe(-420);
    ASSERT_TRUE(waitUntil([&] { return page.currentIndex().value() == 2; }, 5s));
    auto* caption = dynamic_cast<Composer*>(named(QStringLiteral("ComposeCaption")));
    ASSERT_NE(caption, nullptr);
    ASSERT_TRUE(settles(caption->field()));
    // Through the window system, which gives a clicked field the keys.
    QWidget* typing = caption->field().viewport();
    QTest::mouseClick(typing, Qt::LeftButton, Qt::NoModifier, typing->rect().center());
    ASSERT_TRUE(waitUntil([&] { return caption->isAncestorOf(QApplication::focusWidget()); }, 5s))
        << "the click gives the caption the keys, not "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                        : "nothing");
    QTest::keyClicks(&caption->field(), kCaption);
    // A drag to the right goes back to the second; past the first, nothing turns.
    swipe(420);
    ASSERT_TRUE(waitUntil([&] { return page.currentIndex().value() == 1; }, 5s));
    saveWindow(QStringLiteral("picker-compose-drawn"));

    // 4. The close button: back in the picker, whose tiles show the edits.
    QWidget* close = named(QStringLiteral("ComposeClose"));
    ASSERT_NE(close, nullptr);
    clickOn(*close);
    ASSERT_TRUE(waitUntil([&] { return compose->popped(); }, 20s));
    compose.reset();
    ASSERT_TRUE(waitUntil([&] { return active<vexo::MediaPickerPage>() == picker; }, 20s));
    EXPECT_EQ(model.selection().size(), 3) << "the selection is kept";
    ASSERT_TRUE(settles(*sheet));
    QTest::qWait(500);
    saveWindow(QStringLiteral("picker-compose-back-in-picker"));
    ASSERT_TRUE(waitUntil(
        [&] {
            const QImage shown = sheet->grab().toImage();
            const QPoint middle = sheet->tileRect(1).center().toPoint() * shown.devicePixelRatio();
            return inkNear(shown, middle, 3, ink);
        },
        10s))
        << "the second photo's tile shows its line";
    saveWindow(QStringLiteral("picker-compose-back-in-picker"));

    // 5. Send again: the same three, with the crop, the line and the caption.
    clickAt(*sheet, sheet->sendRect().center());
    compose = composePageWith(3);
    ASSERT_NE(compose, nullptr);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(compose->model().entries()[i].get(), entries[i]) << "item " << i << " is kept";
    }
    EXPECT_TRUE(entries[0]->hasEdits());
    EXPECT_TRUE(entries[1]->hasEdits());
    ASSERT_NE(entries[2]->caption(), nullptr);
    EXPECT_EQ(entries[2]->caption()->text(), kCaption);
    caption = dynamic_cast<Composer*>(named(QStringLiteral("ComposeCaption")));
    ASSERT_NE(caption, nullptr);
    ASSERT_TRUE(settles(caption->sendButton()));
    clickOn(caption->sendButton());
    ASSERT_TRUE(waitUntil([&] { return compose->popped(); }, 20s)) << "the page closes";
    ASSERT_TRUE(waitUntil([&] { return picker->popped(); }, 20s)) << "the sheet slides away";

    std::vector<proto::ContentContentImage> received;
    ASSERT_TRUE(waitUntil([&] { return (received = bobsPhotoMessages()).size() >= 3; }, 60s))
        << "Bob receives three photos";
    ASSERT_EQ(received.size(), 3U);
    const QImage square = downloadAsBob(received[0].image.file());
    ASSERT_EQ(square.size(), QSize(900, 900)) << "the first photo went cropped square";
    // Its column 0 is the source's column 150, lossily coded.
    EXPECT_NEAR(qRed(square.pixel(2, 450)), 152, 10);
    const QImage lined = downloadAsBob(received[1].image.file());
    ASSERT_EQ(lined.size(), kPhotoSize);
    EXPECT_TRUE(inkNear(lined, {600, 450}, 4, ink)) << "the line crosses the second photo";
    expectColour(lined.pixel(600, 150), kPlain, 12, "away from it the photo is as it was");
    EXPECT_TRUE(received[1].image.caption().text().isEmpty());
    const QImage third = downloadAsBob(received[2].image.file());
    expectColour(third.pixel(600, 450), kThird, 12, "the third photo as it was");
    EXPECT_EQ(received[2].image.caption().text(), kCaption) << "with its caption";
}

bool near(const QColor& seen, const QColor& expected) {
    return std::abs(seen.red() - expected.red()) + std::abs(seen.green() - expected.green()) +
               std::abs(seen.blue() - expected.blue()) <
           40;
}

// Sending from the compose page flies the picture in view into its new bubble: the bubble stays
// hidden under the flying picture on every frame and shows once it has landed. After a partial
// failure (a file that turned out not to be a picture) the item in view flies into its own
// bubble when it was sent, and nowhere when it was not, never into another item's bubble.
TEST_F(PickerComposeLaunchTest, TheNewBubbleStaysHiddenUnderTheSendFlightUntilItLands) {
    struct Case {
        const char* what;
        std::vector<int> rings; // photos selected by their rings; none: photo 1 tapped alone
        int inView;
        bool firstUnsendable;
        std::optional<QColor> flies; // the photo that flies into its bubble; none: no flight
        bool scrolledUp = false;     // the chat scrolled away from its newest end first
    };
    const Case cases[] = {
        {"one photo", {}, 0, false, kPlain},
        {"two photos, the second in view", {1, 2}, 1, false, kThird},
        {"the first not sent, the second in view", {1, 2}, 1, true, kThird},
        {"the first not sent and in view", {1, 2}, 0, true, std::nullopt},
        {"one photo, the chat scrolled up", {}, 0, false, kPlain, true},
    };
    launchAliceBesideBob({1200, 800});
    const QString unsendable = roots.pictures + QStringLiteral("/photo-1.jpg");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.scrolledUp) {
            ASSERT_TRUE(scrollChatUp());
        }
        vexo::PickerSheetView* sheet = openPickerFromChat();
        ASSERT_NE(sheet, nullptr);
        if (c.rings.empty()) {
            clickAt(*sheet, sheet->tileRect(1).center());
        } else {
            for (int index : c.rings) {
                clickAt(*sheet, sheet->ringRect(index).center());
            }
            clickAt(*sheet, sheet->sendRect().center());
        }
        const std::size_t items = std::max<std::size_t>(1, c.rings.size());
        auto compose = composePageWith(items);
        ASSERT_NE(compose, nullptr);
        vexo::ComposePageModel& page = compose->model();
        ASSERT_TRUE(cameraSettles(page.focusedEntry()));
        if (c.inView > 0) {
            swipe(-420);
            ASSERT_TRUE(waitUntil([&] { return page.currentIndex().value() == c.inView; }, 5s));
            ASSERT_TRUE(cameraSettles(page.focusedEntry()));
        }
        QByteArray original;
        if (c.firstUnsendable) {
            QFile file(unsendable);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            original = file.readAll();
            file.resize(0);
            file.write("no picture after all");
        }
        auto* caption = dynamic_cast<Composer*>(named(QStringLiteral("ComposeCaption")));
        ASSERT_NE(caption, nullptr);
        ASSERT_TRUE(settles(caption->sendButton()));
        // The close is followed frame by frame on its own clock, however busy the machine.
        test::SteppedFrameTicker& frames = stepFrames();
        clickOn(caption->sendButton());

        // Every frame of the close until the page is gone: the destination as the chat shows it.
        // What flies is the newest item sent: its bubble is the chat's newest, found anew in
        // each frame (the chat rebuilds its rows as the upload goes on).
        bool landed = false;
        int flightFrames = 0;
        std::vector<std::pair<QRectF, QColor>> shownDuringFlight;
        std::optional<QRectF> lastRect;
        ASSERT_TRUE(waitUntil(
            [&] {
                if (const auto& frame = compose->closeFrame(); frame && frame->rect != lastRect) {
                    lastRect = frame->rect;
                    ++flightFrames;
                    if (MessageAssetView* landing = newestPhotoBubble()) {
                        landed = true;
                        shownDuringFlight.emplace_back(frame->rect, bubbleShows(*landing));
                    }
                }
                return compose->popped() && named(QStringLiteral("ComposePage")) == nullptr;
            },
            20s))
            << "the page closes after sending";
        frames.uninstall();
        if (c.firstUnsendable) {
            QFile file(unsendable);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(original);
        }
        if (!c.flies) {
            EXPECT_EQ(flightFrames, 0) << "nothing flies";
            continue;
        }
        ASSERT_GE(flightFrames, 3) << "the picture flies over several frames";
        ASSERT_TRUE(landed) << "into the bubble of the item in view";
        // The new row may be laid out a frame after the flight took off.
        ASSERT_GE(shownDuringFlight.size() + 1, std::size_t(flightFrames));
        // Every frame before the one in which the picture lies on the bubble.
        for (std::size_t i = 0; i < shownDuringFlight.size(); ++i) {
            const auto& [rect, shown] = shownDuringFlight[i];
            if (rect != lastRect) {
                EXPECT_FALSE(near(shown, *c.flies))
                    << "frame " << i << " of the flight shows the bubble under the picture";
            }
        }
        EXPECT_TRUE(waitUntil(
            [&] {
                MessageAssetView* bubble = newestPhotoBubble();
                return bubble && near(bubbleShows(*bubble), *c.flies);
            },
            10s))
            << "the bubble shows its photo once the picture has landed";
        // Before its first paint the flight aims at where the bubble's media are laid out.
        ChatMessageRow* row = newestPhotoRow();
        ASSERT_NE(row, nullptr);
        const std::optional<QRectF> painted = newestPhotoBubble()->shownGlobalRect();
        const std::optional<QRectF> laidOut = row->mediaRect();
        ASSERT_TRUE(painted && laidOut);
        EXPECT_EQ(laidOut->translated(QPointF(row->mapToGlobal(QPoint()))), *painted);
        saveWindow(QStringLiteral("send-flight-landed-%1").arg(&c - cases));
    }
}

// The send flight in each language and look, pictured halfway and once landed: the page's
// picture flies into the new bubble, which shows its photo once it has landed.
TEST_F(PickerComposeLaunchTest, TheSendFlightInEachLanguageAndLook) {
    launchAliceBesideBob({1200, 800});
    struct Look {
        const char* language;
        Brightness brightness;
    };
    for (const Look look : {Look{"en", Brightness::light}, Look{"zh", Brightness::dark}}) {
        const QString name =
            QStringLiteral("send-flight-%1-%2")
                .arg(QString::fromLatin1(look.language), look.brightness == Brightness::dark
                                                             ? QStringLiteral("dark")
                                                             : QStringLiteral("light"));
        SCOPED_TRACE(name.toStdString());
        currentLanguage().setLocale(UiLocale{QString::fromLatin1(look.language)});
        theme().setMode(look.brightness);
        vexo::PickerSheetView* sheet = openPickerFromChat();
        ASSERT_NE(sheet, nullptr);
        clickAt(*sheet, sheet->tileRect(1).center());
        auto compose = composePageWith(1);
        ASSERT_NE(compose, nullptr);
        ASSERT_TRUE(cameraSettles(compose->model().focusedEntry()));
        auto* caption = dynamic_cast<Composer*>(named(QStringLiteral("ComposeCaption")));
        ASSERT_NE(caption, nullptr);
        ASSERT_TRUE(settles(caption->sendButton()));
        test::SteppedFrameTicker& frames = stepFrames();
        clickOn(caption->sendButton());
        std::vector<QImage> flight;
        std::optional<QRectF> lastRect;
        ASSERT_TRUE(waitUntil(
            [&] {
                if (const auto& frame = compose->closeFrame(); frame && frame->rect != lastRect) {
                    lastRect = frame->rect;
                    flight.push_back(window().grab().toImage());
                }
                return compose->popped() && named(QStringLiteral("ComposePage")) == nullptr;
            },
            20s))
            << "the page closes after sending";
        frames.uninstall();
        ASSERT_GE(flight.size(), 3U) << "the picture flies over several frames";
        const QDir screens(QCoreApplication::applicationDirPath() + QStringLiteral("/../screens"));
        flight[flight.size() / 2].save(screens.filePath(name + QStringLiteral("-halfway.png")));
        EXPECT_TRUE(waitUntil(
            [&] {
                MessageAssetView* bubble = newestPhotoBubble();
                return bubble && near(bubbleShows(*bubble), kPlain);
            },
            10s))
            << "the bubble shows its photo once the picture has landed";
        saveWindow(name + QStringLiteral("-landed"));
    }
    currentLanguage().setLocale(UiLocale{QStringLiteral("en")});
    theme().setMode(Brightness::light);
}

// How the compose page moves under the mouse: a short drag down springs back over several frames
// instead of jumping; a drag sideways past a quarter slides the neighbour in before it becomes
// the item in view; each Ctrl+wheel notch zooms by 1.1 about the pointer; a zoomed photo pans
// only as far as its own edges.
TEST_F(PickerComposeLaunchTest, TheComposePageSpringsSlidesZoomsByNotchesAndPansWithinThePhoto) {
    launchAliceBesideBob({1200, 800});
    auto compose = composeTwoPhotos();
    ASSERT_NE(compose, nullptr);
    vexo::ComposePageModel& page = compose->model();
    auto* view = dynamic_cast<vexo::ComposePageView*>(named(QStringLiteral("ComposePage")));
    ASSERT_NE(view, nullptr);
    // Frames on their own clock, so that every frame of a motion is seen however busy the
    // machine.
    test::SteppedFrameTicker& frames = stepFrames();
    // The values `read` gives in each frame until `done`.
    const auto framesOf = [&](const std::function<double()>& read,
                              const std::function<bool()>& done) {
        std::vector<double> seen;
        waitUntil(
            [&] {
                const double now = read();
                if (seen.empty() || seen.back() != now) {
                    seen.push_back(now);
                }
                return done();
            },
            5s);
        return seen;
    };

    // 1. A short drag down, let go slowly: back in place over several frames, never past it.
    dragBy(*view, QRectF(view->rect()).center(), QPointF(0, 100), 10, 30ms);
    const std::vector<double> back =
        framesOf([&] { return view->dismissOffset(); }, [&] { return view->dismissOffset() == 0; });
    EXPECT_FALSE(compose->popped()) << "a short drag keeps the page";
    ASSERT_GE(back.size(), 4U) << "it springs back instead of jumping";
    EXPECT_GT(back.front(), 50.0);
    // The pointer's last speed may carry it on a little first; then it only comes back.
    const auto peak = std::size_t(std::max_element(back.begin(), back.end()) - back.begin());
    EXPECT_LE(back[peak], back.front() + 20);
    for (std::size_t i = peak + 1; i < back.size(); ++i) {
        EXPECT_LE(back[i], back[i - 1]) << "frame " << i;
        EXPECT_GE(back[i], 0.0) << "frame " << i;
    }

    // 2. A drag to the left past a quarter: the neighbour slides in, then is the item in view.
    dragBy(*view, QRectF(view->rect()).center(), QPointF(-420, 0), 10, 30ms);
    const std::vector<double> slide =
        framesOf([&] { return page.currentIndex().value() == 0 ? view->pageOffset() : 1.0; },
                 [&] { return page.currentIndex().value() == 1; });
    ASSERT_EQ(page.currentIndex().value(), 1)
        << "offset " << view->pageOffset() << " after " << slide.size() << " frames";
    ASSERT_GE(slide.size(), 4U) << "the neighbour slides in over several frames";
    for (std::size_t i = 1; i + 1 < slide.size(); ++i) {
        EXPECT_LT(slide[i], slide[i - 1]) << "frame " << i << " moves on to the left";
    }
    EXPECT_EQ(view->pageOffset(), 0.0);
    vexo::ComposeEntry& entry = page.focusedEntry();
    ASSERT_TRUE(cameraSettles(entry));

    // 3. Ctrl+wheel notches over the photo's middle.
    const QPointF middle = entry.fitRect().value().center();
    const auto wheel = [&](int notches) {
        QWheelEvent event(middle, view->mapToGlobal(middle), QPoint(), QPoint(0, 120 * notches),
                          Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &event);
    };
    struct Step {
        int notches;
        double zoom;
    };
    const Step steps[] = {{1, 1.1}, {2, 1.331}, {-1, 1.21}, {5, 1.21 * std::pow(1.1, 5)}};
    for (const Step& step : steps) {
        wheel(step.notches);
        EXPECT_NEAR(entry.viewer().value().m11(), step.zoom, 1e-6) << step.notches << " notches";
    }

    // 4. Dragged far in each direction, the zoomed photo stops at its own edges.
    const QRectF fit = entry.fitRect().value();
    const auto shown = [&] {
        return (entry.camera().value() * entry.viewer().value())
            .mapRect(QRectF(QPointF(), QSizeF(kPhotoSize)));
    };
    ASSERT_GT(shown().width(), fit.width());
    ASSERT_GT(shown().height(), fit.height());
    struct Pan {
        const char* what;
        QPointF by;
    };
    const Pan pans[] = {
        {"right", {900, 0}}, {"left", {-1800, 0}}, {"down", {0, 600}}, {"up", {0, -1200}}};
    for (const Pan& pan : pans) {
        SCOPED_TRACE(pan.what);
        dragBy(*view, middle, pan.by / 3, 10, 16ms);
        dragBy(*view, middle, pan.by / 3, 10, 16ms);
        dragBy(*view, middle, pan.by / 3, 10, 16ms);
        const QRectF now = shown();
        EXPECT_LE(now.left(), fit.left() + 0.5);
        EXPECT_GE(now.right(), fit.right() - 0.5);
        EXPECT_LE(now.top(), fit.top() + 0.5);
        EXPECT_GE(now.bottom(), fit.bottom() - 0.5);
    }
    frames.uninstall();
}

// Fingers on a touch screen: two spread apart about a point zoom the photo about it, and brought
// together again zoom it back; one finger pans the zoomed photo, only as far as its own edges;
// on the photo at rest a one-finger swipe turns the page.
TEST_F(PickerComposeLaunchTest, FingersPinchAboutTheirMiddlePanWithinThePhotoAndSwipeThePages) {
    launchAliceBesideBob({1200, 800});
    auto compose = composeTwoPhotos();
    ASSERT_NE(compose, nullptr);
    vexo::ComposePageModel& page = compose->model();
    vexo::ComposeEntry& entry = page.focusedEntry();
    QWidget* view = named(QStringLiteral("ComposePage"));
    ASSERT_NE(view, nullptr);
    static QPointingDevice* screen =
        QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
    const auto shownAt = [&](QPointF source) {
        return (entry.camera().value() * entry.viewer().value()).map(source);
    };
    const auto shown = [&] {
        return (entry.camera().value() * entry.viewer().value())
            .mapRect(QRectF(QPointF(), QSizeF(kPhotoSize)));
    };
    // Two fingers on either side of `about`, `from` apart from it, moved to `to` a pixel at a
    // time, as a touch screen reports them.
    const auto pinch = [&](QPointF about, double from, double to) {
        const QPointF side(1, 0);
        QTest::touchEvent(view, screen)
            .press(0, (about - side * from).toPoint())
            .press(1, (about + side * from).toPoint());
        const int steps = int(std::abs(to - from));
        for (int i = 1; i <= steps; ++i) {
            const double apart = from + (to - from) * i / steps;
            QTest::touchEvent(view, screen)
                .move(0, (about - side * apart).toPoint())
                .move(1, (about + side * apart).toPoint());
        }
        QTest::touchEvent(view, screen)
            .release(0, (about - side * to).toPoint())
            .release(1, (about + side * to).toPoint());
    };
    // One finger from `from`, moved by `by` in steps a frame apart.
    const auto slide = [&](QPointF from, QPointF by) {
        QTest::touchEvent(view, screen).press(0, from.toPoint());
        for (int i = 1; i <= 10; ++i) {
            QTest::qWait(16);
            QTest::touchEvent(view, screen).move(0, (from + by * (i / 10.0)).toPoint());
        }
        QTest::touchEvent(view, screen).release(0, (from + by).toPoint());
    };

    ASSERT_TRUE(showsUnderPointer(*view, entry.fitRect().value().center()))
        << "the page takes the fingers, not a shield of its sliding in";

    // 1. Spread apart about a point below the middle (sideways the photo stays centred until it
    // is wider than the page): three times the size, that point staying put.
    const QRectF fit = entry.fitRect().value();
    const QPointF about = fit.center() + QPointF(0, 30);
    const QPointF source = (entry.camera().value() * entry.viewer().value()).inverted().map(about);
    pinch(about, 60, 180);
    EXPECT_TRUE(entry.zoomed().value());
    EXPECT_NEAR(entry.viewer().value().m11(), 3.0, 1e-6)
        << "the fingers went three times as far apart";
    EXPECT_LE(QLineF(shownAt(source), about).length(), 1.0) << "the point between them stays put";

    // 2. Brought together again: back as it was, centred in its place.
    pinch(about, 180, 60);
    EXPECT_FALSE(entry.zoomed().value());
    EXPECT_NEAR(entry.viewer().value().m11(), 1.0, 1e-9);
    EXPECT_LE(QLineF(entry.viewer().value().map(fit.center()), fit.center()).length(), 0.5);

    // 3. Zoomed again, one finger pans the photo by as much as it moved...
    pinch(about, 60, 180);
    ASSERT_TRUE(entry.zoomed().value());
    const QRectF zoomed = shown();
    ASSERT_GT(fit.left() - zoomed.left(), 60) << "room to pan to the right";
    ASSERT_GT(fit.top() - zoomed.top(), 45) << "room to pan down";
    const QPointF before = shownAt(source);
    slide(about, {60, 45});
    EXPECT_LE(QLineF(shownAt(source), before + QPointF(60, 45)).length(), 1.0);
    EXPECT_EQ(page.currentIndex().value(), 0) << "a zoomed photo keeps the page";
    // ...and dragged far, stops at its own edges.
    for (const QPointF by : {QPointF(300, 300), QPointF(300, 300), QPointF(-1500, -1500)}) {
        slide(fit.center(), by / 3);
        slide(fit.center(), by / 3);
        slide(fit.center(), by / 3);
        const QRectF now = shown();
        EXPECT_LE(now.left(), fit.left() + 0.5);
        EXPECT_GE(now.right(), fit.right() - 0.5);
        EXPECT_LE(now.top(), fit.top() + 0.5);
        EXPECT_GE(now.bottom(), fit.bottom() - 0.5);
    }
    EXPECT_NEAR(shown().right(), fit.right(), 0.5) << "pulled left, its right edge stops there";
    EXPECT_NEAR(shown().bottom(), fit.bottom(), 0.5);

    // 4. Back at rest, a one-finger swipe to the left turns to the second photo.
    pinch(fit.center(), 180, 60);
    ASSERT_FALSE(entry.zoomed().value());
    slide(fit.center(), {-420, 0});
    EXPECT_TRUE(waitUntil([&] { return page.currentIndex().value() == 1; }, 5s))
        << "the swipe turned the page";
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
