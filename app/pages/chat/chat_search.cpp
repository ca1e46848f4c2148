/*
 * Runs the search over a chat as a small stage machine: closed, open, fading. Opening builds a
 * Layer with a new model and view and hands it to the host; a hit that can be located starts the
 * fade, whose end drops the layer, while close() drops it at once. Stage, layer pointer and
 * generation are shared by these paths, and callbacks that run later check them before acting.
 * Keys come in through an event filter on the whole application, which setKeysActive() puts on and
 * takes off.
 */
#include "app/pages/chat/chat_search.h"

#include "app/core/design/design_motion.h"
#include "app/l10n/current_l10n.h"
#include "app/models/chat/message_selection.h"
#include "app/widgets/avatar.h"
#include "app/widgets/chat_search_view.h"
#include "app/widgets/composer/composer.h"
#include "app/widgets/fade_animation.h"
#include "app/widgets/image_providers.h"
#include "app/widgets/message/message_search_row.h"
#include "app/widgets/search_field.h"
#include "app/widgets/tags.h"
#include "vexo/src/core/detach.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLineEdit>

#include <set>

namespace tovik {

// One opening of the search: its model and view, kept together so that the view never outlives
// the model it reads, and the fade that ends it.
class ChatSearch::Layer final : public QWidget {
public:
    Layer(InChatSearchFn search, InChatSearchWorker worker, QWidget* parent)
        : QWidget(parent)
        , _model(std::make_unique<InChatSearchModel>(std::move(search), std::move(worker))) {
        setObjectName(QStringLiteral("ChatSearchLayer"));
    }
    // Qt would delete the view as a child in the QWidget base destructor, which runs after the
    // members, the model among them, are gone. So the view is deleted here first. If it is gone
    // already, the guarded pointer is null and the delete does nothing.
    ~Layer() override {
        delete _view.data(); // it reads the model
    }

    InChatSearchModel& model() const { return *_model; }
    ChatSearchView* view() const { return _view; }
    // Changing the parent hides a widget, hence the show(). place() is needed because no resize
    // event need follow for a layer that already has its size.
    void setView(ChatSearchView* view) {
        _view = view;
        view->setParent(this);
        view->show();
        place();
    }

    // Runs the opacity down to 0, then `done`.
    void fadeOut(std::function<void()> done) {
        // From here on clicks go through the fading layer to the stream below it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        if (_view) {
            _view->setEnabled(false); // out of the focus chain
        }
        _opacity = new QGraphicsOpacityEffect(this);
        _opacity->setOpacity(1);
        // The widget takes ownership of the effect, so `_opacity` is only a guarded pointer to it.
        setGraphicsEffect(_opacity);
        _fadeDone = std::move(done);
        _fade = std::make_unique<FadeAnimation>([this] { fadeTicked(); });
        _fade->start(motion().state.duration());
        if (!_fade->isRunning()) {
            fadeTicked(); // a zero duration ends at once
        }
    }
    bool fading() const { return _fade != nullptr; }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    void place() {
        if (_view) {
            _view->setGeometry(rect());
        }
    }
    void fadeTicked() {
        // The curve's value is taken from 1: where the curve gives 0.25, the layer is drawn at
        // opacity 0.75.
        const double t = _fade->value();
        if (_opacity) {
            _opacity->setOpacity(1 - motion().state.curve(t));
        }
        // The callback is moved out before it runs, so a further tick at 1 can't run it again. It
        // may lead to the layer being dropped, so nothing here touches a member after the call.
        if (t >= 1 && _fadeDone) {
            std::exchange(_fadeDone, {})();
        }
    }

    std::unique_ptr<InChatSearchModel> _model;
    QPointer<ChatSearchView> _view;
    QPointer<QGraphicsOpacityEffect> _opacity;
    std::unique_ptr<FadeAnimation> _fade;
    std::function<void()> _fadeDone;
};

ChatSearch::ChatSearch(QWidget& view, Settings settings)
    : QObject(&view), _view(view), _settings(std::move(settings)) {}

ChatSearch::~ChatSearch() {
    setKeysActive(false);
}

ChatSearchView* ChatSearch::searchView() const {
    return _layer ? _layer->view() : nullptr;
}

