/*
 * Lets the user edit nickname, signature and picture. The view draws from the model: each
 * notification, and each change of language, runs refresh(), which sets the error line, the busy
 * states and the picture. The two text fields are the exception, filled once from the account and
 * then left to the user until save() reads them. For the picture, freshly picked bytes win over
 * the one the account has.
 */
#include "app/pages/settings/edit_profile_page.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_text.h"
#include "app/core/records/record_extensions.h"
#include "app/l10n/current_l10n.h"
#include "app/l10n/rpc_error_text.h"
#include "app/widgets/avatar.h"
#include "app/widgets/buttons.h"
#include "app/widgets/editable_avatar.h"
#include "app/widgets/page_scaffold.h"
#include "app/widgets/text_field.h"
#include "app/widgets/text_label.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/ui/lifetime.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace tovik {
namespace {

constexpr double kProfileAvatarSide = 80;

// The caller must know that a fault is set, as the optional is read without a check. The two
// nickname faults have their own texts; a failed call is worded from the exception the model kept.
QString profileFaultText(const EditProfileViewModel& model, const AppLocalizations& texts) {
    switch (*model.fault()) {
    case ProfileFault::nicknameLength:
        return texts.nicknameLength();
    case ProfileFault::invalidNickname:
        return texts.invalidNickname();
    case ProfileFault::failed:
        break;
    }
    return rpcErrorText(texts, model.failure());
}

} // namespace

EditProfileView::EditProfileView(std::unique_ptr<EditProfileViewModel> model,
                                 std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), _model(std::move(model)) {
    _scaffold = new PageScaffold(
        {.title = &AppLocalizations::editProfileTitle, .onBack = std::move(onBack)}, this);
    auto* column = new QWidget;
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 8, 0, 0);
    rows->setSpacing(14);
    _avatar = new EditableAvatar(
        kProfileAvatarSide,
        new TovikAvatar({.side = kProfileAvatarSide, .name = QStringLiteral("?")}), nullptr);
    _avatar->setObjectName(QStringLiteral("profile-avatar"));
    rows->addWidget(_avatar, 0, Qt::AlignHCenter);
    rows->addSpacing(6);
    _nickname = new TovikTextField({.label = &AppLocalizations::nicknameLabel,
                                    .hint = &AppLocalizations::nicknameHint,
                                    .maxLength = EditProfileViewModel::kNicknameMax,
                                    .onSurface = true,
                                    .onSubmitted = [this](const QString&) { save(); }});
    _nickname->setObjectName(QStringLiteral("profile-nickname"));
    _signature = new TovikTextField({.label = &AppLocalizations::signatureLabel,
                                     .maxLength = EditProfileViewModel::kSignatureMax,
                                     .onSurface = true,
                                     .onSubmitted = [this](const QString&) { save(); }});
    _signature->setObjectName(QStringLiteral("profile-signature"));
    _error =
        new TextLabel({}, designText().footnote, [] { return designColors().palette().danger; });
    _error->setObjectName(QStringLiteral("profile-error"));
    _save = new PrimaryButton(&AppLocalizations::saveAction);
    _save->setObjectName(QStringLiteral("profile-save"));
    _save->setOnTap([this] { save(); });
    rows->addWidget(_nickname);
    rows->addWidget(_signature);
    rows->addWidget(_error);
    rows->addWidget(_save);
    rows->addStretch(1);
    _scaffold->setBody(settingsScrollBody(column, 480));
    vexo::disposeBy(vexo::subscribe(*_model, [this] { refresh(); }), vexo::lifetimeOf(*this));
    vexo::disposeBy(vexo::subscribe(currentLanguage(), [this] { refresh(); }),
                    vexo::lifetimeOf(*this));
    // Fills the page at once if the model already knows the user; otherwise a later notification
    // does it.
    refresh();
}

EditProfileView::~EditProfileView() = default;

