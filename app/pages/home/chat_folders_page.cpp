/*
 * Lists the account's chat folders and opens the editor for a new or an existing one. The page
 * owns the session and passes callbacks to the view, which reports taps through them and knows
 * nothing of the router. The view builds its frame and the create row once; after that, a session
 * change makes rebuild() replace only the folders group. Two helpers, the scroll body and the
 * router lookup, have external linkage so that other folder screens can use them.
 */
#include "app/pages/home/chat_folders_page.h"

#include "app/core/design/design_icons.h"
#include "app/l10n/current_l10n.h"
#include "app/pages/home/folder_editor_page.h"
#include "app/widgets/page_scaffold.h"
#include "app/widgets/settings_rows.h"
#include "app/widgets/theme_palette.h"
#include "vexo/src/navi/x_router.h"
#include "vexo/src/ui/lifetime.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace tovik {
namespace {

constexpr int kFolderScreenPadding = 14;
constexpr int kFolderColumnMaxWidth = 640;

std::vector<ChatFolder> foldersOldestFirst(std::vector<ChatFolder> folders) {
    std::stable_sort(folders.begin(), folders.end(), [](const ChatFolder& a, const ChatFolder& b) {
        // Folders with the same creation time are ordered by key, so their rows do not swap places
        // when the session returns them in another order.
        return a.created != b.created ? a.created < b.created : a.key < b.key;
    });
    return folders;
}

} // namespace

PageScrollBody* folderScrollBody(QWidget* column) {
    // Centred, never wider than a settings screen's content.
    return new PageScrollBody(column,
                              {.maxWidth = kFolderColumnMaxWidth,
                               .margins = QMargins(kFolderScreenPadding, kFolderScreenPadding,
                                                   kFolderScreenPadding, kFolderScreenPadding)});
}

vexo::XRouter* folderRouterOf(const vexo::Screen& screen) {
    // The result is null when the screen has no parent host or the host is not an XRouter, so
    // callers must check it.
    return dynamic_cast<vexo::XRouter*>(screen.parentHost());
}

ChatFoldersView::ChatFoldersView(HomeSession& session, std::function<void()> onBack,
                                 std::function<void()> onCreate,
                                 std::function<void(const ChatFolder&)> onEdit, QWidget* parent)
    : QWidget(parent), _session(session), _onEdit(std::move(onEdit)) {
    auto* scaffold = new PageScaffold(
        {.title = &AppLocalizations::chatFoldersTitle, .onBack = std::move(onBack)}, this);
    _scaffold = scaffold;
    _column = new QWidget;
    auto* rows = new QVBoxLayout(_column);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    auto* create = new SettingsActionRow(DesignIcons::add, &AppLocalizations::createFolderAction,
                                         std::move(onCreate));
    create->setObjectName(QStringLiteral("folders-create"));
    _create = create;
    // The create row has a group of its own that rebuild() leaves alone; the folders group is
    // added below it, after the spacing.
    rows->addWidget(new SettingsGroup(std::nullopt, std::nullopt, {create}));
    rows->addSpacing(20);
    scaffold->setBody(folderScrollBody(_column));
    vexo::disposeBy(vexo::subscribe(_session.changes(), [this] { rebuild(); }),
                    vexo::lifetimeOf(*this));
    rebuild();
}

ChatFoldersView::~ChatFoldersView() {
    vexo::lifetimeOf(*this).dispose();
}

void ChatFoldersView::rebuild() {
    std::vector<QWidget*> rows;
    _rows.clear();
    // The "All" row gets no tap handler, because it stands for no ChatFolder that could be edited.
    auto* all = new SettingsRow(
        {.title = &AppLocalizations::allChats, .value = Phrase(&AppLocalizations::systemValue)});
    rows.push_back(all);
    _rows.emplace_back(all);
    for (const ChatFolder& folder : foldersOldestFirst(_session.folders())) {
        // The handler captures the folder by value, since the sorted list is a temporary that ends
        // with this loop. The editor thus opens with the folder as it was at the last rebuild.
        auto* row = new SettingsRow({.title = Phrase(folder.name), .onTap = [this, folder] {
                                         if (_onEdit) {
                                             _onEdit(folder);
                                         }
                                     }});
        rows.push_back(row);
        _rows.emplace_back(row);
    }
    auto* group = new SettingsGroup(Phrase(&AppLocalizations::foldersHeader),
                                    Phrase(&AppLocalizations::folderListFooter), std::move(rows));
    auto* layout = static_cast<QVBoxLayout*>(_column->layout());
    // Replacing the widget keeps the group's position in the column. Only the first call, made by
    // the constructor, finds no group and appends one.
    if (_group) {
        // The tap that led here may still be running in an old row: it goes later.
        layout->replaceWidget(_group, group);
        _group->hide();
        _group->deleteLater();
    } else {
        layout->addWidget(group);
    }
    _group = group;
}

void ChatFoldersView::resizeEvent(QResizeEvent*) {
    _scaffold->setGeometry(rect());
}

ChatFoldersPage::ChatFoldersPage(FolderScreensContext context)
    : _context(std::move(context)), _session(_context.session ? _context.session() : nullptr) {}

ChatFoldersPage::~ChatFoldersPage() {
    // The parent widget could otherwise delete the view after `_session` is destroyed. A view that
    // is already deleted leaves the QPointer null, and the delete does nothing.
    delete _view.data(); // it reads the session
}

QWidget* ChatFoldersPage::buildPresenter(QWidget* parent) {
    if (!_session) {
        return new QWidget(parent); // the account is gone: nothing to show
    }
    _view = new ChatFoldersView(
        *_session, popAction(), [this] { openEditor(std::nullopt); },
        [this](const ChatFolder& folder) { openEditor(folder); }, parent);
    return _view;
}

// An empty `folder` comes from the create row, a filled one from a folder's row. Nothing is pushed
// once this page is popped or when it has no router above it.
void ChatFoldersPage::openEditor(std::optional<ChatFolder> folder) {
    if (vexo::XRouter* router = folderRouterOf(*this); router && !popped()) {
        router->push(std::make_shared<FolderEditorPage>(_context, std::move(folder)));
    }
}

} // namespace tovik
