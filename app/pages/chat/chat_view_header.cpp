/*
 * Sets up, refreshes, lays out and paints the bar along the top of the chat page, and answers taps
 * on its title. Controls are created once, and each refresh reads the dialog's header and the
 * model's selection anew, then asks for a new layout and a repaint. The title and subtitle are
 * painted straight onto the page instead of being child widgets, so painting, tag placement and
 * hit testing must agree on the same left edge, right edge and top. Selection and search take the
 * title over and switch off its tap for as long as they last.
 */
#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_text.h"
#include "app/l10n/current_l10n.h"
#include "app/pages/chat/chat_attachments.h"
#include "app/pages/chat/chat_mute_banner.h"
#include "app/pages/chat/chat_view.h"
#include "app/widgets/avatar.h"
#include "app/widgets/back_chevron.h"
#include "app/widgets/buttons.h"
#include "app/widgets/connection_status.h"
#include "app/widgets/image_providers.h"
#include "app/widgets/page_scaffold.h"
#include "app/widgets/tags.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tovik {
namespace {

constexpr double kChatTitleGap = 8;
constexpr double kOfficialTagGap = 6;
// The bar's contents start this far from the left edge in layout, in painting and in hit testing
// alike. The three walk the back control, avatar and gap separately, so a change to one walk must
// be made in the others.
constexpr double kChatBarPadding = 12;

} // namespace

void ChatView::buildBar() {
    _title.setStyle(designText().chatTitle);
    _title.setMaxLines(1);
    _subtitle.setStyle(designText().footnote);
    _subtitle.setMaxLines(1);
    _back = new BackChevronControl(
        [this] {
            if (_onBack) {
                _onBack();
            }
        },
        0, this);
    _infoButton = new CircleIconButton(DesignIcons::info, &AppLocalizations::chatInfoAction, this);
    _infoButton->setObjectName(QStringLiteral("ChatInfoButton"));
    _infoButton->setOnTap([this] {
        // The action is looked up at the tap, not when the button is built, because a removal from
        // the group in between leaves nothing to open.
        if (const auto action = titleAction()) {
            action();
        }
    });
    _searchButton =
        new CircleIconButton(DesignIcons::search, &AppLocalizations::searchAction, this);
    _searchButton->setObjectName(QStringLiteral("ChatSearchButton"));
    _searchButton->setOnTap([this] {
        // Read at the tap, so the action can be set or replaced after the bar is built; while it
        // is empty the tap does nothing.
        if (_searchAction) {
            _searchAction();
        }
    });
}

// Must run again whenever the header data, selection, search mode or removal state changes, since
// the bar's widgets keep what they were last given.
void ChatView::refreshHeader() {
    const ChatHeaderInfo header = _dialog.header();
    const AppLocalizations& texts = l10n();
    _headerIsGroup = header.group;
    const int selected = _model.selection().length();
    // A selection wins over the search title, and that wins over the chat's own name.
    if (selected > 0) {
        _title.setText(texts.chatSelectedCount(selected));
    } else if (_searchTitle) {
        _title.setText(texts.searchAction());
    } else {
        _title.setText(header.title);
    }
    if (header.group) {
        // A count is shown only for a group whose data is held; otherwise a general group label
        // stands in for it.
        _subtitle.setText(header.groupHeld ? texts.chatMembersCount(header.memberCount)
                                           : texts.chatGroupSubtitle());
    } else {
        _subtitle.setText(QString());
    }
    const double side = avatarSide();
    // The avatar is kept while its size, owner and name stay the same, so an ordinary refresh does
    // not recreate the widget.
    if (!_avatar || _avatar->settings().side != side ||
        _avatar->settings().uid != header.avatarId || _avatar->settings().name != header.title) {
        if (_avatar) {
            _avatar->deleteLater();
        }
        TovikAvatar::Settings avatar;
        avatar.side = side;
        avatar.name = header.title;
        avatar.circle = !inDetailPane();
        avatar.uid = header.avatarId;
        avatar.brandMark = header.bot;
        avatar.image = remoteImageOf(header.avatarFile);
        _avatar = new TovikAvatar(std::move(avatar), this);
        // Mouse events on the avatar go to the page beneath it, which does its own hit testing.
        _avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Qt does not show a child by itself when it is added to a parent that is already visible.
        _avatar->show();
    }
    // An official peer's title is followed by its tag, part of the tappable title row.
    const bool official = header.official && selected == 0 && !_searchTitle;
    showOfficialTag(_officialTag, official, l10n(), *this);
    _back->setVisible(!inDetailPane());
    // The back chevron counts the other chats with unread messages; a chevron that ends the
    // selection or the search counts nothing.
    const std::int64_t unread = _dialog.unreadCount();
    // This chat is taken out of the total when it has unread messages itself: with 3 unread chats
    // including this one the chevron shows 2, and with 3 others and none here it shows 3. The
    // lower bound covers a total that has not counted this chat yet.
    _back->setCount(selected > 0 || _searchTitle
                        ? 0
                        : std::max(0, _dialog.unreadChats() - (unread > 0 ? 1 : 0)));
    // Clamped while still 64 bits wide, so the narrowing to int cannot overflow; 2,500,000 unread
    // becomes 1,000,000.
    _unread.setValue(static_cast<int>(std::clamp<std::int64_t>(unread, 0, 1'000'000)));
    // Hidden when there is nothing to open, for example in a group the user was removed from.
    _infoButton->setVisible(selected == 0 && !_searchTitle && titleAction());
    _searchButton->setVisible(selected == 0);
    if (header.muted) {
        // Created the first time it is needed, then only hidden and shown again.
        if (!_muteBanner) {
            _muteBanner = new ChatMuteBanner(this);
        }
        _muteBanner->showFor(header.mutedForMe);
        _muteBanner->setVisible(true);
    } else if (_muteBanner) {
        _muteBanner->hide();
    }
    if (_composer) {
        // Either a removal from the group or a mute that covers this user is enough to disable the
        // composer.
        _composer->setEnabled(!_model.removedFromGroup().value() && !header.mutedForMe);
        if (_attachments) {
            _attachments->refreshNotice(_model.removedFromGroup().value(), header.mutedForMe);
        }
    }
    // Comes last because the layout depends on which controls are hidden and on their size hints;
    // the repaint is needed for the painted title and subtitle.
    place();
    update();
}

