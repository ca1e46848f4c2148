/*
 * Builds the envelope button from two style tables whose colours are given as functions, so each
 * call reads the palette in force at that moment.
 */
#include "app/pages/envelopes/envelope_button.h"

namespace tovik {
namespace {

const Palette& palette() {
    return designColors().palette();
}

QColor face() {
    return palette().envelope.face;
}
QColor flap() {
    return palette().envelope.flap;
}
QColor claimedFace() {
    return palette().envelopeClaimed.face;
}
QColor title() {
    return palette().envelope.titleText;
}
QColor claimedTitle() {
    return palette().envelopeClaimed.titleText;
}

// Only the address of envelopeFill is taken here, so its definition may follow further down.
const FilledButtonStyle envelopeButtonStyle{&envelopeFill, title, claimedTitle};

} // namespace

const PressableStyle envelopeFill{face, face, flap, claimedFace};

EnvelopeButton::EnvelopeButton(Phrase label, QWidget* parent)
    : FilledButton(envelopeButtonStyle, std::move(label), parent) {}

} // namespace tovik
