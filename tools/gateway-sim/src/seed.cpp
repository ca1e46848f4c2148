#include "tools/gateway-sim/src/seed.h"

#include "tools/gateway-sim/src/service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>
#include <stdexcept>

namespace gwsim {

namespace {

[[noreturn]] void invalid(const QString& why) {
    throw std::runtime_error("invalid seed: " + why.toStdString());
}

QString required(const QJsonObject& object, const char* key) {
    const QString value = object.value(QLatin1String(key)).toString();
    if (value.isEmpty()) {
        invalid(QStringLiteral("missing \"%1\"").arg(QLatin1String(key)));
    }
    return value;
}

wire::UserType userType(const QString& name) {
    if (name.isEmpty() || name == QLatin1String("normal")) {
        return wire::USER_TYPE_NORMAL;
    }
    if (name == QLatin1String("admin")) {
        return wire::USER_TYPE_ADMIN;
    }
    if (name == QLatin1String("bot")) {
        return wire::USER_TYPE_BOT;
    }
    invalid(QStringLiteral("unknown user type \"%1\"").arg(name));
}

class SeedReader {
public:
    explicit SeedReader(Service& service) : _service(service) {}

    void read(const QJsonObject& root) {
        for (const auto& value : root.value(QLatin1String("users")).toArray()) {
            addUser(value.toObject());
        }
        for (const auto& value : root.value(QLatin1String("contacts")).toArray()) {
            const QJsonArray pair = value.toArray();
            if (pair.size() != 2) {
                invalid(QStringLiteral("a contact is a pair of usernames"));
            }
            _service.makeContacts(uid(pair[0].toString()), uid(pair[1].toString()));
        }
        for (const auto& value : root.value(QLatin1String("groups")).toArray()) {
            addGroup(value.toObject());
        }
        for (const auto& value : root.value(QLatin1String("messages")).toArray()) {
            addMessage(value.toObject());
        }
    }

private:
    int uid(const QString& username) {
        const int found = _service.uidOf(username);
        if (found == 0) {
            invalid(QStringLiteral("unknown user \"%1\"").arg(username));
        }
        return found;
    }

    std::vector<int> uids(const QJsonValue& list) {
        std::vector<int> result;
        for (const auto& name : list.toArray()) {
            result.push_back(uid(name.toString()));
        }
        return result;
    }

    void addUser(const QJsonObject& object) {
        Service::NewUser user;
        user.username = required(object, "username");
        user.password = required(object, "password");
        user.nickname = object.value(QLatin1String("nickname")).toString();
        user.bio = object.value(QLatin1String("bio")).toString();
        user.type = userType(object.value(QLatin1String("type")).toString());
        user.activated = object.value(QLatin1String("activated")).toBool(true);
        user.mustChangePassword = object.value(QLatin1String("mustChangePassword")).toBool(false);
        for (const auto& command : object.value(QLatin1String("botCommands")).toArray()) {
            const QJsonObject entry = command.toObject();
            user.botCommands.emplace_back(required(entry, "cmd"),
                                          entry.value(QLatin1String("desc")).toString());
        }
        if (_service.uidOf(user.username) != 0) {
            invalid(QStringLiteral("user \"%1\" twice").arg(user.username));
        }
        _service.createUser(user);
    }

    void addGroup(const QJsonObject& object) {
        const QString name = required(object, "name");
        const int gid = _service.createGroup(uid(required(object, "owner")), name,
                                             uids(object.value(QLatin1String("members"))),
                                             uids(object.value(QLatin1String("admins"))),
                                             object.value(QLatin1String("desc")).toString());
        _groups[name] = gid;
    }

    void addMessage(const QJsonObject& object) {
        const int from = uid(required(object, "from"));
        QString dialogId;
        if (object.contains(QLatin1String("group"))) {
            const auto it = _groups.find(required(object, "group"));
            if (it == _groups.end()) {
                invalid(QStringLiteral("unknown group in a message"));
            }
            dialogId = Service::groupDialogId(it->second);
        } else {
            dialogId = _service.directDialogId(from, uid(required(object, "to")));
            _service.makeDirectDialog(from, uid(required(object, "to")));
        }
        _service.postText(from, dialogId, required(object, "text"));
    }

    Service& _service;
    std::map<QString, int> _groups;
};

} // namespace

void applySeed(Service& service, const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        invalid(error.errorString());
    }
    SeedReader(service).read(document.object());
}

} // namespace gwsim