void ChatView::refreshStatus() {
    if (!_status || !_connection) {
        return;
    }
    const LinkState state = _connection->connectionState().value();
    _status->setColor(designColors().palette().chatSubtitle);
    _status->setState(state);
    // While shown, the status takes the subtitle's place in the title block; once connected it
    // hides and the subtitle is painted again.
    _status->setVisible(state.phase != LinkPhase::connected);
    place();
    update();
}

void ChatView::placeBar() {
    const int w = width();
    const bool pane = inDetailPane();
    // The bar: back control, avatar, the title block.
    double x = kChatBarPadding;
    if (_back && !pane) {
        const QSize hint = _back->sizeHint();
        // The control is moved 4 to the left, yet x advances by its full width, so the avatar's
        // position does not depend on that shift.
        _back->setGeometry(static_cast<int>(x - 4), (kBarHeight - hint.height()) / 2, hint.width(),
                           hint.height());
        x += hint.width();
    }
    if (_avatar) {
        const int side = static_cast<int>(avatarSide());
        _avatar->setGeometry(static_cast<int>(x), (kBarHeight - side) / 2, side, side);
        x += side + kChatTitleGap;
    }
    if (_status && !_status->isHidden()) {
        const QSize hint = _status->sizeHint();
        // Cut to the room left, keeping 12 free at the right: in a bar 360 wide with x at 100, the
        // status gets at most 248.
        const int sw = std::min(hint.width(), std::max(0, w - static_cast<int>(x) - 12));
        _status->setGeometry(static_cast<int>(x), kBarHeight - hint.height() - 2, sw,
                             hint.height());
        _status->raise();
    }

    placeBarActions();
}

void ChatView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Palette& colors = designColors().palette();
    painter.fillRect(rect(), colors.scaffold);
    // The bar and its lower edge.
    painter.fillRect(QRectF(0, 0, width(), kBarHeight), colors.surface);
    // The half-pixel line lies inside the bar's height, so the area below starts exactly at
    // kBarHeight.
    painter.fillRect(QRectF(0, kBarHeight - 0.5, width(), 0.5), colors.divider);
    // The title block beside the avatar.
    double x = kChatBarPadding;
    if (_back && _back->isVisible()) {
        x += _back->sizeHint().width();
    }
    x += avatarSide() + kChatTitleGap;
    const double titleWidth = std::max(0.0, titleRight() - x);
    const bool statusShown = _status && !_status->isHidden();
    const bool hasSubtitle = !_subtitle.text().isEmpty() && !statusShown;
    const double titleHeight = _title.lineHeight();
    const double subtitleHeight = hasSubtitle ? _subtitle.lineHeight() : 0;
    // The same top places the official tag, which keeps the tag level with the painted title.
    const double top = titleBlockTop();
    _title.paint(painter,
                 QRectF(x, top, std::max(0.0, titleWidth - officialTagSpace()), titleHeight),
                 colors.textPrimary);
    if (hasSubtitle) {
        _subtitle.paint(painter, QRectF(x, top + titleHeight, titleWidth, subtitleHeight),
                        colors.chatSubtitle);
    }
}

BackChevronControl* ChatView::backControl() const {
    return _back;
}

ConnectionStatusTitle* ChatView::connectionStatus() const {
    return _status;
}

void ChatView::showSearchTitle(bool shown) {
    if (_searchTitle != shown) {
        _searchTitle = shown;
        refreshHeader();
    }
}

void ChatView::setSearchAction(std::function<void()> action) {
    _searchAction = std::move(action);
}

CircleIconButton* ChatView::infoButton() const {
    return _infoButton;
}

CircleIconButton* ChatView::searchButton() const {
    return _searchButton;
}

