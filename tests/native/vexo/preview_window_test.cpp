/*
 * Checks how files are classified, previewed and closed again. The tests write small files into a
 * temporary folder, build a preview on them directly or through the plug-in's channel, and compare
 * the viewer, text, buttons, access counts and focus. Pictures are decoded after the window is
 * built, so picture tests wait in previewSettled(); closing a preview takes effect through queued
 * events, so tests run settlePreviewEvents() before they look at what is left. Active window and
 * focus are application-wide state, which the plug-in fixture sets up afresh for each test. The
 * last test writes screenshots for people to look at.
 */
#include "native/vexo/file_bookmark.h"
#include "native/vexo/file_plugin.h"
#include "native/vexo/file_texts.h"
#include "native/vexo/file_typing.h"
#include "native/vexo/preview_window.h"
#include "tests/support/run_task.h"
#include "vexo/src/channels/method_channel.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace orvane {
namespace {
namespace TOVIK_UNITY_ID {

using tovik::test::runTask;
using vexo::Value;
using vexo::ValueMap;

// Writes `bytes` under `name` in the folder and returns the full path. It uses EXPECT because
// ASSERT cannot be used in a function that returns a value.
QString writePreviewFixture(const QTemporaryDir& folder, const QString& name,
                            const QByteArray& bytes, bool executable = false) {
    const QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    if (executable) {
        // Adds the owner's execute bit to the permissions the file already has, so it stays
        // readable.
        file.setPermissions(file.permissions() | QFile::ExeOwner);
    }
    return path;
}

QByteArray previewPngBytes(QSize size = {320, 200}) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(0x2f, 0x80, 0xed));
    gradient.setColorAt(1, QColor(0xf2, 0x99, 0x4a));
    painter.fillRect(image.rect(), gradient);
    // Painting has to be finished before the image is encoded below.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A key pressed and released where the keyboard focus is, as the window system delivers it.
void pressPreviewKey(QWidget& fallback, int key) {
    // The target is chosen once, so the release goes to the widget that got the press even if the
    // press closed its window or moved the focus. That widget must therefore survive its own key
    // handler; deleting it later through the event loop is fine.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &fallback;
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &up);
}

// Lets a closed window really disappear. Deferred deletions are sent explicitly because
// processEvents() alone does not carry them out when they were posted outside a running event
// loop. The second pass handles what the first one queued.
void settlePreviewEvents() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// The list of top-level widgets includes hidden ones, so a preview that was closed but not yet
// deleted still counts here. Call settlePreviewEvents() first when checking that none is left.
QList<PreviewWindow*> openPreviews() {
    QList<PreviewWindow*> previews;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* preview = dynamic_cast<PreviewWindow*>(widget)) {
            previews << preview;
        }
    }
    return previews;
}

