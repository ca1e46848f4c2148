/*
 * Creates a private folder tree and points the environment at it, noting each variable's earlier
 * state so the destructor can put it back. The environment belongs to the whole process, so roots
 * that overlap must end in reverse order of creation.
 */
#include "tests/support/temp_data_root.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

namespace tovik::test {

TempDataRoot::TempDataRoot() : _dir(QDir::tempPath() + QStringLiteral("/tovik-test-XXXXXX")) {
    // Checked before any variable changes, since a throwing constructor never reaches the
    // destructor that restores them.
    if (!_dir.isValid()) {
        throw std::runtime_error("cannot create a temporary data root");
    }
    QDir root(_dir.path());
    for (const auto* sub : {"home", "data", "cache", "config", "runtime"}) {
        root.mkpath(QString::fromLatin1(sub));
    }
    QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    set("HOME", root.filePath(QStringLiteral("home")));
    set("XDG_DATA_HOME", dataHome());
    set("XDG_CACHE_HOME", cacheHome());
    set("XDG_CONFIG_HOME", root.filePath(QStringLiteral("config")));
    set("XDG_RUNTIME_DIR", root.filePath(QStringLiteral("runtime")));
}

TempDataRoot::~TempDataRoot() {
    // Runs before `_dir` is destroyed and its folder removed.
    for (const auto& [name, value] : _previous) {
        if (value) {
            qputenv(name.constData(), *value);
        } else {
            qunsetenv(name.constData());
        }
    }
}

QString TempDataRoot::dataHome() const {
    return QDir(_dir.path()).filePath(QStringLiteral("data"));
}

QString TempDataRoot::cacheHome() const {
    return QDir(_dir.path()).filePath(QStringLiteral("cache"));
}

void TempDataRoot::set(const char* name, const QString& value) {
    const QByteArray key(name);
    // Only the first value is kept, and an unset variable is stored as nullopt, distinct from one
    // set to empty.
    if (!_previous.contains(key)) {
        _previous[key] =
            qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    }
    qputenv(name, QFile::encodeName(value));
}

} // namespace tovik::test
