#include "app/pages/auth/activation_page.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_text.h"
#include "app/core/session/app_session.h"
#include "app/core/session/session_auth.h"
#include "app/l10n/current_l10n.h"
#include "app/pages/auth/auth_error_text.h"
#include "app/pages/auth/auth_layout.h"
#include "app/pages/auth/logout_confirm.h"
#include "app/widgets/buttons.h"
#include "app/widgets/otp_input.h"
#include "app/widgets/text_label.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/ui/lifetime.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tovik {
namespace {

constexpr int kSidePadding = 32;
constexpr int kColumnMaxWidth = 440;
constexpr double kIconSize = 56;

// The design icon at the top of the page.
class PageIcon final : public QWidget {
public:
    explicit PageIcon(IconGlyph glyph) : _glyph(glyph) {
        setFixedSize(static_cast<int>(kIconSize), static_cast<int>(kIconSize));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        icons().paint(painter, _glyph, QRectF(rect()), designColors().palette().brand);
    }

private:
    IconGlyph _glyph;
};

QColor secondary() {
    return designColors().palette().textSecondary;
}

} // namespace

ActivationForm::ActivationForm(AuthContext context, std::optional<QString> initialCode,
                               std::function<bool()> stillShown, QWidget* parent)
    : QWidget(parent), _context(std::move(context)), _stillShown(std::move(stillShown)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kSidePadding, 48, kSidePadding, 32);
    column->setSpacing(0);

    column->addWidget(new PageIcon(DesignIcons::shield), 0, Qt::AlignHCenter);
    column->addSpacing(20);
    auto* title = new TextLabel(&AppLocalizations::enterActivationCode, designText().title,
                                [] { return designColors().palette().textPrimary; });
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    column->addSpacing(8);
    // Centred lines, broken where the text says.
    const qsizetype lines = l10n().activationSubtitle().count(QLatin1Char('\n')) + 1;
    for (qsizetype i = 0; i < lines; ++i) {
        auto* subtitle =
            new TextLabel(Phrase::Compose([i](const AppLocalizations& texts) {
                              return texts.activationSubtitle().split(QLatin1Char('\n')).value(i);
                          }),
                          designText().subhead, secondary);
        subtitle->setAlignment(Qt::AlignHCenter);
        column->addWidget(subtitle);
    }
    column->addSpacing(32);

    _code = new OtpInput({.length = kCodeLength,
                          .onCompleted = [this](const QString&) { onCompleted(); },
                          .onSubmitted = [this] { activate(); },
                          .autofocus = true,
                          .semanticLabel = l10n().enterActivationCode()});
    // A code from a link goes in as it came; it is trimmed when sent.
    _code->setText(initialCode.value_or(QString()));
    column->addWidget(_code, 0, Qt::AlignHCenter);
    column->addSpacing(16);

    _error =
        new TextLabel({}, designText().footnote, [] { return designColors().palette().danger; });
    _error->setAlignment(Qt::AlignHCenter);
    _error->setObjectName(QStringLiteral("activation-error"));
    column->addWidget(_error);
    auto* source =
        new TextLabel(&AppLocalizations::activationCodeSource, designText().footnote, secondary);
    source->setAlignment(Qt::AlignHCenter);
    column->addWidget(source);
    column->addSpacing(24);

    _activate = new PrimaryButton(&AppLocalizations::activateAction);
    _activate->setOnTap([this] { activate(); });
    column->addWidget(_activate);
    column->addSpacing(12);
    _logout = new TextLinkButton(&AppLocalizations::logoutAction);
    column->addWidget(_logout, 0, Qt::AlignHCenter);

    vexo::disposeBy(vexo::subscribe(_context.session, [this] { refresh(); }),
                    vexo::lifetimeOf(*this));
    vexo::disposeBy(vexo::subscribe(currentLanguage(), [this] { refresh(); }),
                    vexo::lifetimeOf(*this));
    refresh();
}

ActivationForm::~ActivationForm() = default;

void ActivationForm::activate() {
    vexo::detach(_context.auth().submitActivation(_code->text().trimmed()));
}

void ActivationForm::onCompleted() {
    // Completions before the first frame wait for it: it submits a code that is there by then.
    if (_firstFrame) {
        activate();
    }
}

void ActivationForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_firstFrameScheduled) {
        return;
    }
    _firstFrameScheduled = true;
    const auto self = vexo::weak(this);
    vexo::frameTicker().afterNextFrame([self] {
        if (!self || (self->_stillShown && !self->_stillShown())) {
            return;
        }
        self->_firstFrame = true;
        if (self->_code->text().size() == kCodeLength) {
            self->activate();
        }
    });
}

void ActivationForm::takePendingCode() {
    _pendingScheduled = false;
    if (_stillShown && !_stillShown()) {
        return;
    }
    SessionAuth& auth = _context.auth();
    if (const auto pending = auth.pendingActivationCode()) {
        _code->setText(*pending); // reports completion, which submits a full code
        auth.clearPendingActivationCode();
    }
}

void ActivationForm::refresh() {
    SessionAuth& auth = _context.auth();
    const auto& error = auth.authError();
    _error->setText(error ? authErrorText(*error, l10n()) : QString());
    _error->setVisible(error.has_value());
    _activate->setBusy(auth.busy());
    if (auth.busy()) {
        _logout->setOnTap({});
    } else {
        _logout->setOnTap([context = _context] { vexo::detach(confirmLogout(context)); });
    }
    const auto& pending = auth.pendingActivationCode();
    if (pending && *pending != _code->text() && !_pendingScheduled) {
        _pendingScheduled = true;
        const auto self = vexo::weak(this);
        vexo::frameTicker().afterNextFrame([self] {
            if (self) {
                self->takePendingCode();
            }
        });
    }
}

QWidget* ActivationPage::buildPresenter(QWidget* parent) {
    if (!_context) {
        return new QWidget(parent);
    }
    auto stillShown = [self = vexo::weak(this)] { return self && !self->popped(); };
    _form = new ActivationForm(*_context, _code, stillShown);
    return centredScrollColumn(_form, kColumnMaxWidth, false, parent);
}

} // namespace tovik
