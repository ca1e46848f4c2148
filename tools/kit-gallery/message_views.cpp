// The message views in every look: the six kinds of bubble (own text, incoming text, photo only,
// photo with reply and text, file only, file with text), the search rows with their skeleton,
// the message menu with its submenu, and the pinned banner. Media are plain placeholders until
// the media views exist.

#include "app/core/design/design_colors.h"
#include "app/l10n/current_l10n.h"
#include "app/widgets/avatar.h"
#include "app/widgets/message/message_bubble.h"
#include "app/widgets/message/message_menu.h"
#include "app/widgets/message/message_search_row.h"
#include "app/widgets/message/pinned_banner.h"
#include "app/widgets/tags.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tests/app/widgets/message/message_samples.h"
#include "tools/kit-gallery/gallery.h"
#include "vexo/src/navi/screen_stack.h"

#include <QApplication>
#include <QVBoxLayout>

#include <memory>

namespace tovik::gallery {
namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik::test;
using namespace std::chrono_literals;

// Draws message bubbles, search rows, the message menu and pinned banners in every look and saves
// a picture of each. Most pictures share one path: build a page in the current palette, add the
// widgets, measure their height, size the page to it, show and grab. The menu instead needs a
// screen stack, keyboard focus and frames of the gallery's time, so its steps must keep their
// order. Texts and colours are read while a picture is being made, so nothing built for one look
// may be kept for the next.
constexpr int kBubblePageWidth = 420;

// The language is read at the time of the call. A string made before the look changes would keep
// the old language.
QString say(const char* english, const char16_t* chinese) {
    return l10n().isChinese() ? QString::fromUtf16(chinese) : QString::fromUtf8(english);
}

// The colour is taken from the design palette at the time of the call. Widgets created with the
// page as parent are deleted with it.
std::unique_ptr<QWidget> scaffoldPage(QSize size) {
    auto window = std::make_unique<QWidget>();
    QPalette background = window->palette();
    background.setColor(QPalette::Window, designColors().palette().scaffold);
    window->setPalette(background);
    window->setAutoFillBackground(true);
    window->resize(size);
    return window;
}

// Text may take 327.6 and media 315 of the page's 420, so the bubble leaves room at the side. The
// status matters for the picture's delivery mark and is `seen` unless the caller says otherwise.
QImage bubblePicture(Message message, MessageStatus status = MessageStatus::seen) {
    auto bubble = std::make_unique<MessageBubble>(
        std::move(message), MessageBubble::Options{.ownUid = kSampleOwnUid,
                                                   .status = status,
                                                   .textMaxWidth = 0.78 * kBubblePageWidth,
                                                   .mediaMaxWidth = 0.75 * kBubblePageWidth});
    // The height of 100 is passing; the page is resized once the bubble has been measured.
    auto page = scaffoldPage({kBubblePageWidth, 100});
    auto* view = new MessageBubbleView(std::move(bubble), page.get());
    // Measured at 404, the page width less 8 on both sides, which is also the width it is then
    // given. A bubble 60 high makes a page 76 high.
    const int height = view->heightForWidth(kBubblePageWidth - 16);
    page->resize(kBubblePageWidth, height + 16);
    view->setGeometry(8, 8, kBubblePageWidth - 16, height);
    showActive(*page);
    return grabImage(*page);
}

// The message's text stays, so a message with text becomes media with a caption, and one with
// empty text becomes media alone.
Message withAsset(Message message, const Asset& asset) {
    message.content.asset = asset;
    return message;
}

void writeBubbles(Gallery& gallery, const QString& suffix) {
    // Takes the message by value, so that callers can move theirs in; it is used up by the call.
    const auto save = [&](const char* name, Message message,
                          MessageStatus status = MessageStatus::seen) {
        gallery.save(QStringLiteral("message-bubble-%1-%2").arg(QLatin1String(name), suffix),
                     bubblePicture(std::move(message), status));
    };
    Message own = sampleMessage(
        kSampleOwnUid,
        say("Sounds good! I'll bring the slides, see the draft at example.com/q3-plan",
            u"好的！我会带上幻灯片，草稿在 example.com/q3-plan"));
    const QString ownText = own.content.rich->text();
    // The link's start is searched for because the two languages put it at different places. Its
    // end is the end of the text, so both sentences must finish with the link.
    const int linkStart = static_cast<int>(ownText.indexOf(QStringLiteral("example.com")));
    // The visible text has no scheme, so the match carries the full address separately.
    own.content.rich =
        sampleRich(ownText, {UrlMatch{linkStart, static_cast<int>(ownText.size()),
                                      QStringLiteral("https://example.com/q3-plan")}});
    own.stamp = sampleStamp(9, 5, true);
    save("own-text", std::move(own));

    // The text holds a line break and literal <b> tags, so the picture shows how a bubble treats
    // both.
    Message incoming =
        sampleMessage(kSamplePeerUid,
                      say("Morning! Are we still on for the review at 10?\nI booked room <b>B</b>.",
                          u"早上好！十点的评审还照常吗？\n我订了 <b>B</b> 会议室。"));
    save("incoming-text", std::move(incoming));

    save("photo-only",
         withAsset(sampleMessage(kSampleOwnUid, {}), sampleAsset(AssetType::photo, 1200, 900)),
         MessageStatus::delivered);

    Message photoReply =
        withAsset(sampleMessage(kSamplePeerUid, say("This is the view from the office today",
                                                    u"今天办公室窗外的景色")),
                  sampleAsset(AssetType::photo, 1080, 720));
    photoReply.reply = sampleReply(41, say("How is the weather there?", u"那边天气怎么样？"));
    // The quoted sender is replaced by the own user, so this is the peer answering one of one's
    // own messages. The reply has to be set first, since the sender is written into it, and the
    // brand colour comes from the current look.
    photoReply.reply->sender = sampleMember(kSampleOwnUid, QStringLiteral("Me"),
                                            {.color = designColors().palette().brand});
    save("photo-reply-text", std::move(photoReply));

    // Own bubbles appear with different statuses over the set: this one `sent`, the photo
    // `delivered`, the text `seen`.
    save("file-only",
         withAsset(sampleMessage(kSampleOwnUid, {}),
                   sampleAsset(AssetType::file, 0, 0, QStringLiteral("q3-report.pdf"))),
         MessageStatus::sent);

    save("file-text",
         withAsset(sampleMessage(kSamplePeerUid,
                                 say("Here are the numbers for March", u"这是三月份的数据")),
                   sampleAsset(AssetType::file, 0, 0, QStringLiteral("march-numbers.xlsx"))));
}

// The three rows cover a plain sender without a tag, the own user and a bot with its tag; the
// skeleton row follows them in the same column.
QImage searchRows(Gallery& gallery, int width) {
    auto page = scaffoldPage({width, 300});
    auto* column = new QVBoxLayout(page.get());
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    const auto add = [&](const QString& name, QWidget* tag, const QString& snippet,
                         const QString& query) {
        TovikAvatar::Settings avatar;
        avatar.side = 36;
        avatar.name = name;
        // The length of the name serves as uid, so "Lin Wei" gives 7 and "Helper" gives 6. It is
        // stable from run to run, and names of different length get different ids.
        avatar.uid = static_cast<std::int64_t>(name.size());
        auto* row =
            new MessageSearchRow(new TovikAvatar(avatar), name, tag, QStringLiteral("09:05"),
                                 snippet, searchMatches(snippet, query), {});
        column->addWidget(row);
    };
    // Query and snippets come from the same call, so they are in the same language and the query
    // occurs in each snippet.
    const QString query = say("budget", u"预算");
    add(QStringLiteral("Lin Wei"), nullptr,
        say("The budget for the spring campaign is ready", u"春季活动的预算已经准备好了"), query);
    // The match comes at the end of a long sentence, so the row has to deal with a hit that plain
    // cutting at the right edge could hide.
    add(l10n().you(), nullptr,
        say("We talked about many things over the long weekend and finally the budget came up",
            u"周末我们聊了很多事情，从旅行计划到新办公室的装修，最后才谈到预算的问题"),
        query);
    // The word occurs twice here, so one snippet has more than one place to mark.
    add(QStringLiteral("Helper"), new BotTag(l10n()),
        say("Budget report: the budget is 12% under plan", u"预算报告：预算比计划低百分之十二"),
        query);
    column->addWidget(MessageSearchRow::skeleton());
    column->addStretch(1);
    // The 20 extra pixels go to the stretch at the end and leave the rows at their own height.
    page->resize(width, column->sizeHint().height() + 20);
    showActive(*page);
    runFrames(gallery.time(), 1s);
    return grabImage(*page);
}

class MessageGalleryHome final : public vexo::Screen {
public:
    // A child widget doesn't fill its background by itself in Qt, hence autoFillBackground;
    // without it the palette's colour would not be painted. The parent owns the widget.
    QWidget* buildPresenter(QWidget* parent) override {
        auto* home = new QWidget(parent);
        home->setAutoFillBackground(true);
        QPalette background = home->palette();
        background.setColor(QPalette::Window, designColors().palette().scaffold);
        home->setPalette(background);
        return home;
    }
};

// `at` is in window coordinates. The menu is opened there, driven by keys to its submenu, grabbed,
// and then taken off the stack again before the window goes away.
QImage menuPicture(Gallery& gallery, QPoint at) {
    MenuLevel deleteLevel;
    deleteLevel.actions = {
        MenuAction{.label = l10n().deleteForMe(), .onTap = [] {}, .danger = true},
        MenuAction{.label = l10n().deleteForEveryone(), .onTap = [] {}, .danger = true},
    };
    MenuLevel root;
    // Delete must stay the last of these seven entries, as the key presses below count on it. The
    // last two entries carry group 1, which sets them apart from the five before them.
    root.actions = {
        MenuAction{
            .icon = DesignIcons::reply, .label = l10n().messageReplyAction(), .onTap = [] {}},
        MenuAction{.icon = DesignIcons::copy,
                   .label = l10n().messageCopyAction(),
                   .onTap = [] {},
                   .shortcut = QKeySequence(QStringLiteral("Ctrl+C"))},
        MenuAction{.icon = DesignIcons::link, .label = l10n().copyLinkAction(), .onTap = [] {}},
        MenuAction{
            .icon = DesignIcons::forward, .label = l10n().messageForwardAction(), .onTap = [] {}},
        MenuAction{.icon = DesignIcons::pin, .label = l10n().messagePinAction(), .onTap = [] {}},
        MenuAction{.icon = DesignIcons::select,
                   .label = l10n().messageSelectAction(),
                   .onTap = [] {},
                   .group = 1},
        MenuAction{.icon = DesignIcons::trash,
                   .label = l10n().deleteAction(),
                   .submenu = std::make_shared<const MenuLevel>(deleteLevel),
                   .danger = true,
                   .group = 1},
    };
    QWidget window;
    window.resize(760, 420);
    auto home = std::make_shared<MessageGalleryHome>();
    auto* stack = new vexo::ScreenStack({.home = home}, &window);
    stack->setGeometry(window.rect());
    // Shown before the menu is made, because mapToGlobal needs the window's place on the screen,
    // and the keys below need an active window.
    showActive(window);
    auto menu = std::make_shared<MessageMenu>(root, window.mapToGlobal(at));
    // The same home screen is passed again, with the menu now above it.
    stack->setConfiguration({.home = home, .stack = {menu}});
    // The menu needs these frames and events to open and take the focus; the keys below go to
    // whatever widget has it, and there must be one.
    runFrames(gallery.time(), 200ms);
    QApplication::processEvents();
    // Keyboard down to "Delete" and open its submenu.
    for (int i = 0; i < 7; ++i) {
        key(*QApplication::focusWidget(), Qt::Key_Down);
    }
    key(*QApplication::focusWidget(), Qt::Key_Right);
    runFrames(gallery.time(), 200ms);
    QImage image = grabImage(window);
    // The menu is popped and dropped from the configuration, and then gets 200 ms to close while
    // the stack still exists.
    menu->pop();
    stack->setConfiguration({.home = home});
    runFrames(gallery.time(), 200ms);
    return image;
}

// Two banners, one quoting text and one quoting a file, are placed under each other in a page 360
// or 720 wide.
QImage bannerPicture(bool wide) {
    auto page = scaffoldPage({wide ? 720 : 360, 120});
    QuotedContent text{say("Team lunch moved to Friday 12:30, same place as last time",
                           u"团队午餐改到周五 12:30，地点和上次一样"),
                       {},
                       false,
                       {}};
    auto* banner = new PinnedBanner(text, Phrase(&AppLocalizations::viewAllPins), {}, page.get());
    // Set before the height is asked for, so that the banner is measured in the layout it will be
    // shown in.
    banner->setWideLayout(wide);
    banner->setGeometry(0, 0, page->width(), banner->heightForWidth(page->width()));
    QuotedContent file{QStringLiteral("q3-report.pdf"), {}, true, {}};
    auto* second = new PinnedBanner(file, Phrase(&AppLocalizations::viewAllPins), {}, page.get());
    second->setWideLayout(wide);
    second->setGeometry(0, banner->height() + 12, page->width(),
                        second->heightForWidth(page->width()));
    // QRect::bottom() is the last row inside, one less than top plus height, so 13 leaves 12
    // pixels below. With banners 50 high, the second starts at 62, its bottom is 111 and the page
    // becomes 124 high.
    page->resize(page->width(), second->geometry().bottom() + 13);
    showActive(*page);
    return grabImage(*page);
}

} // namespace TOVIK_UNITY_ID
} // namespace

void writeMessageViews(Gallery& gallery) {
    using namespace TOVIK_UNITY_ID;
    forEachLook([&](const PictureLook& look) {
        writeBubbles(gallery, look.suffix);
        gallery.save(QStringLiteral("message-search-rows-narrow-%1").arg(look.suffix),
                     searchRows(gallery, 360));
        gallery.save(QStringLiteral("message-search-rows-wide-%1").arg(look.suffix),
                     searchRows(gallery, 640));
        gallery.save(QStringLiteral("message-menu-%1").arg(look.suffix),
                     menuPicture(gallery, QPoint(200, 60)));
        // In the window of 760 by 420 this point leaves 60 pixels to the right and 20 below, so
        // the menu has to find its place near a corner.
        gallery.save(QStringLiteral("message-menu-edge-%1").arg(look.suffix),
                     menuPicture(gallery, QPoint(700, 400)));
        gallery.save(QStringLiteral("pinned-banner-narrow-%1").arg(look.suffix),
                     bannerPicture(false));
        gallery.save(QStringLiteral("pinned-banner-wide-%1").arg(look.suffix), bannerPicture(true));
    });
}

} // namespace tovik::gallery
