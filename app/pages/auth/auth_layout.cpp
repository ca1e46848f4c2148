#include "app/pages/auth/auth_layout.h"

#include "app/widgets/page_scaffold.h"
#include "app/widgets/page_scroll_body.h"

#include <QApplication>
#include <QFocusEvent>
#include <QVBoxLayout>

namespace tovik {
namespace {

// Room kept between a revealed field and the edge of the body.
constexpr double kAuthRevealMargin = 8;

// Watches the focus coming into a scroll body's content and scrolls the focused field into
// view. A page scaffold around the body does that itself, with its header in mind.
class AuthFocusReveal final : public QObject {
public:
    explicit AuthFocusReveal(PageScrollBody& body) : QObject(&body), _body(&body) {
        QApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::FocusIn || !_body || !_body->content()) {
            return false;
        }
        const auto* focus = static_cast<QFocusEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        // A click lands on something the user sees already.
        if (!widget || focus->reason() == Qt::MouseFocusReason ||
            !_body->content()->isAncestorOf(widget) || insideScaffold()) {
            return false;
        }
        _body->reveal(*widget, 0, 0, kAuthRevealMargin);
        return false;
    }

private:
    bool insideScaffold() const {
        for (QWidget* at = _body->parentWidget(); at; at = at->parentWidget()) {
            if (qobject_cast<PageScaffold*>(at)) {
                return true;
            }
        }
        return false;
    }

    QPointer<PageScrollBody> _body;
};

} // namespace

void revealFocusedFields(PageScrollBody& body) {
    new AuthFocusReveal(body);
}

PageScrollBody* centredScrollColumn(QWidget* column, int maxWidth, bool top, QWidget* parent) {
    // Centred on the page while it fits: the column between two equal stretches, in a holder
    // that takes the height the body leaves.
    QWidget* shown = column;
    if (!top) {
        shown = new QWidget;
        auto* rows = new QVBoxLayout(shown);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        rows->addStretch();
        rows->addWidget(column);
        rows->addStretch();
    }
    auto* body = new PageScrollBody(
        shown,
        {.maxWidth = maxWidth, .margins = QMargins(), .belowHeader = false, .columnFills = !top},
        parent);
    revealFocusedFields(*body);
    return body;
}

} // namespace tovik
