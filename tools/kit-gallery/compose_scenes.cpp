// The compose page in every look, narrow and wide: a captioned photo, the second of three
// items, a video with its trim track cut to 2-5 s and muted, the avatar page with Confirm, and
// the crop and draw tools opened on a photo.

#include "app/models/composer/composer_text_controller.h"
#include "app/shell/tovik_media_host.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tests/support/run_task.h"
#include "tests/vexo/src/video/still_video_backend.h"
#include "tools/kit-gallery/gallery.h"
#include "vexo/src/media/compose/compose_output.h"
#include "vexo/src/media/compose/compose_page.h"
#include "vexo/src/media/compose/draw_tool_screen.h"
#include "vexo/src/media/compose/video_stills.h"

#include <QCoreApplication>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <cmath>

namespace tovik::gallery {
namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik::test;
using namespace std::chrono_literals;

// Draws its own photos into a temporary folder, opens real compose pages on them and saves a
// picture of each scene. A scene owns a window and a page; its settle step runs the fake time
// until the item in view is loaded, and must come before anything that reads or edits that item.
// Tools get a second window over the scene and share its entry, so they have to close before it.
// Video needs no real clip, since stills and playback are faked. The media host is process-wide,
// so it is installed only if absent and then removed again.
QImage composePhoto(QColor sky, QColor sun, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, size.height());
    gradient.setColorAt(0, sky);
    gradient.setColorAt(1, QColor(0x7C, 0x2D, 0x12));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::NoPen);
    painter.setBrush(sun);
    painter.drawEllipse(QPointF(size.width() * 0.68, size.height() * 0.43), size.height() * 0.11,
                        size.height() * 0.11);
    painter.setBrush(QColor(0x0F, 0x17, 0x2A));
    painter.drawRect(QRectF(0, size.height() * 0.67, size.width(), size.height() * 0.33));
    return image;
}

// Filmstrip frames of a clip that fades from blue to orange.
class GalleryStills final : public vexo::VideoStills {
public:
    // Gives the same picture for any path and ignores the second argument.
    QCoro::Task<std::optional<QByteArray>> poster(QString, std::int64_t) override {
        co_return vexo::pngBytes(composePhoto(QColor(0x1E, 0x3A, 0x8A), Qt::yellow, {640, 360}));
    }
    // Returns one frame for each stamp, in order, and looks only at how many stamps there are, not
    // at their values.
    QCoro::Task<std::vector<std::optional<QByteArray>>>
    filmstrip(QString, std::vector<std::int64_t> stamps) override {
        std::vector<std::optional<QByteArray>> frames;
        for (std::size_t i = 0; i < stamps.size(); ++i) {
            // Red rises as blue falls: frame 0 has red 40 and blue 215, frame 5 has red 140 and
            // blue 115. With up to eleven frames the shade stays within 240.
            const int shade = int(40 + 20 * i);
            frames.push_back(vexo::pngBytes(
                composePhoto(QColor(shade, 0x3A, 0xFF - shade), Qt::yellow, {96, 54})));
        }
        co_return frames;
    }
};

// Holds one compose page, shown in a window of its own for as long as the object lives. The video
// backend is only borrowed and must outlive the scene.
class ComposeScene {
public:
    // The send callback answers with no result, so nothing leaves the page. The window is shown
    // before the page is told it was pushed.
    ComposeScene(std::vector<vexo::XMediaPtr> media, vexo::ComposePurpose purpose, QSize size,
                 vexo::XVideoPlayerBackend* videos)
        : page(std::make_shared<vexo::ComposePage>(
              std::move(media),
              [](std::vector<vexo::ComposeResult>)
                  -> QCoro::Task<std::optional<vexo::ChatSendResult>> { co_return std::nullopt; },
              options(purpose, videos))) {
        window.resize(size);
        view = page->buildPresenter(&window);
        view->setGeometry(window.rect());
        showActive(window);
        page->onPush();
    }

    // Static because the constructor calls it while the page member is still being made.
    static vexo::ComposePageModel::Options options(vexo::ComposePurpose purpose,
                                                   vexo::XVideoPlayerBackend* videos) {
        vexo::ComposePageModel::Options made;
        made.purpose = purpose;
        // Only the avatar page gets a limit on the image extent; the other purpose used here
        // passes 0.
        made.maxImageExtent = purpose == vexo::ComposePurpose::avatar ? 1280 : 0;
        made.entries.stills = std::make_shared<GalleryStills>();
        // Copies the backend pointer into the factory, so the backend must live as long as a page
        // that may still open a player.
        made.entries.players = [videos](const QString& path) {
            return vexo::XVideoPlayerController::file(path, videos);
        };
        return made;
    }

