/*
 * Frames a form it is handed, either in one column or beside a brand panel, and swaps the two
 * arrangements as the window crosses the wide threshold. Resize and show events measure the
 * top-level window and call rebuild() when the result differs from _wide; rebuild() keeps the form
 * and replaces the widgets around it. The shell has no layout of its own, so place() positions the
 * brand panel, scroll body and back button after a rebuild or resize. The pointers to these three
 * clear themselves on deletion, so a null one means that part is absent.
 */
#include "app/pages/auth/auth_shell.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_text.h"
#include "app/l10n/app_localizations.h"
#include "app/pages/auth/auth_layout.h"
#include "app/widgets/page_scroll_body.h"
#include "app/widgets/pressable.h"
#include "app/widgets/text_label.h"
#include "app/widgets/theme_palette.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace tovik {
namespace {

constexpr double kFormMaxWidth = 380;
constexpr int kNarrowPadding = 24;
constexpr int kWidePadding = 32;
constexpr double kBackGlyph = 22;
constexpr double kBackSide = 44;

// The short accent bar under the product name.
class AccentBar final : public QWidget {
public:
    AccentBar() { setFixedSize(48, 3); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), designColors().palette().brand);
    }
};

// The left half of the wide layout: the product name, an accent bar and the tagline.
class BrandPanel final : public QWidget {
public:
    explicit BrandPanel(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("brand-panel"));
        auto* outer = new QVBoxLayout(this);
        outer->addStretch();
        auto* column = new QVBoxLayout;
        column->setSpacing(16);
        column->addWidget(new TextLabel(&AppLocalizations::appTitle, designText().largeTitle,
                                        themeColor::textPrimary));
        column->addWidget(new AccentBar);
        column->addWidget(new TextLabel(&AppLocalizations::brandTagline, designText().subhead,
                                        themeColor::textSecondary));
        auto* centre = new QHBoxLayout;
        centre->addStretch();
        centre->addLayout(column);
        centre->addStretch();
        outer->addLayout(centre);
        outer->addStretch();
    }

protected:
    // The colour is looked up at each paint, so a palette change needs only a repaint.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), designColors().palette().surface);
    }
};

// The stadium shape on a square of 44 by 44 comes out as a circle.
class BackButton final : public Pressable {
public:
    BackButton(std::function<void()> onBack, QWidget* parent) : Pressable(parent) {
        setShape(StadiumBorder{});
        setTooltip(Phrase(&AppLocalizations::back));
        setOnTap(std::move(onBack));
        setFixedSize(static_cast<int>(kBackSide), static_cast<int>(kBackSide));
    }

protected:
    QSizeF visualSizeHint() const override { return {kBackSide, kBackSide}; }
    void paintContent(QPainter& painter, const QRectF& visual) override {
        // In a visual 44 wide the centre lies at 22, so the glyph, 22 wide, runs from 11 to 33.
        const QPointF c = visual.center();
        icons().paint(
            painter, DesignIcons::back,
            QRectF(c.x() - kBackGlyph / 2, c.y() - kBackGlyph / 2, kBackGlyph, kBackGlyph),
            designColors().palette().textPrimary);
    }
};

} // namespace

AuthShell::AuthShell(Phrase title, QWidget* child, std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), _title(std::move(title)), _child(child), _onBack(std::move(onBack)) {
    // Starts narrow because the shell may not be in its final window yet; a show or resize event
    // corrects the choice.
    rebuild(false);
}

AuthShell::~AuthShell() = default;

