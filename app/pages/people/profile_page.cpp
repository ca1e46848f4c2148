/*
 * Shows one user's profile and starts a chat with them. The page makes the view and decides
 * whether sending a message may close it; the view takes the account from its context once and
 * redraws its card whenever that account reports a change. The scaffold, column and button live as
 * long as the view, and only the card is replaced. Sending runs as a detached coroutine that owns
 * what it needs and so doesn't depend on the view surviving.
 */
#include "app/pages/people/profile_page.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_text.h"
#include "app/core/records/record_extensions.h"
#include "app/l10n/current_l10n.h"
#include "app/pages/people/add_friend_view_model.h"
#include "app/pages/people/people_page_parts.h"
#include "app/widgets/avatar.h"
#include "app/widgets/image_providers.h"
#include "app/widgets/page_scroll_body.h"
#include "app/widgets/settings_rows.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/ui/lifetime.h"

#include <QVBoxLayout>

namespace tovik {
namespace {

constexpr double kProfilePageAvatar = 100;

} // namespace

ProfileView::ProfileView(PeopleContext context, std::int64_t uid, std::optional<proto::User> user,
                         std::function<void()> closeUnlessInPane, std::function<void()> onBack,
                         QWidget* parent)
    : QWidget(parent)
    , _context(std::move(context))
    , _account(_context.account ? _context.account() : nullptr)
    , _uid(uid)
    , _given(std::move(user))
    , _closeUnlessInPane(std::move(closeUnlessInPane)) {
    _scaffold = new PageScaffold(
        {.title = &AppLocalizations::profileDetailsTitle, .onBack = std::move(onBack)}, this);
    auto* column = new QWidget;
    _column = new QVBoxLayout(column);
    _column->setContentsMargins(14, 32, 14, 32);
    _column->setSpacing(0);
    _send = new PrimaryButton(&AppLocalizations::sendMessageAction);
    _send->setIcon(DesignIcons::chats);
    _send->setObjectName(QStringLiteral("profile-send-message"));
    // Capturing `this` is fine for a button that the view's widget tree owns. The button joins
    // that tree in the rebuild() call that ends this constructor.
    _send->setOnTap([this] { sendMessage(); });
    _scaffold->setBody(peopleScrollBody(column));
    if (_account) {
        // Ends the subscription together with the view; the shared account may live longer and
        // would otherwise call into a destroyed object.
        vexo::disposeBy(vexo::subscribe(_account->changes(), [this] { rebuild(); }),
                        vexo::lifetimeOf(*this));
    }
    rebuild();
}

ProfileView::~ProfileView() = default;

void ProfileView::resizeEvent(QResizeEvent*) {
    _scaffold->setGeometry(rect());
}

// The account's record wins over `_given`, so a profile opened with an older copy shows current
// data after a rebuild. With neither, only the uid is filled in and the name is blank.
proto::User ProfileView::shownUser() const {
    if (_account && _account->current()) {
        if (const proto::User* known = _account->knownUser(_uid)) {
            return *known;
        }
    }
    if (_given) {
        return *_given;
    }
    proto::User unknown;
    unknown.setUid(static_cast<std::int32_t>(_uid));
    return unknown;
}

void ProfileView::rebuild() {
    // After a logout the account stops being current and the content disappears, while a view
    // built without an account keeps showing the given user.
    _scaffold->setVisible(!_account || _account->current());
    const proto::User user = shownUser();
    auto* card = new QWidget;
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    rows->addWidget(new TovikAvatar({.side = kProfilePageAvatar,
                                     .name = user.nickname(),
                                     .uid = user.uid(),
                                     .brandMark = proto::isBot(&user),
                                     .image = remoteImageOf(proto::avatarFile(user))}),
                    0, Qt::AlignHCenter);
    rows->addSpacing(16);
    rows->addWidget(nameWithMark(user, designText().title), 0, Qt::AlignHCenter);
    rows->addSpacing(8);
    const std::int64_t uid = user.uid();
    auto* id =
        new TextLabel(Phrase([uid](const AppLocalizations& texts) { return texts.idLine(uid); }),
                      designText().footnote, [] { return designColors().palette().textSecondary; });
    id->setAlignment(Qt::AlignHCenter);
    rows->addWidget(id);
    rows->addSpacing(24);
    rows->addWidget(new SettingsGroup(
        std::nullopt, std::nullopt,
        {new KeyValueRow(&AppLocalizations::personalSignatureLabel,
                         user.bio().isEmpty() ? std::nullopt : std::optional(user.bio()))}));
    rows->addSpacing(24);
    if (_card) {
        _column->removeWidget(_card);
        // Deferred deletion lets handlers still running in the old card finish first. `_card` is a
        // QPointer, so it is null before the first card exists.
        _card->deleteLater();
    }
    // The same button is moved behind each new card, so its tap handler and state carry over.
    _column->removeWidget(_send);
    _column->addWidget(card);
    _column->addWidget(_send);
    _column->addStretch(0);
    _card = card;
}

void ProfileView::sendMessage() {
    if (!_account) {
        return;
    }
    // Everything is passed as a parameter because parameters live in the coroutine frame, while
    // captures would die with this local lambda. Holding the shared pointer there satisfies
    // sendMessageTo, which only borrows the account.
    auto send = [](std::shared_ptr<PeopleAccount> account, std::int64_t uid,
                   std::function<void()> close,
                   std::function<void(const QString&)> openChat) -> QCoro::Task<void> {
        co_await sendMessageTo(*account, uid, std::move(close), std::move(openChat));
    };
    vexo::detach(send(_account, _uid, _closeUnlessInPane, _context.openChat));
}

QWidget* ProfilePage::buildPresenter(QWidget* parent) {
    std::function<void()> close;
    if (!_inDetailPane) {
        // Left empty for a detail pane, so the profile stays put after the chat opens.
        close = popAction();
    }
    _view = new ProfileView(_context, uid, _user, std::move(close), popAction());
    return framed(_view, kPeopleFormSize, parent);
}

} // namespace tovik
