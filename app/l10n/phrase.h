#pragma once

#include "app/l10n/app_localizations.h"

#include <QString>

#include <functional>
#include <utility>

namespace tovik {

// A text as a widget shows it: a member of the catalogue (`&AppLocalizations::loginAction`), a
// function of the catalogue for texts with arguments, or a fixed text that no language changes
// (a user's own words, a name). Widgets keep the phrase, not its wording, and word it again in
// the current language whenever the language changes.
class Phrase {
public:
    using Member = QString (AppLocalizations::*)() const;
    using Compose = std::function<QString(const AppLocalizations&)>;

    Phrase() = default;
    Phrase(Member member) : _member(member) {}
    Phrase(Compose compose) : _compose(std::move(compose)) {}
    // A fixed text.
    Phrase(QString text) : _fixed(std::move(text)) {}

    // The wording in the language of `texts`.
    QString in(const AppLocalizations& texts) const {
        if (_member) {
            return (texts.*_member)();
        }
        if (_compose) {
            return _compose(texts);
        }
        return _fixed;
    }
    // Whether the wording depends on the language.
    bool translated() const { return _member || _compose; }

private:
    Member _member = nullptr;
    Compose _compose;
    QString _fixed;
};

} // namespace tovik
