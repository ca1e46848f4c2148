#pragma once

#include "app/pages/settings/settings_account.h"
#include "app/widgets/pressable.h"
#include "vexo/src/navi/screen.h"

#include <QPointer>
#include <QString>

#include <chrono>
#include <map>
#include <memory>

namespace tovik {

// The language dialog: one option per language, the current one checked; a tap switches the
// whole interface at once and closes the dialog.
class LanguageScreen final : public vexo::Screen {
public:
    static constexpr double kMaxWidth = 320;

    explicit LanguageScreen(std::shared_ptr<DeviceLook> look) : _look(std::move(look)) {}

    QWidget* buildPresenter(QWidget* parent) override;
    vexo::TransitionFrame buildTransition(const vexo::ScreenSlot& slot) const override;
    std::chrono::milliseconds transitionDuration() const override;
    bool closesOnEscape() const override { return true; }

    // The option of `languageCode` once shown; null otherwise.
    Pressable* option(const QString& languageCode) const;

private:
    std::shared_ptr<DeviceLook> _look;
    std::map<QString, QPointer<Pressable>> _options;
};

} // namespace tovik
