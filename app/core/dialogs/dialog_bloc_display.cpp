#include "app/core/dialogs/dialog_bloc.h"
#include "app/core/dialogs/dialog_services.h"

namespace tovik {

const MessageSource& DialogBloc::messageSource() {
    if (!_messageSource) {
        _messageSource = _services.display->messageSource(*this);
    }
    return *_messageSource;
}

std::optional<QString> DialogBloc::previewOf(const proto::Message& message,
                                             const AppLocalizations& l10n) {
    return _services.display->previewOf(*this, message, l10n);
}

QString DialogBloc::previewText(const AppLocalizations& l10n) {
    return _services.display->previewText(*this, l10n);
}

std::optional<std::int64_t> DialogBloc::previewSenderUid(const AppLocalizations& l10n) {
    return _services.display->previewSenderUid(*this, l10n);
}

} // namespace tovik
