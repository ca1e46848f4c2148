#pragma once

#include "app/pages/chat/chat_message_ops.h"
#include "vexo/src/core/dispose.h"
#include "vexo/src/navi/screen.h"

#include <QPointer>
#include <QRectF>

#include <functional>
#include <vector>

namespace tovik {

class ChatPinListContent;

// "Pinned messages": the pins a group chat can show, newest first, each a row with the pin glyph
// and its quote; below them the count of pinned ids against 100. Choosing a row closes the list
// first and then hands the message on; the list closes itself when no pin is left to show.
class PinListScreen final : public vexo::Screen {
public:
    struct Source {
        std::function<std::vector<ChatPinnedMessage>()> live;
        std::function<int()> count;
        std::vector<vexo::Emitter*> changes;
    };

    static constexpr double kPinListWidth = 480;

    PinListScreen(Source source, std::function<void(std::int64_t messageId)> onSelect);
    ~PinListScreen() override;

    QWidget* buildPresenter(QWidget* parent) override;
    vexo::TransitionFrame buildTransition(const vexo::ScreenSlot& slot) const override;
    std::chrono::milliseconds transitionDuration() const override;
    bool closesOnEscape() const override { return true; }
    bool canSwipeBack() const override { return false; }
    void onPush() override;
    void onDetach() override;

    // What the list shows now: the rows' message ids and their rectangles in the content.
    std::vector<std::int64_t> shownIds() const;
    QRectF rowRect(std::size_t index) const;
    QString counterText() const;
    QWidget* content() const;
    void choose(std::int64_t messageId);

private:
    void refresh();

    Source _source;
    std::function<void(std::int64_t)> _onSelect;
    QPointer<ChatPinListContent> _content;
    vexo::Dispose _listening;
};

} // namespace tovik
