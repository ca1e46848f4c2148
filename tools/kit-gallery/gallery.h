#pragma once

#include "tests/support/fake_time.h"

#include <QDir>
#include <QImage>
#include <QString>

#include <functional>

class QWidget;

namespace tovik {
class ChatDialog;
class ChatView;
class ChatViewModel;
struct ChatContext;
} // namespace tovik

namespace tovik::gallery {

// Where the pictures go, and the time they are taken in. A picture that is blank (nothing but
// its page colour) or cannot be written counts as a failure.
class Gallery {
public:
    explicit Gallery(const QString& folder) : _folder(folder) {}

    bool prepare() { return _folder.mkpath(QStringLiteral(".")); }
    // Writes `image` as <name>.png.
    void save(const QString& name, const QImage& image);

    test::FakeTime& time() { return _time; }
    int written() const { return _written; }
    int failures() const { return _failures; }

private:
    QDir _folder;
    test::FakeTime _time;
    int _written = 0;
    int _failures = 0;
};

// A chat view filling `window` as the home shows it: in the detail pane beside the list column
// (wide) or alone (narrow); shown, laid out and active.
ChatView& showChatInWindow(QWidget& window, ChatViewModel& model, ChatDialog& dialog,
                           const ChatContext& context, bool wide);
// The list column beside a wide chat, as a plain strip of its colour.
void paintChatListStrip(QImage& image);

// One look a picture is taken in; the language and the palette are already on.
struct PictureLook {
    bool chinese = false;
    bool dark = false;
    QString language; // "en", "zh"
    QString suffix;   // "en-light", "en-dark", "zh-light", "zh-dark"
};
// Calls `take` in each language in the light and then the dark palette, and leaves English and
// light on afterwards.
void forEachLook(const std::function<void(const PictureLook& look)>& take);

// The looks every picture is taken in: the light and the dark palette, and for the pictures
// with text both languages; `suffix` names them ("light", "dark"; "en-light" ... "zh-dark").
void writeKitSheets(Gallery& gallery);
void writeGalleryScreens(Gallery& gallery);
void writeGalleryVideoScreens(Gallery& gallery);
void writePageFurniture(Gallery& gallery);
void writeAuthScreens(Gallery& gallery);
void writeBootFailureScreen(Gallery& gallery);
void writeScrollPieces(Gallery& gallery);
void writeKitLists(Gallery& gallery);
void writeLinkQuestions(Gallery& gallery);
void writeEmojiPanel(Gallery& gallery);
void writeInAppBanners(Gallery& gallery);
void writeMessageViews(Gallery& gallery);
void writeMessageMedia(Gallery& gallery);
void writeStreamScene(Gallery& gallery);
void writeMediaPickerScenes(Gallery& gallery);
// The camera's test card: a warm room, a card, and the red mark on the left edge (1280 × 720).
QImage cameraCard();
// Where the card stands on the test card: what a background effect leaves sharp.
QRect cameraCardPerson();
void writeComposerPieces(Gallery& gallery);
void writeHomeScreens(Gallery& gallery);
void writeSettingsScreens(Gallery& gallery);
void writeChatSearch(Gallery& gallery);
void writeChatSearchScreens(Gallery& gallery);
void writeHomePanes(Gallery& gallery);
void writeComposeScenes(Gallery& gallery);
void writeChatScreens(Gallery& gallery);
void writeChatMediaScreens(Gallery& gallery);
void writeContactsScreens(Gallery& gallery);
void writePeopleScreens(Gallery& gallery);
void writePageForms(Gallery& gallery);
void writeChatComposing(Gallery& gallery);
void writeChatMenuScenes(Gallery& gallery);
void writeChatAttachments(Gallery& gallery);
void writeMediaKit(Gallery& gallery);
// The crop editor in its test host: at rest, touched, 1:1, turned 15°, mid-mirror and mirrored.
void writeCropEditor(Gallery& gallery);
void writeDrawEditor(Gallery& gallery);
void writeEnvelopeScenes(Gallery& gallery);
void writeVideoPlayer(Gallery& gallery);
// The camera screen (photo, video with the microphone banner, recording, the background blurred,
// dimmed and stopped, no camera) narrow and wide, and the live cell.
void writeCameraScreens(Gallery& gallery);

// The share window in each of its states.
void writeShareScenes(Gallery& gallery);

} // namespace tovik::gallery
