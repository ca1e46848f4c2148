/*
 * Draws small rounded labels of fixed height whose width follows their text, in one of three tones
 * that pick the fill and the text colour. Tag measures and paints; the official, bot and role tags
 * supply a localised word and a tone, and their retranslate methods feed a new word back through
 * setLabel. Colours are read from the palette while painting, so a repaint is enough to pick up a
 * changed one.
 */
#include "app/widgets/tags.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_text.h"
#include "app/l10n/app_localizations.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tovik {

Tag::Tag(const QString& label, TagTone tone, QWidget* parent) : QWidget(parent), _tone(tone) {
    _label.setStyle(designText().tag);
    _label.setWrap(false);
    _label.setText(label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(label);
}

void Tag::setLabel(const QString& label) {
    _label.setText(label);
    setAccessibleName(label);
    // The width hint depends on the text, so the layout must ask again; setTone changes colours
    // alone and just repaints.
    updateGeometry();
    update();
}

void Tag::setTone(TagTone tone) {
    _tone = tone;
    update();
}

QColor Tag::background() const {
    const Palette& p = designColors().palette();
    switch (_tone) {
    case TagTone::accent:
        return p.brandSoft;
    case TagTone::muted:
        return p.fill;
    case TagTone::owner:
        return p.ownerTagFill;
    }
    return p.fill;
}

QColor Tag::foreground() const {
    const Palette& p = designColors().palette();
    switch (_tone) {
    case TagTone::accent:
        return p.onBrandSoft;
    case TagTone::muted:
        return p.textSecondary;
    case TagTone::owner:
        return p.ownerTagText;
    }
    return p.textSecondary;
}

QSize Tag::sizeHint() const {
    // The vertical padding is what is left of 18 around one line, whatever the font.
    return {static_cast<int>(std::ceil(_label.maxIntrinsicWidth() + 2 * kSidePadding)),
            static_cast<int>(kHeight)};
}

void Tag::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A widget taller than 18 keeps the pill centred: at a height of 24 it starts at 3.
    const QRectF box(QPointF(0, (height() - kHeight) / 2), QSizeF(width(), kHeight));
    QPainterPath path;
    path.addRoundedRect(box, radius::tagCorner, radius::tagCorner);
    painter.fillPath(path, background());
    const double lineHeight = _label.lineHeight();
    painter.setClipRect(box);
    _label.paint(painter,
                 QRectF(box.left() + kSidePadding, box.top() + (kHeight - lineHeight) / 2,
                        box.width() - 2 * kSidePadding, lineHeight),
                 foreground());
}

OfficialTag::OfficialTag(const AppLocalizations& l10n, QWidget* parent)
    : Tag(l10n.officialTag(), TagTone::accent, parent) {}

void OfficialTag::retranslate(const AppLocalizations& l10n) {
    setLabel(l10n.officialTag());
}

// Hiding a tag that was never made creates nothing. The guarded pointer goes null if the parent
// deletes the tag, and the next call that shows it builds another.
void showOfficialTag(QPointer<OfficialTag>& tag, bool shown, const AppLocalizations& l10n,
                     QWidget& parent) {
    if (shown && !tag) {
        tag = new OfficialTag(l10n, &parent);
        tag->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (tag) {
        tag->retranslate(l10n);
        // A child added to a parent already on screen stays hidden until it is shown explicitly.
        tag->setVisible(shown);
    }
}

BotTag::BotTag(const AppLocalizations& l10n, QWidget* parent)
    : Tag(l10n.botTag(), TagTone::muted, parent) {}

void BotTag::retranslate(const AppLocalizations& l10n) {
    setLabel(l10n.botTag());
}

RoleTag::RoleTag(bool owner, const AppLocalizations& l10n, QWidget* parent)
    : Tag(owner ? l10n.ownerTag() : l10n.adminTag(), owner ? TagTone::owner : TagTone::accent,
          parent)
    , _owner(owner) {}

// The role is kept so the right word can be picked again; the tone needs no update.
void RoleTag::retranslate(const AppLocalizations& l10n) {
    setLabel(_owner ? l10n.ownerTag() : l10n.adminTag());
}

} // namespace tovik
