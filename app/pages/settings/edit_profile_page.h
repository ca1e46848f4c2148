#pragma once

#include "app/pages/settings/edit_profile_view_model.h"
#include "app/pages/settings/settings_context.h"
#include "app/widgets/avatar.h"
#include "app/widgets/buttons.h"
#include "app/widgets/editable_avatar.h"
#include "app/widgets/image_providers.h"
#include "app/widgets/page_scaffold.h"
#include "app/widgets/text_field.h"
#include "app/widgets/text_label.h"
#include "vexo/src/navi/screen.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <typeinfo>

namespace tovik {

// The profile editor: the avatar, the nickname and the personal signature, and "Save". The
// fields take the account's values once, when the user record first shows; what the user typed
// is never overwritten. A tap on the avatar changes it: the new picture shows at once, under a
// veil while it is saved. Shows nothing once the account was signed out.
class EditProfileView final : public QWidget {
    Q_OBJECT

public:
    EditProfileView(std::unique_ptr<EditProfileViewModel> model, std::function<void()> onBack,
                    QWidget* parent = nullptr);
    ~EditProfileView() override;

    EditProfileViewModel& model() const { return *_model; }
    TovikTextField& nickname() const { return *_nickname; }
    TovikTextField& signature() const { return *_signature; }
    PrimaryButton& saveButton() const { return *_save; }
    TextLabel& errorLine() const { return *_error; }
    TovikAvatar& avatar() const { return _avatar->child(); }
    EditableAvatar& editableAvatar() const { return *_avatar; }
    PageScaffold* scaffold() const { return _scaffold; }

    void save();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void fillOnce();
    void showPicture();

    std::unique_ptr<EditProfileViewModel> _model;
    QPointer<PageScaffold> _scaffold;
    QPointer<EditableAvatar> _avatar;
    QPointer<TovikTextField> _nickname;
    QPointer<TovikTextField> _signature;
    QPointer<TextLabel> _error;
    QPointer<PrimaryButton> _save;
    bool _filled = false;
    // The picture of the avatar being saved, made once per picture.
    ImageProviderPtr _pickedPicture;
};

class EditProfilePage final : public vexo::Screen {
public:
    explicit EditProfilePage(SettingsContext context) : _context(std::move(context)) {}

    QWidget* buildPresenter(QWidget* parent) override;
    bool equals(const Screen& other) const override { return typeid(other) == typeid(*this); }
    std::size_t hash() const override { return typeid(EditProfilePage).hash_code(); }

    EditProfileView* view() const { return _view; }

private:
    SettingsContext _context;
    QPointer<EditProfileView> _view;
};

} // namespace tovik
