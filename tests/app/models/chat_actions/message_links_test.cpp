/*
 * Checks how a message link is written, how it resolves to one of four outcomes, and how the
 * opener turns an outcome into an opened chat or a toast. FakeLinkSource stands for both the local
 * store (dialogs, heldMessages) and the remote service (service, fails), and its fetch counter
 * shows whether the service was asked at all. Resolution looks at the listed chat first, then at
 * the held message, then at the sign-in state, and fetches last; the tests pin down this order.
 */
#include "app/l10n/current_l10n.h"
#include "app/models/chat_actions/message_links.h"
#include "app/net/rpc_exceptions.h"
#include "tests/support/run_task.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;

proto::Message linkedMessage(std::int64_t id, bool deleted = false,
                             proto::MessageType type = proto::MessageType::normal) {
    proto::Message message;
    message.setDialogId(QStringLiteral("G-12"));
    message.setMessageId(id);
    message.setType(type);
    message.setDeleted(deleted);
    return message;
}

class FakeLinkSource final : public MessageLinkSource {
public:
    FakeLinkSource() {
        proto::Dialog dialog;
        dialog.setDialogId(QStringLiteral("G-12"));
        dialogs[dialog.dialogId()] = dialog;
    }

    std::optional<proto::Dialog> listedDialog(const QString& dialogId) const override {
        const auto found = dialogs.find(dialogId);
        return found == dialogs.end() ? std::nullopt : std::optional(found->second);
    }
    // Ignores the chat id, so message ids must be unique across a test.
    std::optional<proto::Message> held(const QString&, std::int64_t messageId) override {
        const auto found = heldMessages.find(messageId);
        return found == heldMessages.end() ? std::nullopt : std::optional(found->second);
    }
    // Deleted messages and those of type edit or delete_ have no bubble of their own to open.
    bool shows(const QString&, const proto::Message& message) override {
        return !message.deleted() && message.type() != proto::MessageType::edit &&
               message.type() != proto::MessageType::delete_;
    }
    bool authenticated() const override { return signedIn; }
    // Counts the call first, so failed fetches are included. An empty fails means success, and a
    // set one is expected to throw; if it returned, the lookup would simply go on.
    QCoro::Task<std::optional<proto::Message>> fetch(QString, std::int64_t messageId) override {
        ++fetches;
        if (fails) {
            fails();
        }
        const auto found = service.find(messageId);
        if (found == service.end()) {
            co_return std::nullopt;
        }
        heldMessages[messageId] = found->second; // the bloc stores what the answer carries
        co_return found->second;
    }

    std::map<QString, proto::Dialog> dialogs;
    std::map<std::int64_t, proto::Message> heldMessages;
    std::map<std::int64_t, proto::Message> service;
    std::function<void()> fails;
    bool signedIn = true;
    int fetches = 0;
};

enum class Outcome { opened, denied, gone, offline };

// Relies on the enumerators standing in the same order as the alternatives of LinkResolution.
// Reordering either side alone would make the tests compare the wrong outcomes.
Outcome outcomeOf(const LinkResolution& resolution) {
    return static_cast<Outcome>(resolution.index());
}

class MessageLinksTest : public ::testing::Test {
protected:
    LinkResolution resolve(const QString& chatId, std::int64_t id) {
        return test::runTask(resolveMessageLink(source, chatId, id));
    }

    // The test keeps its own share of the source, so it can change the state between two
    // resolutions.
    std::shared_ptr<FakeLinkSource> source = std::make_shared<FakeLinkSource>();
};

TEST(MessageLinkTest, NamesTheMessageOnTheWebHost) {
    EXPECT_EQ(messageLink("tovik.test", "G-12", 345), "https://tovik.test/m/G-12/345");
    // The blank becomes %20 and the slash %2F; a bare slash in the chat id would add a path
    // segment and move the message id.
    EXPECT_EQ(messageLink("tovik.test", "a b/c", 1), "https://tovik.test/m/a%20b%2Fc/1");
}

