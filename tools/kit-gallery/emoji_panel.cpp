// The emoji panel with the packaged glyphs: narrow and wide, with recent glyphs, and searching.

#include "app/core/design/design_colors.h"
#include "app/core/platform/device.h"
#include "app/l10n/current_l10n.h"
#include "app/models/emoji/emoji_recents.h"
#include "app/models/keyboard.h"
#include "app/widgets/emoji/emoji_keyboard.h"
#include "app/widgets/search_field.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tools/kit-gallery/gallery.h"
#include "vexo/src/core/app_lifecycle.h"
#include "vexo/src/window/x_keyboard.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QWindow>

namespace tovik::gallery {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;

// A keyboard model without a system keyboard, in a window of the picture's width.
struct PanelScene {
    // The order matters: the view has its size before the device is built with a getter for it,
    // and the keyboard needs both tracker and device. The emoji keyboard is already showing when
    // take() builds the panel.
    explicit PanelScene(int width) {
        tracker = std::make_unique<vexo::XKeyboard>(vexo::KeyboardFunctions{});
        view.resize(width, 852);
        device = std::make_unique<Device>([this] { return &view; }, insets, lifecycle);
        keyboard = std::make_unique<Keyboard>(*tracker, *device);
        keyboard->showEmojiKeyboard();
    }
    // Takes down the panel before the keyboard it was built on, while the tracker, device and
    // recents are still alive.
    ~PanelScene() {
        panel.reset();
        keyboard.reset();
    }

    // Builds and shows the panel, then grabs it after one frame. `width` should be the one given
    // to the constructor, so that view and panel agree. An empty `query` leaves the search field
    // untouched.
    QImage take(Gallery& gallery, int width, bool withRecents, const QString& query) {
        // Recorded oldest first: the thumbs-up was used last.
        recents.recordAll(withRecents
                              ? QStringList{"✅", "🐱", "🍎", "🇨🇳", "😀", "🙏", "🎉", "❤️", "😂", "👍"}
                              : QStringList());
        // Built only after the recents are recorded, so the panel finds them from the start.
        panel = std::make_unique<ChatEmojiKeyboard>(*keyboard, recents);
        panel->resize(width, int(Keyboard::kDefaultCompactHeight));
        panel->show();
        if (!query.isEmpty()) {
            QInputMethodEvent typed; // as the input method commits it
            typed.setCommitString(query);
            QApplication::sendEvent(&panel->searchField()->input(), &typed);
        }
        gallery.time().frame();
        return test::grabImage(*panel);
    }

    QWindow view;
    std::unique_ptr<vexo::XKeyboard> tracker;
    // Members are built in this order, so the insets and the lifecycle exist before the
    // constructor body hands them to the device.
    vexo::XInsets insets{[] { return vexo::EdgeInsets{}; }};
    vexo::ManualAppLifecycle lifecycle;
    std::unique_ptr<Device> device;
    std::unique_ptr<Keyboard> keyboard;
    // The callback supplies no stored value, so the recents come from take() alone and not from
    // the machine running the gallery.
    EmojiRecents recents{[]() -> std::optional<QString> { return std::nullopt; }};
    std::unique_ptr<ChatEmojiKeyboard> panel;
};

} // namespace TOVIK_UNITY_ID
} // namespace

void writeEmojiPanel(Gallery& gallery) {
    using namespace TOVIK_UNITY_ID;
    forEachLook([&](const PictureLook& look) {
        for (const auto& [name, width] :
             {std::pair{QStringLiteral("narrow"), 375}, std::pair{QStringLiteral("wide"), 600}}) {
            // A new scene for each picture, so recents and search text from one cannot show up in
            // the next.
            PanelScene scene(width);
            gallery.save(QStringLiteral("emoji-panel-%1-%2").arg(name, look.suffix),
                         scene.take(gallery, width, true, QString()));
        }
        PanelScene fresh(375);
        gallery.save(QStringLiteral("emoji-panel-no-recents-%1").arg(look.suffix),
                     fresh.take(gallery, 375, false, QString()));
        // Searches without recents, using a word in the look's own language.
        PanelScene searching(375);
        gallery.save(
            QStringLiteral("emoji-search-%1").arg(look.suffix),
            searching.take(gallery, 375, false, QString::fromUtf8(look.chinese ? "猫" : "cat")));
    });
}

} // namespace tovik::gallery
