/*
 * Saves a changed nickname and signature, and runs the choosing and uploading of a new avatar,
 * both through the shared account. Each flow is a coroutine that holds a weak handle to the model
 * and tests it after waiting, since the editor may be gone by then. The saving and uploading flags
 * keep the flows apart, and listeners are notified as the state changes.
 */
#include "app/pages/settings/edit_profile_view_model.h"

#include "app/net/rpc_exceptions.h"

namespace tovik {
namespace {

constexpr int kProfileBadRequest = 400;

} // namespace

EditProfileViewModel::EditProfileViewModel(std::shared_ptr<SettingsAccount> account,
                                           std::function<void()> close, Tell tell)
    : _account(std::move(account)), _close(std::move(close)), _tell(std::move(tell)) {
    addDispose(vexo::subscribe(_account->changes(), [this] { notifyListeners(); }));
}

EditProfileViewModel::~EditProfileViewModel() {
    dispose();
}

void EditProfileViewModel::fail(ProfileFault fault, std::exception_ptr failure) {
    _fault = fault;
    _failure = std::move(failure);
    _saving = false;
    notifyListeners();
}

QCoro::Task<void> EditProfileViewModel::save(QString nickname, QString signature) {
    const auto self = vexo::weak(this);
    if (_saving) {
        co_return;
    }
    nickname = nickname.trimmed();
    // Length is counted after trimming, in UTF-16 units: " A " leaves one unit and stops here with
    // nothing sent, while a lone emoji stored as a surrogate pair counts two and passes.
    if (nickname.size() < kNicknameMin || nickname.size() > kNicknameMax) {
        fail(ProfileFault::nicknameLength);
        co_return;
    }
    _saving = true;
    _fault.reset();
    _failure = nullptr;
    notifyListeners();

    // Read before the first update, so both comparisons use the values from before this save. With
    // no user record the nickname is sent regardless, the signature only when it is not empty.
    const std::optional<proto::User> before = _account->user();
    signature = signature.trimmed();
    std::exception_ptr failure;
    try {
        if (!before || before->nickname() != nickname) {
            co_await _account->updateNickname(nickname);
        }
        if (self && signature != (before ? before->bio() : QString())) {
            co_await _account->updateBio(signature);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (!failure) {
        if (_close) {
            _close(); // the saving flag stays: the editor is closing
        }
        co_return;
    }
    // Rethrown to sort it by type: a server refusal with code 400 becomes invalidNickname,
    // anything else falls through to the general fault, which keeps the exception.
    try {
        std::rethrow_exception(failure);
    } catch (const RpcServerException& refusal) {
        if (refusal.code() == kProfileBadRequest) {
            fail(ProfileFault::invalidNickname);
            co_return;
        }
    } catch (...) {
    }
    fail(ProfileFault::failed, failure);
}

void EditProfileViewModel::avatarFailed() {
    if (_tell) {
        _tell(&AppLocalizations::couldntSave);
    }
}

QCoro::Task<void>
EditProfileViewModel::changeAvatar(std::function<std::optional<QRectF>()> landing) {
    const auto self = vexo::weak(this);
    if (_saving || _uploading) {
        co_return;
    }
    // From the confirmation on, the avatar shows that it is being saved.
    AvatarComposeHooks hooks;
    hooks.landing = std::move(landing);
    // Holds the weak handle instead of this, because the account receives the hook and could run
    // it after the model is gone.
    hooks.confirmed = [self] {
        if (self && !self->_uploading) {
            self->_uploading = true;
            self->notifyListeners();
        }
    };
    std::optional<QByteArray> composed;
    std::exception_ptr failure;
    try {
        auto choosing = _account->chooseAvatar(std::move(hooks));
        composed = co_await std::move(choosing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    // A save that began meanwhile has the profile: the picture is dropped.
    if (!failure && composed && !_saving) {
        _uploading = true;
        _picked = *std::move(composed);
        notifyListeners();
        try {
            auto updating = _account->updateAvatar(*_picked);
            co_await std::move(updating);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self) {
            co_return;
        }
    }
    // A user who gives up leaves neither bytes nor a failure, so just the flag below is cleared.
    // After a failure, dropping the picture lets the account's avatar show again.
    if (failure) {
        _picked.reset();
        avatarFailed();
    }
    // After a success the new picture stays on show.
    _uploading = false;
    notifyListeners();
}

} // namespace tovik
