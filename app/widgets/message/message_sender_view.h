#pragma once

#include "app/models/message.h"
#include "vexo/src/core/emitter.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace tovik {

class TovikAvatar;

// The sender's avatar beside a run of another member's messages: 16 from the left (32 more
// while messages are being selected, room for the check circles), 32 on a side, 6 before the
// bubbles. While selecting it cannot be tapped.
class MessageSenderView final : public QWidget {
    Q_OBJECT

public:
    static constexpr double kAvatarSide = 32;
    static constexpr double kLeftInset = 16;
    static constexpr double kSelectingShift = 32;
    static constexpr double kRightInset = 6;

    // The width of the avatar column that the stream's rows keep free: 6 + 32.
    static constexpr double column() { return kRightInset + kAvatarSide; }

    // `selecting` tells whether the chat is selecting messages now; `selectionChanged`, when
    // set, notifies when that changes.
    MessageSenderView(std::shared_ptr<Member> member, std::function<void()> onTap,
                      std::function<bool()> selecting = {},
                      vexo::Emitter* selectionChanged = nullptr, QWidget* parent = nullptr);
    ~MessageSenderView() override;

    TovikAvatar& avatar() const { return *_avatar; }
    bool selecting() const { return _selecting && _selecting(); }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void place();

    std::shared_ptr<Member> _member;
    std::function<void()> _onTap;
    std::function<bool()> _selecting;
    TovikAvatar* _avatar;
};

} // namespace tovik
