// Red envelopes in every look: the form, scrolled part of the way and all the way, the sending
// flight at 0, 700, 1000, 1800 and 3500 ms, the bubble's faces (not loaded, sent, unclaimed,
// expired, missed, claimed), the draw sheet sealed, drawing, won and missed (a card over the
// chat, as the chat opens it at any size, and the page form swiped a third of the way off), and
// the results of a drawn envelope, narrow and wide.

#include "app/core/design/design_colors.h"
#include "app/core/design/design_text.h"
#include "app/l10n/current_l10n.h"
#include "app/models/envelopes/envelope_flight.h"
#include "app/pages/envelopes/envelope_form_page.h"
#include "app/pages/envelopes/envelope_results_page.h"
#include "app/pages/envelopes/envelope_sheet_page.h"
#include "app/widgets/avatar.h"
#include "app/widgets/envelope/envelope_bubble.h"
#include "app/widgets/image_providers.h"
#include "app/widgets/settings_rows.h"
#include "app/widgets/text_field.h"
#include "tests/app/pages/envelopes/fake_envelope_session.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tests/support/run_task.h"
#include "tools/kit-gallery/gallery.h"

#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>

namespace tovik::gallery {
namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik::test;
using namespace std::chrono_literals;

QString envelopeSay(bool chinese, const char16_t* english, const char16_t* zh) {
    return QString::fromUtf16(chinese ? zh : english);
}

proto::Lottery galleryPacket(bool chinese, std::int32_t owner, int total) {
    proto::Lottery lottery =
        fakeRedPacket(owner, total, envelopeSay(chinese, u"Happy tea day!", u"茶日快乐！"), true);
    lottery.setFinishedAt(vexo::clock().now().toMSecsSinceEpoch() + 3'600'000);
    return lottery;
}

// The faces side by side on the chat's background.
class EnvelopeFacesPage final : public QWidget {
public:
    EnvelopeFacesPage(bool chinese, int columns) : _columns(columns) {
        const std::int64_t now = vexo::clock().now().toMSecsSinceEpoch();
        const auto add = [&](std::optional<proto::Lottery> lottery, std::int64_t me) {
            auto bubble = std::make_unique<EnvelopeBubble>(
                false, MessageStamp{now - 120'000, std::nullopt, false}, MessageStatus::seen, 1.0);
            bubble->setEnvelope(
                lottery ? Envelope::of(*lottery, vexo::clock().now(), me) : std::nullopt, false);
            _bubbles.push_back(std::move(bubble));
        };
        const proto::Lottery base = galleryPacket(chinese, 2, 3);
        add(std::nullopt, 1);
        add(base, 2);
        add(base, 1);
        proto::Lottery expired = base;
        expired.setFinishedAt(now - 1);
        add(expired, 1);
        add(withFakeShare(withFakeShare(withFakeShare(base, 3, 1, false), 4, 1, false), 5, 1,
                          false),
            1);
        add(withFakeShare(base, 1, 1250, true), 1);
        const QSizeF cell = cellSize();
        const int rows = (static_cast<int>(_bubbles.size()) + _columns - 1) / _columns;
        resize(static_cast<int>(cell.width() * _columns + 16),
               static_cast<int>(cell.height() * rows + 16));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), designColors().palette().scaffold);
        painter.setRenderHint(QPainter::Antialiasing);
        const QSizeF cell = cellSize();
        for (std::size_t i = 0; i < _bubbles.size(); ++i) {
            const int column = static_cast<int>(i) % _columns;
            const int row = static_cast<int>(i) / _columns;
            _bubbles[i]->paint(painter, QRectF(16 + column * cell.width(), 16 + row * cell.height(),
                                               cell.width() - 16, cell.height() - 16));
        }
    }

private:
    QSizeF cellSize() const {
        const QSizeF size = _bubbles.front()->size();
        return {size.width() + 16, size.height() + 16};
    }

    int _columns;
    std::vector<std::unique_ptr<EnvelopeBubble>> _bubbles;
};

// A chat with one envelope's bubble in it, low on the right when it is the user's own (the new
// envelope under the form) and low on the left when someone else sent it (the one tapped to
// open the draw sheet). The bubble is hidden while a flight or a sheet holds it, and the chat
// tells flights where it is.
class EnvelopeChat final : public QWidget {
public:
    static inline const QString kKey = QStringLiteral("gallery-envelope");

