#pragma once

#include "app/widgets/buttons.h"

namespace tovik {

// The red-envelope look of a pressable surface: the envelope's face, its flap while pressed and
// the claimed face while disabled.
extern const PressableStyle envelopeFill;

// The red-envelope action, in the envelope look; a disabled one shows the claimed look.
class EnvelopeButton final : public FilledButton {
    Q_OBJECT

public:
    explicit EnvelopeButton(Phrase label, QWidget* parent = nullptr);
    using FilledButton::setBusy;

private:
    using FilledButton::setSize;
    using FilledButton::setWide;
};

} // namespace tovik
