// Renders the widget kit and the sign-in screens, in every look, to PNG files for people to look
// at: kit-gallery <folder> [--shard K/N | section...]. Exits non-zero when a picture is blank or
// cannot be written.

#include "app/core/design/design_colors.h"
#include "app/l10n/current_l10n.h"
#include "tools/kit-gallery/gallery.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QStringList>

#include <algorithm>
#include <iostream>
#include <iterator>
#include <optional>
#include <vector>

namespace tovik::gallery {

// A picture that cannot be written counts only as a failure. One that is written but looks blank
// counts in both totals, and its file stays in the folder to be looked at.
void Gallery::save(const QString& name, const QImage& image) {
    const QString path = _folder.filePath(name + QStringLiteral(".png"));
    // QImage::save also fails for a null image, so the pixel reads further down always have a
    // pixel at 0, 0.
    if (!image.save(path)) {
        std::cerr << "cannot write " << path.toStdString() << "\n";
        ++_failures;
        return;
    }
    ++_written;
    // Something was drawn beyond the page colour: more than one in 450 sampled pixels differ.
    const QRgb page = image.pixel(0, 0);
    int painted = 0;
    // Every third pixel in both directions is compared with the top left one, which stands for the
    // page colour.
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) {
            painted += image.pixel(x, y) != page;
        }
    }
    // Dividing the area by 9 gives roughly the number of samples, and by 50 the two percent of
    // them that must differ. A 360 by 640 picture has 25680 samples and a limit of 230400 / 9 / 50
    // = 512, so it needs 513 differing ones. Under 450 pixels the limit rounds down to 0, and a
    // picture of one plain colour still fails because equality counts as blank.
    if (painted <= image.width() * image.height() / 9 / 50) {
        std::cerr << "blank picture: " << path.toStdString() << "\n";
        ++_failures;
    }
}

// Calls take four times, in the order en-light, en-dark, zh-light, zh-dark. Language and palette
// are process-wide state, set before each call and changed again after it, so take has to build
// and grab its pictures before it returns.
void forEachLook(const std::function<void(const PictureLook& look)>& take) {
    for (const bool chinese : {false, true}) {
        PictureLook look;
        look.chinese = chinese;
        look.language = chinese ? QStringLiteral("zh") : QStringLiteral("en");
        currentLanguage().setLocale(UiLocale{look.language});
        for (const bool dark : {false, true}) {
            designColors().setPalette(dark ? Palette::dark() : Palette::light());
            look.dark = dark;
            look.suffix =
                look.language + (dark ? QStringLiteral("-dark") : QStringLiteral("-light"));
            take(look);
        }
    }
    // Whatever runs next starts from English and light again, not from the last look of the loop.
    currentLanguage().setLocale(UiLocale{QStringLiteral("en")});
    designColors().setPalette(Palette::light());
}

} // namespace tovik::gallery