    // Lets the decodes (on workers) and the player's answers land, with the frames that follow
    // them: the item in view shows its picture or its player.
    void settle(FakeTime& time) {
        // A video counts as shown once its player is initialized, a photo once its camera is
        // placed. The focused entry is read anew on each check, so a change of page is followed.
        const auto shows = [this] {
            const vexo::ComposeEntry& entry = page->model().focusedEntry();
            return entry.video() ? entry.video()->isInitialized() : entry.isCameraPlaced();
        };
        // Each check also moves the fake time by a frame, because nothing else advances it while
        // the workers decode.
        waitUntil(
            [&] {
                time.frame();
                return shows();
            },
            20s);
        // Events and frames take turns, since an answer delivered by one round may need a frame,
        // and that frame may post more events.
        for (int i = 0; i < 40; ++i) {
            QCoreApplication::processEvents();
            time.frame();
        }
        runFrames(time, 400ms);
    }

    QWidget window;
    std::shared_ptr<vexo::ComposePage> page;
    // Built under the window, which is its parent; this pointer only borrows it.
    QWidget* view = nullptr;
};

// A tool screen shown in a window of its own over a scene's page.
struct ToolWindow {
    // Follows the order of the scene: lay out, show, then push. The screen is shared, so the
    // window must not assume it is the last holder.
    ToolWindow(std::shared_ptr<vexo::Screen> shown, QSize size) : screen(std::move(shown)) {
        window.resize(size);
        screen->buildPresenter(&window)->setGeometry(window.rect());
        showActive(window);
        screen->onPush();
    }

    std::shared_ptr<vexo::Screen> screen;
    QWidget window; // goes first, with the tool's widgets
};

// A wave across the sun of an 800 × 600 photo, drawn as the pen would take it: a point every
// 20 ms.
void drawWave(vexo::DrawImageLayer& layer, FakeTime& time) {
    // The photo's sun has its centre at (544, 258) and a radius of 66, so a wave around y = 260
    // passes through it.
    layer.beginStroke({100, 260}, 0.5);
    // Gives 20 points, from x = 130 to x = 700, over 400 ms. The height stays between 220 and 300;
    // the first point lies at about 298.
    for (int x = 130; x <= 700; x += 30) {
        // Time moves before each point, so no two points of the stroke fall on the same moment.
        time.advance(20ms);
        layer.addPoint({double(x), 260 + 40 * std::sin(x / 70.0)});
    }
    layer.endStroke();
}

