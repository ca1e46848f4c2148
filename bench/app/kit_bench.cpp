// Painting a 1200 x 900 window full of widget-kit components: what one frame of a theme
// cross-fade, of a screen transition, or any full repaint, costs.

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_motion.h"
#include "app/l10n/app_localizations.h"
#include "app/widgets/buttons.h"
#include "app/widgets/empty_state.h"
#include "app/widgets/join_divider.h"
#include "app/widgets/tags.h"
#include "app/widgets/transitions.h"
#include "app/widgets/unread_badge.h"
#include "bench/vexo/manual_frames.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/core/timers.h"
#include "vexo/src/navi/x_router.h"
#include "vexo/src/navi/x_router_view.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik;

// Handed to the tags that need their text; at namespace scope it outlives every widget a benchmark
// builds.
const AppLocalizationsEn kEnglish;

// The strip is returned without a parent: the caller owns it until it adds it to a layout whose
// widget takes it over. The row number varies the label, the role tag and the badge counts, so the
// rows do not all paint the same content.
QWidget* buttonRow(int row) {
    auto* strip = new QWidget;
    auto* layout = new QHBoxLayout(strip);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* primary = new PrimaryButton(QStringLiteral("Send message %1").arg(row));
    primary->setIcon(DesignIcons::send);
    primary->setOnTap([] {});
    auto* secondary = new SecondaryButton(QStringLiteral("Cancel"));
    secondary->setOnTap([] {});
    auto* danger = new DangerButton(QStringLiteral("Delete"));
    danger->setOnTap([] {});
    auto* small = new PrimaryButton(QStringLiteral("Join"));
    small->setSize(ButtonSize::small);
    auto* link = new TextLinkButton(QStringLiteral("Copy link"));
    link->setIcon(DesignIcons::link);
    link->setOnTap([] {});
    // A braced list needs one element type, so each button is cast to QWidget* before the loop.
    // Adding it to the layout makes the strip its parent.
    for (QWidget* widget : {static_cast<QWidget*>(primary), static_cast<QWidget*>(secondary),
                            static_cast<QWidget*>(danger), static_cast<QWidget*>(small),
                            static_cast<QWidget*>(link)}) {
        layout->addWidget(widget);
    }
    // Fills and glyphs are paired by index, so both arrays must hold at least as many entries as
    // the loop below reads, which is five.
    const CircleIconButtonFill fills[] = {CircleIconButtonFill::surface,
                                          CircleIconButtonFill::muted, CircleIconButtonFill::accent,
                                          CircleIconButtonFill::danger, CircleIconButtonFill::link};
    const IconGlyph glyphs[] = {DesignIcons::more, DesignIcons::add, DesignIcons::emoji,
                                DesignIcons::trash, DesignIcons::search};
    for (int i = 0; i < 5; ++i) {
        auto* circle = new CircleIconButton(glyphs[i], QStringLiteral("Action"));
        circle->setCircleFill(fills[i]);
        circle->setOnTap([] {});
        layout->addWidget(circle);
    }
    layout->addWidget(new RoleTag(row % 2 == 0, kEnglish));
    layout->addWidget(new BotTag(kEnglish));
    // Over rows 0 to 8 this count runs from 0 to 136 and the aggregate one below from 0 to 320, so
    // the badges hold one, two and three digits.
    layout->addWidget(new UnreadBadge(row * 17));
    layout->addWidget(new UnreadBadge(row * 40, UnreadBadgeTone::aggregate));
    layout->addStretch();
    return strip;
}

// The page: rows of buttons, circle buttons, tags and badges, dividers between them, and two
// empty states at the bottom.
QWidget* kitPage(QWidget* parent) {
    // With a null parent the page is a top-level window that the caller must delete; otherwise the
    // parent owns it.
    auto* page = new QWidget(parent);
    QPalette palette = page->palette();
    // The scaffold colour is copied while the page is built, so a benchmark that wants another
    // theme's background has to set the palette first.
    palette.setColor(QPalette::Window, designColors().palette().scaffold);
    page->setPalette(palette);
    // A plain child QWidget does not fill its own background; without this the page would be
    // see-through when it is a pushed screen.
    page->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(page);
    column->setSpacing(4);
    for (int row = 0; row < 9; ++row) {
        column->addWidget(buttonRow(row));
        // A divider follows rows 2, 5 and 8.
        if (row % 3 == 2) {
            column->addWidget(new JoinDivider(QStringLiteral("Today")));
        }
    }
    auto* states = new QHBoxLayout;
    states->addWidget(new EmptyState({.glyph = DesignIcons::search,
                                      .title = QStringLiteral("No messages found"),
                                      .message = QStringLiteral("Try other words.")}));
    states->addWidget(new EmptyState({.glyph = DesignIcons::error,
                                      .title = QStringLiteral("Could not load"),
                                      .action = EmptyStateAction{QStringLiteral("Retry"), [] {}}}));
    // The rows have no stretch, so this factor gives the empty states the height left over.
    column->addLayout(states, 1);
    return page;
}