// Reached from the button and from Enter in either field. The texts are read at this moment, so
// the model needs no copy of what is being typed.
void EditProfileView::save() {
    vexo::detach(_model->save(_nickname->text(), _signature->text()));
}

void EditProfileView::resizeEvent(QResizeEvent*) {
    _scaffold->setGeometry(rect());
}

// Runs on every refresh but acts once, when the user is first known. Without `_filled`, any later
// notification would overwrite what the user has typed. With no user yet the flag stays unset, so
// the next refresh tries again.
void EditProfileView::fillOnce() {
    const std::optional<proto::User> user = _model->user();
    if (_filled || !user) {
        return;
    }
    _filled = true;
    // The avatar's colour and initials come from the account: made again once it is known.
    _avatar->setChild(new TovikAvatar({.side = kProfileAvatarSide,
                                       .name = user->nickname(),
                                       .uid = user->uid(),
                                       .image = remoteImageOf(proto::avatarFile(*user))}));
    _nickname->setText(user->nickname());
    // Puts the cursor after the last character, so typing continues the name.
    _nickname->input().setCursorPosition(int(user->nickname().size()));
    _signature->setText(user->bio());
}

void EditProfileView::refresh() {
    _scaffold->setVisible(_model->shown());
    // While the page is hidden nothing below is touched, so the fields are not filled before it
    // first shows.
    if (!_model->shown()) {
        return;
    }
    // Must come before showPicture(): it may swap in a new avatar, and the name and picture have
    // to go to that one.
    fillOnce();
    showPicture();
    const bool faulty = _model->fault().has_value();
    _error->setText(faulty ? profileFaultText(*_model, l10n()) : QString());
    _error->setVisible(faulty);
    _save->setBusy(_model->saving());
    _avatar->setBusy(_model->uploading());
    // No new picture while the nickname and signature are saved.
    _avatar->setOnTap(_model->saving() ? std::function<void()>() : [this] {
        // The avatar may be gone or hidden by the time the callback is asked for its place, so it
        // holds a QPointer and can answer with no rectangle.
        vexo::detach(_model->changeAvatar(
            [avatar = QPointer<EditableAvatar>(_avatar)]() -> std::optional<QRectF> {
                if (!avatar || !avatar->isVisible()) {
                    return std::nullopt;
                }
                const QRectF visual = avatar->visualRect();
                // Only the corner is mapped to the screen; the size stays as it is.
                return QRectF(avatar->mapToGlobal(visual.topLeft()), visual.size());
            }));
    });
}

void EditProfileView::showPicture() {
    const std::optional<proto::User> user = _model->user();
    TovikAvatar& shown = _avatar->child();
    shown.setName(user ? user->nickname() : QStringLiteral("?"));
    const std::optional<QByteArray>& picked = _model->pickedAvatar();
    if (!picked) {
        // Drops the last picked picture, so its bytes are not held on to, and goes back to the
        // account's own, or to none without a user.
        _pickedPicture = nullptr;
        shown.setImage(user ? remoteImageOf(proto::avatarFile(*user)) : nullptr);
        return;
    }
    // The new picture, decoded once, until the page goes.
    const auto* same = dynamic_cast<const InlineImageProvider*>(_pickedPicture.get());
    // refresh() comes here on each notification, so the provider is kept while the bytes are
    // equal. The first pick finds `_pickedPicture` null, the cast then gives null too, and a
    // provider is made; picking a different picture replaces it.
    if (!same || same->bytes() != *picked) {
        _pickedPicture = std::make_shared<const InlineImageProvider>(*picked);
    }
    shown.setImage(_pickedPicture);
}

QWidget* EditProfilePage::buildPresenter(QWidget* parent) {
    // Two pop actions are made, one for the model and one for the back button, so either can close
    // the page.
    _view = new EditProfileView(
        std::make_unique<EditProfileViewModel>(_context.account(), popAction(), _context.tell()),
        popAction(), parent);
    return _view;
}

} // namespace tovik