TEST(FileTyping, OnlyFilesThatCannotRunMayBeOpened) {
    QTemporaryDir folder;
    // The test's own executable supplies the start of a real program; 4096 bytes are enough to
    // carry its header.
    QFile self(QCoreApplication::applicationFilePath());
    ASSERT_TRUE(self.open(QIODevice::ReadOnly));
    const QByteArray elf = self.read(4096);
    struct Case {
        const char* name;
        QByteArray bytes;
        bool executable;
        bool mayOpen;
    };
    // Each refusal has its own ground: the content, the name, the permission or a missing file.
    // "notes-marked.txt" holds the same words as "notes.txt" and differs only in the execute bit,
    // so that bit alone must turn the answer. The bytes for "setup.exe" are taken up to the first
    // zero, which leaves a file of three bytes.
    const Case cases[] = {
        {"report.pdf", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n", false, true},
        {"photo.png", previewPngBytes(), false, true},
        {"notes.txt", "just words\n", false, true},
        {"run.sh", "#!/bin/sh\necho hi\n", false, false},
        {"run", "#!/bin/sh\necho hi\n", false, false},
        {"tool.py", "import os\n", false, false},
        {"Launcher.desktop", "[Desktop Entry]\nType=Application\nExec=sh\n", false, false},
        {"program", elf, false, false},
        {"invoice.pdf", elf, false, false}, // a name that lies about a program
        {"libthing.so", elf, false, false},
        {"setup.exe", "MZ\x90\x00", false, false},
        {"notes-marked.txt", "just words\n", true, false},
        {"missing.txt", {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This one name is not written to disk, so its row tests a path where no file exists.
        const QString path =
            QString::fromLatin1(c.name) == QLatin1String("missing.txt")
                ? folder.filePath(QStringLiteral("missing.txt"))
                : writePreviewFixture(folder, QString::fromLatin1(c.name), c.bytes, c.executable);
        EXPECT_EQ(FileTyping::mayOpenWithDefaultApplication(path), c.mayOpen);
    }
}

TEST(PreviewWindow, PicksTheViewerFromTheFileItself) {
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("a folder")));
    struct Case {
        const char* name;
        QByteArray bytes;
        PreviewWindow::Viewer viewer;
    };
    // Names and contents are mixed on purpose: a picture without an extension is still a picture,
    // and "broken.png" gets the summary in spite of its name. "blob.bin" passes its length of 6
    // explicitly, because its first byte is zero and a plain C string would end there, leaving an
    // empty file.
    const Case cases[] = {
        {"photo.png", previewPngBytes(), PreviewWindow::Viewer::Image},
        {"photo-without-extension", previewPngBytes(), PreviewWindow::Viewer::Image},
        {"notes.txt", "línea uno\n第二行\n", PreviewWindow::Viewer::Text},
        {"README", "plain words only\n", PreviewWindow::Viewer::Text},
        {"run.sh", "#!/bin/sh\necho hi\n", PreviewWindow::Viewer::Text}, // shown, never run
        {"broken.png", "not a picture at all", PreviewWindow::Viewer::Summary},
        {"report.pdf", "%PDF-1.4\n", PreviewWindow::Viewer::Summary},
        {"blob.bin", QByteArray("\x00\x01\x02\x03\xff\xfe", 6), PreviewWindow::Viewer::Summary},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writePreviewFixture(folder, QString::fromUtf8(c.name), c.bytes);
        PreviewWindow preview(path, {}, {});
        // Read straight after construction, with no event loop in between: the viewer is chosen in
        // the constructor, before a picture has been decoded.
        EXPECT_EQ(preview.viewer(), c.viewer);
        EXPECT_EQ(preview.windowTitle(), QString::fromUtf8(c.name));
    }
    EXPECT_EQ(PreviewWindow(folder.filePath(QStringLiteral("a folder")), {}, {}).viewer(),
              PreviewWindow::Viewer::Summary);
    PreviewWindow missing(folder.filePath(QStringLiteral("gone.png")), {}, {});
    EXPECT_EQ(missing.viewer(), PreviewWindow::Viewer::Summary);
    // With no file behind the path there is nothing to open or to show in a folder, so neither
    // button may exist.
    EXPECT_FALSE(missing.findChild<QPushButton*>(QStringLiteral("previewOpen")));
    EXPECT_FALSE(missing.findChild<QPushButton*>(QStringLiteral("previewReveal")));
}

TEST(PreviewWindow, ShowsTheFirstMebibyteOfTextWithoutASplitCharacter) {
    QTemporaryDir folder;
    // "汉" takes three bytes: the limit falls inside one of them.
    QByteArray text(PreviewWindow::kTextLimit - 1, 'a');
    // Twenty characters of three bytes make 60 bytes, so the file runs 59 bytes past the limit.
    // Only the first byte of the first "汉" fits; it has to be dropped, which leaves the kTextLimit
    // - 1 letters expected below.
    text += QByteArray("汉字").repeated(10);
    const QString path = writePreviewFixture(folder, QStringLiteral("long.txt"), text);
    PreviewWindow preview(path, {}, {});
    ASSERT_EQ(preview.viewer(), PreviewWindow::Viewer::Text);
    const QString shown = preview.shownText();
    EXPECT_EQ(shown.size(), PreviewWindow::kTextLimit - 1);
    EXPECT_FALSE(shown.contains(QChar::ReplacementCharacter));

    // Nine bytes, far below the limit: nothing may be trimmed from the end of a complete text.
    const QString whole = writePreviewFixture(folder, QStringLiteral("short.txt"), "一二三");
    EXPECT_EQ(PreviewWindow(whole, {}, {}).shownText(), QStringLiteral("一二三"));
}

TEST(PreviewWindow, TheSummaryOffersOpeningOnlyForFilesThatCannotRun) {
    QTemporaryDir folder;
    QStringList opened;
    QStringList revealed;
    // The callbacks write into the two lists by reference, so the lists are declared before the
    // windows and outlive them.
    const auto actions = [&] {
        return PreviewWindow::Actions{[&](const QString& path) { opened << path; },
                                      [&](const QString& path) { revealed << path; }};
    };
    const QString pdf = writePreviewFixture(folder, QStringLiteral("report.pdf"), "%PDF-1.4\n");
    PreviewWindow document(pdf, actions(), {});
    auto* open = document.findChild<QPushButton*>(QStringLiteral("previewOpen"));
    ASSERT_TRUE(open);
    EXPECT_EQ(open->text(), englishFileTexts().openWithDefaultApplication);
    open->click();
    document.findChild<QPushButton*>(QStringLiteral("previewReveal"))->click();
    EXPECT_EQ(opened, QStringList{pdf});
    EXPECT_EQ(revealed, QStringList{pdf});
    // "%PDF-1.4" has eight characters and the line end is the ninth byte.
    EXPECT_EQ(document.findChild<QLabel*>(QStringLiteral("previewSize"))->text(),
              QStringLiteral("Size: 9 bytes"));

    // A program whose name says it is a document.
    QFile self(QCoreApplication::applicationFilePath());
    ASSERT_TRUE(self.open(QIODevice::ReadOnly));
    // The same extension as the document above, so only the content can make the difference. The
    // open button has to go while the button that shows the file in its folder stays, since that
    // does not run anything.
    const QString program =
        writePreviewFixture(folder, QStringLiteral("manual.pdf"), self.read(4096));
    PreviewWindow launcher(program, actions(), {});
    ASSERT_EQ(launcher.viewer(), PreviewWindow::Viewer::Summary);
    EXPECT_FALSE(launcher.findChild<QPushButton*>(QStringLiteral("previewOpen")));
    auto* reveal = launcher.findChild<QPushButton*>(QStringLiteral("previewReveal"));
    ASSERT_TRUE(reveal);
    EXPECT_EQ(reveal->text(), QStringLiteral("Show in Folder"));
}

// Encodes with the named Qt format, so the bytes carry that format's real signature whatever file
// name a test gives them later.
QByteArray previewEncoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// One white pixel: Qt reads GIF but does not write it.
const QByteArray kPreviewGif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00"
                             "!\xf9\x04\x01\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01"
                             "\x00\x00\x02\x02"
                             "D\x01\x00;",
                             43);

