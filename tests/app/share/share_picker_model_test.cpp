#include "app/net/client.h"
#include "app/share/share_picker_model.h"
#include "shared/proto/messages/message_service.h"
#include "tests/support/run_task.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace tovik::test {
namespace {
namespace TOVIK_UNITY_ID {

using namespace Qt::StringLiterals;

// The service answers every sendMessage with the message; the calls named in `failing` (counted
// from 1) are refused.
class SendingTransport final : public proto::Transport {
public:
    int sends = 0;
    std::set<int> failing;

    QCoro::Task<proto::Bytes> send(std::uint16_t command, QByteArray payload) override {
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
    QCoro::Task<ShareUploadResult> upload(QByteArray, QByteArray, QString path, proto::FileType,
                                          ShareProgress) override {
        co_return ShareUploadResult{QByteArray(16, 'x'), u"f"_s, QFileInfo(path).size()};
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
    const ShareSender* sender() const override { return withSender ? realSender.get() : nullptr; }

    QCoro::Task<void> send(QString text, QStringList targets) override {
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
    SendingTransport transport;
    TovikClient client{transport};
    std::shared_ptr<ShareSender> realSender;
};

std::vector<ShareDialog> someChats() {
    return {{u"U-1-2"_s, u"Bob"_s, 2}, {u"G-5"_s, u"Tea Room"_s, 5}, {u"U-1-3"_s, u"carol"_s, 3}};
}

QStringList titlesOf(const std::vector<ShareDialog>& dialogs) {
    QStringList titles;
    for (const auto& dialog : dialogs) {
        titles << dialog.title;
    }
    return titles;
}

TEST(SharePickerModel, TheCaptionIsSeededOnceFromTheSharedText) {
    ScriptedFlow flow;
    SharePickerModel model(flow);
    EXPECT_EQ(model.caption(), QString());
    flow.caption_ = u"hello"_s;
    flow.set(ShareState::ready);
    EXPECT_EQ(model.caption(), u"hello"_s);

    model.setCaption(QString());
    flow.set(ShareState::ready);
    EXPECT_EQ(model.caption(), QString());
}

TEST(SharePickerModel, ThePreselectionWaitsForItsChatAndIgnoresAnUnknownOne) {
    ScriptedFlow flow;
    flow.conversation = u"G-5"_s;
    SharePickerModel model(flow);
    EXPECT_TRUE(model.selected().isEmpty());
    flow.setDialogs(someChats());
    EXPECT_EQ(model.selected(), QStringList{u"G-5"_s});
    // Applied once: taking it away is the user's choice.
    model.toggle(u"G-5"_s);
    flow.set(ShareState::ready);
    EXPECT_TRUE(model.selected().isEmpty());

    ScriptedFlow other;
    other.conversation = u"G-404"_s;
    other.dialogs_ = someChats();
    SharePickerModel unknown(other);
    EXPECT_TRUE(unknown.selected().isEmpty());
}

TEST(SharePickerModel, SearchMatchesTitlesIgnoringCase) {
    const struct {
        std::vector<ShareDialog> chats;
        QString query;
        QStringList titles;
        ShareEmptyList empty;
    } cases[] = {
        {someChats(), QString(), {u"Bob"_s, u"Tea Room"_s, u"carol"_s}, ShareEmptyList::none},
        {someChats(), u"  bOB "_s, {u"Bob"_s}, ShareEmptyList::none},
        {someChats(), u"CAROL"_s, {u"carol"_s}, ShareEmptyList::none},
        {someChats(), u"G-5"_s, {}, ShareEmptyList::noResults},
        {someChats(), u"zed"_s, {}, ShareEmptyList::noResults},
        {{}, QString(), {}, ShareEmptyList::noConversations},
        {{}, u"bob"_s, {}, ShareEmptyList::noConversations},
    };
    for (const auto& c : cases) {
        ScriptedFlow flow;
        flow.dialogs_ = c.chats;
        SharePickerModel model(flow);
        model.setSearch(c.query);
        EXPECT_EQ(titlesOf(model.visibleDialogs()), c.titles) << c.query.toStdString();
        EXPECT_EQ(model.emptyList(), c.empty) << c.query.toStdString();
    }
}

TEST(SharePickerModel, SendIsOfferedWithAChoiceWhileReadyOrConnecting) {
    const struct {
        ShareState state;
        bool chosen;
        bool pending;
        bool canSend;
    } cases[] = {
        {ShareState::ready, true, false, true},       {ShareState::connecting, true, false, true},
        {ShareState::ready, false, false, false},     {ShareState::ready, true, true, false},
        {ShareState::loading, true, false, false},    {ShareState::sending, true, false, false},
        {ShareState::failed, true, false, false},     {ShareState::noAuth, true, false, false},
        {ShareState::schemaGate, true, false, false},
    };
    for (const auto& c : cases) {
        ScriptedFlow flow;
        flow.dialogs_ = someChats();
        flow.state_ = c.state;
        if (c.pending) {
            flow.pending = PendingShareSend{};
        }
        SharePickerModel model(flow);
        if (c.chosen) {
            model.toggle(u"U-1-2"_s);
        }
        EXPECT_EQ(model.canSend(), c.canSend) << static_cast<int>(c.state);
    }
}

TEST(SharePickerModel, TheContentFollowsTheState) {
    using C = SharePickerContent;
    const struct {
        ShareState state;
        C content;
        std::optional<ShareNotice> notice;
        bool connecting;
    } cases[] = {
        {ShareState::loading, C::picker, std::nullopt, true},
        {ShareState::connecting, C::picker, std::nullopt, true},
        {ShareState::ready, C::picker, std::nullopt, false},
        {ShareState::sending, C::progress, std::nullopt, false},
        {ShareState::failed, C::notice, ShareNotice::couldNotReach, false},
        {ShareState::schemaGate, C::notice, ShareNotice::openFirst, false},
        {ShareState::noAuth, C::notice, ShareNotice::signInFirst, false},
    };
    for (const auto& c : cases) {
        ScriptedFlow flow;
        flow.state_ = c.state;
        SharePickerModel model(flow);
        EXPECT_EQ(model.content(), c.content) << static_cast<int>(c.state);
        EXPECT_EQ(model.notice(), c.notice) << static_cast<int>(c.state);
        EXPECT_EQ(model.connecting(), c.connecting) << static_cast<int>(c.state);
    }
}

TEST(SharePickerModel, SendTrimsTheCaptionKeepsTheChoiceOrderAndCompletesOnce) {
    ScriptedFlow flow;
    flow.dialogs_ = someChats();
    flow.state_ = ShareState::ready;
    SharePickerModel model(flow);
    model.toggle(u"G-5"_s);
    model.toggle(u"U-1-2"_s);
    model.setCaption(u"  hi there \n"_s);

    runTask(model.send());
    ASSERT_EQ(flow.sent.size(), 1U);
    EXPECT_EQ(flow.sent[0].first, u"hi there"_s);
    EXPECT_EQ(flow.sent[0].second, (QStringList{u"G-5"_s, u"U-1-2"_s}));
    EXPECT_EQ(flow.completes, 1);
    EXPECT_TRUE(model.completing());

    runTask(model.retry());
    EXPECT_EQ(flow.completes, 1);
}

TEST(SharePickerModel, AFailedJobHoldsTheCompletionUntilRetrySendsTheRest) {
    ScriptedFlow flow;
    flow.dialogs_ = someChats();
    flow.state_ = ShareState::ready;
    flow.transport.failing = {2};
    SharePickerModel model(flow);
    model.toggle(u"U-1-2"_s);
    model.toggle(u"G-404"_s);
    model.setCaption(u"hello"_s);

    runTask(model.send());
    EXPECT_EQ(flow.completes, 0);
    EXPECT_TRUE(model.showsFailureBar());
    const std::vector<ShareJobRow> rows{
        {u"Bob"_s, QString(), ShareJobStatus::sent, std::nullopt},
        {u"G-404"_s, QString(), ShareJobStatus::failed, std::nullopt}};
    EXPECT_EQ(model.jobRows(), rows);

    runTask(model.retry());
    EXPECT_EQ(flow.completes, 1);
    EXPECT_FALSE(model.showsFailureBar());
}

TEST(SharePickerModel, AnEmptyShareMakesNoJobAndOnlyCancelEndsIt) {
    ScriptedFlow flow;
    flow.dialogs_ = someChats();
    flow.state_ = ShareState::ready;
    SharePickerModel model(flow);
    model.toggle(u"U-1-2"_s);
    runTask(model.send());
    EXPECT_TRUE(model.jobRows().empty());
    EXPECT_EQ(flow.completes, 0);
    runTask(model.cancel());
    EXPECT_EQ(flow.cancels, 1);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik::test
