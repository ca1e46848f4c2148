/*
 * Builds the activation form and ties it to its view model. Taps, Enter and completed codes go to
 * the model, and its changes come back through refresh(), which updates the error, the busy state
 * and the logout link. Two steps wait for the frame ticker: reporting the first frame and taking a
 * pending code. The page supplies the session, the logout confirmation and the check that it has
 * not been popped.
 */
#include "app/pages/auth/activation_page.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_text.h"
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

constexpr int kActivationSidePadding = 32;
// The side padding counts towards this width: at the full 440 the content gets 440 - 2 * 32 = 376.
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
        // The palette is read at each paint, so a repaint after a theme change picks up the new
        // colour.
        icons().paint(painter, _glyph, QRectF(rect()), designColors().palette().brand);
    }

private:
    IconGlyph _glyph;
};

} // namespace

ActivationForm::ActivationForm(std::unique_ptr<ActivationViewModel> model,
                               std::optional<QString> initialCode, QWidget* parent)
    : QWidget(parent), _model(std::move(model)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kActivationSidePadding, 48, kActivationSidePadding, 32);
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
    // One label for each line: a text with one line break gives 1 + 1 = 2 labels. Each label looks
    // up its own line by index, and value(i) gives an empty string when the text has fewer lines.
    for (qsizetype i = 0; i < lines; ++i) {
        auto* subtitle =
            new TextLabel(Phrase::Compose([i](const AppLocalizations& texts) {
                              return texts.activationSubtitle().split(QLatin1Char('\n')).value(i);
                          }),
                          designText().subhead, themeColor::textSecondary);
        subtitle->setAlignment(Qt::AlignHCenter);
        column->addWidget(subtitle);
    }
    column->addSpacing(32);

    // The initial text is set while the model still waits for its first frame, so a completion
    // reported then sends nothing. The callback queued by showEvent() sends the code instead.
    _code =
        new OtpInput({.length = kCodeLength,
                      .onCompleted = [this](const QString& code) { _model->codeCompleted(code); },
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
    auto* source = new TextLabel(&AppLocalizations::activationCodeSource, designText().footnote,
                                 themeColor::textSecondary);
    source->setAlignment(Qt::AlignHCenter);
    column->addWidget(source);
    column->addSpacing(24);

    _activate = new PrimaryButton(&AppLocalizations::activateAction);
    _activate->setOnTap([this] { activate(); });
    column->addWidget(_activate);
    column->addSpacing(12);
    _logout = new TextLinkButton(&AppLocalizations::logoutAction);
    column->addWidget(_logout, 0, Qt::AlignHCenter);

    // Both subscriptions end with the form's lifetime, since their callbacks use this. The
    // language needs its own one because refresh() words the error text, which would otherwise
    // stay in the old language until the session next notifies.
    vexo::disposeBy(vexo::subscribe(*_model, [this] { refresh(); }), vexo::lifetimeOf(*this));
    vexo::disposeBy(vexo::subscribe(currentLanguage(), [this] { refresh(); }),
                    vexo::lifetimeOf(*this));
    refresh();
}

ActivationForm::~ActivationForm() = default;

void ActivationForm::activate() {
    _model->activate(_code->text());
}

void ActivationForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A widget can be shown repeatedly, but the first frame is reported for the first show only.
    if (_firstFrameScheduled) {
        return;
    }
    _firstFrameScheduled = true;
    const auto self = vexo::weak(this);
    // The form may be gone before the next frame, hence the weak handle. The code is read inside
    // the callback, so digits typed in the meantime count.
    vexo::frameTicker().afterNextFrame([self] {
        if (self) {
            self->_model->firstFrameShown(self->_code->text());
        }
    });
}

void ActivationForm::takePendingCode() {
    // Cleared before the model is asked, so a later code can be scheduled even if nothing is taken
    // now, and also if setting the text leads back into refresh().
    _pendingScheduled = false;
    if (const auto pending = _model->takePendingCode()) {
        _code->setText(*pending); // reports completion, which sends a full code
    }
}

void ActivationForm::refresh() {
    const auto error = _model->error();
    _error->setText(error ? authErrorText(*error, l10n()) : QString());
    // A hidden label takes no room in the layout, so the column closes up when there is no error.
    _error->setVisible(error.has_value());
    _activate->setBusy(_model->busy());
    if (_model->canLogout()) {
        _logout->setOnTap([this] { _model->logout(); });
    } else {
        // While an activation runs the link has no action. The model checks the same condition
        // again in logout().
        _logout->setOnTap({});
    }
    // The flag keeps several notifications within one frame down to one scheduled take. With 12345
    // in the boxes, a pending 54321 is scheduled and a pending 12345 is not.
    if (_model->hasPendingCodeFor(_code->text()) && !_pendingScheduled) {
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
    // Without a context there is no session to build a model on, so the page shows an empty widget
    // and form() stays null.
    if (!_context) {
        return new QWidget(parent);
    }
    // False once the page is popped or destroyed, which keeps the model from sending a first-frame
    // code or taking a pending one for a page the user has left.
    auto stillShown = [self = vexo::weak(this)] { return self && !self->popped(); };
    // The context is copied into the closure, so the confirmation does not depend on the page. It
    // still refers to the same application session.
    auto confirm = [context = *_context] { vexo::detach(confirmLogout(context)); };
    _form = new ActivationForm(
        std::make_unique<ActivationViewModel>(_context->authSession(), confirm, stillShown), _code);
    return centredScrollColumn(_form, kColumnMaxWidth, false, parent);
}

} // namespace tovik
