// Painting a 1200 x 900 window full of widget-kit components: what one frame of a theme
// cross-fade, or any full repaint, costs.

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/l10n/app_localizations.h"
#include "app/widgets/buttons.h"
#include "app/widgets/empty_state.h"
#include "app/widgets/join_divider.h"
#include "app/widgets/tags.h"
#include "app/widgets/unread_badge.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

namespace {

using namespace tovik;

const AppLocalizationsEn kEnglish;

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
    for (QWidget* widget : {static_cast<QWidget*>(primary), static_cast<QWidget*>(secondary),
                            static_cast<QWidget*>(danger), static_cast<QWidget*>(small),
                            static_cast<QWidget*>(link)}) {
        layout->addWidget(widget);
    }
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
    layout->addWidget(new UnreadBadge(row * 17));
    layout->addWidget(new UnreadBadge(row * 40, UnreadBadgeTone::aggregate));
    layout->addStretch();
    return strip;
}

// The window: rows of buttons, circle buttons, tags and badges, dividers between them, and
// two empty states at the bottom.
std::unique_ptr<QWidget> kitWindow() {
    auto window = std::make_unique<QWidget>();
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, designColors().palette().scaffold);
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(window.get());
    column->setSpacing(4);
    for (int row = 0; row < 9; ++row) {
        column->addWidget(buttonRow(row));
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
    column->addLayout(states, 1);
    window->resize(1200, 900);
    window->show();
    return window;
}

void BM_KitWindowFrame(benchmark::State& state) {
    designColors().setPalette(state.range(0) ? Palette::dark() : Palette::light());
    auto window = kitWindow();
    QImage frame(window->size(), QImage::Format_ARGB32_Premultiplied);
    window->render(&frame); // warms the glyph, icon and shadow caches
    for (auto _ : state) {
        window->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["widgets"] = static_cast<double>(window->findChildren<QWidget*>().size());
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
        t = t >= 1 ? 0 : t + 0.1;
        designColors().setPalette(Palette::lerp(Palette::light(), Palette::dark(), t));
        window->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    designColors().setPalette(Palette::light());
}
BENCHMARK(BM_KitWindowThemeFadeFrame)->Unit(benchmark::kMillisecond);

} // namespace
