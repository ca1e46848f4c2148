#pragma once

#include "app/core/design/design_icons.h"
#include "app/widgets/message/assets/gallery_handoff.h"
#include "app/widgets/pressable.h"
#include "vexo/src/navi/screen.h"

#include <QPointer>
#include <QWidget>

#include <vector>

namespace tovik {

class SheetTransition;

// One row of the gallery's more sheet: the action's icon and label, in the danger colour for
// Delete, on the application's pressable surface.
class GalleryMoreSheetRow final : public Pressable {
public:
    GalleryMoreSheetRow(IconGlyph icon, QString label, bool destructive, QWidget* parent = nullptr);

    const QString& label() const { return _label; }
    bool destructive() const { return _destructive; }
    PressableSemantics semantics() const override;

protected:
    QSizeF visualSizeHint() const override;
    double visualHeightForWidth(double width) const override;
    QSizeF visualSizeIn(const QSizeF& widgetSize) const override;
    void paintContent(QPainter& painter, const QRectF& visual) override;

private:
    IconGlyph _icon;
    QString _label;
    bool _destructive;
};

// The gallery's More: a panel across the bottom of the window with its top corners rounded,
// rising over a scrim, with a row for each action the item offers, in the order Save, Share,
// Reply, Delete. A row runs its action and closes the sheet; a tap on the scrim, Escape and
// back close it without one. The gallery stays open beneath it.
class GalleryMoreSheet final : public vexo::Screen {
public:
    static constexpr double kCornerRadius = 28;

    explicit GalleryMoreSheet(GalleryMoreActions actions);
    ~GalleryMoreSheet() override;

    // The rows as built; empty before the router showed the sheet.
    std::vector<GalleryMoreSheetRow*> rows() const;
    QWidget* panel() const { return _panel; }

    QWidget* buildPresenter(QWidget* parent) override;
    vexo::TransitionFrame buildTransition(const vexo::ScreenSlot& slot) const override;
    std::chrono::milliseconds transitionDuration() const override;
    bool closesOnEscape() const override { return true; }

private:
    GalleryMoreActions _actions;
    QPointer<QWidget> _panel;
    QPointer<SheetTransition> _sheet;
};

} // namespace tovik
