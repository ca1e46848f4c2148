/*
 * Builds the frame of a page: a header row with back control, title and action, lying over a body
 * that can scroll beneath it. Both the header and the scaffold keep their geometry in a place
 * method, which runs again on resize and when the surrounding detail pane changes. Scrolling
 * reaches onScroll, which switches the shadow layer, and a focus change inside the body reaches
 * reveal, which scrolls the control out from under the header. Titles and labels are kept as
 * phrases and resolved again when the language changes.
 */
#include "app/widgets/page_scaffold.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_shadows.h"
#include "app/core/design/design_text.h"
#include "app/l10n/current_l10n.h"
#include "app/widgets/back_chevron.h"
#include "app/widgets/buttons.h"
#include "app/widgets/kit_accessibility.h"
#include "app/widgets/page_scroll_body.h"
#include "app/widgets/shadow_painter.h"
#include "vexo/src/ui/lifetime.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tovik {
namespace {

// The side margin of the header's content, and the title's least distance from an edge without a
// control.
constexpr double kEdge = 14;
constexpr double kGap = 12;
// Room left between a revealed control and the edge of the uncovered area.
constexpr double kRevealMargin = 4;

} // namespace

// ---- HeaderAction ----

HeaderAction::HeaderAction(Phrase label, QWidget* parent)
    : Pressable(parent), _labelPhrase(std::move(label)), _label(QString(), designText().button) {
    _label.setWrap(false);
    setShape(RoundedRectBorder{radius::field});
    setMinTapSide(layout::kMinTapTargetSide);
    applyLabel();
    // Tied to the widget's lifetime, because the callback holds this.
    vexo::disposeBy(vexo::subscribe(currentLanguage(), [this] { applyLabel(); }),
                    vexo::lifetimeOf(*this));
}

HeaderAction::~HeaderAction() = default;

void HeaderAction::setLabel(Phrase label) {
    _labelPhrase = std::move(label);
    applyLabel();
}

// Shared by the constructor, setLabel and the language subscription, so the painted text, the
// accessible name and the size change together.
void HeaderAction::applyLabel() {
    _label.setText(_labelPhrase.in(l10n()));
    setAccessibleName(_label.text());
    updateGeometry(); // the header places the action again at its new size
    update();
}

void HeaderAction::setOnTap(TapCallback onTap) {
    // Tested before the move below, after which onTap can no longer be relied on. An empty
    // callback leaves the label half transparent.
    _hasTap = static_cast<bool>(onTap);
    Pressable::setOnTap(std::move(onTap));
    update();
}

QSizeF HeaderAction::visualSizeHint() const {
    // The 16 is 8 on each side of the text; PageHeader::place takes the same 8 off its edge
    // margin.
    return {_label.maxIntrinsicWidth() + 16, _label.lineHeight()};
}

void HeaderAction::paintContent(QPainter& painter, const QRectF& visual) {
    const QColor brand = designColors().palette().brand;
    const double w = _label.maxIntrinsicWidth();
    _label.paint(painter,
                 QRectF(visual.center().x() - w / 2, visual.center().y() - _label.lineHeight() / 2,
                        w + 1, _label.lineHeight()),
                 _hasTap ? brand : withAlpha(brand, 0.5));
}

// ---- PageHeader ----

PageHeader::PageHeader(Form form, Phrase title, std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), _form(form), _titlePhrase(std::move(title)), _onBack(std::move(onBack)) {
    _title.setWrap(false);
    _title.setMaxLines(1);
    _title.setText(_titlePhrase.in(l10n()));
    placeBack();
    // The header is the page's heading, named by its title.
    setAccessibleRole(*this, QAccessible::Heading);
    setAccessibleName(_title.text());
    setFixedHeight(static_cast<int>(kHeight));
    vexo::disposeBy(vexo::subscribe(currentLanguage(), [this] { applyTitle(); }),
                    vexo::lifetimeOf(*this));
}

PageHeader::~PageHeader() = default;

// Null while the control is hidden. isVisibleTo leaves out whether the header itself is on screen,
// so the answer also holds before the page is shown.
QWidget* PageHeader::backControl() const {
    return _back && _back->isVisibleTo(this) ? _back.data() : nullptr;
}

void PageHeader::setTitle(Phrase title) {
    _titlePhrase = std::move(title);
    applyTitle();
}

void PageHeader::applyTitle() {
    _title.setText(_titlePhrase.in(l10n()));
    setAccessibleName(_title.text());
    place();
    update();
}

void PageHeader::setAction(QWidget* action) {
    // The old action is destroyed at once, before the new one is adopted.
    delete _action.data();
    _action = action;
    if (action) {
        action->setParent(this);
        // A child added to a parent that is already visible stays hidden until it is shown.
        action->show();
    }
    place();
}

void PageHeader::setScrolled(bool scrolled) {
    if (_scrolled != scrolled) {
        _scrolled = scrolled;
        update();
    }
}

// Matters to a bar outside a pane: bars in a pane are painted opaque anyway, and the page form has
// its own solid fill.
void PageHeader::setOpaque(bool opaque) {
    _opaque = opaque;
    update();
}

