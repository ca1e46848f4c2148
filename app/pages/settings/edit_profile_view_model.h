#pragma once

#include "app/l10n/app_localizations.h"
#include "app/pages/settings/settings_account.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace tovik {

// Why a profile save stopped.
enum class ProfileFault {
    nicknameLength,  // the trimmed nickname is not 2 to 20 UTF-16 units long
    invalidNickname, // the service refused the nickname (400)
    failed,          // any other failure of the call: worded by `rpcErrorText`
};

// The profile editor without its widgets: the nickname and signature to start from, and the
// save that sends each of them only when it changed and closes the editor afterwards.
class EditProfileViewModel final : public vexo::Emitter, public vexo::HasWeak {
public:
    static constexpr int kNicknameMin = 2;
    static constexpr int kNicknameMax = 20;
    static constexpr int kSignatureMax = 70;

    using Tell = std::function<void(QString (AppLocalizations::*)() const)>;

    // `tell` shows a toast: a new avatar that was not saved says so.
    EditProfileViewModel(std::shared_ptr<SettingsAccount> account, std::function<void()> close,
                         Tell tell = {});
    ~EditProfileViewModel() override;

    // False once the account was signed out: the editor shows nothing.
    bool shown() const { return _account->current(); }
    std::optional<proto::User> user() const { return _account->user(); }
    bool saving() const { return _saving; }
    std::optional<ProfileFault> fault() const { return _fault; }
    std::exception_ptr failure() const { return _failure; }

    // Refused while a save runs. Closes the editor after both updates went through.
    QCoro::Task<void> save(QString nickname, QString signature);

    // Lets the user choose a picture, compose it and make it the avatar: once confirmed the
    // picture shows at once (the compose page's picture flies to `landing`) while it is saved;
    // a failure brings the former avatar back and says so in a toast. Refused while a save or
    // another change runs.
    QCoro::Task<void> changeAvatar(std::function<std::optional<QRectF>()> landing = {});
    bool uploading() const { return _uploading; }
    // The picture being saved or just saved, shown in place of the account's avatar.
    const std::optional<QByteArray>& pickedAvatar() const { return _picked; }

private:
    void fail(ProfileFault fault, std::exception_ptr failure = nullptr);
    void avatarFailed();

    std::shared_ptr<SettingsAccount> _account;
    std::function<void()> _close;
    Tell _tell;
    bool _saving = false;
    bool _uploading = false;
    std::optional<QByteArray> _picked;
    std::optional<ProfileFault> _fault;
    std::exception_ptr _failure;
};

} // namespace tovik
