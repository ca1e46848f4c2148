/*
 * Stands in for a live share in tests: the shown state is set by hand, while sending runs through
 * a real ShareSender. A send goes from ScriptedFlow to that sender, then through the client to
 * SendingTransport, which echoes the message or throws; uploads are answered at once by NoUploads.
 * Cancel and complete are only counted and leave the state as it was.
 */
#pragma once

// A share whose state, chats and files a test or a picture sets; its sender sends over a
// scripted service, so its jobs move as a real share's do.

#include "app/net/client.h"
#include "app/share/share_flow.h"
#include "shared/net/transport.h"
#include "shared/proto/messages/message_service.h"

#include <QFileInfo>

#include <set>
#include <stdexcept>

namespace tovik::test {

// The service answers every sendMessage with the message; the calls named in `failing` (counted
// from 1) are refused.
class SendingTransport final : public proto::Transport {
public:
    int sends = 0;
    // Matched against the running count, refused calls included: with {2} the second call throws,
    // and sending that message again is call 3, which passes.
    std::set<int> failing;

    QCoro::Task<proto::Bytes> send(std::uint16_t command, QByteArray payload) override {
        // Other commands get an empty reply and do not move the count.
        if (command != 91) {
            co_return proto::Bytes();
        }
        if (failing.contains(++sends)) {
            throw std::runtime_error("scripted send failure");
        }
        const auto request = proto::SendMessageReq::fromBytes(proto::Bytes(payload));
        proto::SendMessageResp answer;
        answer.setMessage(request.message());
        co_return proto::Bytes(answer.toBytes());
    }
};

class NoUploads final : public ShareUploads {
public:
    // Reports no progress and reads only the file's size, which is 0 for a missing file.
    QCoro::Task<ShareUploadResult> upload(QByteArray, QByteArray, QString path, proto::FileType,
                                          ShareProgress) override {
        co_return ShareUploadResult{QByteArray(16, 'x'), QStringLiteral("f"),
                                    QFileInfo(path).size()};
    }
    void cancel() override {}
    void close() override {}
};

// A share whose state and chats the test sets; its sender sends texts over a scripted service.
class ScriptedFlow final : public ShareFlow {
public:
    ScriptedFlow() {
        ShareSender::Media media{
            [](QString) -> QCoro::Task<std::optional<vexo::XVideoProbeResult>> {
                co_return std::nullopt;
            },
            {},
            QString()};
        realSender = std::make_shared<ShareSender>(client, std::make_unique<NoUploads>(), media);
    }

    // Listeners are told after the assignment, even when the value is the same. Fields written
    // directly, such as items_ or pending, notify nobody.
    void set(ShareState next) {
        state_ = next;
        notifyListeners();
    }
    void setDialogs(std::vector<ShareDialog> next) {
        dialogs_ = std::move(next);
        notifyListeners();
    }

    ShareState state() const override { return state_; }
    const std::vector<ShareDialog>& dialogs() const override { return dialogs_; }
    const std::vector<ShareSendItem>& items() const override { return items_; }
    const QString& caption() const override { return caption_; }
    const std::optional<QString>& conversationId() const override { return conversation; }
    const std::optional<PendingShareSend>& pendingSend() const override { return pending; }
    // Turning withSender off only hides the sender from callers; send and retry still use it.
    const ShareSender* sender() const override { return withSender ? realSender.get() : nullptr; }

    QCoro::Task<void> send(QString text, QStringList targets) override {
        // Recorded before the sender runs, so a send that is refused is listed too. Retries are
        // not.
        sent.emplace_back(text, targets);
        co_await realSender->send(text, targets, items_);
    }
    QCoro::Task<void> retry() override { co_await realSender->retry(); }
    QCoro::Task<void> cancel() override {
        ++cancels;
        co_return;
    }
    QCoro::Task<void> complete() override {
        ++completes;
        co_return;
    }

    ShareState state_ = ShareState::connecting;
    std::vector<ShareDialog> dialogs_;
    std::vector<ShareSendItem> items_;
    QString caption_;
    std::optional<QString> conversation;
    std::optional<PendingShareSend> pending;
    bool withSender = true;
    std::vector<std::pair<QString, QStringList>> sent;
    int cancels = 0;
    int completes = 0;
    // Declaration order matters: the client is built from the transport, and the sender, declared
    // last, is destroyed before both.
    SendingTransport transport;
    TovikClient client{transport};
    std::shared_ptr<ShareSender> realSender;
};

} // namespace tovik::test
