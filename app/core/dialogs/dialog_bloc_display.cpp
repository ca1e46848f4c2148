#include "app/core/dialogs/dialog_bloc.h"
#include "app/core/dialogs/dialog_display.h"
#include "app/core/dialogs/dialog_services.h"
#include "app/models/previews.h"

namespace tovik {

const MessageSource& DialogBloc::messageSource() {
    if (!_messageSource) {
        _messageSource =
            std::make_shared<DialogMessageSource>(*this, _services, *_services.accountView);
    }
    return *_messageSource;
}

std::optional<QString> DialogBloc::previewOf(const proto::Message& message,
                                             const AppLocalizations& l10n) {
    return tovik::previewOf(message, *_services.accountView, l10n, *_dialog);
}

QString DialogBloc::previewText(const AppLocalizations& l10n) {
    const auto preview = dialogPreview(
        messages(), [this](const proto::Message& m) { return draws(m); }, *_services.accountView,
        l10n, *_dialog);
    return tovik::previewText(preview, *_services.accountView, l10n, *_dialog);
}

std::optional<std::int64_t> DialogBloc::previewSenderUid(const AppLocalizations& l10n) {
    const auto preview = dialogPreview(
        messages(), [this](const proto::Message& m) { return draws(m); }, *_services.accountView,
        l10n, *_dialog);
    return tovik::previewSenderUid(preview, *_services.accountView, l10n, *_dialog);
}

} // namespace tovik