// Waits for the decode that runs off the UI thread: the picture arrives or the summary replaces it.
bool previewSettled(PreviewWindow& preview) {
    // The picture is looked up again on each pass because the summary may have replaced it since
    // the last one. For a text or summary preview the first condition holds at once, so callers
    // may use this for any kind of file. It returns false if nothing arrives before waitUntil()
    // gives up.
    return tovik::test::waitUntil([&] {
        const auto* picture = preview.findChild<PreviewPicture*>(QStringLiteral("previewImage"));
        return preview.viewer() != PreviewWindow::Viewer::Image ||
               (picture && !picture->image().isNull());
    });
}

// A received file's name is another user's text: shown as it is, never read as markup.
TEST(PreviewWindow, TheFileNameIsPlainText) {
    QTemporaryDir folder;
    // Holds unclosed tags and an entity: read as markup, the tags would vanish and "&amp;" would
    // shrink to "&".
    const QString name = QStringLiteral("<b>x<i>y &amp; z.pdf");
    const QString path = writePreviewFixture(folder, name, "%PDF-1.4\n");
    PreviewWindow preview(path, {}, {});
    ASSERT_EQ(preview.viewer(), PreviewWindow::Viewer::Summary);
    auto* label = preview.findChild<QLabel*>(QStringLiteral("previewName"));
    ASSERT_TRUE(label);
    // A label's default format guesses from the text whether it is markup, so plain text has to be
    // set explicitly.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), name);
    EXPECT_EQ(preview.windowTitle(), name);
}

