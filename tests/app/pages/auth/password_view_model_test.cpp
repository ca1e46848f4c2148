// The password change's rules without widgets, against a fake session whose answers the test
// gives: what each field shows while typing, what an answer does, and answers that come too late.

#include "app/pages/auth/password_view_model.h"
#include "tests/app/pages/auth/fake_auth_session.h"

#include <gtest/gtest.h>

using namespace tovik;
using tovik::test::FakeAuthSession;

namespace {
namespace TOVIK_UNITY_ID {

using F = PasswordFault;

// The view model reaches the screen only through the three callbacks that make() passes, so the
// tests can record what it says, see it close, and decide whether it counts as shown.
class PasswordViewModelTest : public ::testing::Test {
protected:
    // Closing is logged in the session's own call list, which lets a test compare it with the
    // requests sent. `shown` is read when the callback runs, so a test can change it after the
    // model is made.
    std::unique_ptr<PasswordViewModel> make() {
        return std::make_unique<PasswordViewModel>(
            session, [this](Phrase::Member text) { told.push_back(text); },
            [this] { session->calls << "close"; }, [this] { return shown; });
    }
    // Acceptable input, ready to save.
    std::unique_ptr<PasswordViewModel> filled() {
        auto model = make();
        model->editCurrent(QStringLiteral("alice123"));
        model->editNew(QStringLiteral("alice456"));
        model->editConfirmation(QStringLiteral("alice456"));
        return model;
    }

