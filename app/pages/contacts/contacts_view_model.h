#pragma once

#include "app/pages/contacts/contacts_session.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vexo {
class SingleFlight;
}

namespace tovik {

// The screen shown beside the contacts panel on wide windows: a contact's profile or a group's
// detail page.
struct ContactsDetail {
    enum class Kind { profile, group };
    Kind kind = Kind::profile;
    std::int64_t id = 0;

    bool operator==(const ContactsDetail&) const = default;
};

// The contacts panel without its widgets: the listed contacts and groups under the search text,
// the groups' member counts, and what a tap on a row opens. A customer lists only official
// contacts; a staff account lists every contact and may create groups.
//
// Member lists are asked for once per member stamp of each group: a group whose stamp did not
// move is not asked again, and while one load of a group runs no second one starts; a stamp that
// moved meanwhile is loaded once afterwards.
class ContactsViewModel final : public vexo::Emitter, public vexo::HasWeak {
public:
    struct Actions {
        // Shows a contact's profile or a group's detail page (beside the panel on wide windows).
        std::function<void(ContactsDetail)> showDetail;
        std::function<void(const QString& dialogId)> openChat;
    };

    ContactsViewModel(std::unique_ptr<ContactsSession> session, Actions actions);
    ~ContactsViewModel() override;

    ContactsSession& session() const { return *_session; }
    bool current() const { return _session->current(); }
    bool staff() const { return current() && _session->staff(); }
    const QString& query() const { return _query; }
    // Lower-cased; every change lists again.
    void setQuery(const QString& text);

    const std::vector<ContactEntry>& contacts() const { return _contacts; }
    const std::vector<GroupEntry>& groups() const { return _groups; }
    std::optional<int> memberCount(std::int64_t gid) const;

    // The screen shown beside the panel now, as the home screen tells it.
    void setShown(std::optional<ContactsDetail> shown);
    const std::optional<ContactsDetail>& shown() const { return _shown; }
    // Only on wide windows.
    bool contactSelected(std::int64_t uid, bool wide) const;
    bool groupSelected(std::int64_t gid, bool wide) const;

    // A tap on a contact: on wide windows its profile (nothing when it is shown already); on
    // narrow ones the one-to-one chat, created on the service when there is none yet.
    void tapContact(std::int64_t uid, bool wide);
    // A tap on a group: on wide windows its detail page (nothing when it is shown already); on
    // narrow ones its chat, once the dialog is found.
    void tapGroup(std::int64_t gid, bool wide);

    // Asks for the member lists whose stamps moved; run on every change of the account.
    void loadRosters();
    // How many member loads were started, for tests of the coalescing.
    int rosterLoads() const { return _rosterLoads; }

private:
    struct RosterLoad;

    void relist();
    void startRoster(std::int64_t gid, RosterLoad& load, std::int64_t stamp);
    QCoro::Task<void> runRoster(std::int64_t gid, std::int64_t stamp);
    QCoro::Task<void> openGroupChat(std::int64_t gid);
    QCoro::Task<void> openContactChat(std::int64_t uid);
    bool matches(const QString& text) const;

    std::unique_ptr<ContactsSession> _session;
    Actions _actions;
    QString _query;
    std::vector<ContactEntry> _contacts;
    std::vector<GroupEntry> _groups;
    std::map<std::int64_t, std::optional<int>> _memberCounts;
    std::map<std::int64_t, std::unique_ptr<RosterLoad>> _rosters;
    std::optional<ContactsDetail> _shown;
    int _rosterLoads = 0;
};

} // namespace tovik