// An empty function means there is nothing to open; callers test for that to hide the info button
// or ignore a tap. The returned function holds copies of the callback and id, so it does not refer
// back to this view.
std::function<void()> ChatView::titleAction() const {
    const ChatHeaderInfo header = _dialog.header();
    if (header.group) {
        if (_model.removedFromGroup().value() || !_context.openGroupDetail) {
            return {};
        }
        return [open = _context.openGroupDetail, id = _model.dialog().dialogId()] { open(id); };
    }
    if (header.peerUid > 0 && _context.openProfile) {
        return [open = _context.openProfile, uid = header.peerUid] { open(uid); };
    }
    return {};
}

// The round buttons at the bar's end: 8 apart, the last 14 from the edge (their circles
// inside a larger tap square).
void ChatView::placeBarActions() {
    const double side = CircleIconButton::tapTargetSide();
    const double margin = (side - CircleIconButton::kCircleDiameter) / 2;
    // The tap square reaches past the circle by the margin, so that much is taken off the 14. In
    // the detail pane the square itself ends at the edge.
    double right = width() - (inDetailPane() ? 0 : 14 - margin);
    // Placed from right to left, search first, so info stands to its left. A hidden button takes
    // no room and the next one moves up into its place.
    for (CircleIconButton* button : {_searchButton.data(), _infoButton.data()}) {
        if (!button || button->isHidden()) {
            continue;
        }
        button->setGeometry(static_cast<int>(std::lround(right - side)),
                            static_cast<int>(std::lround((kBarHeight - side) / 2)),
                            static_cast<int>(side), static_cast<int>(side));
        button->raise();
        // Squares overlap by their margins to leave 8 between circles: with a square of 44 and a
        // circle of 36, the margin is 4 and the step is 44, which is 36 + 8.
        right -= side + 8 - 2 * margin;
    }
}

double ChatView::titleLeft() const {
    double x = kChatBarPadding;
    if (_back && _back->isVisible()) {
        x += _back->sizeHint().width();
    }
    return x + avatarSide() + kChatTitleGap;
}

// Reads the buttons' current geometry, so they must be placed before this is used for layout or
// hit testing.
double ChatView::titleRight() const {
    double right = width() - 16;
    for (const CircleIconButton* button : {_searchButton.data(), _infoButton.data()}) {
        if (button && !button->isHidden()) {
            right = std::min(right, static_cast<double>(button->geometry().left()));
        }
    }
    return right;
}

double ChatView::officialTagSpace() const {
    if (!_officialTag || _officialTag->isHidden()) {
        return 0;
    }
    return kOfficialTagGap + _officialTag->sizeHint().width();
}

double ChatView::titleShownWidth() const {
    // The tag's space is reserved first, so a long title is shortened and the tag stays whole. If
    // the title wants 200 and 150 is left, the tag follows after 150.
    const double room = std::max(0.0, titleRight() - titleLeft() - officialTagSpace());
    return std::min(_title.maxIntrinsicWidth(), room);
}

double ChatView::titleBlockTop() const {
    const bool statusShown = _status && !_status->isHidden();
    const bool hasSubtitle = !_subtitle.text().isEmpty() && !statusShown;
    // Subtitle and status never count together. In a bar 56 high, a title line of 22 and a
    // subtitle line of 16 would start at (56 - 38) / 2 = 9.
    const double block = _title.lineHeight() + (hasSubtitle ? _subtitle.lineHeight() : 0) +
                         (statusShown ? _status->height() : 0);
    return (kBarHeight - block) / 2;
}

void ChatView::placeOfficialTag() {
    if (!_officialTag || _officialTag->isHidden()) {
        return;
    }
    const QSize hint = _officialTag->sizeHint();
    const double left = titleLeft() + titleShownWidth() + kOfficialTagGap;
    const double top = titleBlockTop() + (_title.lineHeight() - hint.height()) / 2;
    _officialTag->setGeometry(static_cast<int>(std::lround(left)),
                              static_cast<int>(std::lround(top)), hint.width(), hint.height());
    _officialTag->raise();
}

OfficialTag* ChatView::officialTag() const {
    return _officialTag;
}

QRectF ChatView::titleRect() const {
    // The title and the tag after it make one tappable row.
    return QRectF(titleLeft(), 0, titleShownWidth() + officialTagSpace(), kBarHeight);
}

// Only remembers that a left press began on the title; the action waits for the release.
void ChatView::mousePressEvent(QMouseEvent* event) {
    _titlePressed = event->button() == Qt::LeftButton && _model.selection().isEmpty() &&
                    !_searchTitle && titleRect().contains(event->position());
    QWidget::mousePressEvent(event);
}

void ChatView::mouseReleaseEvent(QMouseEvent* event) {
    // The flag is cleared by whichever release comes first, so it cannot carry over to a later
    // click. A pointer that left the title before the release opens nothing.
    const bool tapped = std::exchange(_titlePressed, false) && event->button() == Qt::LeftButton &&
                        titleRect().contains(event->position());
    if (tapped) {
        if (const auto action = titleAction()) {
            action();
            return;
        }
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace tovik
