/*
 * Shows the picker for one folder rule and hands the edited rule back. The page owns the session
 * and the model; the view only refers to them. A tap on a row toggles an entry in the model, the
 * model notifies, and rebuild() makes new rows from the rule, the search and the session's
 * dialogs, so a check mark is not flipped in place. Session and language changes lead to the same
 * rebuild. "Done" pops the page with a copy of the rule.
 */
#include "app/pages/home/add_chats_page.h"

#include "app/core/design/design_text.h"
#include "app/l10n/current_l10n.h"
#include "app/widgets/avatar.h"
#include "app/widgets/image_providers.h"
#include "app/widgets/page_scaffold.h"
#include "app/widgets/search_field.h"
#include "app/widgets/settings_rows.h"
#include "app/widgets/tags.h"
#include "app/widgets/text_label.h"
#include "vexo/src/ui/lifetime.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tovik {
namespace {

constexpr double kPickerAvatarSide = 36;
constexpr int kPickerRowHeight = 52;

Phrase pickerTypeLabel(ChatType type) {
    switch (type) {
    case ChatType::private_:
        return &AppLocalizations::chatTypePrivate;
    case ChatType::groups:
        return &AppLocalizations::chatTypeGroups;
    case ChatType::read:
        return &AppLocalizations::chatTypeRead;
    }
    return {};
}

// One chat of the picker: its avatar, its title on one line, the bot or official tag of a
// one-to-one peer, and the check mark.
class PickerChatRow final : public Pressable, public CardRow {
public:
    PickerChatRow(const DialogRow& row, bool checked, std::function<void()> onTap) {
        auto* content = new QWidget;
        auto* line = new QHBoxLayout(content);
        line->setContentsMargins(16, 0, 16, 0);
        line->setSpacing(12);
        line->addWidget(new TovikAvatar({.side = kPickerAvatarSide,
                                         .name = row.title,
                                         .circle = true,
                                         .uid = row.avatarId,
                                         .brandMark = row.bot,
                                         .image = remoteImageOf(row.avatarFile)}));
        auto* title = new TextLabel(Phrase(row.title), designText().body, themeColor::textPrimary);
        line->addWidget(title, 1, Qt::AlignVCenter);
        // Groups get no tag. The bot tag comes first, so a peer that is both bot and official
        // shows only that one.
        if (!row.group && row.bot) {
            line->addWidget(new BotTag(l10n()));
        } else if (!row.group && row.official) {
            line->addWidget(new OfficialTag(l10n()));
        }
        line->addWidget(new CheckCircle(checked, true));
        _line = line;
        setContent(content);
        setRingInside(true);
        setOnTap(std::move(onTap));
    }

    // The edges' padding goes both into the layout margins and into rowHeight(), so the content
    // keeps its 52 pixels: with 6 above and 0 below, the row asks for 58. The two must change
    // together, and updateGeometry() makes the parent layout ask for the new height.
    void setCardEdges(CardEdges edges) override {
        _edges = edges;
        setShape(edges.shape());
        _line->setContentsMargins(16, int(edges.paddingAbove()), 16, int(edges.paddingBelow()));
        updateGeometry();
        update();
    }
    CardEdges cardEdges() const override { return _edges; }

protected:
    QSizeF visualSizeHint() const override { return {240, rowHeight()}; }
    double visualHeightForWidth(double) const override { return rowHeight(); }

private:
    double rowHeight() const {
        return kPickerRowHeight + _edges.paddingAbove() + _edges.paddingBelow();
    }

    CardEdges _edges;
    QHBoxLayout* _line = nullptr;
};

} // namespace

AddChatsView::AddChatsView(AddChatsModel& model, HomeSession& session, std::function<void()> onBack,
                           std::function<void()> onDone, QWidget* parent)
    : QWidget(parent), _model(model), _session(session) {
    _scaffold = new PageScaffold(
        {.title = &AppLocalizations::addChatsAction, .onBack = std::move(onBack)}, this);
    auto* done = new HeaderAction(&AppLocalizations::doneAction);
    done->setObjectName(QStringLiteral("add-chats-done"));
    done->setOnTap(std::move(onDone));
    _scaffold->header().setAction(done);
    auto* column = new QWidget;
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // The search field sits outside `_groups`, the only part that rebuild() replaces, so its text
    // and focus survive while the user types.
    _search =
        new SearchField({.hint = &AppLocalizations::searchChatsHint,
                         .onChanged = [this](const QString& text) { _model.setSearch(text); }});
    rows->addWidget(_search);
    rows->addSpacing(20);
    _groups = new QVBoxLayout;
    _groups->setContentsMargins(0, 0, 0, 0);
    _groups->setSpacing(0);
    rows->addLayout(_groups);
    _scaffold->setBody(folderScrollBody(column));
    // The three callbacks capture `this`, so they are tied to the view's lifetime, which the
    // destructor ends.
    vexo::disposeBy(vexo::subscribe(_model, [this] { rebuild(); }), vexo::lifetimeOf(*this));
    vexo::disposeBy(vexo::subscribe(_session.changes(), [this] { rebuild(); }),
                    vexo::lifetimeOf(*this));
    vexo::disposeBy(vexo::subscribe(currentLanguage(), [this] { rebuild(); }),
                    vexo::lifetimeOf(*this));
    rebuild();
}

