#include "app/widgets/page_scroll_body.h"

#include "app/widgets/desktop_scrollbar.h"
#include "app/widgets/page_scaffold.h"
#include "app/widgets/theme_palette.h"
#include "vexo/src/anim/scroll_physics.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tovik {
namespace {

// The widget the view moves: the margins and the centred column. It may be narrower than its
// column wants, so the view never forces a minimum width onto the page.
class PageScrollContent final : public QWidget {
public:
    QSize minimumSizeHint() const override { return {0, 0}; }
};

} // namespace

PageScrollBody::PageScrollBody(QWidget* column, Settings settings, QWidget* parent)
    : vexo::ScrollView(parent, nullptr, std::make_shared<vexo::BouncingScrollPhysics>())
    , _column(column) {
    setObjectName(QStringLiteral("page-scroll-body"));
    setAutoFillBackground(true);
    followThemePalette(*this, {{QPalette::Window, themeColor::scaffold}});
    auto* content = new PageScrollContent;
    auto* rows = new QVBoxLayout(content);
    QMargins margins = settings.margins;
    if (settings.belowHeader) {
        margins.setTop(margins.top() + static_cast<int>(PageScaffold::topInset()));
    }
    rows->setContentsMargins(margins);
    rows->setSpacing(0);
    auto* centre = new QHBoxLayout;
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addStretch();
    column->setMaximumWidth(settings.maxWidth);
    centre->addWidget(column, 1000);
    centre->addStretch();
    if (settings.columnFills) {
        rows->addLayout(centre, 1);
    } else {
        rows->addLayout(centre);
        rows->addStretch(1);
    }
    content->installEventFilter(this);
    setContent(content);
    _scrollbar = new DesktopScrollbar(*this);
}

PageScrollBody::~PageScrollBody() {
    if (content()) {
        content()->removeEventFilter(this);
    }
}

double PageScrollBody::offset() const {
    return position().pixels();
}

double PageScrollBody::maxOffset() const {
    return position().maxScrollExtent();
}

void PageScrollBody::setOffset(double target) {
    relayout();
    const double clamped = std::clamp(target, position().minScrollExtent(), maxOffset());
    if (clamped != offset()) {
        position().jumpTo(clamped);
    }
}

void PageScrollBody::reveal(const QWidget& widget, double coveredTop, double coveredBottom,
                            double margin) {
    if (!content() || !content()->isAncestorOf(&widget)) {
        return;
    }
    const QRect shown(widget.mapTo(this, QPoint(0, 0)), widget.size());
    const double visibleTop = coveredTop + margin;
    const double visibleBottom = height() - coveredBottom - margin;
    double delta = 0.0;
    if (shown.top() < visibleTop) {
        delta = shown.top() - visibleTop;
    } else if (shown.bottom() + 1 > visibleBottom) {
        // Down to show the bottom, but never so far that the top goes under the header.
        delta = std::min(shown.bottom() + 1 - visibleBottom, shown.top() - visibleTop);
    }
    if (delta != 0.0) {
        setOffset(offset() + delta);
    }
}

void PageScrollBody::layoutContent() {
    vexo::ScrollView::layoutContent();
    // Content that shrank under a resting view leaves it past the end: settle back.
    if (position().outOfRange() && !position().isScrolling().value()) {
        position().goBallistic(0.0);
    }
    // A short column still paints the page's background down to the bottom.
    if (QWidget* shown = content(); shown && shown->height() < height()) {
        shown->resize(shown->width(), height());
    }
}

void PageScrollBody::scrollBy(double delta) {
    position().pointerScroll(-delta);
}

void PageScrollBody::keyPressEvent(QKeyEvent* event) {
    // Keys the focused control left alone reach the body: the page keys scroll it.
    const double page = std::max(kLineStep, height() - 2 * kLineStep);
    switch (event->key()) {
    case Qt::Key_Down:
        scrollBy(kLineStep);
        break;
    case Qt::Key_Up:
        scrollBy(-kLineStep);
        break;
    case Qt::Key_PageDown:
        scrollBy(page);
        break;
    case Qt::Key_PageUp:
        scrollBy(-page);
        break;
    case Qt::Key_Home:
        scrollBy(-(offset() - position().minScrollExtent()));
        break;
    case Qt::Key_End:
        scrollBy(maxOffset() - offset());
        break;
    default:
        vexo::ScrollView::keyPressEvent(event);
        return;
    }
    event->accept();
}

bool PageScrollBody::eventFilter(QObject* watched, QEvent* event) {
    // Rows added or removed change the content's height: lay it out again so the extents follow.
    if (watched == content() && event->type() == QEvent::LayoutRequest) {
        relayout();
    }
    return vexo::ScrollView::eventFilter(watched, event);
}

} // namespace tovik
