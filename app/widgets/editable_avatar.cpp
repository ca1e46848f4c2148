#include "app/widgets/editable_avatar.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/widgets/avatar.h"
#include "app/widgets/progress_ring.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/media/hidden_media_controller.h"

#include <QPainter>

namespace tovik {
namespace {

// The avatar's corners as a rounded rectangle, for the focus ring.
constexpr double kAvatarCornerFactor = 0.32;

} // namespace

// The badge, or the veil with its spinner, over the avatar; it takes no pointer input, so taps
// reach the surface beneath.
class EditableAvatar::Marks final : public QWidget {
public:
    Marks(EditableAvatar& owner, QWidget* parent) : QWidget(parent), _owner(owner) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Palette& palette = designColors().palette();
        if (_owner.busy()) {
            painter.save();
            painter.setOpacity(kVeilOpacity);
            painter.fillPath(TovikAvatar::shape(_owner._side), palette.scrim);
            painter.restore();
            paintProgressRing(painter,
                              _owner.spinnerRect().translated(-_owner.visualRect().topLeft()),
                              palette.onBrand, kSpinnerStroke, vexo::clock().monotonic());
            return;
        }
        const QRectF badge = _owner.badgeRect().translated(-_owner.visualRect().topLeft());
        // A rim in the page's colour keeps the badge apart from the picture beneath.
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette.scaffold);
        painter.drawEllipse(badge.adjusted(-1.5, -1.5, 1.5, 1.5));
        painter.setBrush(palette.brand);
        painter.drawEllipse(badge);
        icons().paint(painter, DesignIcons::camera,
                      badge.adjusted(kBadgePadding, kBadgePadding, -kBadgePadding, -kBadgePadding),
                      palette.onBrand);
    }

private:
    EditableAvatar& _owner;
};

EditableAvatar::EditableAvatar(double side, TovikAvatar* child, std::function<void()> onTap,
                               QWidget* parent)
    : Pressable(parent), _side(side) {
    setObjectName(QStringLiteral("EditableAvatar"));
    // A press darkens the picture; the focus ring follows the avatar's rounded corners.
    setFill(fills::image);
    setShape(RoundedRectBorder{side * kAvatarCornerFactor});
    // The avatar and its marks as one content that lets the pointer through to the surface; it
    // vanishes while a new picture flies into its place.
    auto* holder = new QWidget;
    holder->setAttribute(Qt::WA_TransparentForMouseEvents);
    holder->setFixedSize(int(side), int(side));
    _marks = new Marks(*this, holder);
    _marks->setGeometry(0, 0, int(side), int(side));
    setContent(new vexo::HiddenMedia({landingHideId()}, holder));
    setChild(child);
    setOnTap(std::move(onTap));
}

EditableAvatar::~EditableAvatar() = default;

TovikAvatar& EditableAvatar::child() const {
    return *_child;
}

void EditableAvatar::setChild(TovikAvatar* child) {
    if (_child && _child != child) {
        _child->hide();
        _child->deleteLater();
    }
    _child = child;
    if (_child && _marks) {
        _child->setParent(_marks->parentWidget());
        _child->setGeometry(0, 0, int(_side), int(_side));
        _child->show();
        _marks->raise();
    }
    refresh();
}

void EditableAvatar::setOnTap(std::function<void()> onTap) {
    _onTap = std::move(onTap);
    refresh();
}

void EditableAvatar::setBusy(bool busy) {
    if (_busy == busy) {
        return;
    }
    _busy = busy;
    refresh();
}

QRectF EditableAvatar::badgeRect() const {
    const QRectF visual = visualRect();
    const double side = kBadgeGlyph + 2 * kBadgePadding;
    return {visual.right() - side, visual.bottom() - side, side, side};
}

QRectF EditableAvatar::spinnerRect() const {
    const QPointF centre = visualRect().center();
    return {centre.x() - kSpinnerSide / 2, centre.y() - kSpinnerSide / 2, kSpinnerSide,
            kSpinnerSide};
}

QSizeF EditableAvatar::visualSizeHint() const {
    return {_side, _side};
}

void EditableAvatar::showEvent(QShowEvent* event) {
    Pressable::showEvent(event);
    refresh();
}

void EditableAvatar::hideEvent(QHideEvent* event) {
    Pressable::hideEvent(event);
    _frames.reset();
}

void EditableAvatar::refresh() {
    // Taps go nowhere while the picture is saved; the surface keeps its look meanwhile.
    setInputAbsorbed(_busy);
    if (_onTap) {
        Pressable::setOnTap([this] {
            if (!_busy && _onTap) {
                _onTap();
            }
        });
    } else {
        Pressable::setOnTap(nullptr);
    }
    if (_busy && isVisible() && !_frames) {
        _frames = vexo::frameTicker().everyFrame([this](std::chrono::microseconds) {
            if (_marks) {
                _marks->update();
            }
        });
    } else if (!_busy) {
        _frames.reset();
    }
    if (_marks) {
        _marks->update();
    }
}

} // namespace tovik
