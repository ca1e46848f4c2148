#pragma once

#include "app/shell/account_wiring.h"
#include "tests/app/core/dialogs/dialogs_test_support.h"
#include "tests/app/core/session/session_test_support.h"

#include <QString>

#include <memory>

namespace tovik::test {

// Alice signed in through the fixture's own session and Bob in a second client against the same
// simulator, both caught up with their dialogs; `direct` is their one-to-one dialog. A fixture
// that adds to the set-up returns early when this part failed (`HasFatalFailure`).
class AliceAndBobTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        start(wireAccountServices);
        signIn("alice", "alice123");
        bob = std::make_unique<SecondClient>(*sim, *configs, wireAccountServices);
        bob->signIn("bob", "bob12345");
        ASSERT_TRUE(waitUntil([&] {
            return dialogsCaughtUp(graph().dialogServices()) &&
                   dialogsCaughtUp(bob->graph().dialogServices());
        }));
        direct = directDialogOf("alice", "bob");
    }

    std::unique_ptr<SecondClient> bob;
    QString direct;
};

} // namespace tovik::test
