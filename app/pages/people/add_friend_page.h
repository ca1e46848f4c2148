#pragma once

#include "app/pages/people/add_friend_view_model.h"
#include "app/pages/people/people_account.h"
#include "app/widgets/modal_form_frame.h"
#include "app/widgets/page_scaffold.h"
#include "app/widgets/scaffolded_view.h"
#include "app/widgets/search_field.h"
#include "vexo/src/navi/screen.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace tovik {

// Finds a user by uid or handle and adds them; closes after a successful add.
class AddFriendView final : public ScaffoldedView {
    Q_OBJECT

public:
    AddFriendView(std::unique_ptr<AddFriendViewModel> model, PeopleContext context,
                  std::function<void()> onBack, QWidget* parent = nullptr);
    ~AddFriendView() override;

    AddFriendViewModel& model() const { return *_model; }
    SearchField& searchField() const { return *_search; }
    // The result's parts: "add-friend-add" (the button), "add-friend-added",
    // "add-friend-not-found", "add-friend-error".
    template <typename T = QWidget> T* part(const QString& name) const {
        return findChild<T*>(name);
    }

private:
    void rebuild() override;
    QWidget* buildResultCard(const proto::User& user);

    std::unique_ptr<AddFriendViewModel> _model;
    PeopleContext _context;
    QPointer<SearchField> _search;
    QPointer<QWidget> _results;
};

// A full page on narrow windows and a 480 × 600 modal on wide ones.
class AddFriendPage final : public ModalFormScreen<> {
public:
    explicit AddFriendPage(PeopleContext context) : _context(std::move(context)) {}

    AddFriendView* view() const { return _view; }
    QWidget* buildPresenter(QWidget* parent) override;

private:
    PeopleContext _context;
    QPointer<AddFriendView> _view;
};

} // namespace tovik
