#include "app/widgets/theme_palette.h"

#include "app/core/design/theme_controller.h"
#include "vexo/src/core/dispose.h"

#include <QWidget>

namespace tovik {
namespace {

// Lives as a child of the widget it colours, so the subscription ends with the widget.
class ThemePaletteFollower final : public QObject {
public:
    ThemePaletteFollower(QWidget& widget, ThemeRoles roles)
        : QObject(&widget), _widget(widget), _roles(std::move(roles)) {
        apply();
        _lifetime.addDispose(vexo::subscribe(theme(), [this] { apply(); }));
    }
    ~ThemePaletteFollower() override { _lifetime.dispose(); }

private:
    void apply() {
        QPalette palette = _widget.palette();
        for (const auto& [role, color] : _roles) {
            palette.setColor(role, color());
        }
        _widget.setPalette(palette);
    }

    QWidget& _widget;
    ThemeRoles _roles;
    vexo::Dispose _lifetime;
};

} // namespace

void followThemePalette(QWidget& widget, ThemeRoles roles) {
    new ThemePaletteFollower(widget, std::move(roles));
}

} // namespace tovik
