// The registration screen's rules without widgets, against a fake session. The order of the
// input rules is tested on `validateRegisterInput` itself (auth_pages_test).

#include "app/pages/auth/register_view_model.h"
#include "tests/app/pages/auth/fake_auth_session.h"

#include <gtest/gtest.h>

using namespace tovik;
using tovik::test::FakeAuthSession;

namespace {
namespace TOVIK_UNITY_ID {

using E = RegisterValidationError;

// Going back is logged in the same list as the session's calls, so one comparison covers both what
// was called and in which order.
class RegisterViewModelTest : public ::testing::Test {
protected:
    std::unique_ptr<RegisterViewModel> make() {
        return std::make_unique<RegisterViewModel>(session, [this] { session->calls << "back"; });
    }

    std::shared_ptr<FakeAuthSession> session = std::make_shared<FakeAuthSession>();
};

TEST_F(RegisterViewModelTest, SubmitRegistersOnlyFaultlessInputOnTheAccountTabWhileIdle) {
    const AuthError taken{AuthError::Reason::usernameTaken, {}};
    struct Case {
        RegisterTab tab;
        bool busy;
        std::optional<AuthError> serviceError;
        const char* username;
        const char* confirmation;
        const char* nickname;
        // Takes either an input fault or the service's error; the rows use both kinds.
        std::optional<RegisterViewModel::Error> shown;
        const char* sent; // null: nothing is sent
        const char* why;
    };
    // In the first row " newbie1 " and " Nick " lose their outer spaces and become "newbie1" and
    // "Nick" in the request. The busy row has mismatched passwords yet shows no error, which is
    // how it proves that the input was not looked at.
    const Case cases[] = {
        {RegisterTab::accountPwd, false, std::nullopt, " newbie1 ", "abc123", " Nick ",
         std::nullopt, "submitRegister newbie1|abc123|Nick",
         "name and nickname trimmed, password as typed"},
        {RegisterTab::accountPwd, false, std::nullopt, "newbie1", "abc12", "", E::passwordsMismatch,
         nullptr, "a fault is shown and nothing is sent"},
        {RegisterTab::accountPwd, false, taken, "newbie1", "abc12", "", E::passwordsMismatch,
         nullptr, "the input's fault replaces the service's text"},
        {RegisterTab::accountPwd, false, taken, "newbie1", "abc123", "", taken,
         "submitRegister newbie1|abc123|", "without a fault the service's text shows"},
        {RegisterTab::accountPwd, true, std::nullopt, "newbie1", "abc12", "", std::nullopt, nullptr,
         "refused while busy: not even validated"},
        {RegisterTab::phone, false, std::nullopt, "newbie1", "abc123", "", std::nullopt, nullptr,
         "the other tabs do not register yet"},
    };
    for (const Case& c : cases) {
        session->calls.clear();
        // Busy state and service error are set before the model is made, so it finds them in place
        // from the start.
        session->isBusy = c.busy;
        session->error = c.serviceError;
        auto model = make();
        model->selectTab(c.tab);
        model->submit(QString::fromUtf8(c.username), QStringLiteral("abc123"),
                      QString::fromUtf8(c.confirmation), QString::fromUtf8(c.nickname));
        EXPECT_EQ(model->error(), c.shown) << c.why;
        // The whole list is compared, so a row that sends nothing also proves that no other
        // session call was logged.
        EXPECT_EQ(session->calls, c.sent ? QStringList{QString::fromUtf8(c.sent)} : QStringList())
            << c.why;
    }
}

TEST_F(RegisterViewModelTest, TheFaultStaysAcrossTabsUntilTheNextSubmit) {
    auto model = make();
    int notified = 0;
    const auto unsubscribe = vexo::subscribe(*model, [&] { ++notified; });
    // With every field empty the missing username is the fault reported, ahead of the password.
    model->submit({}, {}, {}, {});
    EXPECT_EQ(model->validation(), E::usernameRequired);
    model->selectTab(RegisterTab::email);
    EXPECT_FALSE(model->canRegister());
    EXPECT_EQ(model->validation(), E::usernameRequired);
    model->selectTab(RegisterTab::accountPwd);
    model->submit(QStringLiteral("newbie1"), QStringLiteral("abc123"), QStringLiteral("abc123"),
                  {});
    EXPECT_EQ(model->validation(), std::nullopt);
    // Four calls lead to four notifications: the failed submit, the two tab changes and the submit
    // that clears the fault.
    EXPECT_EQ(notified, 4);
    // Ends the subscription while the model and the counter that the callback refers to still
    // exist.
    unsubscribe();
}

TEST_F(RegisterViewModelTest, BackForgetsTheServicesErrorThenGoesBack) {
    session->error = AuthError{AuthError::Reason::usernameTaken, {}};
    auto model = make();
    model->back();
    // The list keeps the order, so this fails if the screen went back before the error was
    // cleared.
    EXPECT_EQ(session->calls, (QStringList{"clearAuthError", "back"}));
}

} // namespace TOVIK_UNITY_ID
} // namespace
