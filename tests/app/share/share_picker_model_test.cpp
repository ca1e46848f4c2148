/*
 * Drives the share picker's model, and at the end its widget, with a scripted flow in place of a
 * real share. A test sets the flow's fields, builds the model on it, and then either changes the
 * flow through `set` or `setDialogs`, which the model reacts to, or calls the model as the user
 * would. Results are read back from the model and from what the flow recorded as sent, completed
 * or cancelled. Fields assigned directly are set before the model is built or before the next
 * `set` call.
 */
#include "app/share/share_picker_model.h"
#include "app/share/share_picker_screen.h"
#include "tests/app/share/scripted_share_flow.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

namespace tovik::test {
namespace {
namespace TOVIK_UNITY_ID {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The titles mix upper and lower case for the search test, and Bob stands before Tea Room so that
// a choice made the other way round can be told from list order.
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

// The model starts before the text is known, takes it over at the first change that brings one,
// and from then on leaves the caption to the user.
TEST(SharePickerModel, TheCaptionIsSeededOnceFromTheSharedText) {
    ScriptedFlow flow;
    SharePickerModel model(flow);
    EXPECT_EQ(model.caption(), QString());
    flow.caption_ = u"hello"_s;
    flow.set(ShareState::ready);
    EXPECT_EQ(model.caption(), u"hello"_s);

    model.setCaption(QString());
    // The flow still holds "hello" here. A model that seeded whenever its caption was empty would
    // bring back the text the user had just deleted.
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
    // The flow still names G-5 and the chat is still listed, so another change would select it
    // again if the preselection were not used up.
    flow.set(ShareState::ready);
    EXPECT_TRUE(model.selected().isEmpty());

    ScriptedFlow other;
    other.conversation = u"G-404"_s;
    // Here the chats are known before the model is built, so the preselection is looked up without
    // waiting for a change. An id that matches no chat selects nothing.
    other.dialogs_ = someChats();
    SharePickerModel unknown(other);
    EXPECT_TRUE(unknown.selected().isEmpty());
}

// The query is trimmed and compared with titles only: "  bOB " finds Bob, while "G-5" finds
// nothing though it is the id of Tea Room. With no chats at all the list reports that there are no
// conversations, even when a query is set.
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

// Sending needs three things at once: a chosen chat, no send already pending, and a state of ready
// or connecting. The rows with a choice and nothing pending vary the state alone; the two other
// ready rows each take away one of the remaining conditions.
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

// Loading and connecting both show the picker with its connecting mark, so the user can choose
// before the link is up. A notice is present exactly in the three states whose content is a
// notice.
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
    // Tea Room is chosen before Bob, the reverse of the list, so the order checked below can only
    // be that of the choice.
    model.toggle(u"G-5"_s);
    model.toggle(u"U-1-2"_s);
    model.setCaption(u"  hi there \n"_s);

    runTask(model.send());
    ASSERT_EQ(flow.sent.size(), 1U);
    EXPECT_EQ(flow.sent[0].first, u"hi there"_s);
    EXPECT_EQ(flow.sent[0].second, (QStringList{u"G-5"_s, u"U-1-2"_s}));
    EXPECT_EQ(flow.completes, 1);
    EXPECT_TRUE(model.completing());

    // Everything was sent, so a retry now has nothing left to do and must not complete the share a
    // second time.
    runTask(model.retry());
    EXPECT_EQ(flow.completes, 1);
}

TEST(SharePickerModel, AFailedJobHoldsTheCompletionUntilRetrySendsTheRest) {
    ScriptedFlow flow;
    flow.dialogs_ = someChats();
    flow.state_ = ShareState::ready;
    // The second send fails. With one caption and two chats there are two jobs, so Bob's goes
    // through and the one for G-404 does not.
    flow.transport.failing = {2};
    SharePickerModel model(flow);
    model.toggle(u"U-1-2"_s);
    model.toggle(u"G-404"_s);
    model.setCaption(u"hello"_s);

    runTask(model.send());
    EXPECT_EQ(flow.completes, 0);
    EXPECT_TRUE(model.showsFailureBar());
    // G-404 is not among the chats, so its row has no title to show and falls back to the id.
    const std::vector<ShareJobRow> rows{
        {u"Bob"_s, QString(), ShareJobStatus::sent, std::nullopt},
        {u"G-404"_s, QString(), ShareJobStatus::failed, std::nullopt}};
    EXPECT_EQ(model.jobRows(), rows);

    // The script is left as it is, since `failing` names only the second send. The retry goes
    // through, and only then does the share complete.
    runTask(model.retry());
    EXPECT_EQ(flow.completes, 1);
    EXPECT_FALSE(model.showsFailureBar());
}

// With neither caption nor files there is nothing to make a job of, even with a chat chosen. No
// completion follows, as nothing was sent.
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

// The payload is read after the window shows: its files join the picker then, and a share
// without files keeps the strip out of the way.
TEST(SharePickerBody, TheFileStripShowsTheFilesOnceThePayloadArrives) {
    const struct {
        const char* name;
        std::vector<ShareSendItem> items;
    } cases[] = {
        {"no files", {}},
        {"a photo and a document",
         {{ShareFileItem{u"/shared/photo.jpg"_s, u"photo.jpg"_s, std::nullopt}, FileKind::image},
          {ShareFileItem{u"/shared/menu.pdf"_s, u"menu.pdf"_s, std::nullopt}, FileKind::file}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedFlow flow;
        flow.state_ = ShareState::loading;
        SharePickerBody body(flow);
        body.resize(420, 640);
        // A child widget counts as visible only when its parent is shown, so without this the
        // strip would look hidden in each case.
        body.show();
        ASSERT_NE(body.itemStrip(), nullptr);
        EXPECT_FALSE(body.itemStrip()->isVisible()) << "before the payload";

        // Assigning the items tells the widget nothing; the `set` that follows is what makes it
        // read them.
        flow.items_ = c.items;
        flow.set(ShareState::connecting);
        EXPECT_EQ(body.itemStrip()->count(), c.items.size());
        EXPECT_EQ(body.itemStrip()->isVisible(), !c.items.empty());
        // The photo's picture is read off the UI thread; one that can't be read ends its reading
        // too, and nothing of it waits past the strip.
        EXPECT_TRUE(waitUntil([&] { return body.itemStrip()->decoding() == 0; }, 10s));
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik::test
