// The message stream in the middle of a scroll: text sections of three days, the day being
// scrolled through pinned under the top while the next day's stamp comes up.

#include "app/core/design/design_colors.h"
#include "app/l10n/current_l10n.h"
#include "app/models/stream/stream_controller.h"
#include "app/widgets/stream/stream_scrollbar.h"
#include "app/widgets/stream/stream_text_section.h"
#include "app/widgets/stream/stream_view.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tools/kit-gallery/gallery.h"

#include <QWheelEvent>

#include <iterator>
#include <memory>

namespace tovik::gallery {
namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik::test;
using namespace std::chrono_literals;

// Both arrays need the same number of lines, because streamSceneText() wraps its index by the
// length of the English one and uses the result for either.
const char16_t* const kStreamSceneEnglish[] = {
    u"Morning! Are we still on for the review at ten?",
    u"Yes, I booked the small room.",
    u"I'll bring the printed drafts, the projector there never works.",
    u"Good call.",
    u"Can someone send me the latest numbers before lunch? I only have last week's sheet.",
    u"On it.",
    u"Thanks!",
};
const char16_t* const kStreamSceneChinese[] = {
    u"早上好！十点的评审还照常吗？",
    u"照常，我订了小会议室。",
    u"我把草稿打印出来带过去，那里的投影仪总是坏。",
    u"好主意。",
    u"午饭前谁能把最新的数据发给我？我手上只有上周的表。",
    u"马上发。",
    u"谢谢！",
};

// The index wraps around the seven lines: 7 gives the first line again, and 23, the last of a day,
// gives the third.
QString streamSceneText(std::size_t index, bool chinese) {
    const std::size_t line = index % std::size(kStreamSceneEnglish);
    if (chinese) {
        return QString::fromUtf16(kStreamSceneChinese[line]);
    }
    return QString::fromUtf16(kStreamSceneEnglish[line]);
}

QImage streamMidScroll(test::FakeTime& time, bool chinese) {
    StreamController stream;
    StreamTextViews views;
    std::vector<StreamController::SectionPtr> page;
    const QDateTime today = time.now().date().startOfDay();
    // Goes from two days ago to today, so the page of 72 sections is first built from oldest to
    // newest.
    for (int day = 2; day >= 0; --day) {
        for (int i = 0; i < 24; ++i) {
            // Messages start at 8:00 and come ten minutes apart. The last one, with i = 23, falls
            // at 11:50, so none slips into the next day.
            const QDateTime at = today.addDays(-day).addSecs(8 * 3600 + i * 600);
            page.push_back(std::make_shared<StreamTextSection>(
                at.toMSecsSinceEpoch(), streamSceneText(static_cast<std::size_t>(i), chinese),
                i % 3));
        }
    }
    // The history is handed over newest first: today's last message leads and the first one from
    // two days ago ends the page.
    std::reverse(page.begin(), page.end());
    stream.addToHistory(std::move(page));
    stream.setPadding({8, 8});
    QWidget window;
    window.resize(420, 720);
    QPalette pagePalette = window.palette();
    pagePalette.setColor(QPalette::Window, designColors().palette().scaffold);
    window.setPalette(pagePalette);
    window.setAutoFillBackground(true);
    auto* view = new StreamView(stream, views, &window);
    view->setGeometry(window.rect());
    StreamScrollbar scrollbar(*view);
    showActive(window);
    QCoreApplication::processEvents();
    // Wheel up until today's stamp is on its way up the screen under yesterday's pinned one.
    auto todayStampY = [&] {
        for (const StreamGroup& group : stream.groups()) {
            if (group.key == today.toMSecsSinceEpoch()) {
                return group.offset.y();
            }
        }
        return -1e9;
    };
    // Stops once the stamp lies strictly between 260 and 420 in a window 720 high: 300 ends the
    // loop, 420 does not. The limit of 200 turns ends it even if the stamp never lands there.
    for (int i = 0; i < 200 && !(todayStampY() > 260 && todayStampY() < 420); ++i) {
        const QPointF at(210, 360);
        // One ordinary wheel notch away from the user, sent to the middle of the view.
        QWheelEvent event(at, view->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &event);
        // Gives the notch time to take effect before the stamp's position is read again.
        runFrames(time, 150ms);
        QCoreApplication::processEvents();
    }
    QImage picture = grabImage(window);
    // Runs after the grab, so nothing that changes in these three seconds shows in the picture.
    runFrames(time, 3000ms);
    // Deleting a child also takes it off its parent's list, so the window does not delete the view
    // a second time.
    delete view;
    return picture;
}

} // namespace TOVIK_UNITY_ID
} // namespace

void writeStreamScene(Gallery& gallery) {
    using namespace TOVIK_UNITY_ID;
    // Each look gets a new stream and window, so no scroll position carries over; only the clock
    // is shared.
    forEachLook([&](const PictureLook& look) {
        gallery.save(QStringLiteral("stream-mid-scroll-%1").arg(look.suffix),
                     streamMidScroll(gallery.time(), look.chinese));
    });
}

} // namespace tovik::gallery