AddChatsView::~AddChatsView() {
    vexo::lifetimeOf(*this).dispose();
}

QWidget* AddChatsView::chatRow(const QString& dialogId) const {
    const auto found = _chatRows.find(dialogId);
    // The result is also null when the row's widget has been deleted, since the map holds
    // QPointers.
    return found == _chatRows.end() ? nullptr : found->second.data();
}

QWidget* AddChatsView::typeRow(ChatType type) const {
    const auto found = _typeRows.find(type);
    return found == _typeRows.end() ? nullptr : found->second.data();
}

// Replaces both groups as a whole. The model's toggles call this from inside a row's tap handler,
// so no step here may delete a row directly.
void AddChatsView::rebuild() {
    // Hidden widgets take no room in the layout, so the old groups give up their place at once
    // although they are deleted later.
    for (QWidget* old :
         {static_cast<QWidget*>(_types), static_cast<QWidget*>(_chats), _chatsSpace.data()}) {
        if (old) {
            // The row that was tapped may still be handling its release.
            old->hide();
            old->deleteLater();
        }
    }
    // The old rows still exist at this point; clearing the maps keeps chatRow() and typeRow() from
    // returning them.
    _typeRows.clear();
    _chatRows.clear();
    const std::vector<ListedDialog> dialogs = _model.filter(_session.listedDialogs());
    const bool exclude = !_model.include();
    const std::optional<Phrase> priority =
        exclude ? std::optional(Phrase(&AppLocalizations::excludePriorityNote)) : std::nullopt;

    std::vector<QWidget*> typeRows;
    for (ChatType type : _model.offeredTypes()) {
        auto* row = new SettingsRow({.title = pickerTypeLabel(type),
                                     .onTap = [this, type] { _model.toggleType(type); },
                                     .checked = _model.rule().hasType(type),
                                     .checkInstant = true});
        _typeRows.emplace(type, row);
        typeRows.push_back(row);
    }
    // With no chat left, the exclude page's note moves up to the types.
    _types = new SettingsGroup(Phrase(&AppLocalizations::chatTypesHeader),
                               dialogs.empty() ? priority : std::nullopt, std::move(typeRows));
    _groups->addWidget(_types);
    // The old groups are still waiting for deletion, so these pointers would not be null by
    // themselves. They are reset before the early return, which makes chatsGroup() null when no
    // chat is left.
    _chats = nullptr;
    _chatsSpace = nullptr;
    if (dialogs.empty()) {
        return;
    }
    std::vector<QWidget*> chatRows;
    for (const ListedDialog& dialog : dialogs) {
        // The tap handler outlives this loop and `dialogs`, so it captures its own copy of the id.
        const QString id = dialog.dialogId;
        auto* row =
            new PickerChatRow(_session.row(id, l10n()), _model.rule().dialogIds.contains(id),
                              [this, id] { _model.toggleChat(id); });
        _chatRows.emplace(id, row);
        chatRows.push_back(row);
    }
    _chatsSpace = new QWidget;
    _chatsSpace->setFixedHeight(20);
    _groups->addWidget(_chatsSpace);
    _chats = new SettingsGroup(Phrase(&AppLocalizations::chatsTab), priority, std::move(chatRows));
    _groups->addWidget(_chats);
}

// The scaffold is a plain child outside any layout, so its size has to follow the view here.
void AddChatsView::resizeEvent(QResizeEvent*) {
    _scaffold->setGeometry(rect());
}

// `_context` is declared before `_session` and so is initialized first; the session is made from
// the moved-in member, not from the emptied parameter. Without a factory the session stays null.
AddChatsPage::AddChatsPage(FolderScreensContext context, bool include, FolderRule rule)
    : _context(std::move(context))
    , _session(_context.session ? _context.session() : nullptr)
    , _model(include, std::move(rule)) {}

AddChatsPage::~AddChatsPage() {
    // The view also holds a reference to the model. Deleting it here, before the members are
    // destroyed, keeps its destructor from running after both are gone. If its parent widget has
    // already deleted it, the QPointer is null and the delete does nothing.
    delete _view.data(); // it reads the session
}

QWidget* AddChatsPage::buildPresenter(QWidget* parent) {
    // The view needs a session by reference, so without one the page is an empty widget and view()
    // stays null.
    if (!_session) {
        return new QWidget(parent);
    }
    const auto self = vexo::weak(this);
    _view = new AddChatsView(
        _model, *_session, popAction(),
        [self] {
            // The handler holds only a weak reference, as the view's button must not assume that
            // the page still exists. The popped() check keeps a second tap on "Done" from popping
            // again.
            if (auto* page = self.get(); page && !page->popped()) {
                page->pop(page->_model.rule().copy());
            }
        },
        parent);
    return _view;
}

} // namespace tovik