// Pictures go through the application's decoder: the signature picks it (JPEG, PNG, GIF, WebP
// only), a declared size beyond the limits is refused, and the picture arrives later, decoded
// off the UI thread at the size of the window.
TEST(PreviewWindow, PicturesAreDecodedByTheApplicationsRulesOffTheUiThread) {
    QTemporaryDir folder;
    QImage photo(4000, 3000, QImage::Format_RGB32);
    photo.fill(QColor(0x2f, 0x80, 0xed));
    // Just 20,000 pixels in all, far fewer than the photo's 12 million, so it can be refused only
    // for the length of one side and not for its area.
    QImage tall(1, 20'000, QImage::Format_RGB32);
    tall.fill(Qt::white);
    struct Case {
        const char* name;
        QByteArray bytes;
        bool shown; // false: the summary instead
    };
    // "cut.jpg" still begins with the JPEG signature but lacks most of its data, so a matching
    // signature alone must not be enough to keep the image viewer.
    const Case cases[] = {
        {"photo.jpg", previewEncoded(photo, "JPEG"), true},
        {"photo-named.txt", previewPngBytes(), true}, // the signature decides, not the name
        {"dot.gif", kPreviewGif, true},
        {"old.bmp", previewEncoded(photo.scaled(64, 48), "BMP"), false}, // Qt reads it; we do not
        {"tall.png", previewEncoded(tall, "PNG"), false},                // a side beyond the limit
        {"cut.jpg", previewEncoded(photo, "JPEG").left(2000), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writePreviewFixture(folder, QString::fromUtf8(c.name), c.bytes);
        PreviewWindow preview(path, {}, {});
        auto* picture = preview.findChild<PreviewPicture*>(QStringLiteral("previewImage"));
        // A file refused at once has no picture widget here. Where there is one, it must still be
        // empty, because the event loop has not run since the window was built.
        if (picture) {
            EXPECT_TRUE(picture->image().isNull()) << "decoded before the window was made";
        }
        ASSERT_TRUE(previewSettled(preview));
        EXPECT_EQ(preview.viewer(),
                  c.shown ? PreviewWindow::Viewer::Image : PreviewWindow::Viewer::Summary);
        if (c.shown) {
            // Fetched again, since the pointer from before the wait may belong to a widget that
            // has been replaced.
            picture = preview.findChild<PreviewPicture*>(QStringLiteral("previewImage"));
            ASSERT_TRUE(picture);
            // The window's size is in logical units; multiplied by the pixel ratio it can be
            // compared with the decoded picture's pixels.
            const QSize box = preview.size() * preview.devicePixelRatioF();
            const QSize decoded = picture->image().size();
            // One side fitting is enough, because a picture scaled to cover the window overshoots
            // on the other. In a box of 800x700 the 4000x3000 photo would become about 933x700:
            // too wide, but its height fits. Decoded at full size it would exceed both sides and
            // fail.
            EXPECT_TRUE(decoded.width() <= box.width() || decoded.height() <= box.height())
                << decoded.width() << "x" << decoded.height() << " covers the window, no more";
        } else {
            EXPECT_TRUE(preview.findChild<QLabel*>(QStringLiteral("previewName")));
        }
    }
}

// Opens previews the way the application does, over the channel, with an application window behind
// them. The window has two fields and the second holds the focus, so putting the focus back on the
// first field by default would be noticed.
class PreviewThroughPluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        FilePlugin::Desktop desktop;
        plugin = std::make_shared<FilePlugin>(ScopedAccess::AccessProbe{}, std::move(desktop));
        PluginRegistrar registrar(messengers.host());
        plugin->registerWith(registrar);

        appWindow = new QWidget;
        auto* layout = new QVBoxLayout(appWindow);
        first = new QLineEdit(appWindow);
        second = new QLineEdit(appWindow);
        layout->addWidget(first);
        layout->addWidget(second);
        appWindow->show();
        // Qt reports a focus widget only for the active window, so the window is activated before
        // the field asks for the focus.
        QApplication::setActiveWindow(appWindow);
        second->setFocus();
        settlePreviewEvents();
        ASSERT_EQ(QApplication::focusWidget(), second.data());
    }

    void TearDown() override {
        // Deletes the fields along with their window. A test may have deleted the window itself;
        // the QPointer is then null and deleting null does nothing.
        delete appWindow.data();
        plugin.reset();
        settlePreviewEvents();
    }

    // Sends `open` and returns the plug-in's current preview, or null if it made none. The pointer
    // is good only until that preview closes and the events are settled, so tests ask the plug-in
    // or openPreviews() afterwards.
    PreviewWindow* open(const Value& arguments) {
        EXPECT_EQ(runTask(channel.invoke(QStringLiteral("open"), arguments)), Value(true));
        PreviewWindow* preview = plugin->preview();
        if (preview) {
            // The window manager's part: the new window becomes the active one.
            QApplication::setActiveWindow(preview);
            settlePreviewEvents();
        }
        return preview;
    }

    QTemporaryDir folder;
    vexo::MessengerPair messengers;
    std::shared_ptr<FilePlugin> plugin;
    vexo::MethodChannel channel{messengers.app(), QStringLiteral("vexo/file")};
    // These pointers turn null when their widget is deleted, which the test that deletes them
    // during a preview relies on.
    QPointer<QWidget> appWindow;
    QPointer<QLineEdit> first;
    QPointer<QLineEdit> second;
};

