/*
 * Shows one dialog of the chat list as a row: title, time, preview and selection are painted by
 * the tile, while the avatars, the unread badge and the drop parts are child widgets laid over it.
 * show() takes in a new row, rebuilds or updates those children, then has them placed and the tile
 * repainted. place() and paintEvent() work out the same text positions separately, so a change to
 * one needs the same change in the other. Taps, menus, arrow steps and file drops go out through
 * the callbacks from setActions(), and screen readers reach the same callbacks through the
 * accessible class.
 */
#include "app/pages/home/dialog_tile.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_text.h"
#include "app/l10n/current_l10n.h"
#include "app/pages/home/chat_list_model.h"
#include "app/widgets/avatar.h"
#include "app/widgets/drop_cover.h"
#include "app/widgets/image_providers.h"
#include "app/widgets/kit_accessibility.h"
#include "app/widgets/unread_badge.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace tovik {
namespace {

constexpr double kTileSenderAvatarSide = 16;
constexpr double kTileSenderAvatarGap = 4;
constexpr double kTileTrailingGap = 8;
constexpr double kTilePinSide = 16;
constexpr double kTileSelectionRadius = 12;
constexpr double kTileSelectionInset = 6;

// Line breaks become spaces, so a preview of several lines stays on one. The width is clamped
// because a very narrow row can leave less than nothing for the text.
QString elidedTileText(const QString& text, const QFont& font, double width) {
    QString oneLine = text;
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QFontMetricsF(font).elidedText(oneLine, Qt::ElideRight, std::max(0.0, width));
}

// The row is one node: its avatars, badge and drop target are painted parts of what it says.
class DialogTileAccessible final : public KitLeafAccessible {
public:
    explicit DialogTileAccessible(DialogTile* tile)
        : KitLeafAccessible(tile, QAccessible::ListItem) {}

    // The name is put together on each request, so it follows the row now shown; the other kinds
    // of text are left to the base class.
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) {
            return tile()->readerText();
        }
        return KitLeafAccessible::text(kind);
    }

    QAccessible::State state() const override {
        QAccessible::State state = KitLeafAccessible::state();
        state.selectable = true;
        state.selected = tile()->selected();
        return state;
    }

    // Offers only the actions that have a callback, matching the checks in doAction().
    QStringList actionNames() const override {
        QStringList names;
        if (tile()->actions().onTap) {
            names << pressAction();
        }
        if (tile()->actions().onMenu) {
            names << showMenuAction();
        }
        return names;
    }

    void doAction(const QString& action) override {
        // Copied, so that the callback being run does not vanish if it takes the row away.
        const DialogTile::Actions actions = tile()->actions();
        if (action == pressAction() && actions.onTap) {
            actions.onTap();
        } else if (action == showMenuAction() && actions.onMenu) {
            // There is no pointer position here, so the menu opens at the middle of the row, in
            // window coordinates as for the other menu calls.
            actions.onMenu(tile()->mapTo(tile()->window(), tile()->rect().center()));
        }
    }

private:
    DialogTile* tile() const { return static_cast<DialogTile*>(widget()); }
};

} // namespace

DialogTile::DialogTile(QWidget* parent) : QWidget(parent) {
    // A static local is initialised once, so the first tile registers the accessible class and
    // later ones skip it. The lambda returns a value only to have something to initialise.
    static const bool accessibilityInstalled = [] {
        registerAccessible(DialogTile::staticMetaObject, [](QWidget* widget) {
            return new DialogTileAccessible(static_cast<DialogTile*>(widget));
        });
        return true;
    }();
    Q_UNUSED(accessibilityInstalled);
    // The list makes one row a tab stop; the arrows go on from there.
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
}

DialogTile::~DialogTile() = default;

QDateTime DialogTile::now() const {
    return _now ? _now() : QDateTime::currentDateTime();
}

