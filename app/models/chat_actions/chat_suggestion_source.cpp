/*
 * Feeds the composer's suggestions from two injected functions, one for known users and one for
 * bot commands. Members are built afresh on each call, while commands are loaded once and kept in
 * `_commands`. `_loading` blocks a second request while one is running and `_loaded` blocks it
 * after a success; listeners are told when the list arrives.
 */
#include "app/models/chat_actions/chat_suggestion_source.h"

#include "app/core/bots/commands_service.h"
#include "app/core/records/record_extensions.h"
#include "app/core/session/account_session.h"
#include "app/core/users/user_service.h"
#include "vexo/src/core/detach.h"

namespace tovik {

ChatSuggestionSource::ChatSuggestionSource(QString dialogId, KnownUsers users,
                                           ListCommands commands)
    : _dialogId(std::move(dialogId))
    , _users(std::move(users))
    , _listCommands(std::move(commands)) {}

ChatSuggestionSource::~ChatSuggestionSource() {
    dispose();
}

std::vector<std::shared_ptr<Member>> ChatSuggestionSource::knownMembers() const {
    // No list is cached here, so users learned since the last call show up in the next one.
    std::vector<std::shared_ptr<Member>> members;
    for (const proto::User& user : _users()) {
        MemberOptions options;
        options.avatarFile = proto::avatarFile(user);
        options.isBot = proto::isBot(&user);
        options.nickname = user.nickname();
        members.push_back(std::make_shared<Member>(user.uid(), user.username(), options));
    }
    return members;
}

void ChatSuggestionSource::loadCommands() {
    if (_loading || _loaded || !_listCommands) {
        return;
    }
    // A QCoro task starts running at once, so `_loading` is already set when this call returns and
    // a quick second call is turned away.
    vexo::detach(load());
}

QCoro::Task<void> ChatSuggestionSource::load() {
    const auto self = vexo::weak(this);
    _loading = true;
    try {
        std::vector<proto::BotCommand> commands = co_await _listCommands(_dialogId);
        // The source may be destroyed while the request runs; the result is then dropped without
        // touching any member.
        if (!self) {
            co_return;
        }
        _loading = false;
        _loaded = true;
        // The flags and the list are updated before the notification, so a listener that reads
        // `commands()` gets the new list.
        _commands = std::move(commands);
        notifyListeners();
    } catch (const std::exception& error) {
        qDebug("[chat] commands.list failed: %s", error.what());
        if (self) {
            // `_loaded` stays false, so the next `loadCommands` call asks again.
            _loading = false;
        }
    }
}

std::unique_ptr<ChatSuggestionSource> accountSuggestionSource(AccountSession& account,
                                                              QString dialogId) {
    UserService& users = account.services().get<UserService>();
    CommandsService& commands = account.services().get<CommandsService>();
    return std::make_unique<ChatSuggestionSource>(
        std::move(dialogId),
        [&users] {
            std::vector<proto::User> known;
            known.reserve(users.usersById().size());
            // The users are copied out, so the returned list doesn't depend on later changes to
            // the service's map.
            for (const auto& [uid, user] : users.usersById()) {
                known.push_back(user);
            }
            return known;
        },
        [&commands](QString id) { return commands.list(std::move(id)); });
}

} // namespace tovik
