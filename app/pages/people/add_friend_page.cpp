/*
 * Shows a search field and, below it, whatever the model currently holds: an error, a not-found
 * note, a placeholder or the found person. Searching and adding are started on the model and not
 * waited for; `rebuild` then reads the outcome from the model's state and builds the result rows
 * afresh. The field lies outside the rebuilt part, so what was typed stays. The page creates the
 * model and the view together and gives both a way to pop it.
 */
#include "app/pages/people/add_friend_page.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_text.h"
#include "app/core/records/record_extensions.h"
#include "app/l10n/current_l10n.h"
#include "app/l10n/rpc_error_text.h"
#include "app/pages/people/people_page_parts.h"
#include "app/pages/people/profile_page.h"
#include "app/widgets/avatar.h"
#include "app/widgets/buttons.h"
#include "app/widgets/empty_state.h"
#include "app/widgets/image_providers.h"
#include "app/widgets/page_scroll_body.h"
#include "app/widgets/pressable.h"
#include "app/widgets/skeleton.h"
#include "app/widgets/text_label.h"
#include "vexo/src/core/detach.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tovik {
namespace {

// The rounded fill-coloured box of the add-friend result and its placeholder.
class PeopleResultBox final : public QWidget {
public:
    PeopleResultBox() { setAttribute(Qt::WA_StyledBackground, false); }

protected:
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
    // Margins, spacing and avatar size match those of `buildResultCard`, so the layout hardly
    // shifts when the result takes the placeholder's place. Change them together.
    auto* card = new PeopleResultBox;
    card->setObjectName(QStringLiteral("add-friend-skeleton"));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    row->addWidget(SkeletonBlock::avatar(40, Tone::onFill));
    auto* lines = new QVBoxLayout;
    lines->setSpacing(8);
    // The widths are fixed guesses at a name and an id line, while the heights follow the text
    // styles used in the real card.
    auto* title = new SkeletonBlock(120, designText().rowTitle.size, StadiumBorder{});
    title->setTone(Tone::onFill);
    auto* id = new SkeletonBlock(72, designText().footnote.size, StadiumBorder{});
    id->setTone(Tone::onFill);
    lines->addWidget(title);
    lines->addWidget(id);
    row->addLayout(lines);
    // The stretch takes the spare width and pushes the button's block to the right end.
    row->addStretch(1);
    auto* button = new SkeletonBlock(64, 34, StadiumBorder{});
    button->setTone(Tone::onFill);
    row->addWidget(button);
    return new Skeleton(card);
}

} // namespace

// The base class is initialised first and takes the model by reference while the parameter still
// owns it. Moving the pointer into `_model` afterwards does not move the object, so that reference
// stays valid.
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
    auto* results = new QWidget;
    auto* resultRows = new QVBoxLayout(results);
    resultRows->setContentsMargins(0, 0, 0, 0);
    resultRows->setSpacing(8);
    // `rebuild` works on the layout of `_results`, so this must be set before the call at the end
    // of the constructor.
    _results = results;
    rows->addWidget(results);
    rows->addStretch(1);
    scaffold().setBody(peopleScrollBody(column));
    rebuild();
}

AddFriendView::~AddFriendView() = default;

// Builds the card for the found user: avatar, name, id line and either a mark or the add button.
// The whole card is a tap target that opens the profile.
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
    // The phrase is worked out from the texts it is given and can run after this call, so it
    // captures the uid by value and not the `user` reference.
    const std::int64_t uid = user.uid();
    text->addWidget(
        new TextLabel(Phrase([uid](const AppLocalizations& texts) { return texts.idLine(uid); }),
                      designText().footnote, [] { return designColors().palette().textMuted; }));
    row->addLayout(text, 1);
    // Someone who is already a contact gets a mark in place of the button, so there is nothing to
    // add twice.
    if (_model->foundIsContact()) {
        auto* added = new TextLabel(&AppLocalizations::contactAddedMark, designText().footnote,
                                    [] { return designColors().palette().textMuted; });
        added->setObjectName(QStringLiteral("add-friend-added"));
        row->addWidget(added);
    } else {
        auto* add = new PrimaryButton(&AppLocalizations::addPersonAction);
        add->setObjectName(QStringLiteral("add-friend-add"));
        add->setSize(ButtonSize::small);
        // The card is built anew on each `rebuild`, so the busy state has to be read from the
        // model again or it would be lost.
        add->setBusy(_model->adding());
        add->setOnTap([this] { vexo::detach(_model->add()); });
        row->addWidget(add);
    }
    card->setContent(box);
    // The tap can come much later, so the handler keeps its own copy of the user, which also goes
    // to the profile page along with the uid. Without a push function the tap does nothing.
    const proto::User shown = user;
    card->setOnTap([this, shown] {
        if (_context.push) {
            _context.push(std::make_shared<ProfilePage>(_context, shown.uid(), shown));
        }
    });
    return card;
}

void AddFriendView::rebuild() {
    // When the scaffold does not show the content, the rows are left as they are.
    if (!showScaffold(_model->shown())) {
        return;
    }
    QLayout* layout = _results->layout();
    // A layout item does not own its widget, so both have to be deleted. Taking index 0 each time
    // works because the remaining items move up, and null ends the loop.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The parts from here on are checked independently and in display order, so an error can stand
    // above a found person instead of replacing them.
    if (const auto fault = _model->fault()) {
        // A forbidden add has its own wording; every other fault takes its text from the failure
        // the model kept.
        auto* error = new TextLabel(
            *fault == AddFriendFault::forbidden ? Phrase(&AppLocalizations::cannotAddThisUser)
                                                : Phrase(rpcErrorText(l10n(), _model->failure())),
            designText().footnote, [] { return designColors().palette().danger; });
        error->setObjectName(QStringLiteral("add-friend-error"));
        layout->addWidget(error);
    }
    if (_model->notFound()) {
        auto* empty = new EmptyState(
            {.glyph = DesignIcons::personMissing,
             .title = l10n().userNotFound(),
             .message = _model->staff() ? l10n().staffSearchHint() : l10n().customerSearchHint()});
        // The hint under the title depends on whether the model is in its staff mode.
        empty->setObjectName(QStringLiteral("add-friend-not-found"));
        layout->addWidget(empty);
    }
    if (_model->searching()) {
        layout->addWidget(addFriendResultSkeleton());
    }
    // Without a found user no card is added, so before any search the area below the field can be
    // empty.
    if (const auto& found = _model->found()) {
        layout->addWidget(buildResultCard(*found));
    }
}

QWidget* AddFriendPage::buildPresenter(QWidget* parent) {
    // The account is asked for when the view is built, not when the page is made. The model and
    // the view's back button each get their own pop action.
    _view = new AddFriendView(
        std::make_unique<AddFriendViewModel>(_context.account(), popAction(), _context.tell),
        _context, popAction());
    return framed(_view, kPeopleFormSize, parent);
}

} // namespace tovik
