// The forced password change's rules without widgets, against a fake session whose answers the
// test gives.

#include "app/pages/auth/forced_password_view_model.h"
#include "tests/app/pages/auth/fake_auth_session.h"

#include <gtest/gtest.h>

using namespace tovik;
using tovik::test::FakeAuthSession;

namespace {
namespace TOVIK_UNITY_ID {

using F = PasswordFault;

class ForcedPasswordViewModelTest : public ::testing::Test {
protected:
    // The model gets three things: the session, a callback that records the phrases it tells the
    // user, and a callback that answers whether the screen is shown.
    std::unique_ptr<ForcedPasswordViewModel> make() {
        return std::make_unique<ForcedPasswordViewModel>(
            session, [this](Phrase::Member text) { told.push_back(text); },
            [this] { return shown; });
    }
    // A model ready to submit: abcdef9 has seven characters with a letter and a digit, and the
    // confirmation matches.
    std::unique_ptr<ForcedPasswordViewModel> filled() {
        auto model = make();
        model->editNew(QStringLiteral("abcdef9"));
        model->editConfirmation(QStringLiteral("abcdef9"));
        return model;
    }

    std::shared_ptr<FakeAuthSession> session = std::make_shared<FakeAuthSession>();
    // Phrases are kept as pointers to members of the localizations, so a test compares which
    // phrase was told and not its wording in some language.
    std::vector<Phrase::Member> told;
    bool shown = true;
};

// An empty field counts as unfinished, not as wrong: it shows no fault, yet the form is not valid.
// With abcdef9 and no confirmation there is nothing to point at, but nothing to submit either.
TEST_F(ForcedPasswordViewModelTest, ContinueNeedsAPasswordThatMeetsTheRuleAndItsConfirmation) {
    struct Case {
        const char* fresh;
        const char* confirmation;
        std::optional<F> freshFault;
        std::optional<F> confirmationFault;
        bool valid;
    };
    const Case cases[] = {
        {"", "", std::nullopt, std::nullopt, false},
        {"abcdef", "abcdef", F::passwordRule, std::nullopt, false},
        {"abcdef9", "", std::nullopt, std::nullopt, false},
        {"abcdef9", "abcdef8", std::nullopt, F::passwordsMismatch, false},
        {"abcdef9", "abcdef9", std::nullopt, std::nullopt, true},
    };
    // One model takes all the rows in turn, so a fault from one row must also disappear when the
    // next is typed.
    auto model = make();
    for (const Case& c : cases) {
        model->editNew(QString::fromLatin1(c.fresh));
        model->editConfirmation(QString::fromLatin1(c.confirmation));
        const std::string name = std::string(c.fresh) + "/" + c.confirmation;
        EXPECT_EQ(model->newFault(), c.freshFault) << name;
        EXPECT_EQ(model->confirmationFault(), c.confirmationFault) << name;
        EXPECT_EQ(model->valid(), c.valid) << name;
    }
    // Leaves abcdef9 against abcdef8, a mismatch, so submit has to stop before it reaches the
    // session.
    model->editConfirmation(QStringLiteral("abcdef8"));
    model->submit();
    EXPECT_TRUE(session->calls.isEmpty()) << "unacceptable input is not sent";
}

// Each status takes its own way out: success keeps the model saving, 1002 becomes a fault on the
// new password, and 500 is told as a message. Both failures end the saving state, so the user can
// try again.
TEST_F(ForcedPasswordViewModelTest, AnswersWhileShown) {
    struct Case {
        int status; // 0: success
        bool saving;
        std::optional<F> newFault;
        bool toldCouldntSave;
    };
    const Case cases[] = {
        {0, true, std::nullopt, false}, // the router replaces the screen
        {1002, false, F::passwordRule, false},
        {500, false, std::nullopt, true},
    };
    for (const Case& c : cases) {
        told.clear();
        session->calls.clear();
        // A promise is answered once, so every case needs a fresh one before its submit.
        session->reply = {};
        auto model = filled();
        model->submit();
        model->submit(); // refused while saving
        // Two submits, one recorded call: the second was refused because the first was still
        // waiting.
        EXPECT_EQ(session->calls, QStringList{"changeTemporaryPassword abcdef9"}) << c.status;
        EXPECT_FALSE(model->canLogout()) << c.status;
        if (c.status == 0) {
            session->succeed();
        } else {
            session->refuse(c.status);
        }
        EXPECT_EQ(model->saving(), c.saving) << c.status;
        EXPECT_EQ(model->newFault(), c.newFault) << c.status;
        EXPECT_EQ(told.size(), c.toldCouldntSave ? 1U : 0U) << c.status;
        // The text is the same as before. The edit itself removes the service's rejection, not a
        // different value.
        model->editNew(QStringLiteral("abcdef9"));
        EXPECT_EQ(model->newFault(), std::nullopt) << "editing clears the rejection";
    }
}

TEST_F(ForcedPasswordViewModelTest, AFailureAfterTheViewModelDiedIsStillToldButTouchesNothing) {
    auto model = filled();
    model->submit();
    // The model dies while its request still waits for `reply`, so the answer below resumes code
    // whose model is gone.
    model.reset();
    session->refuse(500);
    EXPECT_EQ(told, std::vector<Phrase::Member>{&AppLocalizations::couldntSave})
        << "the account's password is still temporary";
    // The earlier promise has already been answered with a failure, so the second round needs its
    // own.
    session->reply = {};
    model = filled();
    model->submit();
    model.reset();
    session->refuse(1002); // a field's rejection has nowhere to show
    EXPECT_EQ(told.size(), 1U);
}

TEST_F(ForcedPasswordViewModelTest, LogoutIsAtOnceButNotWhileSaving) {
    auto model = filled();
    model->submit();
    // Nothing is recorded while the change is under way. After the refusal the same call goes
    // through, with no question asked first.
    model->logout();
    EXPECT_FALSE(session->calls.contains(QStringLiteral("logout")));
    session->refuse(500);
    model->logout();
    EXPECT_EQ(session->calls.last(), QStringLiteral("logout"));
}

} // namespace TOVIK_UNITY_ID
} // namespace
