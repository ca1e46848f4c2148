/*
 * Places a member's avatar at one of two horizontal offsets and reports taps on it. The selecting
 * state is not stored: sizeHint, place and the mouse handler each ask the callback, so place must
 * run again whenever the answer changes, which the subscription to selectionChanged does.
 */
#include "app/widgets/message/message_sender_view.h"

#include "app/widgets/avatar.h"
#include "app/widgets/image_providers.h"
#include "vexo/src/ui/lifetime.h"

#include <QMouseEvent>

namespace tovik {

// `member` must not be null: its fields are read here, through _member because the parameter has
// been moved from. A nickname wins over the name.
MessageSenderView::MessageSenderView(std::shared_ptr<Member> member, std::function<void()> onTap,
                                     std::function<bool()> selecting,
                                     vexo::Emitter* selectionChanged, QWidget* parent)
    : QWidget(parent)
    , _member(std::move(member))
    , _onTap(std::move(onTap))
    , _selecting(std::move(selecting)) {
    TovikAvatar::Settings settings;
    settings.side = kAvatarSide;
    settings.name = _member->nickname.value_or(_member->name);
    settings.uid = _member->uid;
    settings.brandMark = _member->isBot;
    settings.image = remoteImageOf(_member->avatarFile);
    _avatar = new TovikAvatar(std::move(settings), this);
    _avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (selectionChanged) {
        // The callback holds a bare `this`, so the subscription is tied to the widget's lifetime.
        vexo::disposeBy(vexo::subscribe(*selectionChanged, [this] { place(); }),
                        vexo::lifetimeOf(*this));
    }
    if (_onTap) {
        setCursor(Qt::PointingHandCursor);
    }
    place();
}

MessageSenderView::~MessageSenderView() = default;

// 16 + 32 + 6 = 54 wide, or 86 while selecting.
QSize MessageSenderView::sizeHint() const {
    const double shift = selecting() ? kSelectingShift : 0;
    return {static_cast<int>(kLeftInset + shift + kAvatarSide + kRightInset),
            static_cast<int>(kAvatarSide)};
}

void MessageSenderView::place() {
    const double shift = selecting() ? kSelectingShift : 0;
    _avatar->setGeometry(static_cast<int>(kLeftInset + shift), 0, static_cast<int>(kAvatarSide),
                         static_cast<int>(kAvatarSide));
    // The size hint depends on the selecting state, so the parent's layout has to ask for it
    // again.
    updateGeometry();
}

void MessageSenderView::resizeEvent(QResizeEvent*) {
    place();
}

void MessageSenderView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && !selecting() && _onTap &&
        _avatar->geometry().contains(event->position().toPoint())) {
        _onTap();
    }
}

} // namespace tovik