    EnvelopeChat(const proto::Lottery& lottery, bool own, QWidget* parent) : QWidget(parent) {
        const std::int64_t now = vexo::clock().now().toMSecsSinceEpoch();
        _bubble =
            std::make_unique<EnvelopeBubble>(own, MessageStamp{now, std::nullopt, false},
                                             own ? MessageStatus::sent : MessageStatus::seen, 1.0);
        _bubble->setEnvelope(Envelope::of(lottery, vexo::clock().now(), 1), false);
        _placed = envelopeFlights().place(kKey, [this]() -> std::optional<QRectF> {
            return cardRect().translated(QPointF(mapToGlobal(QPoint(0, 0))));
        });
        _hiding = vexo::subscribe(envelopeFlights(), [this] { update(); });
    }
    ~EnvelopeChat() override {
        _placed();
        _hiding();
    }

    // Whether the envelope's message is in the chat yet (the form's one arrives once the
    // service made it).
    bool shown = true;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), designColors().palette().scaffold);
        painter.setRenderHint(QPainter::Antialiasing);
        if (shown && !envelopeFlights().takes(kKey)) {
            _bubble->paint(painter, bubbleRect());
        }
    }

private:
    QRectF bubbleRect() const {
        const QSizeF size = _bubble->size();
        const double left = _bubble->own() ? width() - 16 - size.width() : 62;
        return {left, height() - 40 - size.height(), size.width(), size.height()};
    }
    QRectF cardRect() const {
        const QRectF box = bubbleRect();
        return _bubble->cardRect(box.topLeft(), box.width());
    }

    std::unique_ptr<EnvelopeBubble> _bubble;
    vexo::Unsubscribe _placed;
    vexo::Unsubscribe _hiding;
};

// The form filled in, scrolled 120 and 240 down, and then its flight at `frames` (ms) onto the
// chat's bubble: the create is answered while the flight holds at 1800 ms.
std::vector<QImage> takeForm(Gallery& gallery, bool wide, bool chinese,
                             const std::vector<int>& frames) {
    auto session = std::make_shared<FakeEnvelopeSession>();
    session->nowMs = vexo::clock().now().toMSecsSinceEpoch();
    session->cachedCount = 4;
    session->freshCount = 4;
    QWidget window;
    window.resize(wide ? QSize(1100, 760) : QSize(420, 820));
    const QString title = envelopeSay(chinese, u"Q1/Q2: Top", u"第一季度红包");
    proto::Lottery made = fakeRedPacket(1, 2, title);
    made.setFinishedAt(vexo::clock().now().toMSecsSinceEpoch() + 3'600'000);
    auto* chat = new EnvelopeChat(made, true, &window);
    chat->shown = false;
    chat->setGeometry(window.rect());
    auto screen = std::make_shared<EnvelopeFormScreen>(
        session, QStringLiteral("g1"), 9,
        [](std::int64_t) -> QCoro::Task<QString> { co_return EnvelopeChat::kKey; });
    screen->onPush();
    QWidget* layer = screen->buildPresenter(&window);
    layer->setGeometry(window.rect());
    showActive(window);
    runFrames(gallery.time(), 300ms);
    EnvelopeFormView& form = *screen->view();
    form.titleField().setText(title);
    form.numberField().setText(QStringLiteral("2"));
    form.totalField().setText(QStringLiteral("12.50"));
    screen->model().setTitle(form.titleField().text());
    screen->model().setNumber(QStringLiteral("2"));
    screen->model().setTotal(QStringLiteral("12.50"));
    screen->model().choose(false, false);
    QApplication::processEvents();
    runFrames(gallery.time(), 100ms);
    std::vector<QImage> images{grabImage(window)};
    // Scrolled: the header collapsing into the bar, then collapsed.
    for (const double offset : {120.0, 240.0}) {
        form.setScrollOffset(offset);
        QApplication::processEvents();
        images.push_back(grabImage(window));
    }
    form.setScrollOffset(0);
    QApplication::processEvents();
    screen->model().send();
    QApplication::processEvents();
    int at = 0;
    for (const int frame : frames) {
        if (frame > 1800 && session->created && !session->created->isCompleted()) {
            runFrames(gallery.time(), std::chrono::milliseconds(1800 - at));
            at = 1800;
            session->created->complete(made);
            chat->shown = true;
            for (int turn = 0; turn < 4; ++turn) {
                QApplication::processEvents();
            }
        }
        if (frame > at) {
            runFrames(gallery.time(), std::chrono::milliseconds(frame - at));
            at = frame;
        }
        QApplication::processEvents();
        images.push_back(grabImage(window));
    }
    if (!screen->popped()) {
        screen->onDetach();
    }
    return images;
}

