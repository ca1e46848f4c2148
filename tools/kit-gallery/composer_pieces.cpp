// The composer in its states: empty, typing with formatting, with a reply, editing a photo's
// caption, with mention and command suggestions above it, the attachment panel, and the notice
// that takes its place; in both languages and both looks.

#include "app/core/design/design_colors.h"
#include "app/l10n/current_l10n.h"
#include "app/widgets/composer/composer.h"
#include "app/widgets/composer/media_panel.h"
#include "app/widgets/composer/suggestion_list.h"
#include "app/widgets/rich_clipboard.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tools/kit-gallery/gallery.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <memory>

namespace tovik::gallery {
namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik::test;
using namespace std::chrono_literals;

// Puts real composers, suggestion lists and notices at the bottom of a plain page and takes their
// pictures. Each scene first brings the controller or the settings to the wanted state, then hands
// the widgets, listed from top to bottom, to one shared shot function that lays them out, shows
// them and runs the frames. The widgets are children of the page, and the controller and clipboard
// they use are declared before it, so they outlive them. Callbacks do nothing, as only the looks
// matter here.
constexpr int kComposerShotWidth = 420;

// Finds no links in any text, so the link in the typing scene comes only from the span given with
// it.
QList<UrlMatch> composerShotNoLinks(const QString&) {
    return {};
}

// A page in the scaffold colour with `bottom` widgets stacked at its bottom edge.
class ComposerShotPage final : public QWidget {
public:
    explicit ComposerShotPage(int height) { resize(kComposerShotWidth, height); }

