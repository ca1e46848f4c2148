#include "app/widgets/file_drop_target.h"

#include "vexo/src/core/time_context.h"

namespace tovik {

FileDropTarget::FileDropTarget(vexo::XDrop& drop, Settings settings, QWidget* parent)
    : vexo::XDropRegion(drop,
                        Callbacks{.onDrop =
                                      [this](const QList<vexo::XDropFile>& items) {
                                          if (!items.isEmpty() && _settings.onFiles) {
                                              // The owner may go while it takes the files.
                                              const auto onFiles = _settings.onFiles;
                                              onFiles(items);
                                          }
                                      },
                                  .onEnter =
                                      [this] {
                                          setHover(true);
                                          startHold();
                                      },
                                  // The hover's end is followed in `hoveringChanged`.
                                  .onLeave = [] {}},
                        parent)
    , _settings(std::move(settings)) {
    setObjectName(QStringLiteral("FileDropTarget"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

FileDropTarget::~FileDropTarget() {
    cancelHold();
}

void FileDropTarget::hoveringChanged() {
    vexo::XDropRegion::hoveringChanged();
    // Whatever ended the hover (a leave, a drop anywhere, disabling, hiding) ends the hold.
    if (!isHovering()) {
        cancelHold();
        setHover(false);
    }
}

void FileDropTarget::setHover(bool hovering) {
    if (hovering == _hover) {
        return;
    }
    _hover = hovering;
    if (_settings.onHover) {
        _settings.onHover(hovering);
    }
}

void FileDropTarget::startHold() {
    if (!_settings.holdDuration || !_settings.onHold) {
        return;
    }
    _hold = vexo::timers().oneShot(*_settings.holdDuration, [this] {
        auto ended = std::move(_hold);
        if (!isVisible() || !isListening()) {
            return;
        }
        // The hold may take the area away (the chat it opens covers the list).
        const auto onHold = _settings.onHold;
        onHold();
    });
}

void FileDropTarget::cancelHold() {
    if (auto running = std::move(_hold)) {
        running->cancel();
    }
}

} // namespace tovik
