// The kit's page furniture (back chevron, bottom bars, skeleton and top loading line) inside
// real pages, narrow and wide.

#include "app/core/design/design_colors.h"
#include "app/core/design/design_text.h"
#include "app/l10n/current_l10n.h"
#include "app/widgets/back_chevron.h"
#include "app/widgets/bottom_bar.h"
#include "app/widgets/buttons.h"
#include "app/widgets/page_scaffold.h"
#include "app/widgets/skeleton.h"
#include "app/widgets/text_block.h"
#include "app/widgets/top_loading_line.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tools/kit-gallery/gallery.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tovik::gallery {
namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik::test;
using namespace std::chrono_literals;

// Member rows as a roster shows them while it loads: an avatar block and a title line.
QWidget* memberRowsSkeleton() {
    auto* column = new QWidget;
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const double factors[] = {4.0, 3.0, 5.0, 3.5, 4.5, 2.5};
    for (const double factor : factors) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(14, 8, 14, 8);
        line->setSpacing(16);
        line->addWidget(new SkeletonBlock(40, 40, StadiumBorder{}));
        line->addWidget(
            new SkeletonBlock(32 * factor, designText().rowTitle.size, StadiumBorder{}));
        line->addStretch(1);
        rows->addWidget(row);
    }
    rows->addStretch(1);
    return new Skeleton(column);
}

// A group page that refreshes: the bar with its back chevron, the loading line under it, the
// skeleton rows, and the action bar at the bottom.
std::unique_ptr<QWidget> loadingPage(QSize size) {
    auto window = std::make_unique<QWidget>();
    window->resize(size);
    auto* page = new PageScaffold(
        {.form = PageHeader::Form::bar, .title = QStringLiteral("Group Members"), .onBack = [] {}},
        window.get());
    page->setGeometry(window->rect());
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, static_cast<int>(PageScaffold::topInset()), 0, 0);
    column->setSpacing(0);
    column->addWidget(new TopLoadingLine(true));
    column->addSpacing(8);
    column->addWidget(memberRowsSkeleton(), 1);
    auto* cancel = new SecondaryButton(QStringLiteral("Cancel"));
    cancel->setOnTap([] {});
    auto* add = new PrimaryButton(QStringLiteral("Add (2)"));
    add->setOnTap([] {});
    column->addWidget(new BottomActionBar({cancel, BottomActionBar::gap(12), add}));
    page->setBody(body);
    return window;
}

// The back chevron in its looks: plain, with figures, and caught in the middle of changes.
QImage chevronStrip(FakeTime& time) {
    struct Look {
        const char* name;
        int from;
        int to;
        std::chrono::milliseconds after; // into the change
    };
    const Look looks[] = {
        {"0", 0, 0, 0ms},
        {"3", 0, 3, 400ms},
        {"42", 0, 42, 400ms},
        {"150", 0, 150, 400ms},
        {"0 -> 1, 120 ms", 0, 1, 120ms},
        {"5 -> 3, 120 ms", 5, 3, 120ms},
        {"1 -> 0, 120 ms", 1, 0, 120ms},
    };
    const Palette& p = designColors().palette();
    constexpr int kCell = 120;
    QImage image(kCell * static_cast<int>(std::size(looks)), 110, QImage::Format_ARGB32);
    image.fill(p.surface);
    QPainter painter(&image);
    TextBlock label;
    label.setStyle(designText().caption);
    label.setAlignment(Qt::AlignHCenter);
    for (std::size_t i = 0; i < std::size(looks); ++i) {
        const Look& look = looks[i];
        QWidget bar;
        bar.resize(kCell, 70);
        QPalette background = bar.palette();
        background.setColor(QPalette::Window, p.surface);
        bar.setPalette(background);
        bar.setAutoFillBackground(true);
        auto* control = new BackChevronControl([] {}, look.from, &bar);
        control->move((kCell - control->width()) / 2, 11);
        showActive(bar);
        control->setCount(look.to);
        time.frame();
        runFrames(time, look.after);
        painter.drawImage(QPoint(static_cast<int>(i) * kCell, 0), grabImage(bar));
        label.setText(QString::fromLatin1(look.name));
        label.paint(painter, QRectF(static_cast<double>(i) * kCell, 76, kCell, 20),
                    p.textSecondary);
    }
    return image;
}

} // namespace TOVIK_UNITY_ID
} // namespace

void writePageFurniture(Gallery& gallery) {
    using namespace TOVIK_UNITY_ID;
    forEachLook([&](const PictureLook& look) {
        for (const auto& [name, size] : {std::pair{QStringLiteral("narrow"), QSize(420, 720)},
                                         std::pair{QStringLiteral("wide"), QSize(1200, 800)}}) {
            auto window = loadingPage(size);
            showActive(*window);
            // Past the skeleton's delay, a third into its sweep and into the line's cycle.
            gallery.time().advance(300ms);
            runFrames(gallery.time(), 400ms);
            gallery.save(QStringLiteral("kit-page-%1-%2").arg(name, look.suffix),
                         grabImage(*window));
        }
        gallery.save(QStringLiteral("kit-back-chevron-%1").arg(look.suffix),
                     chevronStrip(gallery.time()));
    });
}

} // namespace tovik::gallery