TEST_F(MessageLinksTest, AnUnknownChatIsDeniedWithoutAskingTheService) {
    // Signed out, the answer is still denied and not offline: the missing chat is noticed before
    // the sign-in state matters.
    source->signedIn = false;
    EXPECT_EQ(outcomeOf(resolve("G-99", 1)), Outcome::denied);
    source->signedIn = true;
    EXPECT_EQ(outcomeOf(resolve("G-99", 1)), Outcome::denied);
    EXPECT_EQ(source->fetches, 0);
}

TEST_F(MessageLinksTest, AHeldShownMessageOpensAtOnceAlsoOffline) {
    // A held message needs no connection, so being signed out must not turn this into offline.
    source->signedIn = false;
    source->heldMessages[5] = linkedMessage(5);
    const LinkResolution resolution = resolve("G-12", 5);
    ASSERT_EQ(outcomeOf(resolution), Outcome::opened);
    const auto& opened = std::get<LinkOpened>(resolution);
    EXPECT_TRUE(opened.held);
    EXPECT_EQ(opened.messageId, 5);
    EXPECT_EQ(opened.dialog.dialogId(), "G-12");
    EXPECT_EQ(source->fetches, 0);
}

TEST_F(MessageLinksTest, NotHeldWhileNotSignedInIsOfflineUntilTheRetryFetchesIt) {
    source->signedIn = false;
    source->service[6] = linkedMessage(6);
    EXPECT_EQ(outcomeOf(resolve("G-12", 6)), Outcome::offline);
    source->heldMessages[7] = linkedMessage(7, true); // held but deleted: looked up again
    EXPECT_EQ(outcomeOf(resolve("G-12", 7)), Outcome::offline);
    EXPECT_EQ(source->fetches, 0);

    source->signedIn = true;
    const LinkResolution retried = resolve("G-12", 6);
    ASSERT_EQ(outcomeOf(retried), Outcome::opened);
    // The flag tells how the message was found at the time of the lookup, so a freshly fetched one
    // is not held.
    EXPECT_FALSE(std::get<LinkOpened>(retried).held);
    // The fetch stored it: the next resolution finds it held.
    EXPECT_TRUE(std::get<LinkOpened>(resolve("G-12", 6)).held);
}

TEST_F(MessageLinksTest, FetchedMessagesThatDoNotShowAreGone) {
    source->service[1] = linkedMessage(1, true);
    source->service[2] = linkedMessage(2, false, proto::MessageType::edit);
    source->service[3] = linkedMessage(3, false, proto::MessageType::delete_);
    // Ids 1 to 3 are fetched but do not show, while the service has no message 4 at all; both ways
    // end as gone.
    for (std::int64_t id : {1, 2, 3, 4}) {
        EXPECT_EQ(outcomeOf(resolve("G-12", id)), Outcome::gone) << id;
    }
}

// Nothing is held under id 9, so each case gets as far as the fetch and its exception. Refused
// access becomes denied, a missing message or an unimplemented call becomes gone, and a lost
// connection or a timeout becomes offline, which can be retried.
TEST_F(MessageLinksTest, ServiceFailuresBecomeOutcomes) {
    struct Case {
        const char* name;
        std::function<void()> fail;
        Outcome outcome;
    };
    const Case cases[] = {
        {"403", [] { throw RpcServerException(92, 403); }, Outcome::denied},
        {"404", [] { throw RpcServerException(92, 404); }, Outcome::gone},
        {"501", [] { throw RpcUnimplementedException(92); }, Outcome::gone},
        {"unavailable", [] { throw RpcUnavailableException(92, QStringLiteral("not connected")); },
         Outcome::offline},
        {"timeout", [] { throw RpcTimeoutException(92, 10s); }, Outcome::offline},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        source->fails = c.fail;
        EXPECT_EQ(outcomeOf(resolve("G-12", 9)), c.outcome);
    }
    // Other exceptions must pass through, or a programming error would look like an ordinary
    // outcome.
    source->fails = [] { throw std::logic_error("not a service failure"); };
    EXPECT_THROW(resolve("G-12", 9), std::logic_error);
}