void AuthShell::rebuild(bool wide) {
    _wide = wide;
    _built = true;
    // The field that had the focus keeps it across the switch. Moving the child hides it and
    // its new layout shows it again from the event loop, so the focus goes back after that.
    const QPointer<QWidget> focused = _child ? _child->focusWidget() : nullptr;
    // The focused field is also the context object of the queued call, so Qt drops the call if the
    // field is destroyed first.
    if (focused) {
        QMetaObject::invokeMethod(
            focused.data(),
            [focused] {
                if (focused) {
                    focused->setFocus(Qt::OtherFocusReason);
                }
            },
            Qt::QueuedConnection);
    }
    // The child survives the switch: only the frame around it is made anew.
    if (_child) {
        // Must come before the deletions: the child sits inside the old scroll body and would be
        // destroyed along with it.
        _child->setParent(this);
    }
    // On the first build these are null, and deleting null does nothing. After a switch to narrow
    // _brand stays null.
    delete _scroll.data();
    delete _brand.data();
    delete _back.data();

    if (wide) {
        _brand = new BrandPanel(this);
        // Qt keeps a child hidden when it is added to a parent that is already visible, so a
        // rebuild on screen has to show it.
        _brand->show();
    }
    // Made before the form so that Tab reaches it first, as it sits above the form.
    if (_onBack) {
        _back = new BackButton(_onBack, this);
    }
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    if (wide) {
        column->setContentsMargins(kWidePadding, kWidePadding, kWidePadding, kWidePadding);
        column->setSpacing(8);
        column->addStretch();
        auto* inner = new QWidget;
        inner->setMaximumWidth(static_cast<int>(kFormMaxWidth));
        auto* form = new QVBoxLayout(inner);
        form->setContentsMargins(0, 0, 0, 0);
        form->setSpacing(8);
        form->addWidget(new TextLabel(_title, designText().headline, themeColor::textPrimary));
        form->addWidget(new TextLabel(&AppLocalizations::signInToContinue, designText().subhead,
                                      themeColor::textSecondary));
        form->addSpacing(16);
        if (_child) {
            form->addWidget(_child);
        }
        auto* centre = new QHBoxLayout;
        centre->addStretch();
        // The stretch of 1 lets the form grow first; what is left beyond its maximum goes to the
        // two sides. In a row 536 wide the form takes 380 and each side gets 78.
        centre->addWidget(inner, 1);
        centre->addStretch();
        // With the maximum of 380 this keeps the form between 340 and 380 wide.
        inner->setMinimumWidth(static_cast<int>(kFormMaxWidth) - 40);
        column->addLayout(centre);
        column->addStretch();
    } else {
        // The top margin is 24 + 32 = 56, which clears the back button: that starts at 8 and is 44
        // high, so it ends at 52.
        column->setContentsMargins(kNarrowPadding, kNarrowPadding + 32, kNarrowPadding,
                                   kNarrowPadding);
        column->setSpacing(8);
        column->addWidget(new TextLabel(&AppLocalizations::appTitle, designText().wordmark,
                                        themeColor::textPrimary));
        column->addWidget(new TextLabel(_title, designText().footnote, themeColor::textSecondary));
        column->addSpacing(24);
        if (_child) {
            column->addWidget(_child);
        }
        column->addStretch();
    }
    // The body paints the page colour and is no Tab stop: Tab goes from field to field.
    _scroll = new PageScrollBody(content,
                                 {.maxWidth = QWIDGETSIZE_MAX,
                                  .margins = QMargins(),
                                  .belowHeader = false,
                                  .columnFills = true},
                                 this);
    revealFocusedFields(*_scroll);
    _scroll->show();
    if (_back) {
        _back->show();
        // The button was made before the scroll body for the Tab order, which also puts it
        // underneath; raising it makes it visible and clickable without changing that order.
        _back->raise();
    }
    place();
}

void AuthShell::place() {
    // Integer division leaves the odd pixel to the form: a width of 1201 gives 600 to the brand
    // panel and 601 to the scroll body.
    const int half = width() / 2;
    if (_wide && _brand) {
        _brand->setGeometry(0, 0, half, height());
        _scroll->setGeometry(half, 0, width() - half, height());
    } else if (_scroll) {
        _scroll->setGeometry(rect());
    }
    if (_back) {
        _back->move((_wide ? half : 0) + 8, 8);
    }
}

void AuthShell::resizeEvent(QResizeEvent*) {
    // The whole window decides, not the shell's own size, so the shell may be narrower than the
    // window it judges by.
    const bool wide = layout::isWideScreen(QSizeF(window()->size()));
    if (wide != _wide) {
        rebuild(wide);
    }
    // Needed even without a rebuild, because a resize within the same arrangement still moves the
    // halves.
    place();
}

bool AuthShell::event(QEvent* event) {
    if (event->type() == QEvent::Show) {
        // A show can come without a resize, for instance when the window's size changed but the
        // shell's did not, so the arrangement is checked here too.
        const bool wide = layout::isWideScreen(QSizeF(window()->size()));
        if (wide != _wide) {
            rebuild(wide);
        }
    }
    return QWidget::event(event);
}

void AuthShell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), designColors().palette().scaffold);
}

} // namespace tovik
