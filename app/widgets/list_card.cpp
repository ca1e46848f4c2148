/*
 * Lays out and draws a list row: an avatar, a title with an optional tag, an optional subtitle and
 * an optional trailing widget. The texts are painted in paintContent, while the avatar, tag and
 * other widgets are children positioned by place(). Both work from textLeft() and textRight(), so
 * a change to the spacing in one usually needs its match in the other. place() runs on resize, on
 * show and after the tag is retranslated, and painting relies on the tag width it has set.
 */
#include "app/widgets/list_card.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_text.h"
#include "app/l10n/current_l10n.h"
#include "app/widgets/tags.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace tovik {
namespace {

constexpr double kTagGap = 5;
constexpr double kSubtitleGap = 4;
constexpr double kTrailingGap = 8;

void transparentForPointer(QWidget* widget) {
    if (widget) {
        widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

// The texts a card paints, with its tag: what a screen reader hears as its name.
QString cardName(const QString& title, const Tag* tag, const QString& subtitle) {
    // For a tagged card the name reads "title, tag, subtitle"; a missing tag or an empty subtitle
    // leaves no stray comma.
    QStringList names{title};
    if (tag) {
        names << tag->accessibleName();
    }
    if (!subtitle.isEmpty()) {
        names << subtitle;
    }
    return names.join(QStringLiteral(", "));
}

} // namespace

ListCard::ListCard(Settings settings, QWidget* parent)
    : Pressable(parent), _settings(std::move(settings)) {
    setFill(fills::selectable);
    setSelected(_settings.selected);
    setRingInside(true);
    _title.setStyle(designText().rowTitle);
    _title.setMaxLines(1);
    _title.setText(_settings.title);
    _subtitle.setStyle(_settings.subtitleStyle);
    _subtitle.setMaxLines(1);
    _subtitle.setText(_settings.subtitle);
    _avatar = new TovikAvatar({.side = _settings.avatarSide,
                               .name = _settings.title,
                               .uid = _settings.uid,
                               .brandMark = _settings.avatarBrandMark,
                               .image = remoteImageOf(_settings.avatarFile)},
                              this);
    // The card is pressed as a whole, so the avatar must not catch the pointer. The same goes for
    // the subtitle avatar and the tag; the trailing widget is left out and still gets its own
    // clicks.
    transparentForPointer(_avatar);
    for (QWidget* child : {_settings.subtitleAvatar, _settings.trailing}) {
        if (child) {
            // The card becomes the owner. The pointers in `_settings` are read for every size hint
            // and layout, so these widgets must live as long as the card.
            child->setParent(this);
        }
    }
    transparentForPointer(_settings.subtitleAvatar);
    if (_settings.bot || _settings.official) {
        // A card that is both gets the bot tag. The casts give the two branches a common type.
        _tag = _settings.bot ? static_cast<Tag*>(new BotTag(l10n(), this))
                             : static_cast<Tag*>(new OfficialTag(l10n(), this));
        transparentForPointer(_tag);
        // Needed only with a tag: the title and subtitle arrive as finished strings, so the tag is
        // the one text here that depends on the language.
        _languageLifetime.addDispose(vexo::subscribe(currentLanguage(), [this] { applyTag(); }));
    }
    setAccessibleName(cardName(_settings.title, _tag, _settings.subtitle));
    setOnTap(_settings.onTap);
    if (_settings.onMenu) {
        // A long press has no pointer position here, so the menu opens at the card's centre, in
        // window coordinates like those of the right click.
        setOnLongPress([this] { _settings.onMenu(mapTo(window(), rect().center())); });
    }
}

ListCard::~ListCard() = default;

void ListCard::applyTag() {
    if (auto* bot = qobject_cast<BotTag*>(_tag)) {
        bot->retranslate(l10n());
    } else if (auto* official = qobject_cast<OfficialTag*>(_tag)) {
        official->retranslate(l10n());
    }
    // Follows the retranslation because the name reads the tag's new text and place() its new
    // size.
    setAccessibleName(cardName(_settings.title, _tag, _settings.subtitle));
    place();
}

double ListCard::contentHeight() const {
    double text = _title.lineHeight();
    if (!_settings.subtitle.isEmpty()) {
        double line = _subtitle.lineHeight();
        if (_settings.subtitleAvatar) {
            // The subtitle line is as tall as the taller of its text and its avatar. With a title
            // line of 20, a subtitle line of 16 and a subtitle avatar of 18, the text takes 20 + 4
            // + 18 = 42, which beats a main avatar of 40.
            line = std::max(line, double(_settings.subtitleAvatar->sizeHint().height()));
        }
        text += kSubtitleGap + line;
    }
    return std::max(_settings.avatarSide, text);
}

QSizeF ListCard::visualSizeHint() const {
    const double tag = _tag ? kTagGap + _tag->sizeHint().width() : 0;
    const double trailing =
        _settings.trailing ? kTrailingGap + _settings.trailing->sizeHint().width() : 0;
    return {2 * kSidePadding + _settings.avatarSide + _settings.avatarGap +
                std::max(_title.maxIntrinsicWidth() + tag, _subtitle.maxIntrinsicWidth()) +
                trailing,
            contentHeight() + 2 * _settings.verticalPadding};
}

QSizeF ListCard::visualMinimumSize() const {
    const double trailing =
        _settings.trailing ? kTrailingGap + _settings.trailing->sizeHint().width() : 0;
    // The texts add nothing to the minimum width, since they can be cut short. The height stays
    // that of the full hint, as each text keeps to one line at any width.
    return {2 * kSidePadding + _settings.avatarSide + _settings.avatarGap + trailing,
            visualSizeHint().height()};
}

double ListCard::textLeft() const {
    return kSidePadding + _settings.avatarSide + _settings.avatarGap;
}

double ListCard::textRight() const {
    double right = width() - kSidePadding;
    if (_settings.trailing) {
        // Takes off what visualSizeHint adds for the trailing widget, so at the hinted width the
        // text has its full room.
        right -= _settings.trailing->sizeHint().width() + kTrailingGap;
    }
    return right;
}

void ListCard::place() {
    const double middle = height() / 2.0;
    _avatar->move(static_cast<int>(kSidePadding),
                  static_cast<int>(std::lround(middle - _settings.avatarSide / 2)));
    const double textTop =
        middle -
        (contentHeight() == _settings.avatarSide
             ? (_title.lineHeight() +
                (_settings.subtitle.isEmpty() ? 0 : kSubtitleGap + _subtitle.lineHeight())) /
                   2
             : contentHeight() / 2);
    if (_tag) {
        const double room = textRight() - textLeft();
        // The tag follows a short title directly and stops at the right edge for a long one. With
        // a room of 200 and a tag 40 wide, a title of 80 puts the tag at 85; a title of 180 is
        // held to 155, so the tag sits at 160 and ends at 200.
        const double titleWidth =
            std::min(_title.maxIntrinsicWidth(), room - kTagGap - _tag->sizeHint().width());
        _tag->resize(_tag->sizeHint());
        // In a room too narrow even for the tag, `titleWidth` is negative; the clamp keeps the tag
        // from sliding left over the avatar.
        _tag->move(static_cast<int>(textLeft() + std::max(0.0, titleWidth) + kTagGap),
                   static_cast<int>(textTop + (_title.lineHeight() - _tag->height()) / 2));
    }
    if (_settings.subtitleAvatar && !_settings.subtitle.isEmpty()) {
        const QSize size = _settings.subtitleAvatar->sizeHint();
        _settings.subtitleAvatar->setGeometry(
            static_cast<int>(textLeft()),
            static_cast<int>(textTop + _title.lineHeight() + kSubtitleGap), size.width(),
            size.height());
    }
    if (_settings.trailing) {
        const QSize size = _settings.trailing->sizeHint();
        _settings.trailing->setGeometry(static_cast<int>(width() - kSidePadding - size.width()),
                                        static_cast<int>(middle - size.height() / 2.0),
                                        size.width(), size.height());
    }
}

void ListCard::paintContent(QPainter& painter, const QRectF& visual) {
    const Palette& p = designColors().palette();
    const double middle = visual.center().y();
    const double lines = _title.lineHeight() +
                         (_settings.subtitle.isEmpty() ? 0 : kSubtitleGap + _subtitle.lineHeight());
    const double top = middle - lines / 2;
    const double room = textRight() - textLeft();
    // Uses the tag's actual width, which place() has set to its size hint.
    const double tag = _tag ? kTagGap + _tag->width() : 0;
    // Allows one pixel beyond the measured width, but never runs into the tag: with a room of 200
    // and a tag of 40, a long title gets 200 - 45 = 155, the limit place() uses for the tag.
    const double titleWidth = std::max(0.0, std::min(_title.maxIntrinsicWidth() + 1, room - tag));
    _title.paint(painter, QRectF(textLeft(), top, titleWidth, _title.lineHeight()), p.textPrimary);
    if (!_settings.subtitle.isEmpty()) {
        double left = textLeft();
        if (_settings.subtitleAvatar) {
            // Starts the text after the subtitle avatar, which place() puts at textLeft().
            left += _settings.subtitleAvatar->sizeHint().width() + kSubtitleGap;
        }
        _subtitle.paint(painter,
                        QRectF(left, top + _title.lineHeight() + kSubtitleGap,
                               std::max(0.0, textRight() - left), _subtitle.lineHeight()),
                        p.textMuted);
    }
    if (_settings.divider) {
        // Spans the card's full width on its last pixel row, not just the text column.
        painter.fillRect(QRectF(0, height() - 1, width(), 1), p.divider);
    }
}

void ListCard::resizeEvent(QResizeEvent* event) {
    Pressable::resizeEvent(event);
    place();
}

void ListCard::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        if (_settings.onMenu) {
            _settings.onMenu(mapTo(window(), event->position().toPoint()));
        }
        // Accepted even without a menu, so a right click neither presses the card nor passes on to
        // the parent.
        event->accept();
        return;
    }
    Pressable::mousePressEvent(event);
}

bool ListCard::event(QEvent* event) {
    if (event->type() == QEvent::Show) {
        // Showing a card again at the same size brings no resize, yet the size hints of its
        // children may have changed while it was hidden.
        place();
    }
    return Pressable::event(event);
}

} // namespace tovik
