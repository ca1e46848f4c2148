/*
 * Lays out and paints a full-window error page with its own text blocks, and runs the recovery
 * action the user picks. Taps pass through run(), which marks the page busy and detaches
 * runThenBoot(); that awaits the chosen action, then the boot, and clears the busy state if the
 * page still exists. State changes made after construction end in refresh(), which brings labels,
 * visibility and geometry in line with the flags. Painting, button geometry and the rectangle
 * getters share place(), so they agree on where things lie.
 */
#include "app/shell/boot_failure_app.h"

#include "app/core/db/boot_recovery.h"
#include "app/core/design/design_colors.h"
#include "app/core/design/design_text.h"
#include "app/l10n/app_localizations.h"
#include "app/widgets/buttons.h"
#include "vexo/src/core/detach.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tovik {
namespace {

constexpr double kBootSidePadding = 24;
constexpr double kEndPadding = 80;
constexpr double kTitleGap = 12;
constexpr double kErrorGap = 16;
constexpr double kErrorPadding = 12;
constexpr double kErrorRadius = 16;
constexpr int kErrorLines = 6;
constexpr double kButtonGap = 8;

// Fractions of the width are dropped because Qt measures in whole pixels: a column of 312.7 is
// measured at 312, so a label is not measured wider than the space it gets.
double heightOf(const QWidget& widget, double width) {
    return widget.heightForWidth(static_cast<int>(width));
}

} // namespace

BootFailureApp::BootFailureApp(std::exception_ptr error, QString stackTrace,
                               BootFailureActions actions, const QLocale& platformLocale,
                               QWidget* parent)
    : QWidget(parent)
    , _actions(std::move(actions))
    , _texts(lookupAppLocalizations(appLocaleFor(std::nullopt, platformLocale))) {
    setObjectName(QStringLiteral("BootFailureApp"));
    setLayoutDirection(Qt::LeftToRight);
    // paintEvent() fills the whole rectangle itself, so Qt need not fill it first.
    setAutoFillBackground(false);

    _title.setStyle(designText().title);
    _title.setText(_texts->bootFailedTitle());
    _explanation.setStyle(designText().subhead);
    _explanation.setText(_texts->bootFailedExplanation());
    _errorBlock.setStyle(designText().footnote);
    // The cap is set on the text block alone; _errorText keeps the full text, which is what gets
    // copied.
    _errorBlock.setMaxLines(kErrorLines);
    _busyLine.setStyle(designText().subhead);
    _busyLine.setAlignment(Qt::AlignHCenter);
    _busyLine.setText(_texts->bootWorking());

    _copy = new SecondaryButton(QString(), this);
    _copy->setSize(ButtonSize::regular);
    _copy->setOnTap([this] { copyDetails(); });
    _retry = new PrimaryButton(_texts->bootTryAgain(), this);
    _retry->setSize(ButtonSize::regular);
    // Trying again needs no work before the boot, so an action that finishes at once is passed and
    // only the boot remains.
    _retry->setOnTap([this] { run([]() -> QCoro::Task<void> { co_return; }); });
    _resetAccount = new DangerButton(QString(), this);
    _resetAccount->setSize(ButtonSize::regular);
    _resetAccount->setOnTap([this] { destructiveTap(Armed::account); });
    _resetDevice = new DangerButton(QString(), this);
    _resetDevice->setSize(ButtonSize::regular);
    _resetDevice->setOnTap([this] { destructiveTap(Armed::device); });

    // Must come last: refresh() uses all four buttons and measures the texts set above.
    showFailure(std::move(error), std::move(stackTrace));
}

BootFailureApp::~BootFailureApp() = default;

// Leaves the busy, armed and copied flags alone. When a boot fails during a run, the page
// therefore stays busy with the new error until runThenBoot() resumes and clears the flag.
void BootFailureApp::showFailure(std::exception_ptr error, QString stackTrace) {
    _error = std::move(error);
    _stackTrace = std::move(stackTrace);
    _errorText = describeException(_error);
    _errorBlock.setText(_errorText);
    refresh();
}

QString BootFailureApp::errorDetails() const {
    return _errorText + QLatin1Char('\n') + _stackTrace;
}

void BootFailureApp::copyDetails() {
    if (_busy) {
        return;
    }
    auto* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        return; // nothing to copy to: the label stays as it was
    }
    clipboard->setText(errorDetails());
    _copied = true;
    refresh();
}

// The first tap arms a button and the second runs its reset. Tapping account, then device, then
// device again runs only the device reset, since the second tap just moves the arming.
void BootFailureApp::destructiveTap(Armed kind) {
    if (_busy) {
        return;
    }
    if (_armed != kind) {
        _armed = kind; // a tap on the other destructive button moves the arming here
        refresh();
        return;
    }
    run(kind == Armed::account ? _actions.resetAccount : _actions.resetDevice);
}

void BootFailureApp::run(BootFailureActions::Action action) {
    if (_busy) {
        return;
    }
    // Set before the task is created, because a QCoro task starts running at once and may finish
    // before the call returns; setting the flag afterwards could leave the page busy for good.
    _busy = true;
    // Disarmed here so that, if the boot fails again, a reset takes two taps once more.
    _armed = Armed::none;
    refresh();
    // The boot outlives this screen when it succeeds (it replaces the root), so the run holds
    // its own copies of the actions and only a guard on the screen.
    vexo::detach(runThenBoot(vexo::weak(this), std::move(action), _actions.retry));
}

