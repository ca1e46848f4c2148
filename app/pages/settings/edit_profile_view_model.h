#pragma once

#include "app/pages/settings/settings_account.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"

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
    avatarFailed,    // the chosen picture was not read or not taken
};

// The profile editor without its widgets: the nickname and signature to start from, and the
// save that sends each of them only when it changed and closes the editor afterwards.
class EditProfileViewModel final : public vexo::Emitter, public vexo::HasWeak {
public:
    static constexpr int kNicknameMin = 2;
    static constexpr int kNicknameMax = 20;
    static constexpr int kSignatureMax = 70;

    EditProfileViewModel(std::shared_ptr<SettingsAccount> account, std::function<void()> close);
    ~EditProfileViewModel() override;

    // False once the account was signed out: the editor shows nothing.
    bool shown() const { return _account->current(); }
    std::optional<proto::User> user() const { return _account->user(); }
    bool saving() const { return _saving; }
    std::optional<ProfileFault> fault() const { return _fault; }
    std::exception_ptr failure() const { return _failure; }

    // Refused while a save runs. Closes the editor after both updates went through.
    QCoro::Task<void> save(QString nickname, QString signature);

    // Lets the user choose a picture and makes it the avatar; the avatar shows once the account
    // has it. Refused while a save or another change runs.
    QCoro::Task<void> changeAvatar();
    bool changingAvatar() const { return _changingAvatar; }

    // Pictures beyond this are refused before they are read.
    static constexpr qint64 kAvatarFileMaxBytes = 20LL * 1024 * 1024;

private:
    void fail(ProfileFault fault, std::exception_ptr failure = nullptr);

    std::shared_ptr<SettingsAccount> _account;
    std::function<void()> _close;
    bool _saving = false;
    bool _changingAvatar = false;
    std::optional<ProfileFault> _fault;
    std::exception_ptr _failure;
};

} // namespace tovik
