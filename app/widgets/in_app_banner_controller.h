#pragma once

#include "app/widgets/image_providers.h"
#include "vexo/src/core/emitter.h"
#include "vexo/src/core/timers.h"

#include <QRectF>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tovik {

// What one banner shows: the chat's avatar, a title line, two lines of preview and an optional
// thumbnail. Texts are shown as plain text.
struct InAppBannerContent {
    // Banners of one chat share it: opening that chat takes its banner away.
    QString groupingKey;
    QString title;
    QString chatName;
    QString body;
    std::optional<std::int64_t> avatarUid;
    ImageProviderPtr avatar;
    bool isBot = false;
    // The sender in a named group: the title line then shows the chat, the sender's small
    // avatar and the sender's name.
    std::optional<QString> senderName;
    std::optional<std::int64_t> senderUid;
    ImageProviderPtr senderAvatar;
    bool senderIsBot = false;
    // None: no thumbnail.
    ImageProviderPtr thumbnail;
    std::function<void()> onTap;
};

// The banners' queue: each new banner replaces the one on screen, which leaves while the new one
// drops in. The live banner (the newest, unless dismissed) leaves by itself 5 seconds after it
// came, unless the user holds it; every other one is on its way out.
class InAppBannerController final : public vexo::Emitter {
public:
    static constexpr std::chrono::seconds kLife{5};

    struct Slot {
        int id = 0;
        InAppBannerContent content;
        bool dismissed = false;
    };

    using Expand = std::function<void(const InAppBannerContent& content, QRectF rect)>;

    // `onEmpty` runs when the last banner has gone; `onExpand` when one is pulled down.
    InAppBannerController(std::function<void()> onEmpty, Expand onExpand);
    ~InAppBannerController() override;

    const std::vector<Slot>& slots() const { return _slots; }
    const Slot* live() const;
    const Slot* slot(int id) const;

    void enqueue(InAppBannerContent content);
    // Dismisses the live banner when it belongs to `key`.
    void removeGroupingKey(const QString& key);
    void dismiss(int id);
    // Stops the live banner's timer while the user holds it, and starts it again from 5 seconds.
    void holdTimeout();
    void restartTimeout();
    void remove(int id);
    // The banner was pulled down: `onExpand` takes over and the banner goes at once.
    void expand(int id, QRectF rect);
    // The banner was tapped: it leaves and its action runs.
    void tap(int id);

    bool timerRunning() const { return _timer != nullptr; }

private:
    std::function<void()> _onEmpty;
    Expand _onExpand;
    std::vector<Slot> _slots;
    vexo::TimerPtr _timer;
    int _nextId = 0;
};

} // namespace tovik