    // Shared with the view model but kept by the fixture, so a test can still answer a request
    // after the model has been destroyed.
    std::shared_ptr<FakeAuthSession> session = std::make_shared<FakeAuthSession>();
    // Holds pointers to AppLocalizations members rather than texts, so the checks do not depend on
    // a language.
    std::vector<Phrase::Member> told;
    bool shown = true;
};

TEST_F(PasswordViewModelTest, FieldsShowTheirFaultsWhileTypingAndSaveNeedsAcceptableInput) {
    struct Case {
        const char* current;
        const char* fresh;
        const char* confirmation;
        std::optional<F> freshFault;
        std::optional<F> confirmationFault;
        bool saveable;
    };
    // Two rows show no fault and still cannot be saved: an empty current password and an empty
    // confirmation. Blocking the save and showing a fault are separate decisions.
    const Case cases[] = {
        {"alice123", "abcdef", "abcdef", F::passwordRule, std::nullopt, false},
        {"alice123", "abcdef1", "abcdef1", std::nullopt, std::nullopt, true},
        {"alice123", "abcdef1", "abcdef2", std::nullopt, F::passwordsMismatch, false},
        {"alice123", "abcdef1", "", std::nullopt, std::nullopt, false},
        {"", "abcdef1", "abcdef1", std::nullopt, std::nullopt, false},
        {"alice123", " abc1 ", " abc1 ", std::nullopt, std::nullopt, true},
        {"alice123", "", "", std::nullopt, std::nullopt, false},
    };
    // One model runs through all the rows, so the faults of one row must give way when the next
    // row's edits come in.
    auto model = make();
    for (const Case& c : cases) {
        session->reply = {};
        model->editCurrent(QString::fromLatin1(c.current));
        model->editNew(QString::fromLatin1(c.fresh));
        model->editConfirmation(QString::fromLatin1(c.confirmation));
        const std::string name = std::string(c.current) + "/" + c.fresh + "/" + c.confirmation;
        EXPECT_EQ(model->currentFault(), std::nullopt) << name;
        EXPECT_EQ(model->newFault(), c.freshFault) << name;
        EXPECT_EQ(model->confirmationFault(), c.confirmationFault) << name;
        EXPECT_EQ(model->canSave(), c.saveable) << name;
        // Called even when canSave() is false: save() has to refuse such input itself, and
        // saving() staying false shows that it did.
        model->save();
        EXPECT_EQ(model->saving(), c.saveable) << name;
        if (c.saveable) {
            session->refuse(500); // back to idle for the next case
        }
    }
}

TEST_F(PasswordViewModelTest, ARefusalShowsAtItsFieldUntilEditedAnythingElseIsToldInPassing) {
    struct Case {
        int status;
        std::optional<F> currentFault;
        std::optional<F> newFault;
        bool toldCouldntSave;
    };
    // The input from filled() meets the rule, so after 1002 the passwordRule fault can only come
    // from the answer. A 500 belongs to no field and is told as couldntSave instead.
    const Case cases[] = {
        {1004, F::incorrectPassword, std::nullopt, false},
        {1002, std::nullopt, F::passwordRule, false},
        {500, std::nullopt, std::nullopt, true},
    };
    for (const Case& c : cases) {
        told.clear();
        session->reply = {};
        auto model = filled();
        model->save();
        ASSERT_TRUE(model->saving());
        // The input is still acceptable; the request under way is what blocks another save.
        EXPECT_FALSE(model->canSave());
        session->refuse(c.status);
        EXPECT_FALSE(model->saving()) << c.status;
        EXPECT_EQ(model->currentFault(), c.currentFault) << c.status;
        EXPECT_EQ(model->newFault(), c.newFault) << c.status;
        EXPECT_EQ(told, c.toldCouldntSave
                            ? std::vector<Phrase::Member>{&AppLocalizations::couldntSave}
                            : std::vector<Phrase::Member>{})
            << c.status;
        // The call list is not cleared between the cases, so this also covers the refusals before
        // this one.
        EXPECT_FALSE(session->calls.contains(QStringLiteral("close"))) << c.status;

        model->editConfirmation(QStringLiteral("alice456")); // another field keeps them
        EXPECT_EQ(model->currentFault(), c.currentFault) << c.status;
        // The text is the same as before, yet the edit clears the fault: being edited counts, not
        // a changed value.
        model->editCurrent(QStringLiteral("alice123"));
        model->editNew(QStringLiteral("alice456"));
        EXPECT_EQ(model->currentFault(), std::nullopt) << c.status;
        EXPECT_EQ(model->newFault(), std::nullopt) << c.status;
    }
}

TEST_F(PasswordViewModelTest, SuccessClosesThenSaysSoAndSendsOnlyOnce) {
    auto model = filled();
    model->save();
    model->save(); // refused while saving
    // Comparing the whole list shows that the second save() sent nothing. The entry joins the
    // current and the new password with a bar.
    EXPECT_EQ(session->calls, QStringList{"changePassword alice123|alice456"});
    session->succeed();
    EXPECT_EQ(session->calls.last(), QStringLiteral("close"));
    EXPECT_EQ(told, std::vector<Phrase::Member>{&AppLocalizations::passwordChanged});
    // A refusal puts saving() back to false, but success leaves it true, so nothing can be saved
    // again while the screen goes away.
    EXPECT_TRUE(model->saving()) << "the screen is leaving";
}

TEST_F(PasswordViewModelTest, AnAnswerAfterTheScreenClosedOrTheViewModelDiedTouchesNothing) {
    enum class Gone { closed, destroyed };
    // Runs all four pairings of how the screen went and what the late answer was.
    for (const Gone gone : {Gone::closed, Gone::destroyed}) {
        for (const bool succeeds : {false, true}) {
            const std::string name = std::string(gone == Gone::closed ? "closed" : "destroyed") +
                                     (succeeds ? ", then success" : ", then a failure");
            told.clear();
            session->calls.clear();
            session->reply = {};
            // The round before may have left this false, and the model must count as shown while
            // it is filled and saved.
            shown = true;
            auto model = filled();
            model->save();
            if (gone == Gone::destroyed) {
                model.reset();
            } else {
                shown = false;
            }
            if (succeeds) {
                session->succeed();
            } else {
                // For a model still on screen 1004 would set incorrectPassword, so the check on
                // currentFault() below would notice an answer that was applied.
                session->refuse(1004);
            }
            EXPECT_TRUE(told.empty()) << name;
            EXPECT_FALSE(session->calls.contains(QStringLiteral("close"))) << name;
            if (model) {
                EXPECT_EQ(model->currentFault(), std::nullopt) << name;
            }
        }
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
