// The contacts panel of a staff account (with "Create Group", official marks and member counts),
// of a customer whose contacts are all ordinary (the empty state), and a search; the forward
// picker with chats and without any; the chat peek open over a screen. The accounts behind them
// are fakes that answer at once.

#include "app/core/design/design_colors.h"
#include "app/l10n/current_l10n.h"
#include "app/pages/contacts/contacts_panel.h"
#include "app/pages/forward/forward_picker_page.h"
#include "app/pages/peek/chat_peek_view.h"
#include "app/widgets/search_field.h"
#include "tests/app/pages/contacts/fake_contacts_session.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tests/app/widgets/message/message_samples.h"
#include "tools/kit-gallery/gallery.h"
#include "vexo/src/navi/screen_stack.h"

#include <QLineEdit>
#include <QPainter>
#include <QTest>

#include <functional>
#include <memory>

namespace tovik::gallery {
namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik::test;
using namespace std::chrono_literals;

// Opens the contacts panel, the forward picker and the chat peek on fake sessions that answer from
// fixed lists, and grabs each one after its frames have run. The sessions are filled before the
// widgets are built, so no loading state has to be waited for. Staff and customer accounts come
// from one table: for the customer, the ordinary people other than Alice are left out and the
// official marks are cleared, which leaves three contacts that all count as ordinary. The exported
// function goes through the shots in each look.
std::unique_ptr<FakeContactsSession> galleryContacts(bool staff) {
    auto session = std::make_unique<FakeContactsSession>();
    session->isStaff = staff;
    const struct {
        std::int64_t uid;
        const char* nickname;
        const char* username;
        bool official;
    } people[] = {
        {5120, "Help Desk", "helpdesk", true}, {10042, "Alice Wong", "alice", false},
        {10077, "王小明", "xiaoming", false},  {10103, "Bruno Costa", "bruno", false},
        {10219, "Sales Team", "sales", true},  {10388, "Chen Jie", "chenjie", false},
    };
    for (const auto& person : people) {
        if (!staff && !person.official && person.uid != 10042) {
            continue;
        }
        session->contactList.push_back(contactOf(person.uid, QString::fromUtf8(person.nickname),
                                                 QString::fromUtf8(person.username),
                                                 staff ? person.official : false));
    }
    session->groupList = {{301, QStringLiteral("Launch Crew"), 1, {}},
                          {302, QStringLiteral("产品讨论组"), 1, {}},
                          {303, QStringLiteral("Night Shift"), 1, {}}};
    session->instantMembers = 12;
    return session;
}

// One variant of the contacts picture. The name becomes part of the file name, and an empty query
// means that no search is made.
struct ContactsShot {
    QString name;
    bool staff = true;
    QString query;
};

QImage takeContacts(Gallery& gallery, const ContactsShot& shot, bool wide) {
    QWidget window;
    window.resize(wide ? QSize(1100, 760) : QSize(420, 820));
    // The panel takes over the session and belongs to the window, so both go when the window does.
    auto* panel = new ContactsPanel(galleryContacts(shot.staff), {}, &window);
    // In the wide shot the panel is a column 340 pixels wide at the left; the rest of the window
    // is painted in after the grab.
    panel->setGeometry(wide ? QRect(0, 0, 340, window.height()) : window.rect());
    if (wide) {
        // Marks uid 10042 as the open detail. That contact is in the staff list as well as the
        // customer's, so a row exists for it in either case.
        panel->setShownDetail(ContactsDetail{ContactsDetail::Kind::profile, 10042});
    }
    showActive(window);
    QApplication::processEvents();
    // Lays out at once, so that the search field is looked up in a finished panel.
    panel->layOutNow();
    // The panel may have no search field; the query is then left out altogether, not sent to the
    // model alone.
    if (!shot.query.isEmpty() && panel->searchField()) {
        // Setting the field's text reports nothing: the query goes to the list as typing would.
        panel->searchField()->setText(shot.query);
        panel->model().setQuery(shot.query);
        // The query changes the rows, so they are laid out again before the frames run.
        panel->layOutNow();
    }
    runFrames(gallery.time(), 1s);
    if (!wide) {
        return grabImage(window);
    }
    QImage image = grabImage(window);
    QPainter painter(&image);
    // No detail pane is built, so its ground is painted into the image: the divider at x = 340
    // and, in an image 1100 wide, 759 columns of scaffold colour from x = 341.
    painter.fillRect(QRect(340, 0, 1, image.height()), designColors().palette().divider);
    painter.fillRect(QRect(341, 0, image.width() - 341, image.height()),
                     designColors().palette().scaffold);
    return image;
}

// Always says it is current and returns a copy of the list, so the list has to be filled before
// the picker reads it.
class GalleryForwardSession final : public ForwardSession {
public:
    bool current() const override { return true; }
    std::vector<ForwardTarget> targets() const override { return chats; }
    std::vector<ForwardTarget> chats;
};

// Without chats the session's list stays empty, which brings up the picker's empty state.
QImage takeForward(Gallery& gallery, bool withChats) {
    auto session = std::make_shared<GalleryForwardSession>();
    if (withChats) {
        const struct {
            const char* id;
            const char* title;
            std::int64_t key;
            bool official;
            bool bot;
        } chats[] = {
            {"p1", "Alice Wong", 10042, false, false}, {"g1", "Launch Crew", 301, false, false},
            {"p2", "Help Desk", 5120, true, false},    {"g2", "产品讨论组", 302, false, false},
            {"p3", "王小明", 10077, false, false},     {"b1", "Order Bot", 9001, false, true},
        };
        for (const auto& chat : chats) {
            // The bot flag is passed before the official one, the other way round from the table's
            // columns. Both are plain booleans, so a swap would compile and mark the wrong chats.
            session->chats.push_back({QString::fromUtf8(chat.id), QString::fromUtf8(chat.title),
                                      chat.key, std::nullopt, chat.bot, chat.official});
        }
    }
    QWidget window;
    window.resize(720, 760);
    // A plain ground in the scaffold colour for the picker to open over. It is made before the
    // picker's presenter and so lies beneath it, as later siblings are stacked on top.
    auto* under = new QWidget(&window);
    under->setGeometry(window.rect());
    under->setAutoFillBackground(true);
    QPalette palette = under->palette();
    palette.setColor(QPalette::Window, designColors().palette().scaffold);
    under->setPalette(palette);
    auto picker = std::make_shared<ForwardPickerPage>(session);
    QWidget* presenter = picker->buildPresenter(&window);
    presenter->setGeometry(window.rect());
    showActive(window);
    QApplication::processEvents();
    runFrames(gallery.time(), 1s);
    return grabImage(window);
}

// Serves fixed entries to the peek. Sending does nothing, so the list never changes while the
// picture is taken.
class GalleryPeekSession final : public ChatPeekSession {
public:
    vexo::Emitter& changes() override { return changed; }
    bool current() const override { return true; }
    std::int64_t ownUid() const override { return kSampleOwnUid; }
    std::vector<PeekEntry> entries(const AppLocalizations&) override { return shown; }
    void send(const QString&, std::vector<proto::TextEntity>) override {}

