#pragma once

#include "app/models/chat_actions/in_chat_search_model.h"
#include "shared/proto/messages/common_data.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/timers.h"

#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tovik {

class ChatSearchView;
class FadeAnimation;
class MessageSelection;

// How a hit's sender shows in the search results.
struct ChatSearchSender {
    QString name;
    bool bot = false;
    bool official = false;
    std::optional<proto::FileInfo> avatarFile;
};

// What the chat screen's search reads: pages of the dialog's stored text messages, and the
// senders of the hits.
struct ChatSearchServices {
    InChatSearchFn search;
    // Where a page is read; the application's thread pool when empty.
    InChatSearchWorker worker;
    std::function<ChatSearchSender(std::int64_t uid)> sender;
    // Loads the users that are missing or nameless; true when any was loaded.
    std::function<QCoro::Task<bool>(std::vector<std::int64_t> uids)> nameSenders;
};

// What the search reaches of the chat screen it lays itself over.
struct ChatSearchHost {
    // Lays `layer` over the body below the bar (null: takes it away), and what lies there now.
    std::function<void(QWidget* layer)> setLayer;
    std::function<QWidget*()> layer;
    // Heads the bar "Search" while shown, else gives the bar its title back.
    std::function<void(bool shown)> showTitle;
    std::function<std::int64_t()> ownUid;
    // The composer's field while the composer takes input, else null.
    std::function<QWidget*()> composerField;
};

// The search mode of a chat screen. Opening it lays a fresh search view (empty field, no
// results) over the body below the bar and heads the bar "Search"; choosing a hit locates it in
// the stream with the query highlighted while the view fades out; Escape or back closes it.
// While the screen is active it also takes the screen's keys: Ctrl+F opens the search (or
// focuses its field), Escape closes it; with messages selected, Escape clears the selection
// instead and Ctrl+F does nothing.
class ChatSearch final : public QObject, public vexo::HasWeak {
    Q_OBJECT

public:
    enum class Stage { closed, open, fading };

    struct Settings {
        ChatSearchServices services;
        // Locates a message in the stream with the query highlighted; false when it does not show.
        std::function<bool(std::int64_t messageId, const QString& query)> locate;
        std::function<void(const QString& text)> toast;
        MessageSelection* selection = nullptr;
        ChatSearchHost host;
    };

    // A child of the view.
    ChatSearch(QWidget& view, Settings settings);
    ~ChatSearch() override;

    Stage stage() const { return _stage; }
    bool isOpen() const { return _stage == Stage::open; }
    // Grows on every opening: each opening shows a new view.
    int generation() const { return _generation; }
    // The shown search view (also while it fades out), or null.
    ChatSearchView* searchView() const;
    InChatSearchModel* model() const;

    // Opens the search, or moves the focus to its field when it is open already.
    void open();
    // Closes an open search and gives the focus back to the composer; nothing in other stages.
    void close();
    // While the screen is active its keys go through `handleKey`.
    void setKeysActive(bool active);
    // Whether the key was taken.
    bool handleKey(const QKeyEvent& key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Layer;

    void openHit(const proto::Message& hit, const QString& query);
    void faded();
    void dropLayer();
    void focusComposer();
    ChatSearchView* makeView(InChatSearchModel& model);

    QWidget& _view;
    Settings _settings;
    Stage _stage = Stage::closed;
    int _generation = 0;
    QPointer<Layer> _layer;
    bool _keysActive = false;
};

} // namespace tovik
