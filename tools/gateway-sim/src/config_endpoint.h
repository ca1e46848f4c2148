#pragma once

#include "tools/gateway-sim/src/server_config.h"

#include <QByteArray>

#include <optional>

namespace gwsim {

// The two forms the configuration endpoint answers in.
enum class ConfigAnswerForm {
    plainHex, // the body is the hexadecimal text itself
    object,   // {"succ": true, "err": "", "data": "<hex>"}
};

struct HttpAnswer {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
};

// The configuration endpoint: answers `{"cmd":"get.server.config"}` with the hexadecimal text of
// the configuration encrypted under the key and counter block the test or the command line gave
// (the simulator has no key of its own).
class ConfigEndpoint {
public:
    ConfigEndpoint(QByteArray key, QByteArray iv);

    void setConfig(std::optional<ServerConfigSpec> config) { _config = std::move(config); }
    void setForm(ConfigAnswerForm form) { _form = form; }
    // The configuration encrypted; empty when there is none.
    QByteArray encryptedConfig() const;

    HttpAnswer answer(const QByteArray& requestBody) const;

    // A refusal in the object form: {"succ": false, "err": reason}.
    static QByteArray refusalBody(const QString& reason);

private:
    QByteArray _key;
    QByteArray _iv;
    std::optional<ServerConfigSpec> _config;
    ConfigAnswerForm _form = ConfigAnswerForm::plainHex;
};

} // namespace gwsim
