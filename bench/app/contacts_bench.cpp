// The contacts panel: building it (the listing under the staff rule, the member counts and the
// rows in view, painted) over 2,000 contacts and 200 groups, and listing again after a keystroke
// in its search field.

#include "app/l10n/current_l10n.h"
#include "app/pages/contacts/contacts_panel.h"
#include "tests/app/pages/contacts/fake_contacts_session.h"

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

#include <benchmark/benchmark.h>

namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik;

std::unique_ptr<test::FakeContactsSession> contactsBenchSession() {
    auto session = std::make_unique<test::FakeContactsSession>();
    for (int i = 0; i < 2000; ++i) {
        session->contactList.push_back(
            test::contactOf(10'000 + i, QStringLiteral("Contact %1").arg(i),
                            QStringLiteral("user%1").arg(i), i % 9 == 0));
    }
    // Group ids run from 500 to 699, clear of the contacts' 10,000 and up. The member counts are
    // keyed by the same ids and cycle from 3 to 42: group 539 has 42, group 540 has 3 again.
    for (int g = 0; g < 200; ++g) {
        session->groupList.push_back({500 + g, QStringLiteral("Group %1").arg(g), 1, {}});
        session->members[500 + g] = 3 + g % 40;
    }
    session->instantMembers = 5;
    return session;
}

void BM_ContactsPanelBuild(benchmark::State& state) {
    QWidget window;
    window.resize(340, 760);
    // Fonts, icons and styles load on first use: once, before the clock runs.
    {
        ContactsPanel warm(contactsBenchSession(), {}, &window);
        warm.setGeometry(window.rect());
        warm.layOutNow();
        QImage frame(window.size(), QImage::Format_ARGB32_Premultiplied);
        warm.render(&frame);
    }
    for (auto _ : state) {
        state.PauseTiming();
        // The panel takes ownership of its session, so each iteration needs a new one. Filling it
        // with 2,200 entries happens off the clock.
        auto session = contactsBenchSession();
        state.ResumeTiming();
        auto* panel = new ContactsPanel(std::move(session), {}, &window);
        panel->setGeometry(window.rect());
        panel->layOutNow();
        QImage frame(window.size(), QImage::Format_ARGB32_Premultiplied);
        panel->render(&frame);
        benchmark::DoNotOptimize(frame.bits());
        state.PauseTiming();
        delete panel;
        // No event loop runs here, so objects given to deleteLater would pile up from one
        // iteration to the next unless their deletion is delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ContactsPanelBuild)->Unit(benchmark::kMillisecond);

// One panel serves the whole run, and its first layout comes before the loop, so the clock sees
// only the relisting, layout and painting after a query change.
void BM_ContactsPanelSearch(benchmark::State& state) {
    QWidget window;
    window.resize(340, 760);
    auto* panel = new ContactsPanel(contactsBenchSession(), {}, &window);
    panel->setGeometry(window.rect());
    panel->layOutNow();
    int round = 0;
    for (auto _ : state) {
        // Even rounds set the query and odd rounds clear it, so it differs from the previous one
        // each time. The reported time is thus a mean over the filtered and the full listing.
        panel->model().setQuery(round++ % 2 == 0 ? QStringLiteral("12") : QString());
        panel->layOutNow();
        QImage frame(window.size(), QImage::Format_ARGB32_Premultiplied);
        panel->render(&frame);
        benchmark::DoNotOptimize(frame.bits());
        // Unlike in the build benchmark, these pending deletions are part of the measured time.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    delete panel;
}
BENCHMARK(BM_ContactsPanelSearch)->Unit(benchmark::kMillisecond);

} // namespace TOVIK_UNITY_ID
} // namespace
