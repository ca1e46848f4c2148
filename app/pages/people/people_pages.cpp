/*
 * Builds the profile page and the add-friend page as widget trees that are refilled when their
 * data changes. Each page's buildPresenter makes its view, hands it the pop actions and frames it.
 * ProfileView listens to the account directly and replaces its card on each change, while
 * AddFriendView draws from a view model and refills only the area under the search field. The two
 * meet where a tap on a found user pushes a profile. Requests run as detached coroutines, so a
 * view never waits for them.
 */
#include "app/pages/people/people_pages.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_text.h"
#include "app/core/records/record_extensions.h"
#include "app/l10n/current_l10n.h"
#include "app/l10n/rpc_error_text.h"
#include "app/widgets/avatar.h"
#include "app/widgets/buttons.h"
#include "app/widgets/empty_state.h"
#include "app/widgets/image_providers.h"
#include "app/widgets/page_scaffold.h"
#include "app/widgets/page_scroll_body.h"
#include "app/widgets/pressable.h"
#include "app/widgets/search_field.h"
#include "app/widgets/settings_rows.h"
#include "app/widgets/skeleton.h"
#include "app/widgets/tags.h"
#include "app/widgets/text_label.h"
#include "app/widgets/theme_palette.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/ui/lifetime.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tovik {
namespace {

constexpr double kProfilePageAvatar = 100;
// The modal size of the profile and add-friend forms on wide windows.
constexpr QSizeF kPeopleFormSize{480, 600};

// The 480 wide modal is narrower than this limit of 560, so the cap only matters when the form is
// laid out as a wider page.
PageScrollBody* peopleScrollBody(QWidget* column) {
    return new PageScrollBody(column, {.maxWidth = 560});
}

// The rounded fill-coloured box of the add-friend result and its placeholder.
class PeopleResultBox final : public QWidget {
public:
    PeopleResultBox() { setAttribute(Qt::WA_StyledBackground, false); }

protected:
    // Fills the rounded shape only, leaving the corners outside the 22 pixel radius unpainted. The
    // colour is looked up at each paint, so a repaint after a palette change uses the new one.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(designColors().palette().fill);
        painter.drawRoundedRect(QRectF(rect()), 22, 22);
    }
};

// The result's placeholder while a search runs: the card with an avatar, two lines and the
// button's place under the shimmer.
QWidget* addFriendResultSkeleton() {
    using Tone = SkeletonBlock::Tone;
    auto* card = new PeopleResultBox;
    card->setObjectName(QStringLiteral("add-friend-skeleton"));
    auto* row = new QHBoxLayout(card);
    // Margins, spacing and avatar size match those in buildResultCard, so the text starts at the
    // same x in both (12 + 40 + 10 = 62) and doesn't jump sideways when the answer replaces the
    // placeholder.
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    row->addWidget(SkeletonBlock::avatar(40, Tone::onFill));
    auto* lines = new QVBoxLayout;
    lines->setSpacing(8);
    auto* title = new SkeletonBlock(120, designText().rowTitle.size, StadiumBorder{});
    title->setTone(Tone::onFill);
    auto* id = new SkeletonBlock(72, designText().footnote.size, StadiumBorder{});
    id->setTone(Tone::onFill);
    lines->addWidget(title);
    lines->addWidget(id);
    row->addLayout(lines);
    row->addStretch(1);
    auto* button = new SkeletonBlock(64, 34, StadiumBorder{});
    button->setTone(Tone::onFill);
    row->addWidget(button);
    return new Skeleton(card);
}

// Returns a row without a parent; the layout it is added to takes it over. The bot test wins over
// the admin test, so a user never carries both tags, and the trailing stretch keeps the tag next
// to the name.
QWidget* nameWithMark(const proto::User& user, const TextStyle& style) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* name =
        new TextLabel(user.nickname(), style, [] { return designColors().palette().textPrimary; });
    name->setObjectName(QStringLiteral("person-name"));
    layout->addWidget(name);
    if (proto::isBot(&user)) {
        layout->addWidget(new BotTag(l10n()));
    } else if (proto::isAdmin(&user)) {
        layout->addWidget(new OfficialTag(l10n()));
    }
    layout->addStretch(1);
    return row;
}

} // namespace

