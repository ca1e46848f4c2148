// Renders the widget kit and the sign-in screens, in every look, to PNG files for people to look
// at: kit-gallery <folder>. Exits non-zero when a picture is blank or cannot be written.

#include "app/core/design/design_colors.h"
#include "app/l10n/current_l10n.h"
#include "tools/kit-gallery/gallery.h"

#include <QApplication>
#include <QImage>

#include <iostream>

namespace tovik::gallery {

void Gallery::save(const QString& name, const QImage& image) {
    const QString path = _folder.filePath(name + QStringLiteral(".png"));
    if (!image.save(path)) {
        std::cerr << "cannot write " << path.toStdString() << "\n";
        ++_failures;
        return;
    }
    ++_written;
    // Something was drawn beyond the page colour: more than one in 450 sampled pixels differ.
    const QRgb page = image.pixel(0, 0);
    int painted = 0;
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) {
            painted += image.pixel(x, y) != page;
        }
    }
    if (painted <= image.width() * image.height() / 9 / 50) {
        std::cerr << "blank picture: " << path.toStdString() << "\n";
        ++_failures;
    }
}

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
    currentLanguage().setLocale(UiLocale{QStringLiteral("en")});
    designColors().setPalette(Palette::light());
}

} // namespace tovik::gallery

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: kit-gallery <folder>\n";
        return 2;
    }
    tovik::gallery::Gallery gallery(QString::fromLocal8Bit(argv[1]));
    if (!gallery.prepare()) {
        std::cerr << "cannot create " << argv[1] << "\n";
        return 1;
    }
    tovik::gallery::writeKitSheets(gallery);
    tovik::gallery::writePageFurniture(gallery);
    tovik::gallery::writeAuthScreens(gallery);
    tovik::gallery::writeScrollPieces(gallery);
    tovik::gallery::writeKitLists(gallery);
    tovik::gallery::writeLinkQuestions(gallery);
    tovik::gallery::writeEmojiPanel(gallery);
    tovik::gallery::writeInAppBanners(gallery);
    tovik::gallery::writeMessageViews(gallery);
    tovik::gallery::writeMessageMedia(gallery);
    tovik::gallery::writeStreamScene(gallery);
    tovik::gallery::writeComposerPieces(gallery);
    tovik::gallery::writeHomeScreens(gallery);
    tovik::gallery::writeSettingsScreens(gallery);
    tovik::gallery::writeChatSearch(gallery);
    tovik::gallery::writeChatSearchScreens(gallery);
    tovik::gallery::writeHomePanes(gallery);
    tovik::gallery::writeChatScreens(gallery);
    tovik::gallery::writeChatMediaScreens(gallery);
    tovik::gallery::writeContactsScreens(gallery);
    tovik::gallery::writePeopleScreens(gallery);
    tovik::gallery::writePageForms(gallery);
    tovik::gallery::writeChatComposing(gallery);
    tovik::gallery::writeChatMenuScenes(gallery);
    tovik::gallery::writeChatAttachments(gallery);
    tovik::gallery::writeMediaKit(gallery);
    tovik::gallery::writeEnvelopeScenes(gallery);
    tovik::designColors().setPalette(tovik::Palette::light());
    std::cout << "kit gallery: " << gallery.written() << " pictures in " << argv[1] << "\n";
    return gallery.failures() == 0 ? 0 : 1;
}
