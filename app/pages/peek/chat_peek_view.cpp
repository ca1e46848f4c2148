/*
 * Grows a card out of the banner's rectangle, fills it with the dialog's newest messages and a
 * composer, and shrinks it away again. Three animations and the drag offset feed `cardRect`, which
 * `place` turns into the geometry of the card and its children, so each animation step and each
 * drag step ends in `place`. Title gestures run as press, move, release and end in opening the
 * chat, closing or snapping back. Session changes rebuild the stream only when the entries' keys
 * or statuses differ from those last shown.
 */
#include "app/pages/peek/chat_peek_view.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_motion.h"
#include "app/l10n/current_l10n.h"
#include "app/models/composer/composer_text_controller.h"
#include "app/models/text_entities.h"
#include "app/pages/peek/peek_section_views.h"
#include "app/widgets/composer/composer.h"
#include "app/widgets/message/message_menu.h"
#include "app/widgets/stream/stream_view.h"
#include "vexo/src/ui/lifetime.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tovik {
namespace {

// The 440 px include the inset on both sides, so the card itself is at most 424 px wide.
constexpr double kPeekMaxSide = 440;
constexpr double kPeekInset = 8;
constexpr double kPeekBottomGap = 16;
// The corners go from the origin radius of 24 at the banner to 15 once open.
constexpr double kPeekOpenRadius = 15;
constexpr double kPeekOriginRadius = 24;

// Fast first, then slowing: half the time gives 1 - 0.125 = 0.875 of the way.
double peekEaseOutCubic(double t) {
    return 1 - std::pow(1 - t, 3);
}

// Both branches meet at 0.5: 4 * 0.125 on the left and 1 - 1 / 2 on the right, so the motion has
// no jump there.
double peekEaseInOut(double t) {
    return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2;
}

// The share of `part` of the whole run that has passed (linear over the first part of a run).
double peekInterval(double value, double part) {
    // With a part of 0.75, a run at 0.375 gives 0.5, and from 0.75 on the result stays 1.
    return std::clamp(value / part, 0.0, 1.0);
}

// Mixes position and size separately; 0 gives `a` and 1 gives `b`.
QRectF lerpPeekRect(const QRectF& a, const QRectF& b, double t) {
    const auto mix = [t](double x, double y) { return x + (y - x) * t; };
    return {mix(a.left(), b.left()), mix(a.top(), b.top()), mix(a.width(), b.width()),
            mix(a.height(), b.height())};
}

} // namespace

// The card's surface: a rounded rectangle on the page colour, its children clipped to it.
class PeekCard final : public QWidget {
public:
    using QWidget::QWidget;

    // The mask is what clips the children to the rounded corners. It is built from the current
    // size, so an unchanged radius skips the work only because `resizeEvent` forces a rebuild when
    // the size changes.
    void setRadius(double radius) {
        if (radius != _radius) {
            _radius = radius;
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), _radius, _radius);
            setMask(QRegion(path.toFillPolygon().toPolygon()));
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(designColors().palette().scaffold);
        painter.drawRoundedRect(QRectF(rect()), _radius, _radius);
    }
    void resizeEvent(QResizeEvent*) override {
        const double radius = _radius;
        // No real radius equals -1, so `setRadius` sees a change and cuts the mask anew for the
        // new size.
        _radius = -1;
        setRadius(radius);
    }

private:
    double _radius = kPeekOriginRadius;
};

// ---- ChatPeekView ----

