/*
 * Derives the open mention or command query from the composer's text and writes the chosen
 * candidate back into it. Each controller notification runs onTextChanged(), which sets the query
 * state that mentionMembers() and filteredCommands() use to filter the source's lists; a source
 * notification is only passed on. Choosing a candidate sets the controller's text. The controller
 * and the source are held by reference, so both must outlive this object.
 */
#include "app/models/composer/composer_suggestions.h"

#include <algorithm>
#include <utility>

namespace tovik {

ComposerSuggestions::ComposerSuggestions(ComposerTextController& controller,
                                         ComposerSuggestionSource& source)
    : _controller(controller), _source(source) {
    addDispose(vexo::subscribe(_controller, [this] { onTextChanged(); }));
    addDispose(vexo::subscribe(_source, [this] { notifyListeners(); }));
    // The controller may already hold text, so the state is computed once without waiting for a
    // change.
    onTextChanged();
}

ComposerSuggestions::~ComposerSuggestions() {
    dispose();
}

void ComposerSuggestions::setFocused(bool focused) {
    if (_focused == focused) {
        return;
    }
    _focused = focused;
    notifyListeners();
}

void ComposerSuggestions::dismiss() {
    _mentionShow = false;
    _commandShow = false;
    _commandQuery.clear();
    notifyListeners();
}

std::optional<QString> ComposerSuggestions::takePendingCommand() {
    return std::exchange(_pendingCommand, std::nullopt);
}

void ComposerSuggestions::onTextChanged() {
    checkForCommands();
    checkForMentions();
    notifyListeners();
}

void ComposerSuggestions::checkForCommands() {
    const QString& text = _controller.text();
    if (text.startsWith(u'/') && !text.contains(u' ')) {
        _source.loadCommands();
        _commandShow = true;
        // "/He" gives the query "he"; "/" alone gives an empty query, which matches every command.
        _commandQuery = text.sliced(1).toLower();
    } else {
        _commandShow = false;
        _commandQuery.clear();
    }
}

void ComposerSuggestions::checkForMentions() {
    const QString& text = _controller.text();
    // A caret move alone leaves the mention state as it is, so a dismissed mention list stays
    // hidden until the text differs.
    if (_lastMentionText == text) {
        return;
    }
    _lastMentionText = text;
    const qsizetype caret = _controller.selection().base;
    if (caret < 0) {
        return;
    }
    qsizetype at = -1;
    for (qsizetype i = std::min(caret, text.size()) - 1; i >= 0; --i) {
        const QChar c = text[i];
        if (c == u'@') {
            at = i;
            break;
        }
        if (c == u' ' || c == u'\n') {
            break;
        }
    }
    if (at >= 0 && (at == 0 || text[at - 1] == u' ')) {
        _mentionStart = at;
        _mentionShow = true;
        // In "hi @an" with the caret at 6, the "@" is at 3 and the query is the 6 - 3 - 1 = 2
        // units after it, "an".
        _mentionQuery = text.mid(at + 1, caret - at - 1);
        return;
    }
    _mentionStart = -1;
    _mentionShow = false;
    _mentionQuery.clear();
}

std::vector<std::shared_ptr<Member>> ComposerSuggestions::mentionMembers() const {
    std::vector<std::shared_ptr<Member>> out;
    if (!_mentionShow || !_focused) {
        return out;
    }
    const QString query = _mentionQuery.toLower();
    for (const auto& member : _source.knownMembers()) {
        if (member->nickname.value_or(QString()).toLower().contains(query) ||
            member->name.toLower().contains(query)) {
            out.push_back(member);
            if (out.size() == kMaxMembers) {
                break;
            }
        }
    }
    return out;
}

std::vector<proto::BotCommand> ComposerSuggestions::filteredCommands() const {
    std::vector<proto::BotCommand> out;
    if (!_commandShow || !_focused) {
        return out;
    }
    for (const proto::BotCommand& command : _source.commands()) {
        if (command.cmd().toLower().contains(_commandQuery)) {
            out.push_back(command);
        }
    }
    return out;
}

void ComposerSuggestions::chooseMember(const Member& member) {
    if (_mentionStart < 0) {
        return;
    }
    const QString& text = _controller.text();
    const qsizetype caret = std::clamp<qsizetype>(_controller.selection().base, 0, text.size());
    // The caret may have moved before the "@" since the query opened; taking the smaller offset
    // keeps the text between them from being written twice.
    const qsizetype start = std::min(_mentionStart, caret);
    const QString inserted = u'@' + member.name + u' ';
    const QString next = text.first(start) + inserted + text.sliced(caret);
    const qsizetype mentionStart = start;
    _mentionStart = -1;
    _controller.setValue({next, ComposerSelection::collapsed(start + inserted.size())});
    // The span must follow setValue(), as it is checked against the new text. With the name
    // "Anna", "hi @an" becomes "hi @Anna " and the span is [3, 8), without the space.
    _controller.addMentionSpan(mentionStart, mentionStart + member.name.size() + 1, member.uid);
    _mentionStart = -1;
    _mentionShow = false;
    _mentionQuery.clear();
    notifyListeners();
}

void ComposerSuggestions::chooseCommand(const proto::BotCommand& command) {
    // The trailing space closes the command list, since checkForCommands() accepts no text with a
    // space.
    const QString text = u'/' + command.cmd() + u' ';
    _controller.setValue({text, ComposerSelection::collapsed(text.size())});
    _pendingCommand = command.cmd();
    _commandQuery.clear();
    notifyListeners();
}

} // namespace tovik
