// The share window: the picker empty and filled, connecting, each notice, and the progress of a
// share with a failed job; narrow and wide, in both languages and both looks.

#include "app/share/share_picker_screen.h"
#include "tests/app/share/scripted_share_flow.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tools/kit-gallery/gallery.h"
#include "vexo/src/core/detach.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>

namespace tovik::gallery {
namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik::test;
using namespace std::chrono_literals;

// The scenes below pick chats by these ids (U-1-2, U-1-3 and G-5), so an id changed here has to
// change there too. The name written with tags lets the picture show how markup in a name is
// drawn.
std::vector<ShareDialog> shareChats() {
    return {{QStringLiteral("U-1-2"), QStringLiteral("Bob"), 2},
            {QStringLiteral("G-5"), QStringLiteral("Tea Room"), 5},
            {QStringLiteral("U-1-3"), QStringLiteral("Carol"), 3},
            {QStringLiteral("U-1-9"), QStringLiteral("News"), 9, true},
            {QStringLiteral("U-1-4"), QStringLiteral("<b>Dave</b>"), 4}};
}

// Lets the window come to rest before a picture. Events already posted are handled first, then a
// second of frames runs on the gallery's clock for animations, and the last round handles what
// those frames posted.
void settleShare(Gallery& gallery) {
    for (int i = 0; i < 4; ++i) {
        QApplication::processEvents();
    }
    runFrames(gallery.time(), 1s);
    QApplication::processEvents();
}

// Shows the picker over `flow` in a window of the given size and returns its picture. The flow has
// to be filled in before the call, because the screen is built from it at once. `prepare` is for
// steps that need the live body, such as choosing chats. The window is declared after the screen,
// so it is destroyed first, while the screen still exists.
QImage takeShareShot(Gallery& gallery, ScriptedFlow& flow, QSize size,
                     const std::function<void(SharePickerBody&)>& prepare = {}) {
    auto screen = std::make_shared<SharePickerScreen>(flow);
    QWidget window;
    window.resize(size);
    screen->buildPresenter(&window)->setGeometry(window.rect());
    showActive(window);
    settleShare(gallery);
    // An empty function tests false, so scenes without extra steps settle once. With one, a second
    // settling lets its changes reach the widgets before the grab.
    if (prepare) {
        prepare(*screen->body());
        settleShare(gallery);
    }
    return grabImage(window);
}

// Saves seven pictures for each of the two widths. Every scene has a block and a flow of its own,
// so no chats, items or state carry over from one to the next. The width's name and the look's
// suffix end each file name and keep the pictures apart.
void writeShareShots(Gallery& gallery, const QString& suffix, const QString& photo,
                     const QString& document) {
    for (const auto& [width, name] :
         {std::pair{420, QStringLiteral("narrow")}, std::pair{760, QStringLiteral("wide")}}) {
        const QSize size(width, 640);
        const QString tail = name + QLatin1Char('-') + suffix;
        {
            ScriptedFlow flow;
            flow.state_ = ShareState::ready;
            gallery.save(QStringLiteral("share-picker-empty-") + tail,
                         takeShareShot(gallery, flow, size));
        }
        {
            ScriptedFlow flow;
            flow.state_ = ShareState::ready;
            flow.dialogs_ = shareChats();
            flow.caption_ = QStringLiteral("hello from the tea room");
            // The clip reuses the document's path: name and kind are given apart from the path, so
            // the scene needs no real video file.
            flow.items_ = {
                {ShareFileItem{photo, QStringLiteral("photo.jpg"), std::nullopt}, FileKind::image},
                {ShareFileItem{document, QStringLiteral("menu.pdf"), std::nullopt}, FileKind::file},
                {ShareFileItem{document, QStringLiteral("clip.mp4"), std::nullopt},
                 FileKind::video}};
            // G-5 is the Tea Room from shareChats(). It is set before the screen is built, while
            // Bob is toggled only once the screen is up.
            flow.conversation = QStringLiteral("G-5");
            gallery.save(QStringLiteral("share-picker-filled-") + tail,
                         takeShareShot(gallery, flow, size, [](SharePickerBody& body) {
                             body.model().toggle(QStringLiteral("U-1-2"));
                         }));
        }
        {
            ScriptedFlow flow;
            flow.dialogs_ = shareChats();
            flow.state_ = ShareState::connecting;
            gallery.save(QStringLiteral("share-connecting-") + tail,
                         takeShareShot(gallery, flow, size));
        }
        for (const auto& [state, notice] :
             {std::pair{ShareState::failed, QStringLiteral("failed")},
              std::pair{ShareState::schemaGate, QStringLiteral("open-first")},
              std::pair{ShareState::noAuth, QStringLiteral("sign-in")}}) {
            ScriptedFlow flow;
            flow.state_ = state;
            // The notice fills the placeholder before the tail is added, so the failed state in
            // the narrow window starts with share-notice-failed-narrow-.
            gallery.save(QStringLiteral("share-notice-%1-").arg(notice) + tail,
                         takeShareShot(gallery, flow, size));
        }
        {
            ScriptedFlow flow;
            flow.dialogs_ = shareChats();
            flow.state_ = ShareState::ready;
            flow.transport.failing = {2};
            flow.items_ = {
                {ShareFileItem{document, QStringLiteral("menu.pdf"), std::nullopt}, FileKind::file},
                {ShareFileItem{document, QStringLiteral("notes.pdf"), std::nullopt},
                 FileKind::file}};
            gallery.save(QStringLiteral("share-progress-failed-") + tail,
                         takeShareShot(gallery, flow, size, [&flow](SharePickerBody& body) {
                             body.model().toggle(QStringLiteral("U-1-2"));
                             body.model().toggle(QStringLiteral("G-5"));
                             body.model().toggle(QStringLiteral("U-1-3"));
                             // The chats have to be toggled before this call. The lambda is a
                             // plain function and cannot await the send, so the send is detached
                             // and moves on in the event rounds below.
                             vexo::detach(body.model().send());
                             for (int i = 0; i < 20; ++i) {
                                 QApplication::processEvents();
                             }
                             // Set after the rounds, so that it replaces whatever state the send
                             // has left and the picture shows the progress.
                             flow.set(ShareState::sending);
                         }));
        }
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace

// Makes the two files the share items point to once and uses them for every look. The temporary
// directory removes itself at the end of this function, so the paths stay valid through all the
// shots.
void writeShareScenes(Gallery& gallery) {
    QTemporaryDir files;
    QImage picture(320, 240, QImage::Format_RGB32);
    // A new QImage of a given size has undefined pixels until it is filled.
    picture.fill(QColor(214, 140, 70));
    const QString photo = files.filePath(QStringLiteral("photo.jpg"));
    picture.save(photo, "JPEG");
    const QString document = files.filePath(QStringLiteral("menu.pdf"));
    QFile pdf(document);
    pdf.open(QIODevice::WriteOnly);
    pdf.write("%PDF-1.4\n");
    // Closing writes out the buffered bytes before a scene can open the path.
    pdf.close();
    forEachLook([&](const PictureLook& look) {
        TOVIK_UNITY_ID::writeShareShots(gallery, look.suffix, photo, document);
    });
}

} // namespace tovik::gallery
