/*
 * Ties the picker's model to the sheet that shows it. The constructor fills in the services that
 * need navigation (dismiss, close, pick an album) and hands them to the model, which onPush()
 * starts once the page is on the stack. Two flags meet in updateShown(): whether the page is
 * active and whether its window is visible. The model hears their conjunction until onRemoved()
 * disposes of it.
 */
#include "vexo/src/media/picker/media_picker_page.h"

#include "vexo/src/media/media_host.h"
#include "vexo/src/media/picker/albums_screen.h"
#include "vexo/src/media/picker/picker_sheet_view.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace vexo {
namespace {

// Turns the awaitable of a pushed screen into the task type that pickAlbum returns. The future is
// taken by value, so it lives in the coroutine's frame for as long as the wait lasts.
QCoro::Task<std::optional<XAlbum>> albumOf(ScreenFuture<XAlbum> shown) {
    co_return co_await shown;
}

} // namespace

// Follows the window the sheet is in: whether it is shown, neither minimised nor hidden. It
// watches the sheet's body for moves into another window and that window for its state.
class MediaPickerPage::WindowWatch final : public QObject {
public:
    // Being a child of the body, the watch is deleted with it. follow() reports at once, so
    // `changed` already runs inside this constructor.
    WindowWatch(QWidget& body, std::function<void(bool)> changed)
        : QObject(&body), _body(&body), _changed(std::move(changed)) {
        body.installEventFilter(this);
        follow();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        // A reparented or newly shown body may have a different top-level window, so the window is
        // looked up again before reporting.
        if (watched == _body && (type == QEvent::ParentChange || type == QEvent::Show)) {
            follow();
        } else if (watched == _window && (type == QEvent::WindowStateChange ||
                                          type == QEvent::Show || type == QEvent::Hide)) {
            report();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void follow() {
        QWidget* window = _body ? _body->window() : nullptr;
        if (window != _window) {
            if (_window) {
                _window->removeEventFilter(this);
            }
            _window = window;
            // A body that is its own window has its filter already, and its hide and state events
            // reach the second branch of eventFilter().
            if (_window && _window != _body) {
                _window->installEventFilter(this);
            }
        }
        report();
    }
    void report() { _changed(_window && _window->isVisible() && !_window->isMinimized()); }

    QPointer<QWidget> _body;
    QPointer<QWidget> _window;
    std::function<void(bool)> _changed;
};

MediaPickerPage::MediaPickerPage(MediaPickerModel::Options options,
                                 MediaPickerModel::Services services)
    : SheetScreen({.makeBody = [this](QWidget* parent) { return buildPickerBody(parent); },
                   .barrierColor = [] { return MediaHost::current().scrim(); },
                   .backgroundColor = [] { return MediaHost::current().scaffold(); }}) {
    services.dismiss = [this]() -> QCoro::Task<void> {
        co_await sheetController().animateDismiss();
    };
    // A sent pick pops with a bool, the type named by Result; closing without sending pops with no
    // value.
    services.onClosed = [this](bool sent) {
        if (sent) {
            popWith(std::any(true));
        } else {
            pop();
        }
    };
    services.pickAlbum = [this](AlbumChoice choice) {
        return albumOf(pushNested(
            std::make_shared<AlbumsScreen>(std::move(choice), weak(&sheetController()))));
    };
    // The sheet's body is built from *_model, so makeBody must not run before this line. The
    // services are moved last, after the three callbacks are set.
    _model = std::make_unique<MediaPickerModel>(options, std::move(services));
}

MediaPickerPage::~MediaPickerPage() = default;

void MediaPickerPage::onPush() {
    _model->start();
}

QWidget* MediaPickerPage::buildPickerBody(QWidget* parent) {
    auto* body = new PickerSheetView(*_model, parent);
    // The grid scrolls first; a drag it can't take any further moves the sheet.
    body->attachToSheet(sheetController());
    // The watch belongs to the body, not to the page, so it holds the page weakly and does nothing
    // once the page is gone.
    new WindowWatch(*body, [self = weak(this)](bool shown) {
        if (self) {
            self->_windowShown = shown;
            self->updateShown();
        }
    });
    return body;
}

void MediaPickerPage::onActive() {
    SheetScreen::onActive();
    _active = true;
    updateShown();
}

void MediaPickerPage::onInactive() {
    _active = false;
    updateShown();
    SheetScreen::onInactive();
}

void MediaPickerPage::updateShown() {
    // The body can outlive the disposal and still report window changes; those must not reach a
    // disposed model.
    if (!_model->disposed()) {
        _model->setShown(_active && _windowShown);
    }
}

void MediaPickerPage::onRemoved() {
    _model->dispose();
    SheetScreen::onRemoved();
}

} // namespace vexo