void DialogTile::show(const DialogRow& row, bool selected, bool pinned) {
    // Both comparisons need the previous row, so they come before _row is overwritten. They decide
    // whether the existing avatars still belong to the dialog and sender now shown.
    const bool newAvatar = !_avatar || row.avatarId != _row.avatarId || row.bot != _row.bot;
    const bool newSender = row.previewSenderUid != _row.previewSenderUid || !_senderAvatar;
    _row = row;
    _selected = selected;
    _pinned = pinned;

    if (newAvatar) {
        delete _avatar;
        _avatar = new TovikAvatar(TovikAvatar::Settings{kAvatarSide, row.title, false, row.avatarId,
                                                        row.bot, remoteImageOf(row.avatarFile)},
                                  this);
        // The mouse passes through to the tile, so hovering and pressing work over the picture as
        // they do elsewhere on the row.
        _avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        _avatar->show();
    } else {
        // Same avatar id: only the name and picture are refreshed, which spares rebuilding the
        // widget at each update of the row.
        _avatar->setName(row.title);
        _avatar->setImage(remoteImageOf(row.avatarFile));
    }
    // Without a sender there is no avatar, so this branch runs each time; deleting null is
    // harmless and nothing is built.
    if (newSender) {
        delete _senderAvatar;
        if (row.previewSenderUid) {
            _senderAvatar =
                new TovikAvatar(TovikAvatar::Settings{kTileSenderAvatarSide, row.previewSenderName,
                                                      true, row.previewSenderUid, false, nullptr},
                                this);
            _senderAvatar->setAttribute(Qt::WA_TransparentForMouseEvents);
            _senderAvatar->show();
        }
    } else if (_senderAvatar) {
        _senderAvatar->setName(row.previewSenderName);
    }
    const DialogTrailing trailing = dialogTrailing(_row, _pinned, now());
    if (trailing.unread > 0) {
        if (!_badge) {
            // The count is 64-bit and the badge takes an int, so it is capped at 1 << 30
            // (1,073,741,824) before the cast; 3,000,000,000 would not fit.
            _badge =
                new UnreadBadge(static_cast<int>(std::min<std::int64_t>(trailing.unread, 1 << 30)),
                                UnreadBadgeTone::normal, this);
            _badge->setAttribute(Qt::WA_TransparentForMouseEvents);
            _badge->show();
        } else {
            _badge->setCount(static_cast<int>(std::min<std::int64_t>(trailing.unread, 1 << 30)));
        }
    } else {
        delete _badge;
    }
    // An update can arrive while files hover over the row. A badge just created was shown above,
    // so it is hidden again until showDropHover(false) brings it back.
    if (_badge && _dropAdorner) {
        _badge->hide();
    }
    // The new row may differ in whether it is removed, which decides if it accepts drops.
    refreshDrops();
    place();
    update();
    // The spoken name is derived from the row's contents, so readers are told that it may have
    // changed; the event is skipped when no accessibility client is active.
    if (QAccessible::isActive()) {
        QAccessibleEvent changed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

void DialogTile::setActions(Actions actions) {
    _actions = std::move(actions);
    // Whether files can be dropped depends on onDropFiles being set.
    refreshDrops();
}

// A null drop removes the target. Once a target exists, another call with a drop only updates
// whether drops are allowed; the target stays bound to the drop it was built with.
void DialogTile::setDrops(vexo::XDrop* drop, bool allowed) {
    _dropsAllowed = allowed;
    if (!drop) {
        delete _dropTarget;
        return;
    }
    if (!_dropTarget) {
        FileDropTarget::Settings settings;
        settings.onFiles = [this](const QList<vexo::XDropFile>& items) {
            // Opening the chat may take the row away: what it does next is copied first.
            const Actions actions = _actions;
            if (actions.onTap) {
                actions.onTap();
            }
            if (actions.onDropFiles) {
                actions.onDropFiles(items);
            }
        };
        settings.onHover = [this](bool hovering) { showDropHover(hovering); };
        settings.holdDuration = kDropHold;
        // Holding files over the row opens its chat without dropping them. The callback is copied
        // first, as in onFiles.
        settings.onHold = [this] {
            const auto open = _actions.onTap;
            if (open) {
                open();
            }
        };
        _dropTarget = new FileDropTarget(*drop, std::move(settings), this);
        // The tile may have had its last resize already, so the new target is given its size here.
        _dropTarget->setGeometry(rect());
        _dropTarget->show();
    }
    refreshDrops();
}

void DialogTile::refreshDrops() {
    if (_dropTarget) {
        // All three must hold: a removed dialog refuses files even when drops are allowed and a
        // handler is set.
        _dropTarget->setDropsEnabled(_dropsAllowed && !_row.removed && _actions.onDropFiles);
    }
}

// The adorner exists just while files hover, and its existence is the flag that show() and
// paintEvent() test, so it is deleted rather than hidden.
void DialogTile::showDropHover(bool hovering) {
    if (_badge) {
        _badge->setVisible(!hovering);
    }
    // Only queues a repaint, which therefore runs after the adorner below has been created or
    // deleted.
    update();
    if (!hovering) {
        delete _dropAdorner;
        return;
    }
    if (!_dropAdorner) {
        _dropAdorner = new DialogDropAdorner(this);
    }
    _dropAdorner->setGeometry(rect());
    _dropAdorner->show();
    _dropAdorner->raise();
}

QString DialogTile::timeText() const {
    return dialogTrailing(_row, _pinned, now()).time;
}

// Uses the badge's own count and label, so the text agrees with what is painted, including the cap
// set in show().
QString DialogTile::badgeText() const {
    return _badge ? UnreadBadge::label(_badge->count()) : QString();
}

// Joins the parts that are present. Title "Team", preview "Hi" and "there" on two lines, nothing
// unread and time "12:30" give "Team, Hi there, 12:30".
QString DialogTile::readerText() const {
    const DialogTrailing trailing = dialogTrailing(_row, _pinned, now());
    QStringList parts{_row.title};
    if (!_row.preview.isEmpty()) {
        parts << QString(_row.preview).replace(QLatin1Char('\n'), QLatin1Char(' '));
    }
    if (trailing.unread > 0) {
        parts << l10n().unreadForReader(trailing.unread);
    }
    if (!trailing.time.isEmpty()) {
        parts << trailing.time;
    }
    return parts.join(QStringLiteral(", "));
}

bool DialogTile::showsPin() const {
    return dialogTrailing(_row, _pinned, now()).pin;
}

QSize DialogTile::sizeHint() const {
    return {320, static_cast<int>(kHeight)};
}

void DialogTile::resizeEvent(QResizeEvent*) {
    place();
}

void DialogTile::place() {
    if (_dropTarget) {
        _dropTarget->setGeometry(rect());
    }
    if (_dropAdorner) {
        _dropAdorner->setGeometry(rect());
    }
    if (_avatar) {
        _avatar->move(static_cast<int>(kSidePadding), static_cast<int>(kVerticalPadding));
    }
    const double textTop = kVerticalPadding;
    const double titleHeight = designText().rowTitle.lineHeight();
    // The preview line begins 4 below the title line; paintEvent() repeats this sum.
    const double subtitleTop = textTop + titleHeight + 4;
    const double subtitleHeight = designText().subhead.lineHeight();
    const double textLeft = kSidePadding + kAvatarSide + kAvatarGap;
    if (_senderAvatar) {
        _senderAvatar->move(
            static_cast<int>(textLeft),
            static_cast<int>(subtitleTop + (subtitleHeight - kTileSenderAvatarSide) / 2));
    }
    if (_badge) {
        // Right-aligned by its own size hint, so a longer count grows to the left. paintEvent()
        // then reads the badge's left edge to end the preview.
        const QSize hint = _badge->sizeHint();
        _badge->setGeometry(static_cast<int>(width() - kSidePadding - hint.width()),
                            static_cast<int>(subtitleTop + (subtitleHeight - hint.height()) / 2),
                            hint.width(), hint.height());
    }
}

void DialogTile::paintEvent(QPaintEvent*) {
    ++_paints;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Palette& colors = designColors().palette();
    const QRectF box = QRectF(rect()).adjusted(kTileSelectionInset, 2, -kTileSelectionInset, -2);
    // Selection outranks pressing and pressing outranks hovering, so a selected row keeps its
    // colour under the mouse.
    if (_selected) {
        QPainterPath path;
        path.addRoundedRect(box, kTileSelectionRadius, kTileSelectionRadius);
        painter.fillPath(path, colors.brandSoft);
    } else if (_hovered || _pressed) {
        QPainterPath path;
        path.addRoundedRect(box, kTileSelectionRadius, kTileSelectionRadius);
        painter.fillPath(path, _pressed ? colors.fill : colors.hover);
    }
    if (hasFocus()) {
        // The keyboard's place in the list.
        QPainterPath ring;
        // The 2 pixel pen is centred on the path, so moving the path in by 1 keeps the ring inside
        // the highlight, and the radius of 11 keeps their corners parallel.
        ring.addRoundedRect(box.adjusted(1, 1, -1, -1), kTileSelectionRadius - 1,
                            kTileSelectionRadius - 1);
        painter.strokePath(ring, QPen(colors.brand, 2));
    }

    // While files hover over the row, the adorner's disc takes the place of the time, the badge
    // and the pin mark.
    const bool dropping = _dropAdorner != nullptr;
    DialogTrailing trailing = dialogTrailing(_row, _pinned, now());
    if (dropping) {
        // An empty value has no time and no pin, so the code below skips both without further
        // checks; the badge is tested separately.
        trailing = DialogTrailing{};
    }
    const double textLeft = kSidePadding + kAvatarSide + kAvatarGap;
    double right = dropping ? width() - DialogDropAdorner::kDiscInset - DialogDropAdorner::kDisc -
                                  kTileTrailingGap
                            : width() - kSidePadding;
    const TextStyle& titleStyle = designText().rowTitle;
    const TextStyle& timeStyle = designText().footnote;
    const double titleHeight = titleStyle.lineHeight();
    const double top = kVerticalPadding;

    // The time, right-aligned on the title line.
    double titleRight = right;
    if (!trailing.time.isEmpty()) {
        const QFont timeFont = timeStyle.font();
        const double timeWidth = QFontMetricsF(timeFont).horizontalAdvance(trailing.time);
        painter.setFont(timeFont);
        painter.setPen(colors.textSecondary);
        painter.drawText(QRectF(right - timeWidth, top, timeWidth, titleHeight),
                         Qt::AlignRight | Qt::AlignVCenter, trailing.time);
        // With right at 300 and a time 40 wide, the title must end at 300 - 40 - 8 = 252.
        titleRight = right - timeWidth - kTileTrailingGap;
    }

    const QFont titleFont = titleStyle.font();
    painter.setFont(titleFont);
    painter.setPen(colors.textPrimary);
    painter.drawText(QRectF(textLeft, top, titleRight - textLeft, titleHeight),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     elidedTileText(_row.title, titleFont, titleRight - textLeft));

    // The preview line, with the badge or the pin mark at its end.
    const TextStyle& subtitleStyle = designText().subhead;
    const double subtitleTop = top + titleHeight + 4;
    const double subtitleHeight = subtitleStyle.lineHeight();
    double subtitleRight = right;
    // The badge and the pin share one spot, and the badge wins. Its left edge comes from place(),
    // which must have run since the count last changed.
    if (_badge && !dropping) {
        subtitleRight = _badge->geometry().left() - kTileTrailingGap;
    } else if (trailing.pin) {
        const QRectF pinBox(right - kTilePinSide, subtitleTop + (subtitleHeight - kTilePinSide) / 2,
                            kTilePinSide, kTilePinSide);
        icons().paint(painter, DesignIcons::pin, pinBox, colors.textSecondary);
        subtitleRight = pinBox.left() - kTileTrailingGap;
    }
    double subtitleLeft = textLeft;
    if (_senderAvatar) {
        // Moves the preview by 16 + 4 = 20 to clear the sender's avatar.
        subtitleLeft += kTileSenderAvatarSide + kTileSenderAvatarGap;
    }
    const QFont subtitleFont = subtitleStyle.font();
    painter.setFont(subtitleFont);
    painter.setPen(colors.textSecondary);
    painter.drawText(
        QRectF(subtitleLeft, subtitleTop, subtitleRight - subtitleLeft, subtitleHeight),
        Qt::AlignLeft | Qt::AlignVCenter,
        elidedTileText(_row.preview, subtitleFont, subtitleRight - subtitleLeft));
}

void DialogTile::enterEvent(QEnterEvent*) {
    _hovered = true;
    update();
}

void DialogTile::leaveEvent(QEvent*) {
    _hovered = false;
    _pressed = false;
    update();
}

void DialogTile::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        _pressed = true;
        update();
    }
}