class MessageLinkOpenerTest : public ::testing::Test {
protected:
    // The language is shared by the whole process, so it is set before each test and put back
    // afterwards. Without that, the switch to Chinese below would leak into tests that expect
    // English.
    MessageLinkOpenerTest() { currentLanguage().setLocale(UiLocale{QStringLiteral("en"), {}, {}}); }
    ~MessageLinkOpenerTest() override {
        currentLanguage().setLocale(UiLocale{QStringLiteral("en"), {}, {}});
    }

    struct Toast {
        QString text;
        QString action;
        std::function<void()> retry;
    };

    MessageLinkOpener::Actions actions() {
        MessageLinkOpener::Actions a;
        // Reads the member at the time of the call, so a test can take the source away after the
        // opener was built.
        a.source = [this] { return source; };
        a.open = [this](const LinkOpened& opened) {
            opens.push_back({opened.dialog.dialogId(), opened.messageId});
        };
        a.toast = [this](const QString& text, const QString& action, std::function<void()> retry) {
            toasts.push_back({text, action, std::move(retry)});
        };
        return a;
    }

    std::shared_ptr<FakeLinkSource> source = std::make_shared<FakeLinkSource>();
    std::vector<std::pair<QString, std::int64_t>> opens;
    std::vector<Toast> toasts;
    // Built after, and destroyed before, the records its actions write to.
    MessageLinkOpener opener{actions()};
};

TEST_F(MessageLinkOpenerTest, OpensTheChatOrTellsWhyNot) {
    source->heldMessages[5] = linkedMessage(5);
    test::runTask(opener.open("G-12", 5));
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0], std::make_pair(QString("G-12"), std::int64_t{5}));

    test::runTask(opener.open("G-99", 5));
    // Here 404 is a message id: the chat is listed, but no such message is held or known to the
    // service.
    test::runTask(opener.open("G-12", 404));
    ASSERT_EQ(toasts.size(), 2u);
    EXPECT_EQ(toasts[0].text, "You don't have access to this chat");
    // Trying again would not grant access, so the toast carries no retry.
    EXPECT_FALSE(toasts[0].retry);
    EXPECT_EQ(toasts[1].text, "Message not found");

    // Switched after the opener was built, so its texts must be looked up when the toast is raised
    // and not kept from the start.
    currentLanguage().setLocale(UiLocale{QStringLiteral("zh"), {}, {}});
    test::runTask(opener.open("G-99", 5));
    EXPECT_EQ(toasts.back().text, QString::fromUtf8("你无权访问此聊天"));
}

TEST_F(MessageLinkOpenerTest, OfflineOffersARetryOfTheSameLink) {
    source->signedIn = false;
    source->service[6] = linkedMessage(6);
    test::runTask(opener.open("G-12", 6));
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].text, "No internet connection");
    EXPECT_EQ(toasts[0].action, "Tap to retry");
    ASSERT_TRUE(toasts[0].retry);
    EXPECT_TRUE(opens.empty());

    source->signedIn = true;
    // The callback takes no arguments, so it must itself remember the chat and message of the
    // failed link.
    toasts[0].retry();
    // The retry runs on without waiting; the source answers without suspending.
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].second, 6);
}

TEST_F(MessageLinkOpenerTest, NobodySignedInDropsTheLink) {
    // An empty source means that nobody is signed in. The link is then dropped without a toast,
    // unlike the offline case, where a source exists but is not authenticated.
    source.reset();
    test::runTask(opener.open("G-12", 6));
    EXPECT_TRUE(opens.empty());
    EXPECT_TRUE(toasts.empty());
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
