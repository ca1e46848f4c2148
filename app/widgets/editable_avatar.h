#pragma once

#include "app/widgets/pressable.h"
#include "vexo/src/core/timers.h"

#include <QPointer>
#include <QRectF>
#include <QString>

#include <functional>

namespace tovik {

class TovikAvatar;

// An avatar the user can change: a tap anywhere on it runs `onTap`, and a small badge in the
// brand colour at its bottom right corner says so. While `busy` (a new picture is being saved)
// a veil in the avatar's shape dims it under a turning spinner, the badge goes and taps are
// ignored. Without `onTap` it shows the badge but does nothing.
class EditableAvatar final : public Pressable {
    Q_OBJECT

public:
    static constexpr double kBadgeGlyph = 14;
    static constexpr double kBadgePadding = 4;
    static constexpr double kSpinnerSide = 24;
    static constexpr double kSpinnerStroke = 2;
    static constexpr double kVeilOpacity = 0.4;
    // The id under which the compose page hides the avatar while a new picture flies into it
    // (one avatar is changed at a time).
    static QString landingHideId() { return QStringLiteral("avatar-landing"); }

    // `child` (now owned by the avatar) is the avatar shown, `side` pixels square.
    EditableAvatar(double side, TovikAvatar* child, std::function<void()> onTap,
                   QWidget* parent = nullptr);
    ~EditableAvatar() override;

    TovikAvatar& child() const;
    // Puts `child` in place of the avatar shown (which is deleted).
    void setChild(TovikAvatar* child);
    void setOnTap(std::function<void()> onTap);
    void setBusy(bool busy);
    bool busy() const { return _busy; }
    // Where the badge and the spinner show, in the widget.
    QRectF badgeRect() const;
    QRectF spinnerRect() const;

protected:
    QSizeF visualSizeHint() const override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    class Marks;

    void refresh();

    double _side;
    QPointer<TovikAvatar> _child;
    QPointer<Marks> _marks;
    std::function<void()> _onTap;
    bool _busy = false;
    vexo::TimerPtr _frames;
};

} // namespace tovik