namespace {
namespace TOVIK_UNITY_ID {

using tovik::gallery::Gallery;

// The name is what the command line matches and the usage text lists. A plain function pointer
// lets the table be constexpr.
struct Section {
    const char* name;
    void (*write)(Gallery& gallery);
};

// Ordered by measured time so that --shard K/12, which takes every twelfth from K, gives each
// process about the same share: the longest twelve first, the next twelve in reverse, and so
// on. CTest runs the shards side by side, so that no single process holds the suite up.
constexpr Section kSections[] = {
    {"envelope_scenes", tovik::gallery::writeEnvelopeScenes},
    {"gallery_video_screens", tovik::gallery::writeGalleryVideoScreens},
    {"gallery_screens", tovik::gallery::writeGalleryScreens},
    {"chat_menu_scenes", tovik::gallery::writeChatMenuScenes},
    {"compose_scenes", tovik::gallery::writeComposeScenes},
    {"page_forms", tovik::gallery::writePageForms},
    {"settings_screens", tovik::gallery::writeSettingsScreens},
    {"people_screens", tovik::gallery::writePeopleScreens},
    {"contacts_screens", tovik::gallery::writeContactsScreens},
    {"auth_screens", tovik::gallery::writeAuthScreens},
    {"kit_lists", tovik::gallery::writeKitLists},
    {"chat_composing", tovik::gallery::writeChatComposing},
    {"chat_media_screens", tovik::gallery::writeChatMediaScreens},
    {"emoji_panel", tovik::gallery::writeEmojiPanel},
    {"chat_screens", tovik::gallery::writeChatScreens},
    {"chat_attachments", tovik::gallery::writeChatAttachments},
    {"home_screens", tovik::gallery::writeHomeScreens},
    {"media_picker", tovik::gallery::writeMediaPickerScenes},
    {"home_panes", tovik::gallery::writeHomePanes},
    {"kit_sheets", tovik::gallery::writeKitSheets},
    {"link_questions", tovik::gallery::writeLinkQuestions},
    {"share_scenes", tovik::gallery::writeShareScenes},
    {"crop_editor", tovik::gallery::writeCropEditor},
    {"draw_editor", tovik::gallery::writeDrawEditor},
    {"camera", tovik::gallery::writeCameraScreens},
    {"message_views", tovik::gallery::writeMessageViews},
    {"chat_search_screens", tovik::gallery::writeChatSearchScreens},
    {"message_media", tovik::gallery::writeMessageMedia},
    {"scroll_pieces", tovik::gallery::writeScrollPieces},
    {"page_furniture", tovik::gallery::writePageFurniture},
    {"chat_search", tovik::gallery::writeChatSearch},
    {"stream_scene", tovik::gallery::writeStreamScene},
    {"composer_pieces", tovik::gallery::writeComposerPieces},
    {"media_kit", tovik::gallery::writeMediaKit},
    {"video_player", tovik::gallery::writeVideoPlayer},
    {"in_app_banners", tovik::gallery::writeInAppBanners},
    {"boot_failure", tovik::gallery::writeBootFailureScreen},
};

void printUsage() {
    std::cerr << "usage: kit-gallery <folder> [--shard K/N | section...]\n"
                 "sections:";
    for (const Section& section : kSections) {
        std::cerr << " " << section.name;
    }
    std::cerr << "\n";
}

// The index counts from zero and stays below count. The defaults, 0 of 1, would take the whole
// table.
struct Shard {
    int index = 0;
    int count = 1;
};

// Accepts "0/12" to "11/12". "12/12", "0/0", "1/2/3" and "a/4" all give nullopt, and so does an
// empty half, because toInt reports failure for it.
std::optional<Shard> parseShard(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('/'));
    if (parts.size() != 2) {
        return std::nullopt;
    }
    bool indexOk = false;
    bool countOk = false;
    const Shard shard{parts[0].toInt(&indexOk), parts[1].toInt(&countOk)};
    if (!indexOk || !countOk || shard.count < 1 || shard.index < 0 || shard.index >= shard.count) {
        return std::nullopt;
    }
    return shard;
}

// The sections the arguments after the folder pick: all of them, every N-th from K, or by name.
std::optional<std::vector<const Section*>> pickSections(const QStringList& arguments) {
    // The pointers lead into the static table, so they stay valid after this function returns.
    std::vector<const Section*> picked;
    if (arguments.isEmpty()) {
        for (const Section& section : kSections) {
            picked.push_back(&section);
        }
        return picked;
    }
    if (arguments.size() == 2 && arguments[0] == QStringLiteral("--shard")) {
        const auto shard = parseShard(arguments[1]);
        if (!shard) {
            return std::nullopt;
        }
        // With 37 sections, 0/12 takes entries 0, 12, 24 and 36, while 1/12 takes 1, 13 and 25. An
        // index past the end of the table picks nothing, which is still a valid choice and not an
        // error.
        for (int i = shard->index; i < static_cast<int>(std::size(kSections)); i += shard->count) {
            picked.push_back(&kSections[i]);
        }
        return picked;
    }
    // Sections run in the order they are named, and a name given twice runs twice. One unknown
    // name rejects the whole list before anything is drawn.
    for (const QString& name : arguments) {
        const auto found = std::find_if(std::begin(kSections), std::end(kSections),
                                        [&](const Section& s) { return name == s.name; });
        if (found == std::end(kSections)) {
            return std::nullopt;
        }
        picked.push_back(found);
    }
    return picked;
}

} // namespace TOVIK_UNITY_ID
} // namespace

// Exits with 2 for wrong arguments, 1 when the folder cannot be prepared or a picture failed, and
// 0 otherwise.
int main(int argc, char** argv) {
    using namespace TOVIK_UNITY_ID;
    // QApplication picks its platform plugin while it is constructed, so the default must be set
    // before that. A value already in the environment wins.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    // The folder is dropped here, so a folder alone passes an empty list, which means every
    // section. No arguments at all leads to the usage text, so arguments[0] exists once this check
    // is passed.
    const auto sections = arguments.isEmpty() ? std::nullopt : pickSections(arguments.mid(1));
    if (!sections) {
        printUsage();
        return 2;
    }
    Gallery gallery(arguments[0]);
    if (!gallery.prepare()) {
        std::cerr << "cannot create " << argv[1] << "\n";
        return 1;
    }
    // The sections share one gallery, so failures add up across them, and a bad picture does not
    // stop the later ones.
    for (const Section* section : *sections) {
        QElapsedTimer took;
        took.start();
        section->write(gallery);
        std::cout << "kit gallery: " << section->name << " took " << took.elapsed() << " ms\n";
    }
    tovik::designColors().setPalette(tovik::Palette::light());
    std::cout << "kit gallery: " << gallery.written() << " pictures in " << argv[1] << "\n";
    return gallery.failures() == 0 ? 0 : 1;
}
