#pragma once

#include "app/l10n/texts/texts_language.h"

namespace tovik {

// Words many screens share: the application's name and the everyday actions.
class CommonTexts : public virtual TextsLanguage {
public:
    // The application's display name, also the window title.
    QString appTitle() const;

    // The everyday actions and their one common failure.
    QString back() const;
    QString close() const;
    QString closeAction() const;
    QString cancelAction() const;
    QString doneAction() const;
    QString saveAction() const;
    QString couldntSave() const;
    QString deleteAction() const;
    QString searchAction() const;

    // The kit's search field, switch rows and confirm button.
    QString clearAction() const;
    QString confirmAction() const;
};

} // namespace tovik