    // Works upwards from the bottom edge, so the last widget in the list is the lowest. With
    // heights of 80 and 60 on a page of 200, the last takes 140-200 and the one before it 60-140.
    // Nothing is shrunk to fit: when the heights add up to more than the page, the first widgets
    // run off its top.
    void stack(std::vector<QWidget*> bottom) {
        int y = height();
        for (auto it = bottom.rbegin(); it != bottom.rend(); ++it) {
            QWidget* widget = *it;
            // A widget whose height depends on its width is asked at the page's full width; for
            // such a widget the size hint could be the height for another width.
            const int h = widget->hasHeightForWidth() ? widget->heightForWidth(width())
                                                      : widget->sizeHint().height();
            y -= h;
            widget->setGeometry(0, y, width(), h);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The colour is looked up at each paint, so the page follows the look in force when it is
        // drawn.
        painter.fillRect(rect(), designColors().palette().scaffold);
    }
};

QByteArray composerShotThumbnail() {
    QImage image(56, 56, QImage::Format_ARGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 56, 56);
    gradient.setColorAt(0, QColor(0x4f, 0x9d, 0xde));
    gradient.setColorAt(1, QColor(0xf2, 0xb1, 0x4c));
    // Covers the whole image, whose pixels hold no defined value until they are painted.
    painter.fillRect(image.rect(), gradient);
    // Ends the painting before the image is saved, while the painter would otherwise stay active
    // on it until the function returns.
    painter.end();
    QByteArray bytes;
    // The buffer writes straight into the byte array, which holds the PNG once the save is done.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Fills in the callbacks with ones that do nothing. The clipboard is kept as a pointer, so the
// caller's object must outlive the composer.
Composer::Settings composerShotSettings(RichClipboard& clipboard) {
    Composer::Settings settings;
    settings.onSubmit = [] {};
    settings.onToggleEmoji = [] {};
    settings.onToggleMediaPanel = [] {};
    settings.clipboard = &clipboard;
    return settings;
}

// Focus is optional: with null, no widget is given focus and the shot shows the composer at rest.
QImage composerShot(Gallery& gallery, ComposerShotPage& page, std::vector<QWidget*> bottom,
                    QWidget* focus = nullptr) {
    // Twice: the composer's height depends on the width its field was laid out at.
    page.stack(bottom);
    showActive(page);
    if (focus) {
        // Set after the window is shown and active, because a widget gets keyboard focus only in
        // an active window.
        focus->setFocus();
    }
    // Lets the field take the width of the first layout, so that the second one reads the right
    // height.
    QApplication::processEvents();
    page.stack(bottom);
    runFrames(gallery.time(), 500ms);
    QApplication::processEvents();
    return grabImage(page);
}

// States that differ only in the controller's content and the settings. The empty one has no
// branch of its own below: it is what remains when nothing is set.
enum class ComposerScene { empty, typing, reply, edit, panel };

// The page is declared after the clipboard and the controller, so it and its composer are
// destroyed before the objects they refer to.
QImage composerScene(Gallery& gallery, ComposerScene scene) {
    // Reads as empty and drops what is written, so the scene neither shows nor changes the real
    // clipboard.
    RichClipboard clipboard({[] { return QString(); }, [](const QString&) {}});
    ComposerTextController controller(composerShotNoLinks);
    // Taken from the current language and not from an argument, so the language must be set before
    // the call.
    const bool zh = currentLanguage().locale().language == QStringLiteral("zh");
    // The panel sits under the composer and needs the extra height.
    ComposerShotPage page(scene == ComposerScene::panel ? 260 : 200);
    Composer::Settings settings = composerShotSettings(clipboard);
    settings.mediaPanelOpen = scene == ComposerScene::panel;
    auto* composer = new Composer(controller, std::move(settings), &page);
    std::vector<QWidget*> bottom{composer};
    QWidget* focus = nullptr;
    if (scene == ComposerScene::typing) {
        const QString text = zh ? QString::fromUtf16(u"明天 上午十点 在 example.com 见")
                                : QStringLiteral("See you at example.com tomorrow, ten sharp");
        // The link's place is searched for because it differs by language: it starts at 11 in the
        // English text and at 10 in the Chinese one. The address has 11 characters, so the English
        // span runs from 11 to 22.
        const qsizetype at = text.indexOf(QStringLiteral("example.com"));
        // The bold span covers the first words only: the 7 characters of "See you", or the 2 of
        // its Chinese counterpart.
        controller.load(
            Rich(text,
                 {TextSpanEntity::decoration(0, zh ? 2 : 7, TextSpanDecorationType::bold),
                  TextSpanEntity::link(at, at + 11, QStringLiteral("https://example.com"))},
                 QList<UrlMatch>{}));
        focus = &composer->field();
    } else if (scene == ComposerScene::reply) {
        auto sender = std::make_shared<Member>(7, QStringLiteral("mila"),
                                               MemberOptions{.nickname = QStringLiteral("Mila")});
        // Only the reply is set, so the quote stands above a field that is still empty.
        controller.reply.setValue(
            MessageReply{42, sender,
                         MessageContent{Rich(zh ? QString::fromUtf16(u"会议改到下午三点了吗？")
                                                : QStringLiteral("Did the meeting move to three?"),
                                             {}, QList<UrlMatch>{})}});
    } else if (scene == ComposerScene::edit) {
        controller.editingMedia.setValue(EditingMedia{
            l10n().editPhotoLabel(), composerShotThumbnail(), EditingMediaKind::image});
        const QString caption =
            zh ? QString::fromUtf16(u"海边的日落") : QStringLiteral("Sunset at the beach");
        // The caption goes in twice: as the text under edit and, below, as the field's content.
        // Both are the same, which is an edit with nothing changed yet.
        controller.editing.setValue(caption);
        controller.load(Rich(caption, {}, QList<UrlMatch>{}));
        focus = &composer->field();
    } else if (scene == ComposerScene::panel) {
        // Added after the composer, so it is stacked below it. The setting that marks the panel as
        // open was made earlier, when the composer was built.
        bottom.push_back(new InlineMediaPanel([] {}, [] {}, [] {}, &page));
    }
    return composerShot(gallery, page, bottom, focus);
}

QImage suggestionsScene(Gallery& gallery) {
    RichClipboard clipboard({[] { return QString(); }, [](const QString&) {}});
    ComposerTextController controller(composerShotNoLinks);
    ComposerShotPage page(420);
    auto* composer = new Composer(controller, composerShotSettings(clipboard), &page);
    // Puts the caret at 3, right behind "@an", where it would be after typing.
    controller.setValue({QStringLiteral("@an"), ComposerSelection::collapsed(3)});
    // The list is given ready-made and isn't filtered here, so the names are chosen to fit: "an"
    // occurs in each username. The third has no nickname, which shows the row without one.
    std::vector<std::shared_ptr<Member>> members{
        std::make_shared<Member>(
            11, QStringLiteral("anna"),
            MemberOptions{.isOfficial = true, .nickname = QStringLiteral("Anna")}),
        std::make_shared<Member>(12, QStringLiteral("andrew_k"),
                                 MemberOptions{.nickname = QString::fromUtf16(u"安德鲁")}),
        std::make_shared<Member>(13, QStringLiteral("dan"), MemberOptions{})};
    auto* mentions = new MentionSuggestion(
        members, [](const Member&) {}, nullptr, &page);
    std::vector<proto::BotCommand> commands;
    for (const auto& [word, description] : std::vector<std::pair<QString, QString>>{
             {"start", "Begin a new session"}, {"help", "What this bot can do"}}) {
        proto::BotCommand command;
        command.setCmd(word);
        command.setDesc(description);
        commands.push_back(command);
    }
    auto* commandList = new CommandSuggestion(
        commands, [](const proto::BotCommand&) {}, nullptr, &page);
    // The chat screen lays the lists on its surface colour.
    for (QWidget* list : {static_cast<QWidget*>(commandList), static_cast<QWidget*>(mentions)}) {
        QPalette colours = list->palette();
        colours.setColor(QPalette::Window, designColors().palette().surface);
        list->setPalette(colours);
        list->setAutoFillBackground(true);
    }
    // The order is from top to bottom: commands, mentions, then the composer at the page's edge.
    return composerShot(gallery, page, {commandList, mentions, composer}, &composer->field());
}

QImage noticeScene(Gallery& gallery, bool wide) {
    // The page's constructor sets the narrow width of 420; the wide notice needs the resize below
    // to reach 720.
    ComposerShotPage page(wide ? 160 : 200);
    if (wide) {
        page.resize(720, 160);
    }
    // Holds a pointer to the text's getter and not the text, so one definition serves both
    // languages. This notice has a button; the next one passes no action and shows none.
    auto* removed = new ComposerNotice(
        Phrase(&AppLocalizations::noLongerGroupMember),
        ComposerNotice::Action{Phrase(&AppLocalizations::backToChats), [] {}}, wide, &page);
    auto* muted =
        new ComposerNotice(Phrase(&AppLocalizations::mutedCannotSend), std::nullopt, wide, &page);
    return composerShot(gallery, page, {removed, muted});
}

} // namespace TOVIK_UNITY_ID
} // namespace

void writeComposerPieces(Gallery& gallery) {
    using namespace TOVIK_UNITY_ID;
    // Widgets are built afresh for each picture, so no state passes from one look or scene to the
    // next.
    forEachLook([&](const PictureLook& look) {
        gallery.save(QStringLiteral("composer-empty-%1").arg(look.suffix),
                     composerScene(gallery, ComposerScene::empty));
        gallery.save(QStringLiteral("composer-typing-%1").arg(look.suffix),
                     composerScene(gallery, ComposerScene::typing));
        gallery.save(QStringLiteral("composer-reply-%1").arg(look.suffix),
                     composerScene(gallery, ComposerScene::reply));
        gallery.save(QStringLiteral("composer-edit-%1").arg(look.suffix),
                     composerScene(gallery, ComposerScene::edit));
        gallery.save(QStringLiteral("composer-media-panel-%1").arg(look.suffix),
                     composerScene(gallery, ComposerScene::panel));
        gallery.save(QStringLiteral("composer-suggestions-%1").arg(look.suffix),
                     suggestionsScene(gallery));
        gallery.save(QStringLiteral("composer-notice-narrow-%1").arg(look.suffix),
                     noticeScene(gallery, false));
        gallery.save(QStringLiteral("composer-notice-wide-%1").arg(look.suffix),
                     noticeScene(gallery, true));
    });
}

} // namespace tovik::gallery