TEST_F(PreviewThroughPluginTest, EscapeClosesItAndTheFocusComesBack) {
    const QString path =
        writePreviewFixture(folder, QStringLiteral("photo.png"), previewPngBytes());
    PreviewWindow* preview = open(ValueMap{{"path", Value(path)}});
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->viewer(), PreviewWindow::Viewer::Image);
    EXPECT_TRUE(preview->isVisible());
    // The preview window itself has the focus, so the key pressed next goes straight to it.
    EXPECT_EQ(QApplication::focusWidget(), preview);

    pressPreviewKey(*preview, Qt::Key_Escape);
    settlePreviewEvents();
    EXPECT_FALSE(plugin->preview());
    EXPECT_TRUE(openPreviews().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), second.data());
}

TEST_F(PreviewThroughPluginTest, SpaceClosesATextPreviewToo) {
    const QString path = writePreviewFixture(folder, QStringLiteral("notes.txt"), "words\n");
    PreviewWindow* preview = open(ValueMap{{"path", Value(path)}});
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->viewer(), PreviewWindow::Viewer::Text);
    // Which widget inside the preview has the focus is not fixed here: the key goes to that one,
    // and the preview must close from there.
    pressPreviewKey(*preview, Qt::Key_Space);
    settlePreviewEvents();
    EXPECT_TRUE(openPreviews().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), second.data());
}

TEST_F(PreviewThroughPluginTest, ABookmarkedPreviewHoldsAccessUntilItCloses) {
    const QString real = writePreviewFixture(folder, QStringLiteral("real.txt"), "real\n");
    // Two separate files, so that path() tells which source won: the bookmark has to take
    // precedence over the stated path.
    const QString stated = writePreviewFixture(folder, QStringLiteral("stated.txt"), "stated\n");
    const auto bookmark = *FileBookmark::make(real);

    PreviewWindow* preview = open(ValueMap{{"path", Value(stated)}, {"bookmark", Value(bookmark)}});
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->path(), real);
    // The count rises to one while the preview is open and must be back at zero once it has
    // closed; a count left at one would mean access that is never given up.
    EXPECT_EQ(plugin->scopedAccess().openCount(real), 1);
    preview->close();
    settlePreviewEvents();
    EXPECT_EQ(plugin->scopedAccess().openCount(real), 0);

    // A bookmark that does not resolve: the plain path, and no access to end.
    preview = open(ValueMap{{"path", Value(stated)}, {"bookmark", Value(QByteArray("junk"))}});
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->path(), stated);
    EXPECT_EQ(plugin->scopedAccess().openCount(stated), 0);
    preview->close();
    settlePreviewEvents();
}

TEST_F(PreviewThroughPluginTest, ANewPreviewReplacesTheOldAndStillRestoresTheFirstFocus) {
    const QString a = writePreviewFixture(folder, QStringLiteral("a.txt"), "a\n");
    const QString b = writePreviewFixture(folder, QStringLiteral("b.txt"), "b\n");
    // When the second preview opens, the first one is the active window. Recording the focus anew
    // at that point would remember a widget that is about to go, so the record made before the
    // first preview has to be carried over.
    open(ValueMap{{"path", Value(a)}});
    PreviewWindow* second_preview = open(ValueMap{{"path", Value(b)}});
    ASSERT_TRUE(second_preview);
    // Comparing the whole list also proves that the first preview is gone, not merely covered.
    EXPECT_EQ(openPreviews(), QList<PreviewWindow*>{second_preview});
    pressPreviewKey(*second_preview, Qt::Key_Escape);
    settlePreviewEvents();
    EXPECT_TRUE(openPreviews().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), second.data());
}

