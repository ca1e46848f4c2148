#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace tovik::db {

class SqliteConnection;

// The text of a stored message content when it is a text message; nothing for other contents
// and for bytes that do not decode.
using ContentTextReader = std::function<std::optional<QString>(const QByteArray& content)>;
std::optional<QString> textOfContent(const QByteArray& content);

// Creates a new account database at the current version, or brings an older one up step by
// step, one transaction per step. A failing step is rolled back and thrown; the steps before it
// stay committed and the next open tries again. A newer version is left alone.
void ensureAccountSchema(SqliteConnection& db, const ContentTextReader& readText = textOfContent);

// Statements shared by the fresh layout and the migrations.
void createMessagesTable(SqliteConnection& db);

} // namespace tovik::db
