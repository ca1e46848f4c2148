/*
 * Checks handles that turn null once their object dies: read directly, held across a co_await and
 * wrapped around a callback. Owner drops its handles in its own destructor, and the resume counter
 * belongs to the test, so a coroutine may still count after its owner has gone.
 */
#include "vexo/src/async/promise.h"
#include "vexo/src/async/weak.h"

#include <QCoreApplication>

#include <gtest/gtest.h>
#include <memory>

namespace {
namespace TOVIK_UNITY_ID {

class Owner : public vexo::HasWeak {
public:
    explicit Owner(int& resumed) : _resumed(resumed) {}
    // Run in this destructor's body, the drop comes before any member or base is torn down.
    ~Owner() { dropWeak(); }

    // Stores the answer once it arrives, if the owner still exists.
    QCoro::Task<void> load(vexo::Promise<int> answer) {
        const auto self = vexo::weak(this);
        int& resumed = _resumed; // the test's counter outlives the owner; the member may not
        const int value = co_await answer.result();
        ++resumed;
        if (!self) {
            co_return;
        }
        _value = value;
    }

    int value() const { return _value; }

private:
    int& _resumed;
    int _value = 0;
};

TEST(Weak, GoesNullWhenTheObjectDiesAndCopiesAgree) {
    int resumed = 0;
    auto owner = std::make_unique<Owner>(resumed);
    const auto weak = vexo::weak(owner.get());
    const auto copy = weak;
    // Copied while handles to the original exist; the original's death must not turn the copy's
    // handles null.
    const Owner copied = *owner;
    EXPECT_EQ(weak.get(), owner.get());
    EXPECT_TRUE(copy);

    owner.reset();
    EXPECT_FALSE(weak);
    EXPECT_EQ(copy.get(), nullptr);
    EXPECT_TRUE(vexo::weak(&copied)) << "a copy has its own identity";
    EXPECT_FALSE(vexo::Weak<Owner>());
}

TEST(Weak, ACoroutineResumingAfterItsOwnerDiedDoesNothing) {
    int resumed = 0;
    vexo::Promise<int> answer;
    auto owner = std::make_unique<Owner>(resumed);
    owner->load(answer);
    auto survivor = std::make_unique<Owner>(resumed);
    survivor->load(answer);

    owner.reset(); // a write through the dead owner after resuming is a use after free
    answer.complete(9);
    QCoreApplication::processEvents();

    // Both coroutines resume, which makes 2, but only the survivor gets past the check and stores
    // 9.
    EXPECT_EQ(resumed, 2);
    EXPECT_EQ(survivor->value(), 9);
}

TEST(Weak, AGuardedCallbackDoesNothingOnceItsOwnerDied) {
    int resumed = 0;
    int calls = 0;
    auto owner = std::make_unique<Owner>(resumed);
    auto callback = vexo::guard(owner.get(), [&calls](int by) { calls += by; });
    callback(2);
    owner.reset();
    // Ignored, so the sum stays at 2 and does not become 7.
    callback(5);
    EXPECT_EQ(calls, 2);
}

} // namespace TOVIK_UNITY_ID
} // namespace
