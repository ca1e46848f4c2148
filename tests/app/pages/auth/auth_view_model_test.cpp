// The sign-in screen's rules without widgets, against a fake session.

#include "app/pages/auth/auth_view_model.h"
#include "tests/app/pages/auth/fake_auth_session.h"

#include <gtest/gtest.h>

using namespace tovik;
using tovik::test::FakeAuthSession;

namespace {
namespace TOVIK_UNITY_ID {

class AuthViewModelTest : public ::testing::Test {
protected:
    std::unique_ptr<AuthViewModel> make() {
        // The registration callback writes into the session's own call list, so a test can check
        // its order against the session's calls.
        return std::make_unique<AuthViewModel>(session, [this] { calls() << "openRegistration"; });
    }
    QStringList& calls() { return session->calls; }

    std::shared_ptr<FakeAuthSession> session = std::make_shared<FakeAuthSession>();
};

// The recorded call ends with a bar and nothing after it, which is the empty nickname. The spaces
// in " pw 1 " must come through unchanged, while "  alice " arrives as alice.
TEST_F(AuthViewModelTest, SubmitSendsTheTrimmedNameThePasswordAsTypedAndNoNickname) {
    struct Case {
        const char* username;
        const char* password;
        bool busy;
        const char* sent; // null: nothing is sent
        const char* why;
    };
    const Case cases[] = {
        {"  alice ", " pw 1 ", false, "submitAuth alice| pw 1 |", "only the name is trimmed"},
        {"", "", false, "submitAuth ||", "empty fields go to the service, which words the refusal"},
        {"alice", "alice123", true, nullptr, "refused while a sign-in is under way"},
    };
    for (const Case& c : cases) {
        calls().clear();
        // Set directly and not through setBusy, since the model is created afterwards and has no
        // change to hear about.
        session->isBusy = c.busy;
        auto model = make();
        model->submit(QString::fromUtf8(c.username), QString::fromUtf8(c.password));
        EXPECT_EQ(calls(), c.sent ? QStringList{QString::fromUtf8(c.sent)} : QStringList())
            << c.why;
    }
}

TEST_F(AuthViewModelTest, ShowsTheSessionsStateAndNotifiesWhenItChanges) {
    auto model = make();
    int notified = 0;
    const auto unsubscribe = vexo::subscribe(*model, [&] { ++notified; });
    EXPECT_FALSE(model->busy());
    EXPECT_EQ(model->error(), std::nullopt);

    session->setBusy(true);
    EXPECT_TRUE(model->busy());
    session->setError(AuthError{AuthError::Reason::wrongCredentials, QStringLiteral("detail")});
    session->setBusy(false);
    EXPECT_EQ(model->error(), (AuthError{AuthError::Reason::wrongCredentials, "detail"}));
    // One notification for each of the three changes: busy on, the error, busy off. The model
    // passes them on one by one and does not merge them.
    EXPECT_EQ(notified, 3);
    unsubscribe();
}

TEST_F(AuthViewModelTest, OpeningRegistrationForgetsTheErrorFirst) {
    session->error = AuthError{AuthError::Reason::timedOut, {}};
    auto model = make();
    model->openRegistration();
    // The order matters here: the error is cleared before the registration screen opens.
    EXPECT_EQ(calls(), (QStringList{"clearAuthError", "openRegistration"}));
    EXPECT_EQ(model->error(), std::nullopt);
}

TEST_F(AuthViewModelTest, ADestroyedViewModelHearsNothingMoreFromTheSession) {
    int notified = 0;
    {
        auto model = make();
        // The subscription is left in place on purpose, so the silence afterwards must come from
        // the model's own destruction.
        vexo::subscribe(*model, [&] { ++notified; });
    }
    session->setBusy(true);
    EXPECT_EQ(notified, 0);
    // Checks the other side too: the model has removed its listener from the session and leaves no
    // callback to a dead object.
    EXPECT_FALSE(session->changed.hasListeners());
}

} // namespace TOVIK_UNITY_ID
} // namespace