enum class SheetScene { flying, sealed, drawing, won, missed, swiping };

// The page held a third of the way to the right by the mouse, the chat showing behind it.
void holdSwiped(EnvelopeSheetView& view, test::FakeTime& time) {
    const QPointF from(12, view.height() / 2.0);
    press(view, from);
    const double by = view.width() / 3.0;
    for (int step = 1; step <= 10; ++step) {
        time.advance(40ms);
        mouse(view, QEvent::MouseMove, from + QPointF(by * step / 10 - view.x(), 0));
    }
    QApplication::processEvents();
}

// Members' pictures "on the service": each file id is the colour of a plain picture.
class MemberPictures final : public ImageFiles {
public:
    QCoro::Task<QString> ensureFile(ImageFileRef file, std::int64_t, ImageFileKind) override {
        const QString path = _dir.filePath(file.fileId + QStringLiteral(".png"));
        if (!QFile::exists(path)) {
            QImage picture(160, 160, QImage::Format_RGB32);
            picture.fill(QColor(file.fileId));
            picture.save(path);
        }
        co_return path;
    }
    void invalidateLocation(const QString&) override {}

private:
    QTemporaryDir _dir;
};

// The picture of `colour` as a member's avatar.
EnvelopeAvatar memberPicture(const char* colour) {
    proto::FileInfo file;
    file.setFileId(QString::fromLatin1(colour));
    return EnvelopeAvatar{file, false};
}

// Waits until the avatars in `root` that have a picture show it (they decode off the UI thread).
void waitForMemberPictures(QWidget& root) {
    waitUntil(
        [&] {
            for (const TovikAvatar* avatar : root.findChildren<TovikAvatar*>()) {
                if (avatar->settings().image && !avatar->showsPicture()) {
                    return false;
                }
            }
            return true;
        },
        10s);
}

QImage takeSheet(Gallery& gallery, SheetScene scene, QSize size, bool chinese) {
    auto session = std::make_shared<FakeEnvelopeSession>();
    session->nowMs = vexo::clock().now().toMSecsSinceEpoch();
    session->avatars = {{2, memberPicture("#3d7be0")}};
    const proto::Lottery lottery = galleryPacket(chinese, 2, 3);
    QWidget window;
    window.resize(size);
    auto* chat = new EnvelopeChat(lottery, false, &window);
    chat->setGeometry(window.rect());
    // As the chat opens it, a card over the chat; the page form only to show its swipe.
    auto screen = std::make_shared<EnvelopeSheetScreen>(
        session, EnvelopeChat::kKey, *Envelope::of(lottery, session->now(), 1),
        envelopeSay(chinese, u"Bob Li", u"李博"), 2, [](proto::Lottery) {},
        scene == SheetScene::swiping ? EnvelopeSheetForm::page : EnvelopeSheetForm::card);
    screen->onPush();
    QWidget* layer = screen->buildPresenter(&window);
    layer->setGeometry(window.rect());
    showActive(window);
    if (scene == SheetScene::flying) {
        // The card halfway out of the bubble, its stamp turning over into the seal.
        runFrames(gallery.time(), 224ms);
        QImage image = grabImage(window);
        screen->onDetach();
        return image;
    }
    // The card has landed in the sheet.
    runFrames(gallery.time(), 700ms);
    waitForMemberPictures(window);
    if (scene == SheetScene::swiping) {
        holdSwiped(*screen->view(), gallery.time());
        QImage image = grabImage(window);
        screen->onDetach();
        return image;
    }
    if (scene != SheetScene::sealed) {
        screen->model().draw();
        runFrames(gallery.time(), 200ms);
    }
    if (scene == SheetScene::won || scene == SheetScene::missed) {
        session->drawing->complete(
            scene == SheetScene::won
                ? withFakeShare(lottery, 1, 1250, true)
                : withFakeShare(withFakeShare(withFakeShare(lottery, 3, 1, false), 4, 1, false), 5,
                                1, false));
        QApplication::processEvents();
        QApplication::processEvents();
        runFrames(gallery.time(), 2s);
    }
    QImage image = grabImage(window);
    screen->onDetach();
    return image;
}

