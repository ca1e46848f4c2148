// The activation screen's rules without widgets, against a fake session: when a code goes out,
// the code from a link, and logging out.

#include "app/pages/auth/activation_view_model.h"
#include "tests/app/pages/auth/fake_auth_session.h"

#include <gtest/gtest.h>

using namespace tovik;
using tovik::test::FakeAuthSession;

namespace {
namespace TOVIK_UNITY_ID {

// Gives each test a fake session that outlasts the models made on it. The logout confirmation is
// written into the same list as the session's own calls, so one comparison shows both what
// happened and that nothing else did.
class ActivationViewModelTest : public ::testing::Test {
protected:
    std::unique_ptr<ActivationViewModel> make() {
        return std::make_unique<ActivationViewModel>(
            session, [this] { session->calls << "confirmLogout"; }, [this] { return shown; });
    }
    QStringList& calls() { return session->calls; }

    std::shared_ptr<FakeAuthSession> session = std::make_shared<FakeAuthSession>();
    bool shown = true;
};

TEST_F(ActivationViewModelTest, ACodeGoesOutTrimmedOnlyWhenThereIsOneAndNothingIsUnderWay) {
    struct Case {
        const char* code;
        bool busy;
        const char* sent; // null: nothing is sent
    };
    // " 123 " goes out as "123": activate trims but does not insist on five digits. Blank input
    // and a busy session each stop it on their own.
    const Case cases[] = {
        {"12345", false, "submitActivation 12345"},
        {" 123 ", false, "submitActivation 123"},
        {"", false, nullptr},
        {"  ", false, nullptr},
        {"12345", true, nullptr},
    };
    for (const Case& c : cases) {
        // The session is shared by all cases, so calls left from the one before would spoil the
        // comparison.
        calls().clear();
        session->isBusy = c.busy;
        make()->activate(QString::fromUtf8(c.code));
        EXPECT_EQ(calls(), c.sent ? QStringList{QString::fromUtf8(c.sent)} : QStringList())
            << '"' << c.code << "\" busy " << c.busy;
    }
}

TEST_F(ActivationViewModelTest, FullBoxesWaitForTheFirstFrame) {
    struct Case {
        bool completedBeforeFrame;
        const char* atFirstFrame;
        bool stillShown;
        int sent;
        bool firstFrame;
        const char* why;
    };
    // In the first case codeCompleted sends nothing before the frame, the first firstFrameShown
    // sends "12345", and the second adds nothing, which makes one call. In the last case the
    // screen is gone, so nothing is sent and the frame does not count as drawn.
    const Case cases[] = {
        {true, "12345", true, 1, true,
         "a code that came with the screen goes out once, at the frame"},
        {false, "123", true, 0, true, "a partial code waits for the fifth digit"},
        {false, "12345", false, 0, false, "a screen that closed meanwhile sends nothing"},
    };
    for (const Case& c : cases) {
        calls().clear();
        shown = c.stillShown;
        auto model = make();
        if (c.completedBeforeFrame) {
            model->codeCompleted(QStringLiteral("12345"));
            EXPECT_TRUE(calls().isEmpty()) << c.why;
        }
        model->firstFrameShown(QString::fromUtf8(c.atFirstFrame));
        model->firstFrameShown(QString::fromUtf8(c.atFirstFrame)); // a later frame changes nothing
        EXPECT_EQ(calls().size(), c.sent) << c.why;
        EXPECT_EQ(model->firstFrameDrawn(), c.firstFrame) << c.why;
    }
    // The last case left this false, and a hidden screen would send nothing.
    shown = true;
    auto model = make();
    model->firstFrameShown(QStringLiteral("12"));
    model->codeCompleted(QStringLiteral("12345"));
    // The last case cleared the list and sent nothing, and "12" is too short to go out, so the
    // entry found here can only come from codeCompleted.
    EXPECT_EQ(calls().last(), QStringLiteral("submitActivation 12345"))
        << "after the first frame the fifth digit sends";
}

TEST_F(ActivationViewModelTest, ACodeFromALinkIsTakenOnceWhileTheScreenShows) {
    auto model = make();
    EXPECT_FALSE(model->hasPendingCodeFor(QString()));
    session->setPending(QStringLiteral("12345"));
    // A pending code counts only when it differs from what the boxes hold: "9" differs from
    // "12345", while the same code again has nothing to fill in.
    EXPECT_TRUE(model->hasPendingCodeFor(QStringLiteral("9")));
    EXPECT_FALSE(model->hasPendingCodeFor(QStringLiteral("12345"))) << "already in the boxes";

    shown = false;
    // Taking while hidden returns nothing and must not use the code up, or the next screen would
    // never see it.
    EXPECT_EQ(model->takePendingCode(), std::nullopt);
    EXPECT_EQ(session->pending, QStringLiteral("12345")) << "left for a screen that shows";
    shown = true;
    EXPECT_EQ(model->takePendingCode(), QStringLiteral("12345"));
    EXPECT_EQ(session->pending, std::nullopt);
    // The successful take cleared the session's pending code, so a second one comes back empty.
    EXPECT_EQ(model->takePendingCode(), std::nullopt);
}

TEST_F(ActivationViewModelTest, LogoutAsksFirstAndNotWhileActivating) {
    auto model = make();
    session->setBusy(true);
    EXPECT_FALSE(model->canLogout());
    // logout has to hold back by itself while busy, even when a caller did not ask canLogout
    // first.
    model->logout();
    EXPECT_TRUE(calls().isEmpty());
    session->setBusy(false);
    model->logout();
    // The confirmation is the only call recorded: the model asks and leaves the session alone
    // until there is an answer.
    EXPECT_EQ(calls(), QStringList{"confirmLogout"});
}

TEST_F(ActivationViewModelTest, ShowsTheSessionsErrorAndNotifiesWithIt) {
    auto model = make();
    int notified = 0;
    const auto unsubscribe = vexo::subscribe(*model, [&] { ++notified; });
    session->setError(AuthError{AuthError::Reason::invalidActivationCode, {}});
    // One change of the session's error reaches the model's listeners exactly once.
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(model->error(), (AuthError{AuthError::Reason::invalidActivationCode, {}}));
    // The callback refers to the local counter, so it is removed before that goes out of scope.
    unsubscribe();
}

} // namespace TOVIK_UNITY_ID
} // namespace
