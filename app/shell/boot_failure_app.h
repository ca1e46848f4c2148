#pragma once

#include "app/widgets/text_block.h"
#include "vexo/src/async/weak.h"

#include <QLocale>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>

namespace tovik {

class AppLocalizations;
class DangerButton;
class PrimaryButton;
class SecondaryButton;

// What the boot failure screen can do: run the boot again, and the two resets that come before
// it. Each completes when its work is done; none of them fails.
struct BootFailureActions {
    using Action = std::function<QCoro::Task<void>()>;

    Action retry;
    Action resetAccount;
    Action resetDevice;
};

// The root shown when the application could not start: what happened, the error with a way to
// copy it, and three ways forward (try again; reset the account data and sign in again; reset
// everything). The destructive ones need a second, confirming tap. Every action ends with the
// boot running again, which replaces this screen, or shows it again with the new error.
//
// It stands alone: no application object, current language or router exists while it shows, so
// it keeps its own catalogue, of the platform's language (English when that is not supported),
// and reads the design tokens directly.
class BootFailureApp : public QWidget, public vexo::HasWeak {
    Q_OBJECT

public:
    enum class Armed { none, account, device };

    BootFailureApp(std::exception_ptr error, QString stackTrace, BootFailureActions actions,
                   const QLocale& platformLocale = QLocale::system(), QWidget* parent = nullptr);
    ~BootFailureApp() override;

    // A boot that failed again shows its error here, keeping the screen's state.
    void showFailure(std::exception_ptr error, QString stackTrace);

    // The catalogue the screen speaks.
    const AppLocalizations& texts() const { return *_texts; }
    Armed armed() const { return _armed; }
    bool busy() const { return _busy; }
    bool copied() const { return _copied; }
    // The error's text form, as the error box shows it (cut to six lines when painted).
    const QString& errorText() const { return _errorText; }
    // The error, a line feed and the stack trace: what "Copy error details" puts on the
    // clipboard.
    QString errorDetails() const;

    SecondaryButton& copyButton() const { return *_copy; }
    PrimaryButton& retryButton() const { return *_retry; }
    DangerButton& accountResetButton() const { return *_resetAccount; }
    DangerButton& deviceResetButton() const { return *_resetDevice; }
    // Where the parts lie at the current size.
    QRectF errorBoxRect() const;
    QRectF busyLineRect() const;
    int errorLinesShown() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Placement {
        QRectF title;
        QRectF explanation;
        QRectF errorBox;
        QRectF errorText;
        QRectF copy;
        QRectF retry;
        QRectF resetAccount;
        QRectF resetDevice;
        QRectF busyLine;
    };

    Placement place(const QSizeF& box) const;
    void copyDetails();
    void destructiveTap(Armed kind);
    void run(BootFailureActions::Action action);
    static QCoro::Task<void> runThenBoot(vexo::Weak<BootFailureApp> self,
                                         BootFailureActions::Action action,
                                         BootFailureActions::Action boot);
    void refresh();

    std::exception_ptr _error;
    QString _stackTrace;
    QString _errorText;
    BootFailureActions _actions;
    std::unique_ptr<const AppLocalizations> _texts;
    Armed _armed = Armed::none;
    bool _busy = false;
    bool _copied = false;

    TextBlock _title;
    TextBlock _explanation;
    TextBlock _errorBlock;
    TextBlock _busyLine;
    SecondaryButton* _copy;
    PrimaryButton* _retry;
    DangerButton* _resetAccount;
    DangerButton* _resetDevice;
};

} // namespace tovik