// Resolves the account once, here, and keeps it for the view's whole life. Without an account the
// view still works as a static page: it shows the given user, subscribes to nothing, and
// sendMessage() does nothing.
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
    // Created once and reused by every rebuild, unlike the card. It has no parent until the
    // rebuild() at the end of this constructor adds it to the column.
    _send = new PrimaryButton(&AppLocalizations::sendMessageAction);
    _send->setIcon(DesignIcons::chats);
    _send->setObjectName(QStringLiteral("profile-send-message"));
    _send->setOnTap([this] { sendMessage(); });
    _scaffold->setBody(peopleScrollBody(column));
    if (_account) {
        // The handler captures `this` while the account is shared and can outlive the view, so the
        // subscription is tied to the view's lifetime.
        vexo::disposeBy(vexo::subscribe(_account->changes(), [this] { rebuild(); }),
                        vexo::lifetimeOf(*this));
    }
    rebuild();
}

ProfileView::~ProfileView() = default;

// The scaffold is a plain child outside any layout, so it has to be resized by hand to fill the
// view.
void ProfileView::resizeEvent(QResizeEvent*) {
    _scaffold->setGeometry(rect());
}

// Picks the best record available: the account's own while it is current, then the one passed in,
// then a bare user holding just the uid. It returns a copy because the first source is a pointer
// into the account and the last is a local.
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
    // A view whose account is no longer current hides its content; one that never had an account
    // stays visible.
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
    // An empty bio is passed as no value instead of an empty string, so the row can tell that
    // there is no signature.
    rows->addWidget(new SettingsGroup(
        std::nullopt, std::nullopt,
        {new KeyValueRow(&AppLocalizations::personalSignatureLabel,
                         user.bio().isEmpty() ? std::nullopt : std::optional(user.bio()))}));
    rows->addSpacing(24);
    // Null on the first run. Later the old card leaves the layout at once but is destroyed from
    // the event loop, after the current handlers have returned.
    if (_card) {
        _column->removeWidget(_card);
        _card->deleteLater();
    }
    // Taking the button out and adding it again after the new card keeps it below the card;
    // otherwise the card would land underneath it.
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
    // The lambda captures nothing on purpose. A coroutine copies its parameters into its frame,
    // but captures stay in the lambda object, which is gone when this method returns. The shared
    // pointer in the frame also keeps the account alive for sendMessageTo, which takes it by
    // reference, even if closing the page destroys this view.
    auto send = [](std::shared_ptr<PeopleAccount> account, std::int64_t uid,
                   std::function<void()> close,
                   std::function<void(const QString&)> openChat) -> QCoro::Task<void> {
        co_await sendMessageTo(*account, uid, std::move(close), std::move(openChat));
    };
    vexo::detach(send(_account, _uid, _closeUnlessInPane, _context.openChat));
}

// In a detail pane `close` stays empty, which makes sendMessageTo skip the closing step and go
// straight to the chat. The back action is passed in both cases.
QWidget* ProfilePage::buildPresenter(QWidget* parent) {
    std::function<void()> close;
    if (!_inDetailPane) {
        close = popAction();
    }
    _view = new ProfileView(_context, uid, _user, std::move(close), popAction());
    return framed(_view, kPeopleFormSize, parent);
}

// Bases are initialised before members, so `*model` is read while the parameter still owns the
// object. Moving it into `_model` afterwards changes the owner and not the address, so what the
// base received still refers to the live model.
AddFriendView::AddFriendView(std::unique_ptr<AddFriendViewModel> model, PeopleContext context,
                             std::function<void()> onBack, QWidget* parent)
    : ScaffoldedView({.title = &AppLocalizations::addFriendTitle, .onBack = std::move(onBack)},
                     *model, parent)
    , _model(std::move(model))
    , _context(std::move(context)) {
    auto* column = new QWidget;
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(14, 10, 14, 10);
    rows->setSpacing(10);
    _search = new SearchField(
        {.hint = &AppLocalizations::addFriendHint,
         .onSubmitted = [this](const QString& text) { vexo::detach(_model->search(text)); },
         .autofocus = true});
    _search->setObjectName(QStringLiteral("add-friend-search"));
    rows->addWidget(_search);
    // Holds everything that rebuild() throws away. The search field sits outside it, so typed text
    // and focus survive a refill.
    auto* results = new QWidget;
    auto* resultRows = new QVBoxLayout(results);
    resultRows->setContentsMargins(0, 0, 0, 0);
    resultRows->setSpacing(8);
    _results = results;
    rows->addWidget(results);
    rows->addStretch(1);
    scaffold().setBody(peopleScrollBody(column));
    // The base constructor can't reach this override, since virtual calls made there resolve to
    // the base. The first fill therefore happens here, once `_results` and its layout exist.
    rebuild();
}