// A tap needs both press and release on the row. Qt sends the release to the widget that took the
// press wherever the pointer is, hence the check against rect().
void DialogTile::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !_pressed) {
        return;
    }
    _pressed = false;
    update();
    if (rect().contains(event->position().toPoint()) && _actions.onTap) {
        _actions.onTap();
    }
}

void DialogTile::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool menuKey =
        key == Qt::Key_Menu || (key == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    // A key counts only if its callback is set; otherwise it falls through to QWidget, which lets
    // the parent handle it.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && _actions.onTap) {
        // Opening the chat may take the row away.
        const auto open = _actions.onTap;
        open();
    } else if ((key == Qt::Key_Up || key == Qt::Key_Down) && _actions.onStep) {
        const auto step = _actions.onStep;
        step(key == Qt::Key_Up ? -1 : 1);
    } else if (menuKey && _actions.onMenu) {
        _actions.onMenu(mapTo(window(), rect().center()));
    } else {
        QWidget::keyPressEvent(event);
    }
}

void DialogTile::focusInEvent(QFocusEvent* event) {
    if (QWidget* list = parentWidget()) {
        // Gathers the tiles under the same parent that are not hidden, this one included, so the
        // tab stop can pass to the row that just gained focus.
        std::vector<QWidget*> rows;
        for (auto* tile : list->findChildren<DialogTile*>(Qt::FindDirectChildrenOnly)) {
            if (!tile->isHidden()) {
                rows.push_back(tile);
            }
        }
        takeTabStop(*this, rows);
    }
    // The focus ring is painted from hasFocus(), so gaining or losing focus needs a repaint.
    update();
    QWidget::focusInEvent(event);
}

void DialogTile::focusOutEvent(QFocusEvent* event) {
    update();
    QWidget::focusOutEvent(event);
}

void DialogTile::contextMenuEvent(QContextMenuEvent* event) {
    if (_actions.onMenu) {
        // The event's position is relative to the tile, while onMenu is given window coordinates
        // everywhere.
        _actions.onMenu(mapTo(window(), event->pos()));
        event->accept();
    }
}

} // namespace tovik
