// The chat screen with its search open, in every look: the bar headed "Search" over the hits of
// a query, and over "No messages found".

#include "app/core/design/design_colors.h"
#include "app/core/records/record_extensions.h"
#include "app/l10n/current_l10n.h"
#include "app/pages/chat/chat_page.h"
#include "app/pages/chat/chat_search.h"
#include "app/widgets/chat_search_view.h"
#include "app/widgets/search_field.h"
#include "shared/proto/messages/message_content.h"
#include "tests/app/models/chat/fake_chat_dialog.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tools/kit-gallery/gallery.h"

#include <QApplication>
#include <QLineEdit>

namespace tovik::gallery {
namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik::test;
using namespace std::chrono_literals;

// Shows a chat page on fake data, enters a query in its open search and grabs the window once the
// answer is on screen. One list of messages feeds both the fake dialog and the fake search, so the
// hits come from the same texts the chat holds. The search job runs on the spot and the gallery's
// time is moved by hand, so the steps follow a fixed order: show, open, type, pass the debounce,
// grab, close. This is repeated in each look with a query that has hits, at two widths, and one
// that has none.
QString searchScreenSay(bool chinese, const char16_t* english, const char16_t* zh) {
    return QString::fromUtf16(chinese ? zh : english);
}

// Lists the messages oldest first with ids from 1, which the search below counts on when it walks
// them backwards. Four of the five hold the query in either language; the green tea line does not,
// so it shows that hits are filtered.
std::vector<proto::Message> searchScreenMessages(bool chinese) {
    const qint64 now = vexo::clock().now().toMSecsSinceEpoch();
    // The oldest line lies 720 hours back, or 2,592,000,000 ms. That is more than a signed 32-bit
    // integer holds, so the product is taken in 64 bits.
    const qint64 hour = 3'600'000;
    struct Line {
        std::int32_t sender;
        const char16_t* english;
        const char16_t* zh;
        qint64 hoursAgo;
    };
    const Line lines[] = {
        {9, u"Is the oolong from the spring harvest?", u"这乌龙是春茶吗？", 24 * 30},
        {FakeChatDialog::kMe, u"Yes, the spring oolong is the lighter one", u"是的，春乌龙更清淡",
         24 * 3},
        {10, u"Let's buy more oolong\n  before the price goes up", u"趁涨价前\n  多买些乌龙", 5},
        {9, u"Green tea for me today", u"我今天喝绿茶", 2},
        {FakeChatDialog::kMe, u"Oolong at three?", u"三点喝乌龙？", 1},
    };
    std::vector<proto::Message> messages;
    std::int32_t id = 1;
    for (const Line& line : lines) {
        proto::Message m =
            chatText(id++, line.sender, searchScreenSay(chinese, line.english, line.zh));
        m.setTimestamp(now - line.hoursAgo * hour);
        messages.push_back(m);
    }
    return messages;
}

QImage takeSearchScreen(Gallery& gallery, QSize size, bool chinese, const QString& query) {
    const std::vector<proto::Message> messages = searchScreenMessages(chinese);
    ChatContext context;
    // Captures by reference, so the messages must outlive the page. They do: the page is declared
    // later in this function and is released first.
    context.dialog = [&](const QString&) -> std::unique_ptr<ChatDialog> {
        auto dialog = std::make_unique<FakeChatDialog>();
        dialog->headerInfo.title = searchScreenSay(chinese, u"Tea Club", u"茶友会");
        dialog->people.addUser(9, searchScreenSay(chinese, u"Zed Park", u"朴泽德"));
        dialog->people.addUser(10, searchScreenSay(chinese, u"Ana Ruiz", u"安娜"));
        for (const auto& m : messages) {
            dialog->add(m);
        }
        // Copied after the loop, so that stored has whatever the calls to add() left in held.
        dialog->stored = dialog->held;
        return dialog;
    };
    context.search = [&](const QString&) {
        ChatSearchServices services;
        // Ignores the key and puts all the hits in one page. The messages are captured by value,
        // so this function doesn't depend on the outer list.
        services.search = [messages](const QString& q, const std::optional<db::SearchKey>&) {
            InChatSearchPage page;
            // Walks from the newest message to the oldest, so the hits come out newest first.
            for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
                const auto content = proto::contentOf(it->content().toByteArray());
                const auto* text = std::get_if<proto::ContentContentText>(&content->content());
                // The pointer is null for content that isn't text, which is then no hit. Case is
                // ignored, so "oolong" also finds "Oolong at three?".
                if (text && text->text.text().contains(q, Qt::CaseInsensitive)) {
                    page.hits.push_back(*it);
                }
            }
            return page;
        };
        // Runs the job at once on the calling thread, so no wait for a worker is needed before the
        // grab.
        services.worker = [](std::function<void()> job) { job(); };
        // Names the senders as the dialog's people do. An id other than 9 or 10 gets the name used
        // for the account's own messages.
        services.sender = [chinese](std::int64_t uid) {
            const QString name = uid == 9    ? searchScreenSay(chinese, u"Zed Park", u"朴泽德")
                                 : uid == 10 ? searchScreenSay(chinese, u"Ana Ruiz", u"安娜")
                                             : searchScreenSay(chinese, u"Lin Xiao", u"林晓");
            return ChatSearchSender{name, false, uid == 10, std::nullopt};
        };
        return services;
    };
    auto page = std::make_shared<ChatPage>(std::move(context), QStringLiteral("G-3"));
    page->onPush();
    QWidget window;
    window.resize(size);
    QWidget* presenter = page->buildPresenter(&window);
    presenter->setGeometry(window.rect());
    showActive(window);
    page->onActive();
    runFrames(gallery.time(), 1s);
    page->search()->open();
    QApplication::processEvents();
    // As typed: the field reports edits, not text set from outside.
    SearchField& field = page->search()->searchView()->field();
    field.setText(query);
    Q_EMIT field.input().textEdited(query);
    // The edit reported above is acted on only after the debounce, so the fake time has to pass
    // it. Events posted by then are delivered next, and the frames after them bring the result
    // into the picture.
    gallery.time().advance(InChatSearchModel::kDebounce);
    QCoreApplication::sendPostedEvents();
    runFrames(gallery.time(), 1s);
    QImage image = grabImage(window);
    // The picture is already taken, so closing the page can't change it. The page is taken down
    // while its window still exists.
    page->onInactive();
    page->onDetach();
    return image;
}

} // namespace TOVIK_UNITY_ID
} // namespace

void writeChatSearchScreens(Gallery& gallery) {
    using namespace TOVIK_UNITY_ID;
    forEachLook([&](const PictureLook& look) {
        // The query follows the language of the messages; an English one would find nothing in the
        // Chinese texts.
        const QString query = searchScreenSay(look.chinese, u"oolong", u"乌龙");
        gallery.save(QStringLiteral("chat-screen-search-hits-narrow-%1").arg(look.suffix),
                     takeSearchScreen(gallery, {420, 760}, look.chinese, query));
        gallery.save(QStringLiteral("chat-screen-search-hits-wide-%1").arg(look.suffix),
                     takeSearchScreen(gallery, {760, 760}, look.chinese, query));
        // "xyz" occurs in none of the sample texts in either language, so one query serves for the
        // empty result in each look.
        gallery.save(QStringLiteral("chat-screen-search-none-%1").arg(look.suffix),
                     takeSearchScreen(gallery, {420, 760}, look.chinese, QStringLiteral("xyz")));
    });
}

} // namespace tovik::gallery