// Static, with every argument taken by value, so the coroutine's frame owns what it needs and
// touches no member of a page that may be deleted during a wait. An empty action or boot is
// skipped.
QCoro::Task<void> BootFailureApp::runThenBoot(vexo::Weak<BootFailureApp> self,
                                              BootFailureActions::Action action,
                                              BootFailureActions::Action boot) {
    if (action) {
        co_await action();
    }
    if (boot) {
        co_await boot();
    }
    // Checked only after the last wait, as either one may have outlived the page. The copied mark
    // is dropped too, since the error on show may now be another one.
    if (self) {
        self->_busy = false;
        self->_copied = false;
        self->refresh();
    }
}

void BootFailureApp::refresh() {
    _copy->setLabel(_copied ? _texts->bootErrorCopied() : _texts->bootCopyErrorDetails());
    if (_busy) {
        // The copy button stays visible during a run, unlike the other three, so it loses its
        // handler instead of being hidden.
        _copy->setOnTap({}); // disabled
    } else {
        _copy->setOnTap([this] { copyDetails(); });
    }
    _resetAccount->setLabel(_armed == Armed::account ? _texts->bootConfirmResetAccount()
                                                     : _texts->bootResetAccount());
    _resetDevice->setLabel(_armed == Armed::device ? _texts->bootConfirmFullReset()
                                                   : _texts->bootFullReset());
    for (QWidget* button : {static_cast<QWidget*>(_retry), static_cast<QWidget*>(_resetAccount),
                            static_cast<QWidget*>(_resetDevice)}) {
        button->setVisible(!_busy);
    }
    // A new error text or busy state moves the buttons without changing the window's size, so Qt
    // would send no resize event. The handler ignores its argument, which makes null fine here.
    resizeEvent(nullptr);
    update();
}

// Stacks the parts from the top, with y as the next free position. In a box 360 wide the column is
// 312; a title 28 high starts at 80, so the explanation starts at 80 + 28 + 12 = 120.
BootFailureApp::Placement BootFailureApp::place(const QSizeF& box) const {
    Placement placement;
    const double width = std::max(0.0, box.width() - 2 * kBootSidePadding);
    double y = kEndPadding;
    auto take = [&](double height) {
        const QRectF rect(kBootSidePadding, y, width, height);
        y += height;
        return rect;
    };
    placement.title = take(_title.sizeFor(width).height());
    y += kTitleGap;
    placement.explanation = take(_explanation.sizeFor(width).height());
    y += kErrorGap;
    // The error is measured at the width left inside the padding, 288 for a column of 312, the
    // same width it is painted in; otherwise its lines would wrap differently from the height
    // reserved.
    const double errorWidth = std::max(0.0, width - 2 * kErrorPadding);
    placement.errorBox = take(_errorBlock.sizeFor(errorWidth).height() + 2 * kErrorPadding);
    placement.errorText =
        placement.errorBox.adjusted(kErrorPadding, kErrorPadding, -kErrorPadding, -kErrorPadding);
    y += kButtonGap;
    placement.copy = take(heightOf(*_copy, width));

    // The actions sit at the bottom; the flexible space between shrinks to nothing first.
    const double bottom = std::max(y, box.height() - kEndPadding);
    // While busy, one line takes the place of the three actions, whose rectangles stay empty;
    // otherwise busyLine is the empty one.
    if (_busy) {
        const double line = _busyLine.sizeFor(width).height();
        placement.busyLine = QRectF(kBootSidePadding, bottom - line, width, line);
        return placement;
    }
    const double retry = heightOf(*_retry, width);
    const double account = heightOf(*_resetAccount, width);
    const double device = heightOf(*_resetDevice, width);
    double top = bottom - (retry + kButtonGap + account + kButtonGap + device);
    placement.retry = QRectF(kBootSidePadding, top, width, retry);
    top += retry + kButtonGap;
    placement.resetAccount = QRectF(kBootSidePadding, top, width, account);
    top += account + kButtonGap;
    placement.resetDevice = QRectF(kBootSidePadding, top, width, device);
    return placement;
}

QRectF BootFailureApp::errorBoxRect() const {
    return place(QSizeF(size())).errorBox;
}

QRectF BootFailureApp::busyLineRect() const {
    return place(QSizeF(size())).busyLine;
}

int BootFailureApp::errorLinesShown() const {
    return _errorBlock.lineCountFor(place(QSizeF(size())).errorText.width());
}

void BootFailureApp::resizeEvent(QResizeEvent*) {
    const Placement placement = place(QSizeF(size()));
    _copy->setGeometry(placement.copy.toAlignedRect());
    // The hidden buttons keep their old geometry during a run, as their rectangles are empty then.
    // The refresh() that ends the run places them again.
    if (!_busy) {
        _retry->setGeometry(placement.retry.toAlignedRect());
        _resetAccount->setGeometry(placement.resetAccount.toAlignedRect());
        _resetDevice->setGeometry(placement.resetDevice.toAlignedRect());
    }
}

void BootFailureApp::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Palette& p = designColors().palette();
    painter.fillRect(rect(), p.scaffold);
    const Placement placement = place(QSizeF(size()));
    _title.paint(painter, placement.title, p.textPrimary);
    _explanation.paint(painter, placement.explanation, p.textMuted);
    // The box goes down before the error text, which would otherwise be covered by the fill.
    QPainterPath box;
    box.addRoundedRect(placement.errorBox, kErrorRadius, kErrorRadius);
    painter.fillPath(box, p.fill);
    _errorBlock.paint(painter, placement.errorText, p.textSecondary);
    if (_busy) {
        _busyLine.paint(painter, placement.busyLine, p.textMuted);
    }
}

} // namespace tovik
