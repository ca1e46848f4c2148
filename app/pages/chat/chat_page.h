#pragma once

#include "app/models/chat/chat_dialog.h"
#include "app/models/chat/chat_view_model.h"
#include "app/pages/chat/chat_context.h"
#include "app/pages/chat/chat_view.h"
#include "vexo/src/navi/screen.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace tovik {

class ChatSearch;

// The screen of one dialog ("/c/{dialogId}"): two are equal when they show the same dialog, so
// opening an open chat again brings it forward.
class ChatPage final : public vexo::Screen {
public:
    ChatPage(ChatContext context, QString dialogId,
             std::optional<std::int64_t> initialMessageId = std::nullopt);
    // Opened by a message link; `held` tells whether the linked message was held already.
    static std::shared_ptr<ChatPage> linked(ChatContext context, QString dialogId, bool held,
                                            std::int64_t messageId);
    ~ChatPage() override;

    const QString& dialogId() const { return _dialogId; }
    // Null when the current account does not hold the dialog.
    ChatViewModel* model();
    ChatView* view() const { return _view; }
    // The search mode; null until the view is built.
    ChatSearch* search() const { return _search; }

    void scrollToMessage(std::int64_t messageId);
    bool locate(std::int64_t messageId, std::optional<QString> query = std::nullopt);
    void locateLinked(std::int64_t messageId);

    void onPush() override;
    void onActive() override;
    void onInactive() override;
    void onDetach() override;
    bool handleBack() override;
    QWidget* buildPresenter(QWidget* parent) override;
    bool equals(const vexo::Screen& other) const override;
    std::size_t hash() const override;

private:
    ChatContext _context;
    QString _dialogId;
    ChatViewModel::Options _options;
    std::unique_ptr<ChatDialog> _dialog;
    std::unique_ptr<ChatViewModel> _model;
    QPointer<ChatView> _view;
    QPointer<ChatSearch> _search; // a child of the view
    bool _modelMade = false;
    bool _active = false;
};

} // namespace tovik
