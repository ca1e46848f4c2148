#pragma once

#include "app/pages/people/people_account.h"
#include "app/widgets/buttons.h"
#include "app/widgets/modal_form_frame.h"
#include "app/widgets/page_scaffold.h"
#include "app/widgets/text_label.h"
#include "vexo/src/navi/screen.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QVBoxLayout;

namespace tovik {

// Another user's profile: the large avatar, the name with its bot or official mark, the id,
// the personal signature and "Send Message".
class ProfileView final : public QWidget {
    Q_OBJECT

public:
    ProfileView(PeopleContext context, std::int64_t uid, std::optional<proto::User> user,
                std::function<void()> closeUnlessInPane, std::function<void()> onBack,
                QWidget* parent = nullptr);
    ~ProfileView() override;

    PrimaryButton& sendButton() const { return *_send; }
    PageScaffold& scaffold() const { return *_scaffold; }
    void sendMessage();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    proto::User shownUser() const;

    PeopleContext _context;
    std::shared_ptr<PeopleAccount> _account;
    std::int64_t _uid;
    std::optional<proto::User> _given;
    std::function<void()> _closeUnlessInPane;
    QPointer<PageScaffold> _scaffold;
    QPointer<QWidget> _card;
    QPointer<PrimaryButton> _send;
    QPointer<QVBoxLayout> _column;
};

// A full page on narrow windows and a 480 × 600 modal on wide ones, unless it stands in the
// home screen's detail area.
class ProfilePage final : public ModalFormScreen<> {
public:
    // A profile hosted in a detail pane stays there after "Send Message".
    ProfilePage(PeopleContext context, std::int64_t uid, std::optional<proto::User> user = {},
                bool inDetailPane = false)
        : uid(uid)
        , _context(std::move(context))
        , _user(std::move(user))
        , _inDetailPane(inDetailPane) {}

    const std::int64_t uid;
    ProfileView* view() const { return _view; }
    QWidget* buildPresenter(QWidget* parent) override;

private:
    PeopleContext _context;
    std::optional<proto::User> _user;
    bool _inDetailPane;
    QPointer<ProfileView> _view;
};

} // namespace tovik
