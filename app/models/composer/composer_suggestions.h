#pragma once

#include "app/models/composer/composer_text_controller.h"
#include "app/models/message.h"
#include "shared/proto/messages/common_data.h"
#include "vexo/src/core/emitter.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace tovik {

// Where the suggestions come from: the users the account knows and the bot commands of the
// dialog. The chat screen supplies it; it notifies when either list changed.
class ComposerSuggestionSource : public vexo::Emitter {
public:
    // Every known user, in the order the account learned them.
    virtual std::vector<std::shared_ptr<Member>> knownMembers() const = 0;
    // The dialog's bot commands, in the service's order; empty when it has none (yet).
    virtual std::vector<proto::BotCommand> commands() const = 0;
    // Asked whenever a command fragment is open, so that the commands load; may do nothing.
    virtual void loadCommands() {}
};

// The mention and command suggestions of a composer: it follows the controller's text, opens a
// mention query on "@" at the start of the text or after a space, a command query while the
// text is "/" and a word without spaces, answers the candidates while the field has focus, and
// rewrites the text when the user chooses one. Notifies when the candidates may have changed.
class ComposerSuggestions : public vexo::Emitter {
public:
    static constexpr int kMaxMembers = 5;

    ComposerSuggestions(ComposerTextController& controller, ComposerSuggestionSource& source);
    ~ComposerSuggestions() override;

    void setFocused(bool focused);
    // Hides both lists until the text opens them again.
    void dismiss();

    bool mentionShown() const { return _mentionShow; }
    const QString& mentionQuery() const { return _mentionQuery; }
    bool commandShown() const { return _commandShow; }
    const QString& commandQuery() const { return _commandQuery; }
    // The command word chosen last, for the send; forgotten by `takePendingCommand`.
    const std::optional<QString>& pendingCommand() const { return _pendingCommand; }
    std::optional<QString> takePendingCommand();

    std::vector<std::shared_ptr<Member>> mentionMembers() const;
    std::vector<proto::BotCommand> filteredCommands() const;

    void chooseMember(const Member& member);
    void chooseCommand(const proto::BotCommand& command);

private:
    void onTextChanged();
    void checkForCommands();
    void checkForMentions();

    ComposerTextController& _controller;
    ComposerSuggestionSource& _source;
    bool _focused = false;
    bool _mentionShow = false;
    QString _mentionQuery;
    qsizetype _mentionStart = -1;
    std::optional<QString> _lastMentionText;
    bool _commandShow = false;
    QString _commandQuery;
    std::optional<QString> _pendingCommand;
};

} // namespace tovik