QImage takeResults(Gallery& gallery, bool wide, bool chinese) {
    auto session = std::make_shared<FakeEnvelopeSession>();
    session->nowMs = vexo::clock().now().toMSecsSinceEpoch();
    session->me = 2;
    session->names = {{3, envelopeSay(chinese, u"Carol", u"卡罗尔")},
                      {4, envelopeSay(chinese, u"Lee, Ann", u"李安")},
                      {1, envelopeSay(chinese, u"Alice", u"爱丽丝")}};
    // Carol has a picture of her own; the second drawer is a bot.
    session->avatars = {{3, memberPicture("#2fae6b")}, {4, EnvelopeAvatar{std::nullopt, true}}};
    proto::Lottery lottery = galleryPacket(chinese, 2, 3);
    lottery = withFakeShare(withFakeShare(withFakeShare(lottery, 3, 312, false), 4, 7, false), 1,
                            931, false);
    QWidget window;
    window.resize(wide ? QSize(1100, 760) : QSize(420, 820));
    QPalette background = window.palette();
    background.setColor(QPalette::Window, designColors().palette().scaffold);
    window.setPalette(background);
    window.setAutoFillBackground(true);
    auto screen = std::make_shared<EnvelopeResultsScreen>(session, lottery);
    screen->onPush();
    QWidget* dialog = screen->buildPresenter(&window);
    dialog->setGeometry(window.rect());
    showActive(window);
    runFrames(gallery.time(), 300ms);
    waitForMemberPictures(window);
    QApplication::processEvents();
    QImage image = grabImage(window);
    screen->onDetach();
    return image;
}

} // namespace TOVIK_UNITY_ID
} // namespace

void writeEnvelopeScenes(Gallery& gallery) {
    using namespace TOVIK_UNITY_ID;
    const std::shared_ptr<ImageFiles> before = installedImageFiles();
    installImageFiles(std::make_shared<MemberPictures>());
    forEachLook([&](const PictureLook& look) {
        for (const bool wide : {false, true}) {
            const QString width = wide ? QStringLiteral("wide") : QStringLiteral("narrow");
            const QSize windowSize = wide ? QSize(1100, 760) : QSize(420, 820);
            const std::vector<int> frames{0, 700, 1000, 1800, 3500};
            const std::vector<QImage> form = takeForm(gallery, wide, look.chinese, frames);
            gallery.save(QStringLiteral("envelope-form-%1-%2").arg(width, look.suffix), form[0]);
            gallery.save(QStringLiteral("envelope-form-scrolled-%1-%2").arg(width, look.suffix),
                         form[1]);
            gallery.save(QStringLiteral("envelope-form-collapsed-%1-%2").arg(width, look.suffix),
                         form[2]);
            for (std::size_t i = 0; i < frames.size(); ++i) {
                gallery.save(QStringLiteral("envelope-flight-%1-%2-%3")
                                 .arg(frames[i], 4, 10, QLatin1Char('0'))
                                 .arg(width, look.suffix),
                             form[i + 3]);
            }
            EnvelopeFacesPage faces(look.chinese, wide ? 6 : 2);
            showActive(faces);
            gallery.save(QStringLiteral("envelope-bubbles-%1-%2").arg(width, look.suffix),
                         grabImage(faces));
            const std::pair<SheetScene, const char*> scenes[] = {
                {SheetScene::flying, "flying"},   {SheetScene::sealed, "sealed"},
                {SheetScene::drawing, "drawing"}, {SheetScene::won, "won"},
                {SheetScene::missed, "missed"},   {SheetScene::swiping, "swiping"}};
            for (const auto& [scene, name] : scenes) {
                if (scene == SheetScene::swiping && wide) {
                    continue; // only the page swipes
                }
                gallery.save(QStringLiteral("envelope-sheet-%1-%2-%3")
                                 .arg(QLatin1String(name), width, look.suffix),
                             takeSheet(gallery, scene, windowSize, look.chinese));
            }
            if (!wide) {
                // A small, low window: the card still stands over the chat, fitted in.
                gallery.save(QStringLiteral("envelope-sheet-won-small-%1").arg(look.suffix),
                             takeSheet(gallery, SheetScene::won, QSize(680, 600), look.chinese));
            }
            gallery.save(QStringLiteral("envelope-results-%1-%2").arg(width, look.suffix),
                         takeResults(gallery, wide, look.chinese));
        }
    });
    currentLanguage().setLocale(UiLocale{QStringLiteral("en")});
    installImageFiles(before);
}

} // namespace tovik::gallery
