#pragma once

#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace tovik {

class ChatMessageRow;
class ChatSectionViews;
class ChatViewModel;
class StreamView;
struct Message;

// The flights of sent messages from the composer to their place in the stream, in a layer over
// the whole chat. The section of a flying message shows its bubble only once its flight ended.
class ChatSendFlights final : public vexo::HasWeak {
public:
    // The layer goes over `view`; `stream` answers the chat's stream view, null while none shows.
    ChatSendFlights(QWidget& view, ChatViewModel& model, ChatSectionViews& views,
                    std::function<StreamView*()> stream);
    ~ChatSendFlights();
    ChatSendFlights(const ChatSendFlights&) = delete;
    ChatSendFlights& operator=(const ChatSendFlights&) = delete;

    QWidget* layer() const { return _layer; }
    bool flying() const { return !_flies.empty(); }

    // A message just made from the composer's `field` flies to its place in the stream: only
    // while the stream follows its newest end, with motion, from a field on screen (null when
    // the composer does not show).
    void start(const Message& local, const QWidget* field);
    // Hands the sections of flying messages their flight (sections come and go with the diff).
    void land();

private:
    void remove(const QString& clientMessageId);
    ChatMessageRow* rowSending(const QString& clientMessageId) const;

    struct PendingFly {
        QString clientMessageId;
        std::shared_ptr<vexo::ValueEmitter<double>> flyIn;
        QPointer<QWidget> box;
    };
    ChatViewModel& _model;
    ChatSectionViews& _views;
    std::function<StreamView*()> _stream;
    QPointer<QWidget> _layer;
    std::vector<PendingFly> _flies;
};

} // namespace tovik