ChatPeekView::ChatPeekView(ChatPeekSession& session, Settings settings, QWidget* parent)
    : QWidget(parent)
    , _session(session)
    , _settings(std::move(settings))
    , _text(std::make_unique<ComposerTextController>())
    , _views(std::make_unique<PeekSectionViews>(session.ownUid(), _settings.links)) {
    setObjectName(QStringLiteral("ChatPeek"));
    // With reduced motion the same three animations stay in use with zero length, so opening,
    // closing and snapping back need no separate path.
    const bool still = motion().reducedMotion();
    if (still) {
        _in.setDuration(std::chrono::milliseconds(0));
        _out.setDuration(std::chrono::milliseconds(0));
        _settle.setDuration(std::chrono::milliseconds(0));
    }
    _card = new PeekCard(this);
    _card->setObjectName(QStringLiteral("ChatPeekCard"));
    // The bar reports global points, because it moves along with the card during a drag; mapping
    // them to this widget, which stays put, gives steady distances.
    _bar = new PeekNavigationBar(
        {.close =
             [this] {
                 if (opened()) {
                     dismiss();
                 }
             },
         .pressed = [this](QPointF global) { titlePressed(mapFromGlobal(global)); },
         .moved = [this](QPointF global) { titleMoved(mapFromGlobal(global)); },
         .released = [this](QPointF global) { titleReleased(mapFromGlobal(global)); }},
        _settings.title, _card);
    _stream.setPadding({8, 8});
    _list = new StreamView(_stream, *_views, _card);
    _list->setObjectName(QStringLiteral("ChatPeekList"));
    Composer::Settings composer;
    composer.onSubmit = [this] { submit(); };
    composer.clipboard = _settings.clipboard;
    // Without a push function the composer gets neither `push` nor `showMenu`.
    if (const auto push = _settings.push) {
        composer.push = push;
        composer.showMenu = [push](std::shared_ptr<const MenuLevel> level, QPoint at) {
            push(std::make_shared<MessageMenu>(*level, at));
        };
    }
    _composer = new Composer(*_text, std::move(composer), _card);
    _composer->setObjectName(QStringLiteral("ChatPeekComposer"));

    // The opening and closing move the card and also change the dimming, so they need a repaint of
    // this widget besides the new layout. The snap back below only moves the card.
    const auto relayout = [this] {
        place();
        update();
    };
    vexo::disposeBy(vexo::subscribe(_in, relayout), vexo::lifetimeOf(*this));
    vexo::disposeBy(vexo::subscribe(_out, relayout), vexo::lifetimeOf(*this));
    vexo::disposeBy(vexo::subscribe(_settle,
                                    [this] {
                                        // Counts down from the offset at release: from 40 px, the
                                        // halfway point of the run leaves 40 * (1 - 0.5) = 20 px.
                                        _drag = _settleFrom * (1 - peekEaseInOut(_settle.value()));
                                        place();
                                    }),
                    vexo::lifetimeOf(*this));
    vexo::disposeBy(vexo::subscribe(_session.changes(), [this] { refreshEntries(); }),
                    vexo::lifetimeOf(*this));
    vexo::disposeBy(vexo::subscribe(currentLanguage(),
                                    [this] {
                                        // The signature holds no text, so a new language alone
                                        // would look unchanged; clearing it forces the rows to be
                                        // built again with the new texts.
                                        _shownSignature.clear();
                                        refreshEntries();
                                    }),
                    vexo::lifetimeOf(*this));
    // The list is filled before the opening starts, so the card already has its messages while it
    // grows.
    refreshEntries();
    _in.forward();
}

ChatPeekView::~ChatPeekView() {
    // Subscriptions end first, so that no animation step or session change reaches a view that is
    // being taken apart. The two deletes are needed because QWidget would delete its children only
    // after this class's members are gone.
    vexo::lifetimeOf(*this).dispose();
    // The list reads the stream and the views, the composer its text: they go first.
    delete _list;
    delete _composer;
}

QWidget& ChatPeekView::closeButton() const {
    return _bar->closeButton();
}

// In a window of 800 by 600 the card is 424 px wide at x = 188, and runs from y = 8 to 584. In one
// 360 px wide it is 344 px at x = 8. A window too low for both gaps gives height 0, not a negative
// one.
QRectF ChatPeekView::targetRect() const {
    const double side = std::min<double>(width(), kPeekMaxSide);
    const double cardWidth = side - 2 * kPeekInset;
    const double left = std::floor((width() - cardWidth) / 2);
    const double top = kPeekInset;
    const double bottom = height() - kPeekBottomGap;
    return {left, top, cardWidth, std::max(0.0, bottom - top)};
}

