/*
 * Flies a copy of a sent message's bubble from the input field to its row in the stream. start()
 * puts a FlyBox on a layer over the view and records the flight; land() gives the flight's `flyIn`
 * emitter to the matching section; remove() ends the flight by setting that emitter to 1. The
 * client message id links box, section and row, which are looked up by it each time because the
 * row may not be there yet when the flight starts.
 */
#include "app/pages/chat/chat_send_flights.h"

#include "app/core/design/design_motion.h"
#include "app/models/chat/chat_view_model.h"
#include "app/models/stream/section_kinds.h"
#include "app/pages/chat/chat_section_views.h"
#include "app/widgets/message/message_bubble.h"
#include "app/widgets/stream/fly_box.h"
#include "app/widgets/stream/stream_view.h"

#include <algorithm>

namespace tovik {

ChatSendFlights::ChatSendFlights(QWidget& view, ChatViewModel& model, ChatSectionViews& views,
                                 std::function<StreamView*()> stream)
    : _model(model), _views(views), _stream(std::move(stream)), _layer(new QWidget(&view)) {
    _layer->setObjectName(QStringLiteral("ChatFlyLayer"));
    // The layer lies over the chat, so it must let clicks through and paint no background.
    _layer->setAttribute(Qt::WA_TransparentForMouseEvents);
    _layer->setAttribute(Qt::WA_NoSystemBackground);
    _layer->show();
}

ChatSendFlights::~ChatSendFlights() {
    // The layer is a child of the view, so the view may have deleted it first; the guarded pointer
    // is then null.
    delete _layer.data();
    _flies.clear();
}

void ChatSendFlights::start(const Message& local, const QWidget* field) {
    // Without these conditions there is no flight and no emitter is set on the section. The stream
    // must be anchored at its bottom, and a zero scroll duration leaves no time to fly in.
    if (!local.clientMessageId || !_stream() || !field ||
        _model.controller().anchor() != StreamAnchor::bottom ||
        motion().scroll.duration() <= std::chrono::milliseconds(0)) {
        return;
    }
    // The input bubble around the field, where the text was typed.
    Fly fly;
    // In global coordinates, like the target. A field of 200 by 24 at (100, 500) gives a source of
    // 224 by 36 at (88, 494).
    fly.source = QRectF(field->mapToGlobal(QPoint(0, 0)), field->size()).adjusted(-12, -6, 12, 6);
    fly.duration = motion().scroll.duration();
    const QString clientMessageId = *local.clientMessageId;
    // Calls land() first, so a section that came into the stream after start() still gets the
    // emitter. No row pointer is kept between calls, as rows are recycled; a missing or hidden row
    // gives no target.
    fly.target = [self = vexo::weak(this), clientMessageId]() -> std::optional<QRectF> {
        if (self) {
            self->land();
        }
        ChatMessageRow* row = self ? self->rowSending(clientMessageId) : nullptr;
        if (!row || !row->isVisible()) {
            return std::nullopt;
        }
        const QRectF bubble = row->bubbleRect();
        return QRectF(row->mapToGlobal(bubble.topLeft()), bubble.size());
    };
    MessageBubble::Options options;
    options.ownUid = _model.ownUid();
    options.status = MessageStatus::made;
    options.textSize = _views.settings().textSize;
    auto copy = std::make_shared<MessageBubble>(local, options);
    // The bubble is a copy of its own, independent of the row. It is measured anew at each paint,
    // because the width of the box may differ from one to the next.
    fly.paint = [copy](QPainter& painter, const QRectF& box, double progress) {
        copy->setFlyProgress(progress);
        copy->measure(box.width());
        copy->paint(painter, box);
    };
    auto flyIn = std::make_shared<vexo::ValueEmitter<double>>(0.0);
    _flies.push_back(PendingFly{clientMessageId, flyIn, nullptr});
    auto* box = new FlyBox(
        std::move(fly),
        [self = vexo::weak(this), clientMessageId] {
            if (self) {
                self->remove(clientMessageId);
            }
        },
        _layer);
    _flies.back().box = box;
    land();
}

void ChatSendFlights::land() {
    if (_flies.empty()) {
        return;
    }
    const auto& present = _model.controller().present();
    for (auto it = present.rbegin(); it != present.rend(); ++it) {
        auto* section = dynamic_cast<MessageSection*>(it->get());
        // The conditional yields a temporary, which the const reference keeps alive to the end of
        // the loop body.
        const std::optional<QString>& id =
            section ? section->message().clientMessageId : std::optional<QString>();
        if (!id) {
            continue;
        }
        for (const PendingFly& fly : _flies) {
            if (fly.clientMessageId == *id && section->flyIn != fly.flyIn) {
                section->flyIn = fly.flyIn;
            }
        }
    }
}

void ChatSendFlights::remove(const QString& clientMessageId) {
    const auto found = std::find_if(_flies.begin(), _flies.end(), [&](const PendingFly& fly) {
        return fly.clientMessageId == clientMessageId;
    });
    if (found == _flies.end()) {
        return;
    }
    // Set before the entry is erased; the section shares the emitter and keeps it at 1 afterwards.
    found->flyIn->setValue(1.0);
    if (found->box) {
        // Hidden at once but deleted later, because this can run inside the box's own callback,
        // which also holds the id string that is still used below.
        found->box->hide();
        found->box->deleteLater();
    }
    _flies.erase(found);
    if (ChatMessageRow* row = rowSending(clientMessageId)) {
        row->update();
    }
}

ChatMessageRow* ChatSendFlights::rowSending(const QString& clientMessageId) const {
    StreamView* view = _stream();
    if (!view) {
        return nullptr;
    }
    StreamController& stream = _model.controller();
    // Goes from the newest slot down, as a message being sent is usually near that end. Slots
    // without a message row are skipped, and a message without a client id matches nothing.
    for (StreamSlot slot = stream.newestSlot(); slot >= stream.oldestSlot(); --slot) {
        auto* row = dynamic_cast<ChatMessageRow*>(view->childOf(slot));
        if (row && row->section() && row->section()->message().clientMessageId == clientMessageId) {
            return row;
        }
    }
    return nullptr;
}

} // namespace tovik
