/*
 * Shows the folder form and decides when it may close. The view reads the model and sends taps
 * either straight to it or through its actions to the page, which runs them as coroutines. Each
 * model change refreshes the view and lets the page tell the router whether swiping back is
 * allowed. The page owns the session, the model built on it and a guarded pointer to the view, and
 * they must be destroyed in the reverse of that order. Since a coroutine can outlast the page,
 * each one checks a weak reference after waiting.
 */
#include "app/pages/home/folder_editor_page.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_text.h"
#include "app/l10n/current_l10n.h"
#include "app/pages/home/add_chats_page.h"
#include "app/pages/home/home_page.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/page_scaffold.h"
#include "app/widgets/pills.h"
#include "app/widgets/settings_rows.h"
#include "app/widgets/text_field.h"
#include "app/widgets/text_label.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/navi/x_router.h"
#include "vexo/src/ui/lifetime.h"

#include <QDateTime>
#include <QLineEdit>
#include <QVBoxLayout>

#include <map>

namespace tovik {
namespace {

Phrase chatTypeLabel(ChatType type) {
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

TextLabel* folderErrorLine(Phrase text) {
    auto* line = new TextLabel(std::move(text), designText().footnote,
                               [] { return designColors().palette().danger; });
    return line;
}

} // namespace

FolderEditorView::FolderEditorView(FolderEditorModel& model, HomeSession& session, Actions actions,
                                   QWidget* parent)
    : QWidget(parent), _model(model), _session(session), _actions(std::move(actions)) {
    _scaffold = new PageScaffold({.title = model.isNew() ? &AppLocalizations::newFolderTitle
                                                         : &AppLocalizations::editFolderTitle,
                                  .onBack = _actions.back},
                                 this);
    _save = new HeaderAction(&AppLocalizations::saveAction);
    _save->setObjectName(QStringLiteral("folder-save"));
    _scaffold->header().setAction(_save);

    auto* column = new QWidget;
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    _name =
        new TovikTextField({.label = &AppLocalizations::folderNameLabel,
                            .onSurface = true,
                            .onChanged = [this](const QString& text) { _model.setName(text); }});
    _name->setObjectName(QStringLiteral("folder-name"));
    _name->setText(model.name());
    rows->addWidget(_name);
    _saveError = folderErrorLine(&AppLocalizations::couldntSave);
    _saveError->setObjectName(QStringLiteral("folder-save-error"));
    rows->addSpacing(8);
    rows->addWidget(_saveError);
    rows->addSpacing(20);
    _sections = new QVBoxLayout;
    _sections->setContentsMargins(0, 0, 0, 0);
    _sections->setSpacing(0);
    rows->addLayout(_sections);
    auto* note = new TextLabel(&AppLocalizations::excludeNote, designText().footnote,
                               themeColor::textSecondary);
    rows->addWidget(note);
    // For a new folder `_delete` and `_deleteError` stay null, so code that uses them has to check
    // first.
    if (!model.isNew()) {
        rows->addSpacing(20);
        _delete = new SettingsActionRow(std::nullopt, &AppLocalizations::deleteFolderAction,
                                        _actions.remove, true);
        _delete->setObjectName(QStringLiteral("folder-delete"));
        rows->addWidget(
            new SettingsGroup(std::nullopt, Phrase(&AppLocalizations::chatsNotDeleted), {_delete}));
        _deleteError = folderErrorLine(&AppLocalizations::couldntDeleteFolder);
        _deleteError->setObjectName(QStringLiteral("folder-delete-error"));
        rows->addSpacing(8);
        rows->addWidget(_deleteError);
    }
    _scaffold->setBody(folderScrollBody(column));

    // A model change can alter the header action, the error lines and the pills, so it refreshes
    // everything. A session change can only affect which chats are listed and their titles, so
    // rebuilding the sections is enough.
    vexo::disposeBy(vexo::subscribe(_model, [this] { refresh(); }), vexo::lifetimeOf(*this));
    vexo::disposeBy(vexo::subscribe(_session.changes(), [this] { rebuildSections(); }),
                    vexo::lifetimeOf(*this));
    refresh();
}

FolderEditorView::~FolderEditorView() {
    // Ends both subscriptions before the members go, so no late notification reaches a
    // half-destroyed view.
    vexo::lifetimeOf(*this).dispose();
}

void FolderEditorView::refresh() {
    // An empty callback takes the save tap away while the name is blank or a save is running.
    if (_model.canSave()) {
        _save->setOnTap(_actions.save);
    } else {
        _save->setOnTap({});
    }
    _saveError->setVisible(_model.failure() == FolderEditorModel::Failure::save);
    if (_deleteError) {
        _deleteError->setVisible(_model.failure() == FolderEditorModel::Failure::remove);
    }
    rebuildSections();
}

void FolderEditorView::rebuildSections() {
    for (QPointer<QWidget>* section : {&_include, &_exclude}) {
        if (*section) {
            // The pill or row that was tapped may still be handling its release.
            (*section)->hide();
            (*section)->deleteLater();
        }
    }
    _include = buildSection(true);
    _exclude = buildSection(false);
    _sections->addWidget(_include);
    _sections->addWidget(_exclude);
}

// Builds a section from the current rule, with the type pills in a fixed order and then the chats
// in the rule's order. Nothing in it is updated later; a change replaces the whole section.
QWidget* FolderEditorView::buildSection(bool include) {
    const FolderRule& rule = include ? _model.include() : _model.exclude();
    std::map<QString, QString> titles;
    for (const ListedDialog& dialog : _session.listedDialogs()) {
        titles.emplace(dialog.dialogId, dialog.title);
    }
    std::vector<SelectablePill*> pills;
    for (ChatType type : {ChatType::private_, ChatType::groups, ChatType::read}) {
        if (rule.hasType(type)) {
            pills.push_back(
                new SelectablePill(chatTypeLabel(type).in(l10n()), include,
                                   [this, include, type] { _model.removeType(include, type); }));
        }
    }
    for (const QString& id : rule.dialogIds) {
        // Ids the account no longer lists get no pill but stay in the rule.
        if (const auto title = titles.find(id); title != titles.end()) {
            // The callback keeps its own copy of `id`, because the tap removes that entry from the
            // list this loop reads.
            pills.push_back(new SelectablePill(
                title->second, include, [this, include, id] { _model.removeDialog(include, id); }));
        }
    }
    auto* section = new QWidget;
    section->setObjectName(include ? QStringLiteral("folder-include")
                                   : QStringLiteral("folder-exclude"));
    auto* rows = new QVBoxLayout(section);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    auto* add = new SettingsActionRow(DesignIcons::add, &AppLocalizations::addChatsAction,
                                      [this, include] { _actions.addChats(include); });
    add->setObjectName(include ? QStringLiteral("folder-include-add")
                               : QStringLiteral("folder-exclude-add"));
    rows->addWidget(new SettingsGroup(include ? Phrase(&AppLocalizations::includedChats)
                                              : Phrase(&AppLocalizations::excludedChats),
                                      std::nullopt, {add}));
    const int gap = include ? 20 : 12;
    if (pills.empty()) {
        rows->addSpacing(gap);
        return section;
    }
    const int reach = int(SelectablePill::reach());
    // The pills' reach is taken off the spacing on both sides. With a reach of 4, the include
    // section would add 12 - 4 = 8 above the pills and 20 - 4 = 16 below.
    rows->addSpacing(12 - reach);
    rows->addWidget(new SelectablePillWrap(std::move(pills)));
    rows->addSpacing(gap - reach);
    return section;
}

void FolderEditorView::resizeEvent(QResizeEvent*) {
    _scaffold->setGeometry(rect());
}

// `_session` is initialised from `_context`, so it has to stay declared after it. Without a
// session factory, or when the factory returns null, no model is made and the other methods treat
// the page as having nothing to edit.
FolderEditorPage::FolderEditorPage(FolderScreensContext context, std::optional<ChatFolder> folder)
    : _context(std::move(context)), _session(_context.session ? _context.session() : nullptr) {
    if (_session) {
        auto now = _context.now ? _context.now : [] { return QDateTime::currentMSecsSinceEpoch(); };
        _model = std::make_unique<FolderEditorModel>(*_session, std::move(folder), std::move(now));
        // The page owns the model, so this listener can hold a plain `this`.
        _model->addListener([this] { modelChanged(); });
    }
}

FolderEditorPage::~FolderEditorPage() {
    // The widget parent may have deleted the view already; the pointer is then null and the delete
    // does nothing. The session goes last, as a member declared before the model.
    delete _view.data(); // it reads the model and the session
    _model.reset();
}

QWidget* FolderEditorPage::buildPresenter(QWidget* parent) {
    if (!_model) {
        return new QWidget(parent);
    }
    const auto self = vexo::weak(this);
    // Turns a page coroutine into a plain callback for a button. The weak reference makes a tap
    // after the page is gone do nothing, and detaching lets the coroutine run on without the
    // button waiting for it.
    const auto run = [self](QCoro::Task<void> (FolderEditorPage::*action)()) {
        return [self, action] {
            if (auto* page = self.get()) {
                vexo::detach((page->*action)());
            }
        };
    };
    FolderEditorView::Actions actions{
        .back = run(&FolderEditorPage::leave),
        .save = run(&FolderEditorPage::save),
        .remove = run(&FolderEditorPage::remove),
        .addChats =
            [self](bool include) {
                if (auto* page = self.get()) {
                    vexo::detach(page->addChats(include));
                }
            },
    };
    _view = new FolderEditorView(*_model, *_session, std::move(actions), parent);
    return _view;
}

void FolderEditorPage::modelChanged() {
    // The router reads again whether back and the swipe may close the editor.
    const bool swipe = canSwipeBack();
    // Runs on every edit but tells the router only when the answer flips. Typing the first letter
    // of a new folder's name publishes false, further letters publish nothing, and clearing the
    // field publishes true.
    if (swipe != _publishedSwipe) {
        _publishedSwipe = swipe;
        if (vexo::XRouter* router = folderRouterOf(*this)) {
            router->pagesChanged();
        }
    }
}

bool FolderEditorPage::canSwipeBack() const {
    return !_model || !_model->changed();
}

// True tells the caller that back was handled here: the page stays while `leave()` asks, and pops
// itself if the user agrees. An unchanged form returns false and leaves the closing to the caller.
bool FolderEditorPage::handleBack() {
    if (canSwipeBack()) {
        return false;
    }
    vexo::detach(leave());
    return true;
}

QCoro::Task<bool> FolderEditorPage::mayLeave() {
    if (canSwipeBack()) {
        co_return true;
    }
    vexo::XRouter* router = folderRouterOf(*this);
    if (!_leaveQuestion) {
        // Without a router there is nowhere to show the question, so leaving is allowed.
        if (!router) {
            co_return true;
        }
        const AppLocalizations& texts = l10n();
        _leaveQuestion = router->push(std::make_shared<TovikDialog>(
            texts.stayAction(), texts.leaveAction(), texts.leaveWithoutSaving(),
            TovikDialog::Options{.danger = true}));
    }
    // Every caller shares the one open question.
    vexo::ScreenFuture<bool> question = *_leaveQuestion;
    const auto self = vexo::weak(this);
    const std::optional<bool> answer = co_await question;
    if (self) {
        _leaveQuestion.reset();
    }
    // A dialog closed without an answer gives no value, which counts as staying.
    co_return answer == true;
}

QCoro::Task<void> FolderEditorPage::leave() {
    const auto self = vexo::weak(this);
    const bool mayGo = co_await mayLeave();
    if (self && mayGo) {
        pop();
    }
}

QCoro::Task<void> FolderEditorPage::save() {
    if (!_model) {
        co_return;
    }
    const auto self = vexo::weak(this);
    // Read before the wait, since the page and its model may be gone afterwards.
    const bool created = _model->isNew();
    const bool saved = co_await _model->save();
    // The page may have been closed while the save ran, and popping again would be wrong. After a
    // failed save it stays open, and the model's failure state shows the error line.
    if (!self || popped() || !saved) {
        co_return;
    }
    // Fetched before `pop()`, while the page is still on the router; it is needed afterwards to
    // reach the home page.
    vexo::XRouter* router = folderRouterOf(*this);
    pop();
    if (!created || !router) {
        co_return;
    }
    // A new folder: back to the chat list, where its chip is now selected.
    if (auto* home = dynamic_cast<HomePage*>(router->home().get())) {
        co_await home->showChats();
    }
}

// Deletes only after an explicit yes; cancelling or dismissing the dialog changes nothing. If the
// deletion fails the page stays open, and the view shows the failure the model recorded.
QCoro::Task<void> FolderEditorPage::remove() {
    vexo::XRouter* router = folderRouterOf(*this);
    if (!_model || !router) {
        co_return;
    }
    const auto self = vexo::weak(this);
    const AppLocalizations& texts = l10n();
    const std::optional<bool> confirmed = co_await router->push(std::make_shared<TovikDialog>(
        texts.cancelAction(), texts.deleteAction(), texts.deleteFolderQuestion(),
        TovikDialog::Options{.danger = true}));
    if (!self || popped() || confirmed != true) {
        co_return;
    }
    const bool removed = co_await _model->remove();
    if (self && removed && !popped()) {
        pop();
    }
}

QCoro::Task<void> FolderEditorPage::addChats(bool include) {
    vexo::XRouter* router = folderRouterOf(*this);
    if (!_model || !router) {
        co_return;
    }
    const auto self = vexo::weak(this);
    const FolderRule& rule = include ? _model->include() : _model->exclude();
    // The picker gets a copy of the rule, so nothing done there touches this form until it returns
    // a result. That result replaces the whole rule; closing the picker without one keeps the old
    // rule.
    const std::optional<FolderRule> picked =
        co_await router->push(std::make_shared<AddChatsPage>(_context, include, rule.copy()));
    if (!self || popped() || !picked || !_model) {
        co_return;
    }
    _model->setRule(include, *picked);
}

} // namespace tovik
