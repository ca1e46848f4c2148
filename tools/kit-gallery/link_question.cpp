// The question the link launcher asks before it opens a link whose text differs from its
// address, or whose host is foreign: narrow and wide, in both languages and both looks.

#include "app/core/design/design_colors.h"
#include "app/l10n/current_l10n.h"
#include "app/widgets/link_launcher.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tools/kit-gallery/gallery.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/navi/screen_stack.h"

#include <QApplication>
#include <QWheelEvent>

#include <memory>
#include <vector>

namespace tovik::gallery {
namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik::test;
using namespace std::chrono_literals;

class BlankPage final : public vexo::Screen {
public:
    QWidget* buildPresenter(QWidget* parent) override { return new QWidget(parent); }
};

// Wheel notches down over the dialog's box of the link, so that its thin scrollbar shows.
void scrollLinkBox(QWidget& window, int notches) {
    auto* box = window.findChild<QWidget*>(QStringLiteral("dialog-verbatim-box"));
    if (!box) {
        return;
    }
    const QPointF at(box->width() / 2.0, box->height() / 2.0);
    QWheelEvent wheel(at, box->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(box, &wheel);
}

QImage linkQuestion(Gallery& gallery, QSize size, const QString& text, const QString& target,
                    int scrollNotches = 0) {
    std::vector<vexo::ScreenPtr> pushed;
    LinkLauncher::Environment environment;
    environment.push = [&pushed](vexo::ScreenPtr screen) {
        pushed.push_back(screen);
        return screen->resultState();
    };
    environment.route = [](const QUrl&) { return vexo::ScreenPtr(); };
    environment.toast = [](const QString&) {};
    environment.copyText = [](const QString&) {};
    environment.launch = [](QString) -> QCoro::Task<bool> { co_return false; };
    LinkLauncher links(std::move(environment));

    auto home = std::make_shared<BlankPage>();
    QWidget window;
    window.resize(size);
    auto* stack = new vexo::ScreenStack({.home = home}, &window);
    stack->setGeometry(window.rect());
    showActive(window);
    vexo::detach(links.open(text, target));
    stack->setConfiguration({.home = home, .stack = pushed});
    runFrames(gallery.time(), 1s);
    if (scrollNotches > 0) {
        scrollLinkBox(window, scrollNotches);
        runFrames(gallery.time(), 500ms);
    }
    QImage image = grabImage(window);
    // Dismissed: the launcher's wait ends and nothing opens.
    for (const auto& screen : pushed) {
        screen->pop();
    }
    stack->setConfiguration({.home = home});
    runFrames(gallery.time(), 1s);
    QApplication::processEvents();
    return image;
}

} // namespace TOVIK_UNITY_ID
} // namespace

void writeLinkQuestions(Gallery& gallery) {
    using namespace TOVIK_UNITY_ID;
    forEachLook([&](const PictureLook& look) {
        gallery.save(QStringLiteral("link-question-narrow-%1").arg(look.suffix),
                     linkQuestion(gallery, {360, 640}, QStringLiteral("our price list"),
                                  QStringLiteral("https://example.com/prices/2024/"
                                                 "spring-collection?ref=newsletter")));
        gallery.save(QStringLiteral("link-question-wide-%1").arg(look.suffix),
                     linkQuestion(gallery, {900, 600},
                                  QStringLiteral("https://xn--exmple-cua.com/login"),
                                  QStringLiteral("https://xn--exmple-cua.com/login")));
        // A link longer than its box: the text scrolled inside, the thin bar showing.
        const QString longLink = QStringLiteral("https://example.com/share/") +
                                 QStringLiteral("a1b2c3d4e5f6g7h8i9j0").repeated(24);
        gallery.save(
            QStringLiteral("link-question-long-scrolled-%1").arg(look.suffix),
            linkQuestion(gallery, {420, 720}, QStringLiteral("the shared album"), longLink, 1));
    });
}

} // namespace tovik::gallery