InChatSearchModel* ChatSearch::model() const {
    return _layer ? &_layer->model() : nullptr;
}

// May be called while an earlier view still fades: a new layer then takes its place, and the
// raised generation makes the end of the old fade do nothing.
void ChatSearch::open() {
    if (_stage == Stage::open) {
        if (ChatSearchView* shown = searchView()) {
            shown->field().input().setFocus(Qt::ShortcutFocusReason);
        }
        return;
    }
    if (QWidget* focused = QApplication::focusWidget(); focused && _view.isAncestorOf(focused)) {
        focused->clearFocus(); // the composer lets go of the keys
    }
    _stage = Stage::open;
    ++_generation;
    InChatSearchWorker worker =
        _settings.services.worker ? _settings.services.worker : inChatSearchThreadPool();
    // Without a search service a query gets an empty page instead of a call on an empty function,
    // which would throw.
    InChatSearchFn search = _settings.services.search
                                ? _settings.services.search
                                : [](const QString&, const std::optional<db::SearchKey>&) {
                                      return InChatSearchPage{};
                                  };
    auto* layer = new Layer(std::move(search), std::move(worker), &_view);
    // The view is in the layer before the host gets it, and the focus is set last, once the layer
    // has been laid over the body.
    layer->setView(makeView(layer->model()));
    _layer = layer;
    _settings.host.setLayer(layer);
    _settings.host.showTitle(true);
    if (ChatSearchView* shown = searchView()) {
        shown->field().input().setFocus(Qt::ShortcutFocusReason);
    }
}

// Makes the view for one opening, still without a parent; Layer::setView gives it one. Its
// callbacks hold copies of the services or weak pointers, so none of them keeps this object alive
// or relies on its being there.
ChatSearchView* ChatSearch::makeView(InChatSearchModel& model) {
    ChatSearchView::Settings settings;
    settings.myUid = _settings.host.ownUid();
    settings.senderOf = [sender = _settings.services.sender](const proto::Message& hit,
                                                             bool isOwn) {
        const std::int64_t uid = hit.senderUid();
        ChatSearchSender who = sender ? sender(uid) : ChatSearchSender{};
        // A sender without a name, or with no sender service at all, shows by uid: 42 becomes
        // "User 42".
        if (who.name.isEmpty()) {
            who.name = QStringLiteral("User %1").arg(uid);
        }
        ChatSearchView::Sender shown;
        shown.name = who.name;
        TovikAvatar::Settings avatar;
        avatar.side = MessageSearchRow::kAvatarSide;
        avatar.circle = true;
        avatar.name = who.name;
        avatar.uid = uid;
        avatar.brandMark = who.bot;
        avatar.image = remoteImageOf(who.avatarFile);
        shown.avatar = new TovikAvatar(std::move(avatar));
        // A bot's tag goes before the official one when both flags are set, and the account's own
        // hits carry neither.
        if (!isOwn && who.bot) {
            shown.tag = new BotTag(l10n());
        } else if (!isOwn && who.official) {
            shown.tag = new OfficialTag(l10n());
        }
        return shown;
    };
    settings.openHit = [self = vexo::weak(this)](const proto::Message& hit, const QString& query) {
        if (self) {
            self->openHit(hit, query);
        }
    };
    auto* shown = new ChatSearchView(model, std::move(settings));
    shown->setObjectName(QStringLiteral("ChatSearchView"));
    // Senders the account does not know yet are loaded, and the rows named again.
    QPointer<ChatSearchView> guarded = shown;
    model.onHitsAdded = [guarded, name = _settings.services.nameSenders](
                            const std::vector<proto::Message>& added) {
        if (!name) {
            return;
        }
        // The set drops repeated senders and sorts them: hits from 7, 3 and 7 ask for 3 and 7 once
        // each.
        std::set<std::int64_t> uids;
        for (const proto::Message& hit : added) {
            uids.insert(hit.senderUid());
        }
        // The lambda captures nothing on purpose: it is a temporary, and captures would be gone
        // when the coroutine resumes. Parameters are kept in the coroutine's own frame. The view
        // is checked after the wait, as the search may have been closed meanwhile.
        vexo::detach([](QPointer<ChatSearchView> view, QCoro::Task<bool> loading) -> QCoro::Task<> {
            const bool loaded = co_await std::move(loading);
            if (loaded && view) {
                view->refreshSenders();
            }
        }(guarded, name(std::vector<std::int64_t>(uids.begin(), uids.end()))));
    };
    return shown;
}