QSize PageHeader::sizeHint() const {
    return {320, static_cast<int>(kHeight)};
}

// Centres the title in the full width, then shifts or narrows it to clear the controls. At width
// 400 with a 48 back control and a 60 action, l is 60 and r is 72. A title of 100 sits centred at
// 150, one of 260 moves from 70 to 68, and one of 300 is cut to 268 and starts at 60.
QRectF PageHeader::titleRect() const {
    const double w = width();
    // isHidden rather than isVisible, so the room is also counted before the header is on screen.
    const double backWidth = _back && !_back->isHidden() ? _back->width() : 0;
    const double actionWidth = _action ? _action->sizeHint().width() : 0;
    const double l = std::max(kEdge, backWidth + kGap);
    const double r = std::max(kEdge, actionWidth + kGap);
    const double titleWidth = std::min(_title.maxIntrinsicWidth(), std::max(0.0, w - r - l));
    const double x = std::min(std::max((w - titleWidth) / 2, l), w - r - titleWidth);
    const double h = _title.lineHeight();
    return {x, (kHeight - h) / 2, titleWidth, h};
}

// Makes the back control fit the present form, replacing it when the header has turned from page
// to bar or back, then shows or hides it and puts it in position.
void PageHeader::placeBack() {
    auto runBack = [this] {
        if (_onBack) {
            _onBack();
        }
    };
    const bool bar = isBar();
    // The control's own type tells which form it was built for, so no separate flag has to be kept
    // in step.
    const bool isChevron = qobject_cast<BackChevronControl*>(_back.data()) != nullptr;
    if (!_back || isChevron != bar) {
        if (_back) {
            // Later: the form may change from inside an event of the old control.
            _back->hide();
            _back->deleteLater();
        }
        if (bar) {
            _back = new BackChevronControl(runBack, 0, this);
        } else {
            auto* button = new CircleIconButton(DesignIcons::back, &AppLocalizations::back, this);
            button->setOnTap(runBack);
            _back = button;
        }
        if (_action) {
            // A replacement is created after the action and would follow it in the tab order.
            setTabOrder(_back, _action);
        }
    }
    // Hidden without a back callback, and in a pane for which DetailPane::stacks is false.
    const bool hidden = !_onBack || (inPane() && !DetailPane::stacks(*this));
    _back->setVisible(!hidden);
    // Half of what the tap area has beyond 42. With a tap side of 48 this is 3, so the control
    // starts at 11 and its middle 42 at 14, which is kEdge.
    const double slack = (CircleIconButton::tapTargetSide() - 42) / 2;
    const double start = bar && inPane() ? 8 : kEdge - slack;
    const int side = _back->width();
    _back->move(static_cast<int>(start), static_cast<int>((kHeight - side) / 2));
}

// Chooses style and back control anew on each call, since moving into or out of a pane changes
// isBar without any setter being called.
void PageHeader::place() {
    const bool bar = isBar();
    _title.setStyle(bar && inPane() ? designText().headline
                    : bar           ? designText().chatTitle
                                    : designText().headline);
    placeBack();
    if (_action) {
        const QSize hint = _action->sizeHint();
        // Lets the action reach past the margin by its own padding. At width 400 a label action 60
        // wide lies from 334 to 394, and its text, 8 further in, ends 14 from the edge.
        const double slack = qobject_cast<HeaderAction*>(_action) ? 8 : 3;
        _action->setGeometry(static_cast<int>(width() - (kEdge - slack) - hint.width()),
                             static_cast<int>((kHeight - hint.height()) / 2), hint.width(),
                             hint.height());
    }
    update();
}

void PageHeader::resizeEvent(QResizeEvent*) {
    place();
}

bool PageHeader::event(QEvent* event) {
    // A visible action that calls updateGeometry makes Qt post LayoutRequest here, as the header
    // has no layout; that is how a changed label gets its new width. Show catches up on changes
    // made while hidden.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show ||
        event->type() == QEvent::LayoutRequest || event->type() == DetailPane::changedEventType()) {
        place();
    }
    return QWidget::event(event);
}

void PageHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Palette& p = designColors().palette();
    if (isBar()) {
        // Inside a pane the bar is opaque whatever setOpaque said.
        const bool opaque = _opaque || inPane();
        painter.fillRect(rect(), opaque ? p.surface : withAlpha(p.surface, 0.92));
        const double hairline = inPane() ? 0.33 : 1;
        painter.fillRect(QRectF(0, height() - hairline, width(), hairline), p.divider);
    } else {
        painter.fillRect(rect(), p.scaffold);
    }
    const QRectF title = titleRect();
    _title.paint(painter, title.adjusted(0, 0, 1, 0), p.textPrimary);
}

// ---- PageScaffold ----

// The header's shadow falls on the body below it, so it is its own layer above the body.
class HeaderShadow final : public QWidget {
public:
    explicit HeaderShadow(QWidget* parent) : QWidget(parent) {
        // The layer covers the top of the body, and clicks there must still reach the body.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The layer is raised above the header, so painting is limited to the part below it.
        painter.setClipRect(QRectF(0, PageHeader::kHeight, width(), height()));
        paintShadows(painter, RectBorder{}, QRectF(0, 0, width(), PageHeader::kHeight),
                     shadows::panelTop());
    }
};

