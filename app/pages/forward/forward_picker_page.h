#pragma once

#include "app/pages/forward/forward_session.h"
#include "app/widgets/buttons.h"
#include "app/widgets/list_card.h"
#include "vexo/src/navi/screen.h"
#include "vexo/src/navi/screen_future.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>

namespace tovik {

// "Forward to": a small dialog listing the chats in chat-list order; a tap on one closes it with
// that chat's dialog id, Cancel or a tap outside closes it with nothing. It shows the chats as
// they were when it was built.
class ForwardPickerPage final : public vexo::ResultScreen<QString> {
public:
    static constexpr double kMaxSide = 400;

    explicit ForwardPickerPage(std::shared_ptr<ForwardSession> session)
        : _session(std::move(session)) {}

    QWidget* buildPresenter(QWidget* parent) override;
    vexo::TransitionFrame buildTransition(const vexo::ScreenSlot& slot) const override;
    std::chrono::milliseconds transitionDuration() const override;
    bool closesOnEscape() const override { return true; }

    // The row of a chat once shown; null otherwise.
    ListCard* row(const QString& dialogId) const;
    TextLinkButton* cancelButton() const { return _cancel; }

private:
    std::shared_ptr<ForwardSession> _session;
    std::map<QString, QPointer<ListCard>> _rows;
    QPointer<TextLinkButton> _cancel;
};

// Pushes a screen and hands back what it completes with.
using PushScreen = std::function<vexo::ScreenResult(vexo::ScreenPtr)>;

// Lets the user pick a chat of `session` to forward to, with the picker pushed by `push`; nothing
// when the picker is dismissed. Completes once the picker has closed.
QCoro::Task<std::optional<QString>> pickForwardTarget(PushScreen push,
                                                      std::shared_ptr<ForwardSession> session);

} // namespace tovik
