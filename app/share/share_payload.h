#pragma once

// What the host hands over when the user shares: texts and files, and the chat to preselect.

#include "app/models/asset.h"
#include "vexo/src/channels/value.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

namespace tovik {

// The host's answer has a value of a kind the payload does not allow.
class SharePayloadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ShareTextItem {
    QString text;

    friend bool operator==(const ShareTextItem&, const ShareTextItem&) = default;
};

struct ShareFileItem {
    QString path;
    QString name; // may be empty
    std::optional<QString> mimeType;

    // The name, or the last segment of the path when the name is empty.
    QString displayName() const;

    friend bool operator==(const ShareFileItem&, const ShareFileItem&) = default;
};

using ShareItem = std::variant<ShareTextItem, ShareFileItem>;

// One item map of the payload; SharePayloadError when a key holds a value of another kind.
ShareItem shareItemFromMap(const vexo::Value& value);

struct SharePayload {
    std::vector<ShareItem> items; // in the host's order
    std::optional<QString> conversationId;

    // The host's answer to "getPayload"; null reads as an empty payload.
    static SharePayload fromMap(const vexo::Value& value);
};

// One shared file with the kind that decides how it is sent.
struct ShareSendItem {
    ShareFileItem file;
    FileKind kind = FileKind::file;

    QString name() const { return file.displayName(); }
};

struct ClassifiedShareItems {
    std::vector<ShareSendItem> files;
    QStringList texts; // the non-empty texts
};

// Splits the payload's items into the files with their kinds and the texts, both in payload order.
ClassifiedShareItems classifyShareItems(const std::vector<ShareItem>& items);

} // namespace tovik
