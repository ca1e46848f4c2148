/*
 * Draws the header bar of a panel and the small clickable avatar that can lead it. The header
 * paints its background and title itself, while the leading, middle and action widgets are
 * children that it owns and positions. Each setter and each resize ends in place(), which sets
 * their geometry from their size hints; painting then fits the title between the leading widget
 * and the actions. A change of language rewrites the title, its accessible name and the layout.
 */
#include "app/widgets/large_title_header.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_text.h"
#include "app/l10n/current_l10n.h"
#include "app/widgets/avatar.h"
#include "app/widgets/kit_accessibility.h"
#include "vexo/src/ui/lifetime.h"

#include <QEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <cmath>

namespace tovik {

HeaderAvatar::HeaderAvatar(QString name, std::int64_t uid, ImageProviderPtr image,
                           std::function<void()> onTap, Phrase tooltip, QWidget* parent)
    : QWidget(parent), _onTap(std::move(onTap)), _tooltip(std::move(tooltip)) {
    _avatar = new TovikAvatar(
        TovikAvatar::Settings{kSide, std::move(name), true, uid, false, std::move(image)}, this);
    // Lets presses and releases fall through to this widget, which handles the click.
    _avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

HeaderAvatar::~HeaderAvatar() = default;

QSize HeaderAvatar::sizeHint() const {
    const int side = static_cast<int>(std::ceil(kSide));
    return {side, side};
}

void HeaderAvatar::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing outside the avatar cancels the click; an empty callback makes it do nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        _onTap) {
        _onTap();
    }
}

bool HeaderAvatar::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        // The phrase is resolved each time the tooltip shows, so it follows the current language
        // without a subscription.
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), _tooltip.in(l10n()), this);
        return true;
    }
    return QWidget::event(event);
}

LargeTitleHeader::LargeTitleHeader(Phrase title, QWidget* parent)
    : QWidget(parent), _titlePhrase(std::move(title)) {
    _title.setStyle(designText().largeTitle);
    _title.setMaxLines(1);
    _title.setText(_titlePhrase.in(l10n()));
    // The header is the page's heading, named by its title.
    setAccessibleRole(*this, QAccessible::Heading);
    setAccessibleName(_title.text());
    // The text block and the accessible name hold resolved strings, so both are set again from the
    // phrase when the language changes.
    vexo::disposeBy(vexo::subscribe(currentLanguage(),
                                    [this] {
                                        _title.setText(_titlePhrase.in(l10n()));
                                        setAccessibleName(_title.text());
                                        place();
                                        update();
                                    }),
                    vexo::lifetimeOf(*this));
}

LargeTitleHeader::~LargeTitleHeader() = default;

void LargeTitleHeader::setLeading(QWidget* leading) {
    delete _leading;
    _leading = leading;
    if (leading) {
        leading->setParent(this);
        leading->show();
    }
    place();
    update();
}

void LargeTitleHeader::setActions(std::vector<QWidget*> actions) {
    // The old actions are deleted, not just detached. The entries are QPointers, so an action
    // destroyed elsewhere turns null and is skipped by the layout.
    for (auto& action : _actions) {
        delete action;
    }
    _actions.clear();
    for (QWidget* action : actions) {
        action->setParent(this);
        action->show();
        _actions.emplace_back(action);
    }
    place();
}

void LargeTitleHeader::setMiddle(QWidget* middle) {
    // Setting the same middle widget again keeps it alive; a different one, or null, deletes the
    // old one.
    if (_middle && _middle != middle) {
        delete _middle;
    }
    _middle = middle;
    if (middle) {
        middle->setParent(this);
        middle->show();
    }
    place();
    update();
}

void LargeTitleHeader::setTitleShown(bool shown) {
    if (shown != _titleShown) {
        _titleShown = shown;
        // A repaint is enough: the title is painted, not a child widget, and the positions don't
        // depend on it.
        update();
    }
}

QSize LargeTitleHeader::sizeHint() const {
    return {360, static_cast<int>(kHeight)};
}

double LargeTitleHeader::titleLeft() const {
    // With a leading HeaderAvatar, 34 wide, the title starts at 14 + 34 + 10 = 58; with none, at
    // 14.
    return kSidePadding + (_leading ? _leading->width() + kGap : 0);
}

double LargeTitleHeader::actionsLeft() const {
    double left = width() - kSidePadding;
    for (const auto& action : _actions) {
        if (action) {
            // Half a gap goes between neighbouring actions, but none before the first one counted.
            // In a width of 360, two actions 30 wide give 346 - 30 = 316, then 316 - 30 - 5 = 281.
            // place() puts the leftmost action at the same x, so the two must change together.
            left -= action->sizeHint().width() + (left < width() - kSidePadding ? kGap / 2 : 0);
        }
    }
    return left;
}

void LargeTitleHeader::resizeEvent(QResizeEvent*) {
    place();
}

void LargeTitleHeader::place() {
    // Sized first, because titleLeft() below reads the leading widget's actual width.
    if (_leading) {
        const QSize hint = _leading->sizeHint();
        _leading->setGeometry(static_cast<int>(kSidePadding), (height() - hint.height()) / 2,
                              hint.width(), hint.height());
    }
    double right = width() - kSidePadding;
    // Goes from the last action to the first, so the last one sits at the right edge and the order
    // given reads left to right.
    for (auto it = _actions.rbegin(); it != _actions.rend(); ++it) {
        if (QWidget* action = *it) {
            const QSize hint = action->sizeHint();
            right -= hint.width();
            action->setGeometry(static_cast<int>(right), (height() - hint.height()) / 2,
                                hint.width(), hint.height());
            right -= kGap / 2;
        }
    }
    if (_middle) {
        const double left = titleLeft();
        const int h = _middle->sizeHint().height();
        // After the actions, `right` is already half a gap left of the leftmost one; taking off
        // another half leaves a full gap. With actions starting at 281 and a left of 58, the width
        // is 276 - 5 - 58 = 213. A header too narrow for it gives 0, not a negative width.
        _middle->setGeometry(static_cast<int>(left), (height() - h) / 2,
                             std::max(0, static_cast<int>(right - kGap / 2 - left)), h);
    }
}

void LargeTitleHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Palette& colors = designColors().palette();
    painter.fillRect(rect(), colors.scaffold);
    // The background is filled even when the title is not painted, so whatever stands in its place
    // has the header's colour behind it.
    if (_middle || !_titleShown) {
        return;
    }
    const double left = titleLeft();
    const double lineHeight = _title.lineHeight();
    _title.paint(
        painter,
        QRectF(left, (height() - lineHeight) / 2, std::max(0.0, actionsLeft() - left), lineHeight),
        colors.textPrimary);
}

} // namespace tovik