QRectF ChatPeekView::cardRect() const {
    const double m = peekEaseOutCubic(_in.value());
    QRectF card = lerpPeekRect(_settings.origin, targetRect(), m);
    // Closing shrinks the card about its centre down to 0.6 of its size; halfway through, 424 px
    // become 339.2. The drag is added after the scaling, so a card dismissed by dragging shrinks
    // from where it was let go.
    const double scale = 1 - 0.4 * _out.value();
    if (scale != 1) {
        const QPointF centre = card.center();
        card.setSize(card.size() * scale);
        card.moveCenter(centre);
    }
    return card.translated(0, _drag);
}

// Turns the current state into geometry and changes none of that state, so it may run at any time
// and as often as needed. The card is placed first, since its children use its rounded pixel size.
void ChatPeekView::place() {
    const QRectF card = cardRect();
    _card->setGeometry(card.toAlignedRect());
    _card->setRadius(kPeekOriginRadius +
                     (kPeekOpenRadius - kPeekOriginRadius) * peekEaseOutCubic(_in.value()));
    // The column keeps its open size, so the list and the composer do not reflow while the
    // card grows; they slide into place instead.
    const QRectF open = targetRect();
    const double m = peekEaseOutCubic(_in.value());
    const int w = _card->width();
    const int bar = static_cast<int>(kNavigationBarHeight);
    _bar->setGeometry(0, 0, w, bar);
    const int composerHeight = _composer->sizeHint().height();
    // An open card of 576 px with a composer of 56 px leaves 576 - 44 - 56 = 476 px for the list.
    // At the start of the opening the list ends at the bar's lower edge and the composer sits just
    // below the card; both reach their places as `m` gets to 1.
    const int listHeight = std::max(0, static_cast<int>(open.height()) - bar - composerHeight);
    _list->setGeometry(0, bar - static_cast<int>((1 - m) * listHeight), w, listHeight);
    _composer->setGeometry(
        0, _card->height() - composerHeight + static_cast<int>((1 - m) * composerHeight), w,
        composerHeight);
}

void ChatPeekView::resizeEvent(QResizeEvent*) {
    place();
}

void ChatPeekView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The dimming is complete 300 ms into the 400 ms opening and gone 270 ms into the 290 ms
    // closing, a little before the card itself finishes. The product works for both, since the
    // share not in play leaves the other unchanged.
    const double dim = peekInterval(_in.value(), 300.0 / 400.0);
    const double fade = peekInterval(_out.value(), 270.0 / 290.0);
    painter.setOpacity(dim * (1 - fade));
    painter.fillRect(rect(), designColors().palette().scrim);
}

void ChatPeekView::mousePressEvent(QMouseEvent* event) {
    _backdropPressed = event->button() == Qt::LeftButton;
}

void ChatPeekView::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing any button clears the flag, so a tap needs a fresh left press. The point tested is
    // where the button went up, against the card as it stands now, dragged or shrunk.
    const bool tapped = std::exchange(_backdropPressed, false) &&
                        event->button() == Qt::LeftButton &&
                        !cardRect().contains(event->position());
    if (tapped && opened()) {
        dismiss();
    }
}

void ChatPeekView::dismiss() {
    if (_dismissed) {
        return;
    }
    _dismissed = true;
    // A running snap back would keep moving the card under the closing, so it stops and the offset
    // stays as it is.
    _settle.stop();
    // The view may be gone when the animation ends, hence the weak pointer. Only a completed run
    // reports, and at most once, so the page is not asked to pop twice.
    _out.forward([self = vexo::weak(this)](vexo::AnimationEnd end) {
        if (self && end == vexo::AnimationEnd::completed && !self->_closedReported) {
            self->_closedReported = true;
            if (self->_settings.onClosed) {
                self->_settings.onClosed();
            }
        }
    });
}

