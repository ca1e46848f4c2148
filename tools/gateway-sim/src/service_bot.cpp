// The demo bots: a text starting with "/" in a direct dialog with a bot is a command, and the
// bot answers it at once with a message of its own.

#include "tools/gateway-sim/src/service.h"

#include <QRegularExpression>
#include <QStringList>

namespace gwsim {

namespace {

// "/echo@helper hi there" -> {"echo", "hi there"}; nothing for a text that is no command.
std::optional<std::pair<QString, QString>> botCommandOf(const QString& text) {
    // A lone "/" is no command, as a name needs at least one character after the slash.
    if (!text.startsWith(QLatin1Char('/')) || text.size() < 2) {
        return std::nullopt;
    }
    const qsizetype end = text.indexOf(QRegularExpression(QStringLiteral("\\s")));
    // In "/Echo@helper hi" the first whitespace is at 12, so 11 characters from index 1 give
    // "Echo@helper". The next step cuts that at "@" and lowers it to "echo". Without whitespace,
    // the rest of the text is the name.
    QString name = text.mid(1, end < 0 ? -1 : end - 1);
    name = name.section(QLatin1Char('@'), 0, 0).toLower();
    const QString argument = end < 0 ? QString() : text.mid(end + 1).trimmed();
    return std::make_pair(name, argument);
}

} // namespace

// Expects the name in lower case, as botCommandOf delivers it, since the comparisons are
// case-sensitive.
QString Service::botAnswer(int botUid, const QString& command, const QString& argument) {
    if (command == QLatin1String("echo")) {
        return argument.isEmpty() ? QStringLiteral("Say something after /echo, e.g. /echo hello\n"
                                                   "在 /echo 后面写点什么，例如 /echo 你好")
                                  : argument;
    }
    if (command == QLatin1String("help") || command == QLatin1String("start")) {
        QStringList lines{QStringLiteral("Hi! I answer these commands / 我会回答这些命令:")};
        auto rows = _db.query(
            "SELECT cmd, description FROM bot_commands WHERE uid = ? ORDER BY position", botUid);
        while (rows.step()) {
            // The two-argument form of arg fills both places in one pass, so a "%2" inside a
            // stored command name is not replaced by the description.
            lines << QStringLiteral("/%1 — %2").arg(rows.text(0), rows.text(1));
        }
        return lines.join(QLatin1Char('\n'));
    }
    if (command == QLatin1String("weather")) {
        return QStringLiteral("Sunny, 21 °C, light breeze. 晴，21 °C，微风。");
    }
    return QStringLiteral("I don't know /%1. Try /help.\n我不认识 /%1，试试 /help。").arg(command);
}

// Runs after the user's message has been stored and announced, and only adds to the outcome. The
// answer goes straight to storeMessage and announceMessage instead of through sendMessage, so
// "/echo /help" is answered with the text "/help" and does not set off a second command.
void Service::answerBotCommand(const wire::Message& sent, Outcome& outcome) {
    if (sent.type() != wire::MESSAGE_TYPE_NORMAL) {
        return;
    }
    wire::Content content;
    if (!content.ParseFromString(sent.content()) || !content.has_text()) {
        return;
    }
    const auto command = botCommandOf(text(content.text().text()));
    if (!command) {
        return;
    }
    const QString dialogId = text(sent.dialog_id());
    // Finds the other side of a direct dialog, and only if it is a bot. Group dialogs have a gid
    // and drop out, as do chats between people.
    auto row = _db.query("SELECT u.uid FROM dialogs d JOIN users u ON u.uid IN (d.uid_a, d.uid_b) "
                         "WHERE d.dialog_id = ? AND d.gid IS NULL AND u.uid != ? AND u.type = ?",
                         dialogId, sent.sender_uid(), static_cast<int>(wire::USER_TYPE_BOT));
    if (!row.step()) {
        return;
    }
    const int bot = row.int32(0);
    wire::Content answer;
    answer.mutable_text()->set_text(botAnswer(bot, command->first, command->second).toStdString());
    wire::Message message;
    message.set_dialog_id(sent.dialog_id());
    message.set_sender_uid(bot);
    message.set_type(wire::MESSAGE_TYPE_NORMAL);
    message.set_replied_message_id(sent.message_id());
    message.set_content(answer.SerializeAsString());
    // Announcing the user's message already created the bot's dialog view, so storeMessage can
    // advance the bot's read mark here.
    announceMessage(storeMessage(message), outcome);
}

} // namespace gwsim