// Deleting the returned window deletes the whole widget tree with it.
std::unique_ptr<QWidget> kitWindow() {
    std::unique_ptr<QWidget> window(kitPage(nullptr));
    window->resize(1200, 900);
    window->show();
    return window;
}

void BM_KitWindowFrame(benchmark::State& state) {
    // Set before the window is built, because kitPage reads the scaffold colour only then.
    designColors().setPalette(state.range(0) ? Palette::dark() : Palette::light());
    auto window = kitWindow();
    QImage frame(window->size(), QImage::Format_ARGB32_Premultiplied);
    window->render(&frame); // warms the glyph, icon and shadow caches
    for (auto _ : state) {
        window->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    // The search is recursive: it counts the widgets nested in strips and components, but not the
    // window itself.
    state.counters["widgets"] = static_cast<double>(window->findChildren<QWidget*>().size());
    // The design colours are shared by the whole process, so light is put back for the benchmarks
    // that run after this one.
    designColors().setPalette(Palette::light());
}
BENCHMARK(BM_KitWindowFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A frame of the theme cross-fade: a new interpolated palette, then the repaint.
void BM_KitWindowThemeFadeFrame(benchmark::State& state) {
    auto window = kitWindow();
    QImage frame(window->size(), QImage::Format_ARGB32_Premultiplied);
    window->render(&frame);
    double t = 0;
    for (auto _ : state) {
        // The step comes before its use, so the first frame is drawn at 0.1, and each pass gets a
        // value other than the last one, so no two successive frames ask for the same mix.
        t = t >= 1 ? 0 : t + 0.1;
        designColors().setPalette(Palette::lerp(Palette::light(), Palette::dark(), t));
        window->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    designColors().setPalette(Palette::light());
}
BENCHMARK(BM_KitWindowThemeFadeFrame)->Unit(benchmark::kMillisecond);

// The kit page as a pushed screen whose transition stays half way: a slide (0) or a fade (1).
class KitScreen final : public vexo::Screen {
public:
    explicit KitScreen(bool fade) : _fade(fade) {}
    QWidget* buildPresenter(QWidget* parent) override { return kitPage(parent); }
    // An hour makes a 16 ms step move the progress by only about 0.0000044. From half way,
    // 1,800,000 ms remain, enough for 112,500 such frames before the transition ends.
    std::chrono::milliseconds transitionDuration() const override { return std::chrono::hours(1); }
    vexo::TransitionFrame buildTransition(const vexo::ScreenSlot& slot) const override {
        return _fade ? TovikTransitions::dialog(slot, motion().fade)
                     : TovikTransitions::slide(slot);
    }

private:
    bool _fade;
};

// A blank root for the router, so that the kit page has a screen to be pushed over and nearly all
// the painting is its own.
class HomeScreen final : public vexo::Screen {
public:
    QWidget* buildPresenter(QWidget* parent) override { return new QWidget(parent); }
};

// One frame of a screen transition over the kit page, 1200 x 900: the animation steps, then the
// window paints.
void BM_KitPageTransitionFrame(benchmark::State& state) {
    // Declaration order matters here: locals are destroyed in reverse, so the window and its view
    // go before the router, and the router before the time sources. Only the frame source is
    // replaced; the clock and timers stay the current ones.
    bench::ManualFrames frames;
    vexo::ScopedTimeSources sources{vexo::clock(), vexo::timers(), frames};
    vexo::XRouter router{std::make_shared<HomeScreen>()};
    QWidget window;
    auto* view = new vexo::XRouterView(router, &window);
    window.resize(1200, 900);
    // The view sits in no layout, so it does not follow the window's size by itself.
    view->resize(window.size());
    window.show();
    frames.settle();
    router.push(std::make_shared<KitScreen>(state.range(0) == 1));
    // A frame of zero length comes first, so that the 30 minutes after it count from the start of
    // the transition: 30 of 60 minutes is half way.
    frames.frame(std::chrono::microseconds{0});
    frames.frame(std::chrono::minutes(30)); // half way
    QImage frame(window.size(), QImage::Format_ARGB32_Premultiplied);
    window.render(&frame); // warms the caches
    for (auto _ : state) {
        frames.frame(std::chrono::milliseconds(16));
        window.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    router.popAll();
    frames.settle();
    // No event loop runs here to carry out deleteLater, so the pending deletions are delivered by
    // hand while the router, the view and the frame source still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(BM_KitPageTransitionFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace TOVIK_UNITY_ID
} // namespace
