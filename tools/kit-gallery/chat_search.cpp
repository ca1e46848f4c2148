// The chat screen's search in every look: its results (narrow and wide), the skeleton while a
// query runs, and "No messages found".

#include "app/core/design/design_colors.h"
#include "app/l10n/current_l10n.h"
#include "app/widgets/avatar.h"
#include "app/widgets/chat_search_view.h"
#include "app/widgets/search_field.h"
#include "app/widgets/tags.h"
#include "shared/proto/messages/message_content.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tools/kit-gallery/gallery.h"

#include <QCoreApplication>
#include <QLineEdit>

#include <memory>

namespace tovik::gallery {
namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik::test;
using namespace std::chrono_literals;

// Pictures ChatSearchView over an InChatSearchModel whose search function and job runner are local
// lambdas. searchViewPicture types a query, lets the debounce time pass and then either runs the
// collected jobs or leaves them waiting, which decides between an answer and the loading state.
// writeChatSearch takes four pictures per look this way. The texts follow the current language, so
// the query and the hits have to be made while the same look is set.
constexpr std::int64_t kSearchGalleryOwnUid = 7;

// Asks the current localization and not a parameter, so a call outside a look gives the text of
// whatever language is set then.
QString searchSay(const char* english, const char16_t* chinese) {
    return l10n().isChinese() ? QString::fromUtf16(chinese) : QString::fromUtf8(english);
}

proto::Message searchGalleryHit(std::int32_t id, std::int32_t sender, const QString& text,
                                const QDateTime& at) {
    proto::Text body;
    body.setText(text);
    proto::Message message;
    message.setDialogId(QStringLiteral("G-1"));
    message.setMessageId(id);
    message.setSenderUid(sender);
    message.setTimestamp(at.toMSecsSinceEpoch());
    message.setContent(proto::Content({proto::ContentContentText{body}}).toBytes());
    return message;
}

// Newest first, with ids 9, 8 and 7 falling along with the dates: one hour, two days and 40 days
// ago. The texts differ in shape: one short, one with the match near its end, one with a line
// break and two matches.
std::vector<proto::Message> searchGalleryHits(Gallery& gallery) {
    const QDateTime now = gallery.time().now();
    return {
        searchGalleryHit(
            9, 21,
            searchSay("The budget for the spring campaign is ready", u"春季活动的预算已经准备好了"),
            now.addSecs(-3600)),
        searchGalleryHit(
            8, kSearchGalleryOwnUid,
            searchSay("We talked about many things over the long weekend and "
                      "finally the budget came up",
                      u"周末我们聊了很多事情，从旅行计划到新办公室的装修，最后才谈到预算的问题"),
            now.addDays(-2)),
        searchGalleryHit(7, 33,
                         searchSay("Budget report:\n  the budget is 12% under plan",
                                   u"预算报告：\n  预算比计划低百分之十二"),
                         now.addDays(-40)),
    };
}

QImage searchViewPicture(Gallery& gallery, QSize size, const QString& query, bool answer) {
    std::vector<proto::Message> hits = searchGalleryHits(gallery);
    std::vector<std::function<void()>> jobs;
    InChatSearchModel model(
        [hits](const QString& q, const std::optional<db::SearchKey>&) {
            InChatSearchPage page;
            for (const auto& hit : hits) {
                // An exact comparison with the two known words, not a search in the text. Another
                // query, such as "xyz", gets a page without hits, and that is how the empty state
                // comes about.
                if (q == QStringLiteral("budget") || q == QStringLiteral("预算")) {
                    page.hits.push_back(hit);
                }
            }
            return page;
        },
        [&jobs](std::function<void()> job) { jobs.push_back(std::move(job)); });
    ChatSearchView::Settings settings;
    settings.myUid = kSearchGalleryOwnUid;
    // Makes new widgets for each hit. Sender 33 is the one that gets a bot tag; the user's own uid
    // is named Alice, and the remaining sender Lin Wei.
    settings.senderOf = [](const proto::Message& hit, bool) {
        const QString name = hit.senderUid() == 33                     ? QStringLiteral("Helper")
                             : hit.senderUid() == kSearchGalleryOwnUid ? QStringLiteral("Alice")
                                                                       : QStringLiteral("Lin Wei");
        TovikAvatar::Settings avatar;
        avatar.side = 36;
        avatar.name = name;
        avatar.uid = hit.senderUid();
        return ChatSearchView::Sender{name, new TovikAvatar(avatar),
                                      hit.senderUid() == 33 ? new BotTag(l10n()) : nullptr};
    };
    ChatSearchView view(model, settings);
    view.resize(size);
    showActive(view);
    // As typed: the field reports edits, not text set from outside.
    view.field().setText(query);
    // setText does not emit textEdited, so the signal is sent by hand; without it the view would
    // not learn of the query.
    Q_EMIT view.field().input().textEdited(query);
    // The search starts after the debounce, so the clock has to pass it before a job can be
    // waiting in the list.
    gallery.time().advance(InChatSearchModel::kDebounce);
    if (answer) {
        // Jobs run here and nowhere else. When answer is false they stay in the list, and the view
        // is pictured while its query is still open.
        for (auto& job : jobs) {
            job();
        }
        // Delivers what the jobs may have posted to the event queue, so that the frames below draw
        // the answer.
        QCoreApplication::sendPostedEvents();
    }
    runFrames(gallery.time(), 1s);
    return grabImage(view);
}

} // namespace TOVIK_UNITY_ID
} // namespace

void writeChatSearch(Gallery& gallery) {
    using namespace TOVIK_UNITY_ID;
    forEachLook([&](const PictureLook& look) {
        const QString query = searchSay("budget", u"预算");
        gallery.save(QStringLiteral("chat-search-results-narrow-%1").arg(look.suffix),
                     searchViewPicture(gallery, {360, 420}, query, true));
        gallery.save(QStringLiteral("chat-search-results-wide-%1").arg(look.suffix),
                     searchViewPicture(gallery, {640, 420}, query, true));
        // Same query and size as the narrow results; the missing answer alone makes the skeleton
        // show.
        gallery.save(QStringLiteral("chat-search-loading-%1").arg(look.suffix),
                     searchViewPicture(gallery, {360, 420}, query, false));
        gallery.save(QStringLiteral("chat-search-empty-%1").arg(look.suffix),
                     searchViewPicture(gallery, {360, 420}, QStringLiteral("xyz"), true));
    });
}

} // namespace tovik::gallery
