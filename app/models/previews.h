#pragma once

#include "app/models/system_lines.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace tovik {

class AppLocalizations;

// One-line previews of messages: the chat list's last line, notification bodies, quoted lines
// and the pinned-message lines. Each follows the language of `l10n`.

// Every run of white space that holds a line break becomes one blank; the ends are trimmed.
QString foldLineBreaks(QStringView text);

// Nothing for a system message without a line.
std::optional<QString> previewOf(const proto::Message& message, const AccountView& account,
                                 const AppLocalizations& l10n, const proto::Dialog& dialog);

// The newest held message that shows, with its preview.
struct DialogPreview {
    QString text;
    const proto::Message* message = nullptr;
};

using DrawsTest = std::function<bool(const proto::Message&)>;

// `held` is a dialog's message list in its order (oldest first).
std::optional<DialogPreview> dialogPreview(std::span<const proto::Message> held,
                                           const DrawsTest& draws, const AccountView& account,
                                           const AppLocalizations& l10n,
                                           const proto::Dialog& dialog);

// The chat list's line: in a group, prefixed with the sender's name when it is known.
QString previewText(const std::optional<DialogPreview>& preview, const AccountView& account,
                    const AppLocalizations& l10n, const proto::Dialog& dialog);

// The sender whose avatar stands beside a group's preview; nothing when the line names nobody.
std::optional<std::int64_t> previewSenderUid(const std::optional<DialogPreview>& preview,
                                             const AccountView& account,
                                             const AppLocalizations& l10n,
                                             const proto::Dialog& dialog);

// "You" for the signed-in user, else the known nickname folded to one line; nothing when empty.
std::optional<QString> previewSenderName(std::int64_t uid, const AccountView& account,
                                         const AppLocalizations& l10n);

} // namespace tovik