AddFriendView::~AddFriendView() = default;

QWidget* AddFriendView::buildResultCard(const proto::User& user) {
    auto* card = new Pressable;
    card->setObjectName(QStringLiteral("add-friend-result"));
    auto* box = new PeopleResultBox;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    row->addWidget(new TovikAvatar({.side = 40,
                                    .name = user.nickname(),
                                    .uid = user.uid(),
                                    .brandMark = proto::isBot(&user),
                                    .image = remoteImageOf(proto::avatarFile(user))}));
    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    text->addWidget(nameWithMark(user, designText().rowTitle));
    const std::int64_t uid = user.uid();
    text->addWidget(
        new TextLabel(Phrase([uid](const AppLocalizations& texts) { return texts.idLine(uid); }),
                      designText().footnote, [] { return designColors().palette().textMuted; }));
    row->addLayout(text, 1);
    // Asked again on every rebuild, and the model passes account changes on, so the button gives
    // way to the mark when the user becomes a contact.
    if (_model->foundIsContact()) {
        auto* added = new TextLabel(&AppLocalizations::contactAddedMark, designText().footnote,
                                    [] { return designColors().palette().textMuted; });
        added->setObjectName(QStringLiteral("add-friend-added"));
        row->addWidget(added);
    } else {
        auto* add = new PrimaryButton(&AppLocalizations::addPersonAction);
        add->setObjectName(QStringLiteral("add-friend-add"));
        add->setSize(ButtonSize::small);
        // The button is new after each rebuild, so its busy state has to come from the model.
        add->setBusy(_model->adding());
        add->setOnTap([this] { vexo::detach(_model->add()); });
        row->addWidget(add);
    }
    card->setContent(box);
    // `user` refers into the model's `_found`, which the next search resets, so the tap handler
    // keeps its own copy.
    const proto::User shown = user;
    card->setOnTap([this, shown] {
        if (_context.push) {
            _context.push(std::make_shared<ProfilePage>(_context, shown.uid(), shown));
        }
    });
    return card;
}

void AddFriendView::rebuild() {
    if (!showScaffold(_model->shown())) {
        return;
    }
    QLayout* layout = _results->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // These blocks are separate tests, not alternatives. A failed add leaves `_found` in place, so
    // the error line appears above the card and the user can try again. With code 403 the line has
    // fixed wording; other failures are worded from the stored exception.
    if (const auto fault = _model->fault()) {
        auto* error = new TextLabel(
            *fault == AddFriendFault::forbidden ? Phrase(&AppLocalizations::cannotAddThisUser)
                                                : Phrase(rpcErrorText(l10n(), _model->failure())),
            designText().footnote, [] { return designColors().palette().danger; });
        error->setObjectName(QStringLiteral("add-friend-error"));
        layout->addWidget(error);
    }
    // Stays false while a search runs, so the empty state and the placeholder don't appear
    // together.
    if (_model->notFound()) {
        auto* empty = new EmptyState(
            {.glyph = DesignIcons::personMissing,
             .title = l10n().userNotFound(),
             .message = _model->staff() ? l10n().staffSearchHint() : l10n().customerSearchHint()});
        empty->setObjectName(QStringLiteral("add-friend-not-found"));
        layout->addWidget(empty);
    }
    if (_model->searching()) {
        layout->addWidget(addFriendResultSkeleton());
    }
    if (const auto& found = _model->found()) {
        layout->addWidget(buildResultCard(*found));
    }
}

// The pop action is used twice: the model calls it after a successful add, and the scaffold gets
// it as its back action.
QWidget* AddFriendPage::buildPresenter(QWidget* parent) {
    _view = new AddFriendView(
        std::make_unique<AddFriendViewModel>(_context.account(), popAction(), _context.tell),
        _context, popAction());
    return framed(_view, kPeopleFormSize, parent);
}

} // namespace tovik
