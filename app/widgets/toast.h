#pragma once

#include "app/widgets/fade_animation.h"
#include "app/widgets/text_block.h"
#include "vexo/src/core/emitter.h"
#include "vexo/src/core/timers.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class QGraphicsOpacityEffect;

namespace vexo {
class Screen;
class XRouter;
} // namespace vexo

namespace tovik {

class Pressable;

// The one action a toast may offer ("Tap to retry").
struct ToastAction {
    QString label;
    std::function<void()> onTap;
};

// Where the toasts of a screen appear: above `target`, `gap` pixels higher. A screen registers
// its anchor once it has built the widget (the chat screen its bottom dock, the home screen its
// bottom bar). The registry holds neither the screen nor the widget alive.
class ToastAnchor {
public:
    struct Placement {
        QPointer<QWidget> target;
        double gap = 0;
    };

    static void attach(const vexo::Screen& screen, QWidget& target, double gap);
    // The anchor of `screen` whose target is on screen now; none otherwise.
    static std::optional<Placement> find(const vexo::Screen& screen);
};

// The visual of one toast: the text, centred, and an optional action, on the inverse toast
// colour; at most 320 pixels wide. Width-dependent height.
class TovikToast : public QWidget {
    Q_OBJECT

public:
    static constexpr double kMaxWidth = 320;

    TovikToast(QString text, std::optional<ToastAction> action, QWidget* parent = nullptr);
    ~TovikToast() override;

    const QString& text() const { return _text.text(); }
    // The action's surface; null without an action.
    Pressable* actionButton() const { return _actionButton; }
    // Runs when the action is tapped (before its own callback).
    void setOnActionTapped(std::function<void()> onTapped) {
        _onActionTapped = std::move(onTapped);
    }

    // The width the toast takes within `maxWidth`.
    double widthWithin(double maxWidth) const;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double actionWidth() const;
    double textWidthFor(double toastWidth) const;

    TextBlock _text;
    std::optional<ToastAction> _action;
    Pressable* _actionButton = nullptr;
    std::function<void()> _onActionTapped;
};

// All toasts of the application: at most one shows at a time and a new one replaces the old at
// once. A toast shows for 1800 ms and fades out; a lasting one (`hold`) appears after 300 ms
// and stays until the next toast replaces it. A toast sits above the anchor of the topmost
// screen when that screen has one, otherwise at the bottom of the window, 16 pixels above the
// keyboard or the bottom padding.
class TovikToastHost {
public:
    static constexpr std::chrono::milliseconds kShowFor{1800};
    static constexpr std::chrono::milliseconds kHoldDelay{300};
    static constexpr double kEdgeMargin = 16;

    struct Environment {
        // The root overlay the toasts are put into; null while no root is built.
        std::function<QWidget*()> overlay;
        // The router whose topmost screen decides the anchor; may answer null.
        std::function<vexo::XRouter*()> router;
        // The larger of the keyboard's height and the bottom view padding, logical pixels.
        std::function<double()> bottomInset;
        // Notify when that inset changes.
        std::vector<vexo::Emitter*> insetSources;
    };

    explicit TovikToastHost(Environment environment);
    ~TovikToastHost();
    TovikToastHost(const TovikToastHost&) = delete;
    TovikToastHost& operator=(const TovikToastHost&) = delete;

    // Cancels a pending lasting toast and shows this one.
    void show(const QString& text, std::optional<ToastAction> action = std::nullopt);
    // Cancels a pending lasting toast and shows this one as a lasting toast after 300 ms.
    void hold(const QString& text);

    // The toast on screen (leaving included), or null.
    TovikToast* current() const;
    bool isHoldPending() const { return _holdTimer != nullptr; }

private:
    class Entry;

    void showToast(const QString& text, std::optional<ToastAction> action, bool persistent);
    void removeCurrent();

    Environment _environment;
    QPointer<Entry> _current;
    vexo::TimerPtr _holdTimer;
};

} // namespace tovik
