#pragma once

#include "app/models/message.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tovik {

class AppLocalizations;

// A message's content summed up in one line, as reply pills, the pinned banner and the pin list
// quote it: the line, a small preview picture of a photo or video, whether it is a file, and the
// red envelope it is, if any.
struct QuotedContent {
    QString text;
    std::optional<QByteArray> thumbnail;
    bool isFile = false;
    std::optional<MessageEnvelope> envelope;

    // The summary of `content` in the language of `texts`, folded to one line.
    static QuotedContent of(const MessageContent& content, const AppLocalizations& texts);
    // The unfolded line: "Red envelope", else the text, else the kind of attachment (a file's
    // name when it has one).
    static QString textOf(const MessageContent& content, const AppLocalizations& texts);
    // The inline preview of a photo or video, when it is not empty.
    static std::optional<QByteArray> thumbOf(const MessageContent& content);

    // What the line shows once the envelope's record is known: the red packet's title (possibly
    // empty) when the record holds one, else the quoted text.
    QString shownText(const std::optional<QString>& redPacketTitle) const;
};

} // namespace tovik