    // Handed out by reference, so the session must outlive the view that listens to it.
    vexo::PublicEmitter changed;
    std::vector<PeekEntry> shown;
};

// The session is declared before the window, so the view, a child of the window, is destroyed
// while the session still exists.
QImage takePeek(Gallery& gallery, bool chinese) {
    GalleryPeekSession session;
    const char16_t* english[] = {u"Is the order still on its way?", u"Yes, it left the depot.",
                                 u"It should arrive tomorrow morning.", u"Great, thank you!"};
    const char16_t* mandarin[] = {u"订单还在路上吗？", u"是的，已经从仓库发出。",
                                  u"应该明天上午送到。", u"太好了，谢谢！"};
    for (int i = 0; i < 4; ++i) {
        PeekEntry entry;
        entry.key = 10 + i;
        // The first and last messages come from the peer and the two between from the account
        // itself, so both sides of the talk are seen.
        entry.message = sampleMessage(i == 0 || i == 3 ? kSamplePeerUid : kSampleOwnUid,
                                      QString::fromUtf16(chinese ? mandarin[i] : english[i]));
        // The message gets the same number as its entry's key, from 10 to 13, so the two agree.
        entry.message->id = 10 + i;
        entry.timeMs = entry.message->stamp.timestamp;
        // Inserting at the front turns the order round: the texts are listed oldest first, but the
        // entries end up as 13, 12, 11, 10.
        session.shown.insert(session.shown.begin(), entry);
    }
    QWidget window;
    window.resize(420, 760);
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, designColors().palette().scaffold);
    window.setPalette(palette);
    auto* peek =
        new ChatPeekView(session, {QStringLiteral("Lin"), QRectF(10, 8, 400, 72), {}, {}}, &window);
    peek->setGeometry(window.rect());
    showActive(window);
    QApplication::processEvents();
    runFrames(gallery.time(), 1s);
    QApplication::processEvents();
    return grabImage(window);
}

} // namespace TOVIK_UNITY_ID
} // namespace

void writeContactsScreens(Gallery& gallery) {
    using namespace TOVIK_UNITY_ID;
    // The staff shot must stay first, as the wide picture below takes it by index. Of the sample
    // uids only 5120 contains the query "12", and the fake member count is 12 too.
    const std::vector<ContactsShot> shots{
        {QStringLiteral("staff"), true, {}},
        {QStringLiteral("customer"), false, {}},
        {QStringLiteral("search"), true, QStringLiteral("12")},
    };
    // Saves seven pictures for each look: three narrow contacts shots, the wide one, two of the
    // picker and the peek.
    forEachLook([&](const PictureLook& look) {
        for (const ContactsShot& shot : shots) {
            gallery.save(QStringLiteral("contacts-%1-%2").arg(shot.name, look.suffix),
                         takeContacts(gallery, shot, false));
        }
        gallery.save(QStringLiteral("contacts-staff-wide-%1").arg(look.suffix),
                     takeContacts(gallery, shots[0], true));
        gallery.save(QStringLiteral("forward-picker-%1").arg(look.suffix),
                     takeForward(gallery, true));
        gallery.save(QStringLiteral("forward-picker-empty-%1").arg(look.suffix),
                     takeForward(gallery, false));
        // The language is passed on because the peek's messages have two versions; the names in
        // the contacts and forward lists are the same in both.
        gallery.save(QStringLiteral("chat-peek-%1").arg(look.suffix),
                     takePeek(gallery, look.chinese));
    });
}

} // namespace tovik::gallery