TEST_F(PreviewThroughPluginTest, WhatWasRecordedMayBeGoneWhenItCloses) {
    const QString path = writePreviewFixture(folder, QStringLiteral("a.txt"), "a\n");

    // The focused field is gone: its window comes back without a focused field.
    PreviewWindow* preview = open(ValueMap{{"path", Value(path)}});
    ASSERT_TRUE(preview);
    // The field goes while the preview is open, so the focus recorded at opening now points to
    // nothing, although its window still exists.
    delete second.data();
    pressPreviewKey(*preview, Qt::Key_Escape);
    settlePreviewEvents();
    EXPECT_TRUE(openPreviews().isEmpty());
    EXPECT_EQ(QApplication::activeWindow(), appWindow.data());
    EXPECT_EQ(QApplication::focusWidget(), appWindow.data()) << "no field is given the focus";

    // The whole window is gone: only the preview goes.
    const auto bookmark = *FileBookmark::make(path);
    preview = open(ValueMap{{"path", Value(path)}, {"bookmark", Value(bookmark)}});
    ASSERT_TRUE(preview);
    // Takes the remaining field along with the window. Closing the preview must not touch either
    // of them.
    delete appWindow.data();
    pressPreviewKey(*preview, Qt::Key_Escape);
    settlePreviewEvents();
    EXPECT_TRUE(openPreviews().isEmpty());
    EXPECT_EQ(plugin->scopedAccess().openCount(path), 0);
}

// Pictures of the three kinds of preview in both languages and looks, for people to look at
// (the widget gallery cannot reach the host's code); they go next to the gallery's own.
TEST(PreviewWindowPictures, WritesTheGalleryPictures) {
    // Resolved from the executable's folder, so the result does not depend on the directory the
    // test is started from.
    const QString out = QDir(QCoreApplication::applicationDirPath())
                            .absoluteFilePath(QStringLiteral("../kit-gallery"));
    ASSERT_TRUE(QDir().mkpath(out));
    QTemporaryDir folder;
    const QString image =
        writePreviewFixture(folder, QStringLiteral("sunset.png"), previewPngBytes({900, 600}));
    const QString text = writePreviewFixture(
        folder, QStringLiteral("notes.txt"),
        "Meeting notes\n\n- ship the preview window\n- 预览窗口\n- review on Friday\n");
    const QString summary = writePreviewFixture(folder, QStringLiteral("Quarterly report.pdf"),
                                                QByteArray(48'213, 'x'));
    // A default-constructed QLocale is the current default. It is kept to be put back at the end,
    // because the default applies to the whole process and other tests compare English texts.
    const QLocale previous;
    for (const char* language : {"en", "zh"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(language) == QLatin1String("zh")
                                        ? QLocale::Chinese
                                        : QLocale::English));
        for (const bool dark : {false, true}) {
            // Starts from the application's palette; the light pictures use it unchanged and the
            // dark ones override six colours.
            QPalette palette = QApplication::palette();
            if (dark) {
                palette.setColor(QPalette::Window, QColor(0x1e, 0x1f, 0x22));
                palette.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xea));
                palette.setColor(QPalette::Base, QColor(0x17, 0x18, 0x1a));
                palette.setColor(QPalette::Text, QColor(0xe8, 0xe8, 0xea));
                palette.setColor(QPalette::Button, QColor(0x2c, 0x2d, 0x31));
                palette.setColor(QPalette::ButtonText, QColor(0xe8, 0xe8, 0xea));
            }
            for (const auto& [name, path] : {std::pair{"image", image}, std::pair{"text", text},
                                             std::pair{"summary", summary}}) {
                PreviewWindow preview(path, {}, {});
                preview.setPalette(palette);
                preview.setAutoFillBackground(true);
                preview.show();
                // Grabbing earlier could catch the image viewer still empty. The text and summary
                // previews pass this at once.
                ASSERT_TRUE(previewSettled(preview));
                settlePreviewEvents();
                // Three kinds, two languages and two looks give twelve files, such as
                // preview_window_image_en_dark.png. The names are the same on each run, so a new
                // run writes over the old pictures.
                const QString file =
                    QStringLiteral("%1/preview_window_%2_%3_%4.png")
                        .arg(out, QString::fromLatin1(name), QString::fromLatin1(language),
                             dark ? QStringLiteral("dark") : QStringLiteral("light"));
                EXPECT_TRUE(preview.grab().save(file)) << file.toStdString();
            }
        }
    }
    QLocale::setDefault(previous);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace orvane