PageScaffold::PageScaffold(Settings settings, QWidget* parent)
    : QWidget(parent), _settings(std::move(settings)) {
    if (_settings.form == PageHeader::Form::bar) {
        // A bar gets no scroll shadow, whatever the caller asked for: onScroll returns early on
        // this flag.
        _settings.scrollsUnder = false;
    }
    _header = new PageHeader(_settings.form, _settings.title, _settings.onBack, this);
    _header->setOpaque(_settings.opaque);
    auto* shadow = new HeaderShadow(this);
    // setBody, onScroll and place find the layer by this name, so it must be the same in all of
    // them.
    shadow->setObjectName(QStringLiteral("header-shadow"));
    shadow->hide();
    setAutoFillBackground(false);
}

// Replaces the body, deleting the old one, and follows the scroll position of the new one if it
// has a scroll body.
void PageScaffold::setBody(QWidget* body) {
    // Dropped first, because the subscription watches a position that belongs to the old body.
    _scrollBodyWatch.reset();
    delete _body.data();
    _body = body;
    body->setParent(this);
    _scrollBody = qobject_cast<PageScrollBody*>(body);
    if (!_scrollBody) {
        _scrollBody = body->findChild<PageScrollBody*>();
    }
    if (_scrollBody) {
        _scrollBodyWatch = std::make_unique<vexo::Dispose>();
        vexo::disposeBy(vexo::subscribe(_scrollBody->position(), [this] { onScroll(); }),
                        *_scrollBodyWatch);
    }
    // Focus events go to the control that gains focus, so watching the application also covers
    // controls added to the body later. Installing the same filter again for another body does not
    // double it.
    QApplication::instance()->installEventFilter(this);
    body->show();
    // The header comes first in the tab order.
    _header->raise();
    if (auto* shadow = findChild<QWidget*>(QStringLiteral("header-shadow"))) {
        shadow->raise();
    }
    setTabOrder(_header, body);
    place();
}

void PageScaffold::onScroll() {
    if (!_settings.scrollsUnder || !_scrollBody) {
        return;
    }
    // Measured from the top extent with half a pixel of tolerance, so a bounce above the top, such
    // as offset -20 with extent 0, does not count as scrolled.
    const bool scrolled = _scrollBody->offset() - _scrollBody->position().minScrollExtent() > 0.5;
    if (scrolled != _scrolled) {
        _scrolled = scrolled;
        _header->setScrolled(scrolled);
        if (auto* shadow = findChild<QWidget*>(QStringLiteral("header-shadow"))) {
            shadow->setVisible(scrolled);
        }
    }
}

// Works out how much of the scroll body is covered, in the scaffold's coordinates. A scroll body
// starting at 0 has 56 under the header, one starting at 30 has 26, and one starting at 56 or
// lower has none.
void PageScaffold::reveal(QWidget& focused) {
    if (!_scrollBody) {
        return;
    }
    const QRect view(_scrollBody->mapTo(this, QPoint(0, 0)), _scrollBody->size());
    const double coveredTop = std::max(0.0, PageHeader::kHeight - view.top());
    // QRect::bottom is the last row inside, hence the + 1. The rest is what reaches below the
    // scaffold.
    const double coveredBottom = std::max(0.0, double(view.bottom() + 1 - height()));
    _scrollBody->reveal(focused, coveredTop, coveredBottom, kRevealMargin);
}

// Sees the events of the whole application, so it tests the type first and returns false to leave
// them to their receivers.
bool PageScaffold::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn && _body) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && _body->isAncestorOf(widget)) {
            reveal(*widget);
        }
    }
    return false;
}

void PageScaffold::resizeEvent(QResizeEvent*) {
    place();
}

bool PageScaffold::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange || event->type() == DetailPane::changedEventType()) {
        place();
    }
    return QWidget::event(event);
}

// The body gets the full height from the top, under the header, and is centred when the pane
// limits its width: 640 in a page of 1000 starts at 180. The header keeps the full width.
void PageScaffold::place() {
    double bodyWidth = width();
    if (const auto maxWidth = DetailPane::maxWidthOf(*this)) {
        bodyWidth = std::min(bodyWidth, *maxWidth);
    }
    if (_body) {
        _body->setGeometry(static_cast<int>((width() - bodyWidth) / 2), 0,
                           static_cast<int>(bodyWidth), height());
    }
    _header->setGeometry(0, 0, width(), static_cast<int>(PageHeader::kHeight));
    if (auto* shadow = findChild<QWidget*>(QStringLiteral("header-shadow"))) {
        // The extra 24 below the header is the room the shadow is painted in.
        shadow->setGeometry(0, 0, width(), static_cast<int>(PageHeader::kHeight) + 24);
    }
}

void PageScaffold::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Shows beside a body narrower than the page.
    painter.fillRect(rect(), designColors().palette().scaffold);
}

} // namespace tovik
