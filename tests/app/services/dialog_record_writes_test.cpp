// When the queue writes a dialog's record after its sends: at once at the end of a run, else one
// write per delay however many sends finish meanwhile.

#include "app/services/dialog_record_writes.h"
#include "tests/support/fake_time.h"

#include <QStringList>

#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;

// Plays scripted sends, waits and clears against DialogRecordWrites and checks which dialog ids
// its write callback receives, and in which order. A case lists its steps, built by small helper
// functions, and the ids it expects. The parameterised test hands the steps one by one to the
// object under test or to a fake clock, so the delays cost no real waiting. A separate test uses a
// callback that throws.
struct Step {
    enum Kind { send, sendEndingRun, wait, clear } kind;
    QString dialog;
    std::chrono::milliseconds by{0};
};

struct WriteCase {
    const char* name;
    std::vector<Step> steps;
    QStringList written;
};

Step sent(const char* dialog) {
    return {Step::send, QString::fromLatin1(dialog)};
}
Step runEnded(const char* dialog) {
    return {Step::sendEndingRun, QString::fromLatin1(dialog)};
}
Step waited(std::chrono::milliseconds by) {
    return {Step::wait, {}, by};
}
Step cleared() {
    return {Step::clear};
}

class DialogRecordWritesTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(DialogRecordWritesTest, WritesAsTheSendsGo) {
    test::FakeTime time;
    QStringList written;
    DialogRecordWrites writes([&](const QString& dialogId) { written.push_back(dialogId); });
    for (const Step& step : GetParam().steps) {
        switch (step.kind) {
        case Step::send:
            writes.afterSend(step.dialog, false);
            break;
        case Step::sendEndingRun:
            writes.afterSend(step.dialog, true);
            break;
        case Step::wait:
            time.advance(step.by);
            break;
        case Step::clear:
            writes.clear();
            break;
        }
    }
    EXPECT_EQ(written, GetParam().written);
}

const auto kDelay = DialogRecordWrites::kDelay;

// In DialogsWaitApart the write for a is due at kDelay and the one for b at 200ms + kDelay. The
// two waits end at exactly those moments, so a is written in the first and b in the second, both
// after c, whose run ended and which did not wait. SendInRunWaits stops 1ms short of the delay and
// expects nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, DialogRecordWritesTest,
    ::testing::Values(WriteCase{"EndOfRunWritesAtOnce", {runEnded("a")}, {"a"}},
                      WriteCase{"SendInRunWaits", {sent("a"), waited(kDelay - 1ms)}, {}},
                      WriteCase{"SendsInRunShareOneWrite",
                                {sent("a"), waited(100ms), sent("a"), sent("a"), waited(kDelay)},
                                {"a"}},
                      WriteCase{"EndOfRunTakesOverTheWaitingWrite",
                                {sent("a"), runEnded("a"), waited(2 * kDelay)},
                                {"a"}},
                      WriteCase{"AfterAWriteTheNextSendWaitsAgain",
                                {sent("a"), waited(kDelay), sent("a"), waited(kDelay)},
                                {"a", "a"}},
                      WriteCase{"DialogsWaitApart",
                                {sent("a"), waited(200ms), sent("b"), runEnded("c"),
                                 waited(kDelay - 200ms), waited(200ms)},
                                {"c", "a", "b"}},
                      WriteCase{"ClearDropsWaitingWrites",
                                {sent("a"), sent("b"), cleared(), waited(kDelay)},
                                {}}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return info.param.name; });

TEST(DialogRecordWritesFailure, LaterWriteThatThrowsIsLoggedAndTheNextOneStillWaits) {
    test::FakeTime time;
    int attempts = 0;
    DialogRecordWrites writes([&](const QString&) {
        ++attempts;
        throw std::runtime_error("disk full");
    });
    writes.afterSend(QStringLiteral("a"), false);
    // A delayed write has no caller that could handle its error, so the exception must not come
    // out of the clock's advance.
    EXPECT_NO_THROW(time.advance(kDelay));
    // If the failure left the dialog marked as waiting, this send would start no new delay and
    // attempts would stay at 1.
    writes.afterSend(QStringLiteral("a"), false);
    time.advance(kDelay);
    EXPECT_EQ(attempts, 2);
    // At the end of a run the write happens inside afterSend, so here the exception does reach the
    // caller.
    EXPECT_THROW(writes.afterSend(QStringLiteral("a"), true), std::runtime_error);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
