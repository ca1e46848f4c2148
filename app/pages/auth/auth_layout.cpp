#include "app/pages/auth/auth_layout.h"

#include "app/core/design/design_colors.h"
#include "app/widgets/theme_palette.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tovik {
namespace {

// The scrolled content: its height is the one its width gives, never the height of its words
// stacked one per line (what the minimum size of wrapped text would make it).
class ColumnHost final : public QWidget {
public:
    QSize minimumSizeHint() const override { return {0, 0}; }
};

} // namespace

QScrollArea* centredScrollColumn(QWidget* column, int maxWidth, bool top, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    // Tab goes from field to field; the scroll area itself is no stop.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area paints its window colour: make it the page's.
    followThemePalette(*scroll, {{QPalette::Window, themeColor::scaffold}});
    auto* content = new ColumnHost;
    followThemePalette(*content, {{QPalette::Window, themeColor::scaffold}});
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSizeConstraint(QLayout::SetNoConstraint);
    if (!top) {
        rows->addStretch();
    }
    auto* centre = new QHBoxLayout;
    centre->addStretch();
    column->setMaximumWidth(maxWidth);
    centre->addWidget(column, 1000);
    centre->addStretch();
    rows->addLayout(centre);
    rows->addStretch();
    scroll->setWidget(content);
    return scroll;
}

} // namespace tovik
