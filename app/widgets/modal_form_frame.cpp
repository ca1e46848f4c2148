/*
 * Moves one page widget between two hosts: the frame itself, which it fills, and a slot inside a
 * modal dialog. All changes go through place(), which picks the host, reparents the page if needed
 * and sets the geometry. Resizes, shows, new parents and detail pane changes call it again.
 */
#include "app/widgets/modal_form_frame.h"

#include "app/widgets/buttons.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/page_scaffold.h"

#include <QApplication>
#include <QEvent>

namespace tovik {
namespace {

// The dialog surface's content while the form is modal: the page fills it. It has no height of
// its own, so the dialog takes its fixed height.
class ModalFormSlot final : public QWidget {
public:
    // The invalid hint has a height of -1, which makes ModalDialog fall back to its maximum
    // height, here the wide size's.
    QSize sizeHint() const override { return {}; }

protected:
    void resizeEvent(QResizeEvent*) override {
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            child->setGeometry(rect());
        }
    }
};

} // namespace

ModalFormFrame::ModalFormFrame(QWidget* page, QSizeF wideSize, std::function<void()> onDismiss,
                               QWidget* parent)
    : QWidget(parent), _page(page), _wideSize(wideSize) {
    setObjectName(QStringLiteral("modal-form-frame"));
    _slot = new ModalFormSlot;
    _dialog =
        new ModalDialog(std::move(onDismiss), _slot, wideSize.width(), wideSize.height(), this);
    _dialog->hide();
    page->setParent(this);
    // Comes last because place() returns early until both the page and the dialog exist.
    place();
}

ModalFormFrame::~ModalFormFrame() = default;

bool ModalFormFrame::wantsModal() const {
    return isWideScreenFor(*this) && !DetailPane::contains(*this);
}

QRect ModalFormFrame::pageRect() const {
    if (!_page) {
        return {};
    }
    // The frame is an ancestor of the page in either host, so the mapping holds for both.
    return QRect(_page->mapTo(this, QPoint(0, 0)), _page->size());
}

void ModalFormFrame::place() {
    if (!_page || !_dialog) {
        return;
    }
    _modal = wantsModal();
    QWidget* host = _modal ? _slot.data() : this;
    if (_page->parentWidget() != host) {
        // Moving the page keeps the control the user was typing in.
        QWidget* focused = QApplication::focusWidget();
        // Read before the move, since reparenting hides the page and takes the focus from it. That
        // is also why show() must follow.
        const bool keepFocus = focused && _page->isAncestorOf(focused);
        _page->setParent(host);
        _page->show();
        if (keepFocus) {
            focused->setFocus(Qt::OtherFocusReason);
        }
    }
    _dialog->setVisible(_modal);
    if (_modal) {
        // The slot's size follows from the dialog's, so the dialog is sized before the slot's
        // rectangle is read.
        _dialog->setGeometry(rect());
        _page->setGeometry(_slot->rect());
    } else {
        _page->setGeometry(rect());
    }
}

void ModalFormFrame::resizeEvent(QResizeEvent*) {
    place();
}

bool ModalFormFrame::event(QEvent* event) {
    // These can change the outcome of wantsModal() without any resize of the frame.
    if (event->type() == DetailPane::changedEventType() || event->type() == QEvent::ParentChange ||
        event->type() == QEvent::Show) {
        place();
    }
    return QWidget::event(event);
}

} // namespace tovik