void ChatSearch::close() {
    if (_stage != Stage::open) {
        return;
    }
    // The stage changes before the host is called, so a nested close() returns at once.
    _stage = Stage::closed;
    dropLayer();
    focusComposer();
}

void ChatSearch::openHit(const proto::Message& hit, const QString& query) {
    if (_stage != Stage::open) {
        return;
    }
    // With no `locate` set, a hit counts as not found. The search then stays open with its
    // results, so another hit can be chosen.
    const bool located = _settings.locate && _settings.locate(hit.messageId(), query);
    if (!located) {
        if (_settings.toast) {
            _settings.toast(l10n().chatMessageNotFound());
        }
        return;
    }
    // Leaving the open stage first makes a second choice during the fade return early. The title
    // and the focus go back now, not at the end of the fade.
    _stage = Stage::fading;
    _settings.host.showTitle(false);
    focusComposer();
    if (_layer) {
        // Ties the fade to its opening: if generation 3 fades and the search is opened again as 4,
        // the old callback compares 4 with 3 and leaves the new layer alone.
        const int generation = _generation;
        _layer->fadeOut([self = vexo::weak(this), generation] {
            if (self && self->_generation == generation) {
                self->faded();
            }
        });
    } else {
        // With the layer already gone no fade would ever report its end, and the stage would stay
        // at fading.
        faded();
    }
}

void ChatSearch::faded() {
    if (_stage != Stage::fading) {
        return;
    }
    _stage = Stage::closed;
    dropLayer();
}

void ChatSearch::dropLayer() {
    // Takes away only the search's own layer; one that something else has laid there since stays.
    if (_settings.host.layer() == _layer) {
        _settings.host.setLayer(nullptr);
    }
    _layer = nullptr;
    _settings.host.showTitle(false);
}

void ChatSearch::focusComposer() {
    if (!_view.isVisible()) {
        return;
    }
    if (QWidget* field = _settings.host.composerField()) {
        field->setFocus(Qt::OtherFocusReason);
    }
}

void ChatSearch::setKeysActive(bool active) {
    // A repeated call with the same value changes nothing, so the filter goes on and off once per
    // change.
    if (active == _keysActive) {
        return;
    }
    _keysActive = active;
    if (active) {
        qApp->installEventFilter(this);
    } else {
        qApp->removeEventFilter(this);
    }
}

bool ChatSearch::handleKey(const QKeyEvent& key) {
    // Only these four modifiers count; others, such as the keypad flag, are masked out.
    // Ctrl+Shift+F does not match `find`.
    const Qt::KeyboardModifiers modifiers =
        key.modifiers() &
        (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool escape = key.key() == Qt::Key_Escape && modifiers == Qt::NoModifier;
    const bool find = key.key() == Qt::Key_F && modifiers == Qt::ControlModifier;
    // A selection comes before the search, even an open one. Keys other than Escape are left to
    // the widget they were sent to.
    if (_settings.selection && !_settings.selection->isEmpty()) {
        if (escape) {
            _settings.selection->clear();
            return true;
        }
        return false;
    }
    if (find) {
        open();
        return true;
    }
    if (escape && _stage == Stage::open) {
        close();
        return true;
    }
    return false;
}

bool ChatSearch::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !_keysActive || !_view.isVisible()) {
        return false;
    }
    // Keys of this window only, and each key once: at the widget it is sent to (the focused
    // one, or the window when nothing has the focus), not again as it travels up to the parents.
    auto* target = qobject_cast<QWidget*>(watched);
    QWidget* focused = QApplication::focusWidget();
    const bool receiver = focused ? target == focused : target == _view.window();
    // Key events also pass through window objects that are not widgets; for those the cast gave
    // null and they are let through.
    if (!target || target->window() != _view.window() || !receiver) {
        return false;
    }
    return handleKey(*static_cast<QKeyEvent*>(event));
}

} // namespace tovik
