/*
 * Checks the bag that owns an account's services, keyed by type, and takes them down in reverse
 * order of adoption. The small services write to a shared Journal from dispose() and from their
 * destructors, so the order can be compared as one list. The journal is declared before the bag
 * because destructors still write to it.
 */
#include "app/core/session/account_service_bag.h"

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace tovik;

namespace {
namespace TOVIK_UNITY_ID {

using Journal = std::vector<std::string>;

// Reaches the service adopted before it, as the outgoing queue reaches the user service.
struct Earlier {
    explicit Earlier(Journal& journal) : journal(journal) {}
    ~Earlier() { journal.push_back("~Earlier"); }
    void dispose() { journal.push_back("dispose Earlier"); }
    Journal& journal;
    bool alive = true;
};

struct Later {
    Later(Journal& journal, Earlier& earlier) : journal(journal), earlier(earlier) {}
    ~Later() { journal.push_back(earlier.alive ? "~Later" : "~Later after Earlier"); }
    void dispose() { journal.push_back("dispose Later"); }
    Journal& journal;
    Earlier& earlier;
};

// Has no dispose(), so the bag must accept such a type and pass over it in disposeAll().
struct NoDispose {
    explicit NoDispose(Journal& journal) : journal(journal) {}
    ~NoDispose() { journal.push_back("~NoDispose"); }
    Journal& journal;
};

TEST(AccountServiceBag, DisposesAndDestroysNewestFirst) {
    Journal journal;
    {
        AccountServiceBag bag;
        auto& earlier = bag.adopt(std::make_unique<Earlier>(journal));
        bag.adopt(std::make_unique<NoDispose>(journal));
        bag.adopt(std::make_unique<Later>(journal, earlier));
        // Disposes without destroying; the destructors run when the bag leaves the scope. Every
        // dispose therefore comes before the first destructor, and a service being disposed can
        // still reach the others.
        bag.disposeAll();
    }
    const Journal expected{"dispose Later", "dispose Earlier", "~Later", "~NoDispose", "~Earlier"};
    EXPECT_EQ(journal, expected);
}

TEST(AccountServiceBag, FindsByTypeAndRefusesASecondOfOneType) {
    Journal journal;
    AccountServiceBag bag;
    // For a type that is not held, find() returns nullptr while get() throws.
    EXPECT_EQ(bag.find<Earlier>(), nullptr);
    EXPECT_THROW(bag.get<Earlier>(), std::logic_error);

    auto& held = bag.adopt(std::make_unique<Earlier>(journal));
    EXPECT_EQ(&bag.get<Earlier>(), &held);
    EXPECT_EQ(bag.find<NoDispose>(), nullptr);
    EXPECT_THROW(bag.adopt(std::make_unique<Earlier>(journal)), std::logic_error);
    EXPECT_EQ(&bag.get<Earlier>(), &held) << "the refused one does not replace the held one";
}

} // namespace TOVIK_UNITY_ID
} // namespace
