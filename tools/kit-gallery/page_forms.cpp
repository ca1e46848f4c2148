// The people and group forms on a wide window, as centred modals over the page they were
// opened from; pages scrolled with the desktop scrollbar showing; and the member grid's
// shimmering placeholder while the roster loads.

#include "app/core/design/design_colors.h"
#include "app/l10n/current_l10n.h"
#include "app/pages/groups/add_members_page.h"
#include "app/pages/groups/create_group_page.h"
#include "app/pages/groups/edit_group_name_page.h"
#include "app/pages/groups/group_detail_page.h"
#include "app/pages/groups/group_members_page.h"
#include "app/pages/people/add_friend_page.h"
#include "app/pages/people/profile_page.h"
#include "app/widgets/page_scroll_body.h"
#include "app/widgets/search_field.h"
#include "tests/app/pages/groups/fake_groups_account.h"
#include "tests/app/pages/people/fake_people_account.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tools/kit-gallery/gallery.h"
#include "vexo/src/anim/curves.h"
#include "vexo/src/navi/screen_stack.h"

#include <QTest>

#include <functional>
#include <memory>

namespace tovik::gallery {
namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik::test;
using namespace std::chrono_literals;

// Takes pictures of the people and group pages over fake accounts, for every look. The forms go
// through takeWideForm, which settles a page in a screen stack, pushes the form over it,
// optionally fills it in, and grabs. The scrolled pages and the loading roster are built straight
// into a narrow window without a stack. Accounts are made anew for each look, and the contexts
// share ownership of them through their lambdas. Windows are local to a shot, so screens are
// popped and held work is released before they go.
constexpr std::int64_t kFormShotGid = 7300;

// The username is the nickname in lower case without its spaces; other characters such as a hyphen
// stay.
proto::User formShotUser(std::int64_t uid, const char* nickname, proto::UserType type) {
    proto::User user;
    user.setUid(static_cast<std::int32_t>(uid));
    user.setNickname(QString::fromUtf8(nickname));
    user.setUsername(QString::fromUtf8(nickname).toLower().remove(QLatin1Char(' ')));
    user.setType(type);
    return user;
}

// An owner with ten contacts in a group of all of them, so that lists scroll.
std::shared_ptr<FakeGroupsAccount> formShotGroups() {
    auto account = std::make_shared<FakeGroupsAccount>();
    account->self = 1;
    account->isStaff = true;
    const char* names[] = {"Alice Wong",     "Bob",  "Carol Chen", "Dave",
                           "Tovik News",     "Erin", "Frank Li",   "Grace Hopper-Smith",
                           "Heidi Nakamura", "Ivan", "Judy"};
    proto::Group group;
    group.setGid(static_cast<std::int32_t>(kFormShotGid));
    group.setName(QStringLiteral("Weekend Hikers"));
    group.setOwnerUid(1);
    group.setMemberUpdated(11);
    // The bound must match the number of names above. Index i becomes uid i + 1, so index 0 is the
    // account's own user and the group's owner, and index 4 is uid 5, the one user of type admin.
    for (int i = 0; i < 11; ++i) {
        const std::int64_t uid = i + 1;
        account->users[uid] =
            formShotUser(uid, names[i], i == 4 ? proto::UserType::admin : proto::UserType::normal);
        // The own user is left out of the contacts but not of the roster: ten contacts, eleven
        // members.
        if (uid != 1) {
            account->contactUids.push_back(uid);
        }
        proto::GroupMember member;
        member.setUid(static_cast<std::int32_t>(uid));
        member.setRole(uid == 1 ? proto::GroupMemberRole::owner : proto::GroupMemberRole::normal);
        account->listed.push_back(member);
    }
    account->groups[kFormShotGid] = group;
    return account;
}

// The lambda holds the account by shared pointer, so it lives as long as a page keeps the context.
// `push` shows nothing and just returns the screen's result state, and `tell` drops its message,
// so a tap or an error can't change the picture.
GroupsContext formShotGroupsContext(std::shared_ptr<FakeGroupsAccount> account) {
    GroupsContext context;
    context.account = [account] { return account; };
    context.push = [](vexo::ScreenPtr screen) { return screen->resultState(); };
    context.tell = [](auto) {};
    return context;
}

PeopleContext formShotPeopleContext() {
    auto account = std::make_shared<FakePeopleAccount>();
    account->isStaff = true;
    account->users[5] = formShotUser(5, "Tovik News", proto::UserType::admin);
    account->users[5].setBio(QStringLiteral("Release notes and tips."));
    // Copied after the bio is set, so the search answer includes it. Changing the user later would
    // not change the answer.
    account->answer = account->users[5];
    PeopleContext context;
    context.account = [account] { return account; };
    context.push = [](vexo::ScreenPtr screen) { return screen->resultState(); };
    context.tell = [](auto) {};
    return context;
}

// Handling one event can queue another, hence several rounds before the frames. The last round
// takes what the frames themselves have queued.
void settleFormShot(Gallery& gallery) {
    for (int i = 0; i < 4; ++i) {
        QApplication::processEvents();
    }
    runFrames(gallery.time(), 1s);
    QApplication::processEvents();
}

// `form` pushed over `under` in a wide window, `prepare` run on the window once it shows.
QImage takeWideForm(Gallery& gallery, vexo::ScreenPtr under, vexo::ScreenPtr form,
                    const std::function<void(QWidget&)>& prepare = {}) {
    QWidget window;
    window.resize(1200, 760);
    auto* stack = new vexo::ScreenStack({.home = under}, &window);
    stack->setGeometry(window.rect());
    showActive(window);
    // The page below comes to rest before the form is pushed, so its own loading doesn't mix with
    // the form's entry.
    settleFormShot(gallery);
    stack->setConfiguration({.home = under, .stack = {form}});
    settleFormShot(gallery);
    // Runs after the form has settled, because the callbacks look up its widgets in the window. A
    // second settle lets their input take effect before the grab.
    if (prepare) {
        prepare(window);
        settleFormShot(gallery);
    }
    QImage image = grabImage(window);
    // The form is popped and removed from the configuration, then gets time to leave while the
    // window and stack still exist.
    form->pop();
    stack->setConfiguration({.home = under});
    settleFormShot(gallery);
    return image;
}

// A narrow page scrolled down by `offset`, taken while its scrollbar thumb shows.
QImage takeScrolledPage(Gallery& gallery, const vexo::ScreenPtr& screen, double offset) {
    QWidget window;
    window.resize(420, 700);
    screen->buildPresenter(&window)->setGeometry(window.rect());
    showActive(window);
    settleFormShot(gallery);
    // A page without a scroll body is grabbed unscrolled. The offset is capped, so asking for 220
    // where 150 is the most scrolls to 150.
    if (auto* body = window.findChild<PageScrollBody*>()) {
        body->position().animateTo(std::min(offset, body->maxOffset()),
                                   std::chrono::milliseconds(200), vexo::Curves::easeOut);
        // 300 ms covers the 200 ms motion with little to spare. The full settle with its further
        // second is not used here, as the thumb has to be still in sight.
        runFrames(gallery.time(), 300ms);
    }
    QApplication::processEvents();
    return grabImage(window);
}

void writeFormShots(Gallery& gallery, const QString& suffix) {
    auto owner = formShotGroups();
    const GroupsContext context = formShotGroupsContext(owner);
    // A copy, so the pages get the group as it is now, whatever happens to the account's own
    // entry.
    const proto::Group group = owner->groups[kFormShotGid];
    // Makes a new page per call: each shot puts it into a window of its own, and a page isn't
    // carried from one window to another.
    auto detail = [&] { return std::make_shared<GroupDetailPage>(context, group); };

    gallery.save(QStringLiteral("forms-wide-create-group-%1").arg(suffix),
                 takeWideForm(gallery, detail(), std::make_shared<CreateGroupScreen>(context),
                              [](QWidget& window) {
                                  if (auto* view = window.findChild<CreateGroupView*>()) {
                                      // The name is typed as key events into the real field, so it
                                      // passes through the same input handling as a user's typing;
                                      // the contact is chosen through the model.
                                      QTest::keyClicks(&view->nameField().input(),
                                                       QStringLiteral("Book club"));
                                      view->model().toggle(3);
                                  }
                              }));
    gallery.save(
        QStringLiteral("forms-wide-edit-group-name-%1").arg(suffix),
        takeWideForm(gallery, detail(), std::make_shared<EditGroupNamePage>(context, group)));
    // The set names uids 1 and 2, the owner and the first contact, although the fake's roster
    // lists all eleven.
    gallery.save(QStringLiteral("forms-wide-add-members-%1").arg(suffix),
                 takeWideForm(gallery, detail(),
                              std::make_shared<AddMembersScreen>(context, kFormShotGid,
                                                                 std::set<std::int64_t>{1, 2})));
    const PeopleContext people = formShotPeopleContext();
    // The uid must be 5, the one user the people account holds.
    gallery.save(QStringLiteral("forms-wide-profile-%1").arg(suffix),
                 takeWideForm(gallery, detail(), std::make_shared<ProfilePage>(people, 5)));
    gallery.save(QStringLiteral("forms-wide-add-friend-%1").arg(suffix),
                 takeWideForm(gallery, detail(), std::make_shared<AddFriendPage>(people),
                              [](QWidget& window) {
                                  // Found by object name, so that another search field in the
                                  // window isn't taken by mistake. Return after the text submits
                                  // the query to the fake account, whose answer is prepared above.
                                  if (auto* field = window.findChild<SearchField*>(
                                          QStringLiteral("add-friend-search"))) {
                                      QTest::keyClicks(&field->input(), QStringLiteral("news"));
                                      key(field->input(), Qt::Key_Return);
                                  }
                              }));

    gallery.save(QStringLiteral("pages-scrolled-group-detail-%1").arg(suffix),
                 takeScrolledPage(gallery, detail(), 220));
    gallery.save(
        QStringLiteral("pages-scrolled-group-members-%1").arg(suffix),
        takeScrolledPage(gallery, std::make_shared<GroupMemberPage>(context, kFormShotGid), 160));

    // The roster still loading: the grid placeholder mid-sweep.
    auto loading = formShotGroups();
    Gate hold;
    // Set before the page is built, so that the page's request for the roster meets the closed
    // gate. A separate account keeps the hold away from the other shots.
    loading->listHold = &hold;
    QWidget window;
    window.resize(420, 700);
    auto page = std::make_shared<GroupDetailPage>(formShotGroupsContext(loading),
                                                  loading->groups[kFormShotGid]);
    page->buildPresenter(&window)->setGeometry(window.rect());
    showActive(window);
    settleFormShot(gallery);
    // Adds half a second to the second run by the settle, so the grab comes about 1.5 s into the
    // loading.
    runFrames(gallery.time(), 500ms);
    gallery.save(QStringLiteral("groups-detail-loading-%1").arg(suffix), grabImage(window));
    // Opened while the gate, window and page are all still alive, so the held request can finish
    // in the event round that follows instead of waiting on a gate that is gone.
    hold.open();
    QApplication::processEvents();
}

} // namespace TOVIK_UNITY_ID
} // namespace

void writePageForms(Gallery& gallery) {
    using namespace TOVIK_UNITY_ID;
    forEachLook([&](const PictureLook& look) { writeFormShots(gallery, look.suffix); });
}

} // namespace tovik::gallery