void typeCaption(vexo::ComposeEntry& entry, const QString& text) {
    // The cast gives null when the entry has no caption or one of another type, and then nothing
    // is typed. The expected type depends on the media host that is installed, so the host must be
    // in place before the scene is built.
    if (auto* caption = dynamic_cast<TovikMediaCaption*>(entry.caption())) {
        caption->controller().insertText(text);
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace

void writeComposeScenes(Gallery& gallery) {
    using namespace TOVIK_UNITY_ID;
    // Remembered because the host is shared by the whole process: one that was already there must
    // be neither replaced nor removed at the end.
    const bool ownHost = !vexo::MediaHost::isInstalled();
    if (ownHost) {
        installTovikMediaHost();
    }
    // Deletes its files when it goes out of scope. It is declared ahead of the scenes, which open
    // the photos by path, so it outlasts them.
    QTemporaryDir folder;
    // Writes the photo to disk first, because the media object is given only a path.
    const auto photoFile = [&](const QString& name, QColor sky) {
        const QString path = QDir(folder.path()).filePath(name);
        composePhoto(sky, QColor(0xFD, 0xE0, 0x47), {800, 600}).save(path, "PNG");
        return std::make_shared<vexo::ImageMedia>(path);
    };
    const auto sunset = photoFile(QStringLiteral("sunset.png"), QColor(0x1E, 0x3A, 0x8A));
    const auto dusk = photoFile(QStringLiteral("dusk.png"), QColor(0x4C, 0x1D, 0x95));
    const auto noon = photoFile(QStringLiteral("noon.png"), QColor(0x0E, 0x74, 0x90));
    // No clip is written at this path; the stills and the player come from the fakes.
    const auto clip = std::make_shared<vexo::VideoMedia>(QDir(folder.path()).filePath("clip.mp4"));
    // The clip is said to last 10 s, so the trim to 2-5 s below lies inside it.
    vexo::test::StillVideoBackend videos(
        vexo::XVideoPlayerMetadata{QSizeF(1280, 720), std::chrono::milliseconds(10'000), 0});

    forEachLook([&](const PictureLook& look) {
        for (const auto& [name, size] : {std::pair{QStringLiteral("narrow"), QSize(420, 760)},
                                         std::pair{QStringLiteral("wide"), QSize(1200, 800)}}) {
            auto& time = gallery.time();
            // Builds names such as compose-avatar-wide followed by the look's suffix. The one call
            // to arg() fills the three places together, so a percent sign in one value isn't taken
            // for a place.
            const auto save = [&](const QString& scene, QWidget& window) {
                gallery.save(QStringLiteral("compose-%1-%2-%3").arg(scene, name, look.suffix),
                             grabImage(window));
            };
            {
                // Each scene has a block of its own, so its window and page are gone before the
                // next one opens.
                ComposeScene scene({sunset}, vexo::ComposePurpose::mediaMessage, size, &videos);
                typeCaption(scene.page->model().focusedEntry(),
                            look.chinese ? QStringLiteral("日落") : QStringLiteral("sunset"));
                scene.settle(time);
                save(QStringLiteral("captioned"), scene.window);
            }
            {
                ComposeScene scene({sunset, dusk, noon}, vexo::ComposePurpose::mediaMessage, size,
                                   &videos);
                // Pages count from 0, so 1 is the second photo. It is chosen before settling, so
                // that the wait is for the item that will be in the picture.
                scene.page->model().showPage(1);
                scene.settle(time);
                save(QStringLiteral("three-items"), scene.window);
            }
            {
                ComposeScene scene({clip}, vexo::ComposePurpose::mediaMessage, size, &videos);
                // The player has to be initialized before the edits are set on the video. The
                // second settle then brings the trimmed, muted state to the screen.
                scene.settle(time);
                vexo::ComposeVideo* video = scene.page->model().focusedEntry().video();
                vexo::VideoEditValues edits;
                edits.trimStart = 2s;
                edits.trimEnd = 5s;
                edits.muted = true;
                video->setVideoEdit(edits);
                scene.settle(time);
                save(QStringLiteral("video-trim"), scene.window);
            }
            {
                ComposeScene scene({dusk}, vexo::ComposePurpose::avatar, size, &videos);
                scene.settle(time);
                save(QStringLiteral("avatar"), scene.window);
            }
            {
                ComposeScene scene({sunset}, vexo::ComposePurpose::mediaMessage, size, &videos);
                scene.settle(time);
                vexo::ComposeEntry& entry = scene.page->model().focusedEntry();
                // The crop layer is made before the tool screen is built on the same entry.
                entry.ensureCropLayer();
                // The tool shares ownership of the entry. It is declared after the scene, so it
                // closes first, while the page under it still stands.
                ToolWindow tool(std::make_shared<vexo::CropToolScreen>(entry.shared_from_this()),
                                size);
                // Settling the scene also serves the tool window, since both run on the same fake
                // time and event queue.
                scene.settle(time);
                save(QStringLiteral("crop-tool"), tool.window);
            }
            {
                ComposeScene scene({sunset}, vexo::ComposePurpose::mediaMessage, size, &videos);
                scene.settle(time);
                vexo::ComposeEntry& entry = scene.page->model().focusedEntry();
                // The source is dereferenced here, so the photo must be loaded; the settle above
                // sees to that.
                auto drawing = std::make_shared<vexo::ComposePictureDrawing>(*entry.source());
                entry.setDrawing(drawing);
                // The tool gets the drawing by reference, while the entry and the local pointer
                // share its ownership. The local one is declared before the tool and so outlasts
                // it.
                ToolWindow tool(
                    std::make_shared<vexo::DrawToolScreen>(entry.shared_from_this(), *drawing),
                    size);
                scene.settle(time);
                // Drawn once the tool is open and settled, and settled again after, so that the
                // finished stroke is in the picture.
                drawWave(drawing->picture().drawing(), time);
                scene.settle(time);
                save(QStringLiteral("draw-tool"), tool.window);
            }
            // Handles events left over from the closed scenes before the next size is built.
            QCoreApplication::processEvents();
        }
    });
    if (ownHost) {
        // Undoes only the install made above, so a host set by someone else stays.
        vexo::MediaHost::install(nullptr);
    }
}

} // namespace tovik::gallery
