/*
 * Turns a system message into the text of its line in two steps. The first needs no language: it
 * settles which people the message names, picks the wording by event type, and yields nothing when
 * someone the wording needs is absent. Otherwise it returns a maker, which looks up names and
 * pinned previews in the account each time it is called, so a kept maker picks up what the account
 * has learned since. The line and summary functions at the end run both steps in one go.
 */
#include "app/models/system_lines.h"

#include "app/core/records/record_extensions.h"
#include "app/l10n/app_localizations.h"
#include "shared/net/format_exception.h"

#include <QStringList>

#include <type_traits>
#include <utility>

namespace tovik {
namespace {

using Uids = QList<std::int32_t>;

QString nameOf(std::int64_t uid, const AccountView& account, const AppLocalizations& l10n) {
    // With nobody signed in `ownUid()` is empty, and an empty optional equals no uid, so the
    // display name is used.
    if (account.ownUid() == uid) {
        return l10n.you();
    }
    return proto::displayName(account.knownUser(uid), uid);
}

// Keeps the order of the uids and any repeats. An empty list would give an empty string, which is
// why `partiesOf` leaves empty target lists out.
QString namesOf(const Uids& uids, const AccountView& account, const AppLocalizations& l10n) {
    QStringList names;
    names.reserve(uids.size());
    for (const std::int32_t uid : uids) {
        names.append(nameOf(uid, account, l10n));
    }
    return names.join(QStringLiteral(", "));
}

// Who a line may name: the operator, the targets, and the people a contact line is about.
struct Parties {
    std::optional<std::int64_t> op;
    std::optional<Uids> targets;
    std::optional<Uids> peers;
};

// Fills in only the people that are really there, so the line builders can decide by testing the
// optionals whether a line exists.
Parties partiesOf(const proto::SystemMessage& message, const AccountView& account,
                  const proto::Dialog& dialog) {
    Parties parties;
    // An operator id of 0 counts as no operator, even when the field is present.
    if (message.hasOperator() && message.operator_() != 0) {
        parties.op = message.operator_();
    }
    if (!message.targets().isEmpty()) {
        parties.targets = message.targets();
    }
    // Named targets take precedence as peers. Without them, the other side of a one-to-one dialog
    // stands in, so a contact line can still name someone.
    if (parties.targets) {
        parties.peers = parties.targets;
    } else if (proto::isP2p(dialog)) {
        // The `isP2p` test has to come first, since `std::get` throws when the target holds
        // another alternative.
        const std::int32_t peer = std::get<proto::DialogTargetUid>(dialog.target()).uid;
        // If user 7 is signed in and the dialog is with 9, the peers become {9}. In a dialog with
        // 7 itself they stay absent, and a contact line is not made.
        if (account.ownUid() != peer) {
            parties.peers = Uids{peer};
        }
    }
    return parties;
}

// A line about the operator alone.
template <typename Text>
std::optional<SystemLineMaker> operatorLine(const Parties& parties, const AccountView& account,
                                            Text text) {
    if (!parties.op) {
        return std::nullopt;
    }
    // The operator and the text function are copied because `parties` is a local of `systemLineOf`
    // and is gone when the maker runs. The account is held by reference and asked for the name at
    // each call.
    return [op = *parties.op, &account, text](const AppLocalizations& l10n) {
        return SystemLine{text(l10n, nameOf(op, account, l10n)), std::nullopt};
    };
}

// Needs only the operator to exist. Whether the pinned message can be quoted is decided later, in
// the maker, and changes the wording but not the existence of the line.
std::optional<SystemLineMaker> pinnedLine(const Parties& parties, const AccountView& account,
                                          const QString& dialogId, std::int64_t messageId) {
    if (!parties.op) {
        return std::nullopt;
    }
    return [op = *parties.op, &account, dialogId, messageId](const AppLocalizations& l10n) {
        const QString name = nameOf(op, account, l10n);
        // The preview is fetched on each call, so a line made while it was absent can quote the
        // message when made again.
        const auto preview = account.pinnedPreview(dialogId, messageId, l10n);
        // An empty preview is treated like an absent one: the general wording is used, and no
        // message id goes with it.
        if (preview && !preview->isEmpty()) {
            return SystemLine{l10n.systemMessagePinned(name, *preview), messageId};
        }
        return SystemLine{l10n.systemSomeMessagePinned(name), std::nullopt};
    };
}

} // namespace

std::optional<proto::SystemMessage> systemMessageOf(const proto::Message& message) {
    // Only a format error becomes an empty result; other exceptions pass through to the caller.
    try {
        return proto::SystemMessage::fromBytes(message.content());
    } catch (const proto::FormatException&) {
        return std::nullopt;
    }
}

std::optional<SystemLineMaker> systemLineOf(const std::optional<proto::SystemMessage>& message,
                                            const AccountView& account,
                                            const proto::Dialog& dialog) {
    if (!message) {
        return std::nullopt;
    }
    const Parties parties = partiesOf(*message, account, dialog);
    // Capturing this reference by reference ties the makers to the caller's account object, not to
    // the local name, so they still work after this function returns.
    const auto& acc = account;
    // The generic lambda is instantiated for each event type and `if constexpr` drops the other
    // branches, so a branch may use members that only its own event has. The return type is
    // spelled out because the branches return different lambda types or `nullopt`.
    return std::visit(
        [&](const auto& event) -> std::optional<SystemLineMaker> {
            using Event = std::decay_t<decltype(event)>;
            // A join line names only those who joined, so an operator is neither required nor
            // shown.
            if constexpr (std::is_same_v<Event, proto::SystemMessageEventMemberJoined>) {
                if (!parties.targets) {
                    return std::nullopt;
                }
                return [targets = *parties.targets, &acc](const AppLocalizations& l10n) {
                    return SystemLine{l10n.systemMemberJoined(namesOf(targets, acc, l10n)), {}};
                };
            } else if constexpr (std::is_same_v<Event, proto::SystemMessageEventContactAdded>) {
                // Tests the peers, not the targets, which lets the one-to-one fallback from
                // `partiesOf` take effect.
                if (!parties.peers) {
                    return std::nullopt;
                }
                return [peers = *parties.peers, &acc](const AppLocalizations& l10n) {
                    return SystemLine{l10n.systemContactAdded(namesOf(peers, acc, l10n)), {}};
                };
            } else if constexpr (std::is_same_v<Event, proto::SystemMessageEventMemberRemoved>) {
                // The wording names both sides, so an operator without targets gives no line, and
                // neither do targets without an operator.
                if (!parties.op || !parties.targets) {
                    return std::nullopt;
                }
                return [op = *parties.op, targets = *parties.targets,
                        &acc](const AppLocalizations& l10n) {
                    return SystemLine{l10n.systemMemberRemoved(nameOf(op, acc, l10n),
                                                               namesOf(targets, acc, l10n)),
                                      {}};
                };
            } else if constexpr (std::is_same_v<Event, proto::SystemMessageEventGroupCreated>) {
                return operatorLine(parties, acc,
                                    [](const AppLocalizations& l10n, const QString& name) {
                                        return l10n.systemGroupCreated(name);
                                    });
            } else if constexpr (std::is_same_v<Event, proto::SystemMessageEventMemberLeft>) {
                return operatorLine(parties, acc,
                                    [](const AppLocalizations& l10n, const QString& name) {
                                        return l10n.systemMemberLeft(name);
                                    });
            } else if constexpr (std::is_same_v<Event, proto::SystemMessageEventGroupNameChanged>) {
                return operatorLine(parties, acc,
                                    [groupName = event.groupNameChanged.name()](
                                        const AppLocalizations& l10n, const QString& name) {
                                        return l10n.systemGroupNameChanged(name, groupName);
                                    });
            } else if constexpr (std::is_same_v<Event,
                                                proto::SystemMessageEventGroupAvatarChanged>) {
                return operatorLine(parties, acc,
                                    [](const AppLocalizations& l10n, const QString& name) {
                                        return l10n.systemGroupAvatarChanged(name);
                                    });
            } else if constexpr (std::is_same_v<Event,
                                                proto::SystemMessageEventGroupOwnerChanged>) {
                return operatorLine(parties, acc,
                                    [](const AppLocalizations& l10n, const QString& name) {
                                        return l10n.systemGroupOwnerChanged(name);
                                    });
            } else if constexpr (std::is_same_v<Event, proto::SystemMessageEventGroupDismissed>) {
                return operatorLine(parties, acc,
                                    [](const AppLocalizations& l10n, const QString& name) {
                                        return l10n.systemGroupDismissed(name);
                                    });
            } else if constexpr (std::is_same_v<Event, proto::SystemMessageEventMessagePinned>) {
                return pinnedLine(parties, acc, dialog.dialogId(), event.messagePinned.messageId());
            } else {
                return std::nullopt; // no event, or one this build does not know
            }
        },
        message->event());
}

std::optional<SystemLine> systemMessageLine(const std::optional<proto::SystemMessage>& message,
                                            const AccountView& account,
                                            const AppLocalizations& l10n,
                                            const proto::Dialog& dialog) {
    const auto maker = systemLineOf(message, account, dialog);
    if (!maker) {
        return std::nullopt;
    }
    return (*maker)(l10n);
}

std::optional<QString> systemMessageSummary(const std::optional<proto::SystemMessage>& message,
                                            const AccountView& account,
                                            const AppLocalizations& l10n,
                                            const proto::Dialog& dialog) {
    auto line = systemMessageLine(message, account, l10n, dialog);
    if (!line) {
        return std::nullopt;
    }
    // The line is a local copy, so its text can be moved out; the pinned message id is dropped
    // here.
    return std::move(line->text);
}

} // namespace tovik