// A press that is refused here leaves `_pressAt` empty, and the move and release that follow then
// do nothing. Catching the card during a snap back keeps its current offset, and the drag goes on
// from there.
void ChatPeekView::titlePressed(QPointF at) {
    if (!opened() || _dismissed) {
        return;
    }
    _settle.stop();
    _pressAt = at;
    _lastAt = at;
    _dragging = false;
}

void ChatPeekView::titleMoved(QPointF at) {
    if (!_pressAt) {
        return;
    }
    const double delta = at.y() - _lastAt.y();
    _lastAt = at;
    // Less than 1 px of vertical movement from the press still counts as a tap, and sideways
    // movement is not counted at all. `_lastAt` advances regardless, so the card does not jump by
    // the skipped distance once the drag begins.
    if (!_dragging && std::abs(at.y() - _pressAt->y()) < 1) {
        return;
    }
    _dragging = true;
    // The card follows the pointer downwards only, one to one.
    _drag = std::max(0.0, _drag + delta);
    place();
}

void ChatPeekView::titleReleased(QPointF at) {
    if (!_pressAt) {
        return;
    }
    // The last step must be applied while `_pressAt` is still set, or `titleMoved` would ignore it
    // and the distance check would use an old offset.
    titleMoved(at);
    _pressAt.reset();
    if (std::exchange(_dragging, false)) {
        // An offset of exactly 50 px still snaps back.
        if (_drag > kDismissDistance) {
            dismiss();
        } else {
            settleBack();
        }
        return;
    }
    if (_settings.onOpen) {
        _settings.onOpen();
    }
    dismiss();
}

void ChatPeekView::settleBack() {
    if (_drag <= 0) {
        return;
    }
    // The start is kept apart from `_drag`, which each step overwrites. The value goes back to 0
    // because an earlier run may have left it elsewhere.
    _settleFrom = _drag;
    _settle.setValue(0);
    _settle.forward();
}

void ChatPeekView::refreshEntries() {
    const std::vector<PeekEntry> entries =
        _session.current() ? _session.entries(l10n()) : std::vector<PeekEntry>{};
    QString signature;
    for (const PeekEntry& entry : entries) {
        // Keys 7 and 6 with status values 1 and 2 give `7:1;6:2;`, so a new message, a changed
        // order or a changed status all count as a difference.
        signature += QStringLiteral("%1:%2;").arg(entry.key).arg(static_cast<int>(entry.status));
    }
    if (signature == _shownSignature && !_stream.empty()) {
        return;
    }
    _shownSignature = signature;
    // Both loops walk a copy, because `remove` changes the lists they would otherwise be iterating
    // over.
    for (const auto& section : std::vector(_stream.history())) {
        _stream.remove(*section);
    }
    for (const auto& section : std::vector(_stream.present())) {
        _stream.remove(*section);
    }
    std::vector<StreamController::SectionPtr> sections;
    sections.reserve(entries.size());
    for (const PeekEntry& entry : entries) {
        if (entry.message) {
            sections.push_back(
                std::make_shared<PeekMessageSection>(*entry.message, entry.status, entry.timeMs));
        } else {
            sections.push_back(std::make_shared<StreamTextSection>(entry.timeMs, entry.systemText));
        }
    }
    // The sections keep the order of the entries, newest first.
    _stream.addToHistory(std::move(sections));
}

void ChatPeekView::submit() {
    // Trimming takes the entities along, so their positions fit the shortened text. Text with
    // nothing left after trimming is not sent and stays in the composer. The result is a separate
    // value, so clearing the composer before the send loses nothing.
    const EntityText trimmed = TextEntities::trim(_text->text(), _text->entities());
    if (trimmed.text.isEmpty()) {
        return;
    }
    _text->clear();
    _session.send(trimmed.text, TextEntities::toWire(trimmed.entities));
}

} // namespace tovik
