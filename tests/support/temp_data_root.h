#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <map>
#include <optional>

namespace tovik::test {

// Points HOME and the XDG folders at a fresh temporary folder for as long as it lives, so that
// nothing a test runs can read or write the real home folder. Restores the previous values.
class TempDataRoot {
public:
    TempDataRoot();
    ~TempDataRoot();

    TempDataRoot(const TempDataRoot&) = delete;
    TempDataRoot& operator=(const TempDataRoot&) = delete;

    QString path() const { return _dir.path(); }
    QString dataHome() const;
    QString cacheHome() const;

private:
    void set(const char* name, const QString& value);

    QTemporaryDir _dir;
    std::map<QByteArray, std::optional<QByteArray>> _previous;
};

} // namespace tovik::test
