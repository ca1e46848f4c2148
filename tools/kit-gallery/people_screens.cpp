// The people and group screens, narrow: a profile, the add-friend search with a result and
// with none, the create-group form, a group's details for its owner and for a member from whom
// the list is hidden, the member list, adding members, renaming and the disband question. The
// accounts behind them are fakes that answer at once.

#include "app/core/design/design_colors.h"
#include "app/l10n/current_l10n.h"
#include "app/net/rpc_exceptions.h"
#include "app/pages/groups/add_members_page.h"
#include "app/pages/groups/create_group_page.h"
#include "app/pages/groups/edit_group_name_page.h"
#include "app/pages/groups/group_detail_page.h"
#include "app/pages/groups/group_members_page.h"
#include "app/pages/people/add_friend_page.h"
#include "app/pages/people/profile_page.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/search_field.h"
#include "app/widgets/text_field.h"
#include "tests/app/pages/groups/fake_groups_account.h"
#include "tests/app/pages/people/fake_people_account.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tools/kit-gallery/gallery.h"
#include "vexo/src/navi/screen_stack.h"

#include <QLineEdit>
#include <QTest>

#include <functional>
#include <memory>

namespace tovik::gallery {
namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik::test;
using namespace std::chrono_literals;

// Fills fake accounts, builds each people or group page over them in a window of its own and saves
// the picture under a name ending in the look's suffix. A builder fills the account, a context
// function wraps it in the callbacks a page takes, and the shot function shows the page, lets it
// settle and grabs it. Accounts are shared between shots of one look and the answer to a search is
// changed in between, so the order of the shots matters. This id keys the group, its dialog and
// the pages that open it.
constexpr std::int64_t kPeopleShotGid = 5120;

// The username is the nickname in lower case with its spaces kept, so "Carol Chen" becomes "carol
// chen". The uid is narrowed to 32 bits, which the small numbers used here fit.
proto::User peopleShotUser(std::int64_t uid, const char* nickname, proto::UserType type,
                           const char* bio = "") {
    proto::User user;
    user.setUid(static_cast<std::int32_t>(uid));
    user.setNickname(QString::fromUtf8(nickname));
    user.setUsername(QString::fromUtf8(nickname).toLower());
    user.setType(type);
    user.setBio(QString::fromUtf8(bio));
    return user;
}

// Carries a uid and a role but no name. The nickname for the same uid sits in the account's user
// map, so a listed member needs an entry there too.
proto::GroupMember peopleShotMember(std::int64_t uid, proto::GroupMemberRole role) {
    proto::GroupMember member;
    member.setUid(static_cast<std::int32_t>(uid));
    member.setRole(role);
    return member;
}

// Alice (owner, staff) with five contacts, one group of six that hides its members.
std::shared_ptr<FakeGroupsAccount> peopleShotGroups(std::int64_t self) {
    auto account = std::make_shared<FakeGroupsAccount>();
    account->self = self;
    // Tied to uid 1, the owner of the group below: the account made for uid 1 is staff, the one
    // made for uid 3 is not.
    account->isStaff = self == 1;
    const char* names[] = {"Alice Wong", "Bob", "Carol Chen", "Dave", "Tovik News", "Erin"};
    // The bound must match the number of names. Uids start at 1, so index 4, the one admin user,
    // becomes uid 5.
    for (int i = 0; i < 6; ++i) {
        const std::int64_t uid = i + 1;
        account->users[uid] = peopleShotUser(
            uid, names[i], i == 4 ? proto::UserType::admin : proto::UserType::normal);
        // An account is not its own contact: self 1 gets contacts 2 to 6, self 3 gets 1, 2, 4, 5
        // and 6.
        if (uid != self) {
            account->contactUids.push_back(uid);
        }
    }
    proto::Group group;
    group.setGid(static_cast<std::int32_t>(kPeopleShotGid));
    group.setName(QStringLiteral("Tea Room"));
    // Must agree with the owner role given to uid 1 in the member list below.
    group.setOwnerUid(1);
    group.setHideMembers(true);
    group.setMemberUpdated(7);
    account->groups[kPeopleShotGid] = group;
    // The number in this dialog id is written out by hand and has to change together with the
    // group id constant.
    account->dialogs[kPeopleShotGid] = QStringLiteral("G-5120");
    account->listed = {peopleShotMember(1, proto::GroupMemberRole::owner),
                       peopleShotMember(2, proto::GroupMemberRole::admin),
                       peopleShotMember(3, proto::GroupMemberRole::normal),
                       peopleShotMember(4, proto::GroupMemberRole::normal),
                       peopleShotMember(5, proto::GroupMemberRole::normal),
                       peopleShotMember(6, proto::GroupMemberRole::normal)};
    return account;
}

// The account callback holds a shared pointer, so the account lives as long as a copy of this
// context does. Pushing hands back the screen's result state without showing the screen, and
// messages are dropped, so nothing a page does here can put another screen over it.
GroupsContext peopleShotGroupsContext(std::shared_ptr<FakeGroupsAccount> account) {
    GroupsContext context;
    context.account = [account] { return account; };
    context.push = [](vexo::ScreenPtr screen) { return screen->resultState(); };
    context.tell = [](auto) {};
    return context;
}

// Holds one stranger and one contact: uid 5 is known to the account but not in its contacts, uid 3
// is in both. The search answer is left unset here; the caller sets it before the shot that needs
// it.
std::shared_ptr<FakePeopleAccount> peopleShotPeople() {
    auto account = std::make_shared<FakePeopleAccount>();
    account->isStaff = true;
    account->users[5] =
        peopleShotUser(5, "Tovik News", proto::UserType::admin, "Release notes and tips.");
    account->users[3] = peopleShotUser(3, "Carol Chen", proto::UserType::normal);
    account->contacts = {3};
    return account;
}

PeopleContext peopleShotPeopleContext(std::shared_ptr<FakePeopleAccount> account) {
    PeopleContext context;
    context.account = [account] { return account; };
    context.push = [](vexo::ScreenPtr screen) { return screen->resultState(); };
    context.tell = [](auto) {};
    return context;
}

// The passes over the event loop come first, so that queued work, and work it queues in turn,
// reaches the page before the clock moves. Then a second of gallery time plays the animations, and
// a last pass takes in what those frames posted.
void settlePeopleShot(Gallery& gallery) {
    for (int i = 0; i < 4; ++i) {
        QApplication::processEvents();
    }
    runFrames(gallery.time(), 1s);
    QApplication::processEvents();
}

// The screen built into a window of its own, `prepare` run on it once it shows.
QImage takePeopleShot(Gallery& gallery, const vexo::ScreenPtr& screen,
                      const std::function<void(QWidget&)>& prepare = {}) {
    // Local to the shot, so the page's widgets go when it returns; the image is grabbed before
    // that.
    QWidget window;
    window.resize(420, 820);
    screen->buildPresenter(&window)->setGeometry(window.rect());
    showActive(window);
    settlePeopleShot(gallery);
    // Runs after the first settling because it looks up child widgets and types into them, which
    // needs a page that is built and shown. Whatever it sets off gets a settling of its own before
    // the picture.
    if (prepare) {
        prepare(window);
        settlePeopleShot(gallery);
    }
    return grabImage(window);
}

// A question over the page it was asked from.
QImage takePeopleQuestion(Gallery& gallery, vexo::ScreenPtr under, vexo::ScreenPtr question) {
    // Works in two stages: the page is shown and settled alone, then the question joins the stack
    // above the same page object. That way the picture shows a finished page underneath.
    QWidget window;
    window.resize(420, 820);
    auto* stack = new vexo::ScreenStack({.home = under}, &window);
    stack->setGeometry(window.rect());
    showActive(window);
    settlePeopleShot(gallery);
    stack->setConfiguration({.home = under, .stack = {question}});
    runFrames(gallery.time(), 1s);
    QImage image = grabImage(window);
    // The picture is already taken. The question is popped, left out of the stack's configuration
    // and given a second to leave while the window and the stack still exist.
    question->pop();
    stack->setConfiguration({.home = under});
    runFrames(gallery.time(), 1s);
    QApplication::processEvents();
    return image;
}

// Types the text key by key and then presses Return, as a user would. If no search field with that
// name is found it does nothing, and the picture shows the page without a search.
void searchPeopleShot(QWidget& window, const QString& text) {
    auto* field = window.findChild<SearchField*>(QStringLiteral("add-friend-search"));
    if (!field) {
        return;
    }
    QTest::keyClicks(&field->input(), text);
    key(field->input(), Qt::Key_Return);
}

// Makes its accounts anew on each call, so an answer or a failure set for one look does not carry
// over into the next.
void writePeopleShots(Gallery& gallery, const QString& suffix) {
    auto people = peopleShotPeople();
    gallery.save(
        QStringLiteral("people-profile-%1").arg(suffix),
        takePeopleShot(gallery, std::make_shared<ProfilePage>(peopleShotPeopleContext(people), 5)));
    // The found and the not-found picture share one account and differ in this field and the typed
    // text. It is set to uid 5 for the first search and has to be reset before the second.
    people->answer = people->users[5];
    gallery.save(
        QStringLiteral("people-add-friend-%1").arg(suffix),
        takePeopleShot(gallery, std::make_shared<AddFriendPage>(peopleShotPeopleContext(people)),
                       [](QWidget& window) { searchPeopleShot(window, QStringLiteral("news")); }));
    people->answer.reset();
    gallery.save(QStringLiteral("people-add-friend-not-found-%1").arg(suffix),
                 takePeopleShot(
                     gallery, std::make_shared<AddFriendPage>(peopleShotPeopleContext(people)),
                     [](QWidget& window) { searchPeopleShot(window, QStringLiteral("nobody")); }));

    // The owner's side: uid 1, staff, with contacts 2 to 6. The shots from the create form to the
    // disband question use this one account through one context.
    auto owner = peopleShotGroups(1);
    const GroupsContext ownerContext = peopleShotGroupsContext(owner);
    gallery.save(QStringLiteral("groups-create-%1").arg(suffix),
                 takePeopleShot(gallery, std::make_shared<CreateGroupScreen>(ownerContext),
                                [](QWidget& window) {
                                    auto* view = window.findChild<CreateGroupView*>();
                                    QTest::keyClicks(&view->nameField().input(),
                                                     QStringLiteral("Weekend hike"));
                                    // Picks Bob and Carol Chen through the view's model instead of
                                    // by clicks, so the shot does not depend on where their rows
                                    // lie.
                                    view->model().toggle(2);
                                    view->model().toggle(3);
                                }));
    gallery.save(QStringLiteral("groups-detail-owner-%1").arg(suffix),
                 takePeopleShot(gallery, std::make_shared<GroupDetailPage>(
                                             ownerContext, owner->groups[kPeopleShotGid])));
    gallery.save(
        QStringLiteral("groups-members-%1").arg(suffix),
        takePeopleShot(gallery, std::make_shared<GroupMemberPage>(ownerContext, kPeopleShotGid)));
    // Of the owner's contacts 2 to 6, the set passed here holds 2 and 3, while 4, 5 and 6 are
    // outside it.
    gallery.save(QStringLiteral("groups-add-members-%1").arg(suffix),
                 takePeopleShot(
                     gallery, std::make_shared<AddMembersScreen>(ownerContext, kPeopleShotGid,
                                                                 std::set<std::int64_t>{1, 2, 3})));
    gallery.save(QStringLiteral("groups-edit-name-%1").arg(suffix),
                 takePeopleShot(gallery, std::make_shared<EditGroupNamePage>(
                                             ownerContext, owner->groups[kPeopleShotGid])));
    const AppLocalizations& texts = l10n();
    gallery.save(
        QStringLiteral("groups-disband-question-%1").arg(suffix),
        takePeopleQuestion(
            gallery, std::make_shared<GroupDetailPage>(ownerContext, owner->groups[kPeopleShotGid]),
            std::make_shared<TovikDialog>(
                texts.cancelAction(), texts.disbandGroupAction(), texts.disbandGroupQuestion(),
                TovikDialog::Options{.body = texts.disbandGroupBody(), .danger = true})));

    // A second account seen from uid 3, an ordinary member without staff rights, in the same group
    // with hidden members. The owner's account stays as it was.
    auto member = peopleShotGroups(3);
    // Set before the page is built, so that the failure is in place by the time the page asks for
    // the list.
    member->listFailure = std::make_exception_ptr(RpcServerException(52, 403));
    gallery.save(
        QStringLiteral("groups-detail-hidden-%1").arg(suffix),
        takePeopleShot(gallery, std::make_shared<GroupDetailPage>(peopleShotGroupsContext(member),
                                                                  member->groups[kPeopleShotGid])));
}

} // namespace TOVIK_UNITY_ID
} // namespace

// Runs the whole set once for each look. The suffix in the file names keeps the looks from
// overwriting each other's pictures.
void writePeopleScreens(Gallery& gallery) {
    using namespace TOVIK_UNITY_ID;
    forEachLook([&](const PictureLook& look) { writePeopleShots(gallery, look.suffix); });
}

} // namespace tovik::gallery
