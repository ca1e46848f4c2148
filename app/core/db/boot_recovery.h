#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <stdexcept>

namespace tovik {

class CredentialStore;

// Any failure while restoring the saved account. The start-up counts these as boot strikes.
class AccountBootFailure : public std::runtime_error {
public:
    AccountBootFailure(std::exception_ptr error, QString stackTrace);

    std::exception_ptr error() const { return _error; }
    const QString& stackTrace() const { return _stackTrace; }

private:
    std::exception_ptr _error;
    QString _stackTrace;
};

// Keeps a broken account from locking the user out: consecutive account boot failures are
// counted in "boot_strikes" and the third resets the account data. Every function here swallows
// its own failures after printing them, so recovery itself can never stop a start-up.
class BootRecovery {
public:
    // `dataRoot` holds the boot files and the databases.
    BootRecovery(QString dataRoot, CredentialStore& credentials);

    // Counts one more account boot failure; true when the account data was reset and the
    // start-up should run again.
    QCoro::Task<bool> handleAccountBootFailure();
    void persistBootError(const QString& error, const QString& stackTrace);
    void clearBootStrikes();

    // Deletes every account's files and the saved sign-in; preferences and the stored server
    // configuration stay.
    QCoro::Task<void> resetAccountData();
    // Deletes every account's files and the device database.
    QCoro::Task<void> resetDeviceState();

    QString strikesPath() const;
    QString errorLogPath() const;

private:
    int bumpBootStrikes();
    void deleteAccountFiles();

    QString _dataRoot;
    CredentialStore& _credentials;
};

// The text of an exception held in an exception_ptr, for logs and the boot error file.
QString describeException(const std::exception_ptr& error);

} // namespace tovik
