/*
 * Builds the voluntary and the forced password change, each as a page that picks a wide or narrow
 * frame and a form that holds the fields. Typing goes from a field to the form's view model; the
 * model notifies, and refresh() writes faults and button states back to the widgets. A language
 * change takes the same refresh() path, because the fault texts are worded at that moment. Each
 * page chooses its frame when its presenter is built and hands the model a check that tells
 * whether the screen still shows.
 */
#include "app/pages/auth/password_pages.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_text.h"
#include "app/l10n/current_l10n.h"
#include "app/pages/auth/auth_layout.h"
#include "app/widgets/buttons.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/page_scaffold.h"
#include "app/widgets/text_field.h"
#include "app/widgets/text_label.h"
#include "vexo/src/navi/screen_slot.h"
#include "vexo/src/ui/lifetime.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tovik {
namespace {

constexpr double kDialogMaxWidth = 480;
constexpr double kDialogMaxHeight = 420;
constexpr int kForcedColumnMaxWidth = 420;
constexpr int kPagePadding = 20;

// The check holds the screen weakly, so a model can call it after a long wait: it answers false
// once the screen is popped and also once it is destroyed.
std::function<bool()> stillShownCheck(vexo::Screen& screen) {
    return [self = vexo::weak(&screen)] { return self && !self->popped(); };
}

// The field is returned without a parent; the layout it is added to gives it one. Both forms pass
// opposite values for caps and onSurface: capitals on the narrow page, the surface style on the
// wide one.
TovikTextField* passwordField(Phrase label, std::optional<Phrase> hint, bool caps, bool onSurface) {
    return new TovikTextField({.label = std::move(label),
                               .capsLabel = caps,
                               .hint = std::move(hint),
                               .password = true,
                               .onSurface = onSurface});
}

// No fault gives no text, which is what clears an earlier error from a field. The text is fixed in
// the language current at the call, so it has to be asked for again after a language change.
std::optional<QString> worded(std::optional<PasswordFault> fault) {
    if (!fault) {
        return std::nullopt;
    }
    return localize(*fault, l10n());
}

// The box of the reset notice on the narrow page.
class NoticeBox final : public QWidget {
public:
    explicit NoticeBox(Phrase notice) {
        auto* padding = new QVBoxLayout(this);
        padding->setContentsMargins(14, 12, 14, 12);
        padding->addWidget(new TextLabel(std::move(notice), designText().notice,
                                         [] { return designColors().palette().noticeText; }));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // A pen 1 wide is centred on its path, so the path is inset by half a pixel. The left edge
        // at 0.5 then covers 0 to 1, where a path at 0 would lose half its line outside the
        // widget.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius::control + 4,
                            radius::control + 4);
        painter.fillPath(path, designColors().palette().noticeFill);
        painter.setPen(QPen(designColors().palette().noticeBorder, 1));
        painter.drawPath(path);
    }
};

// The rounded card that holds the form on wide windows.
class Card final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // There is no outline here, so the path can use the full rectangle without an inset.
        path.addRoundedRect(QRectF(rect()), radius::card, radius::card);
        painter.fillPath(path, designColors().palette().surface);
    }
};

// The product's round mark above the wide form: the initial of its name, in the current
// language, on the brand colour.
class BrandMark final : public QWidget {
public:
    BrandMark() { setFixedSize(64, 64); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(designColors().palette().brand);
        painter.drawEllipse(QRectF(rect()));
        // The initial is taken at paint time, so a repaint after a language change shows the new
        // one.
        TextBlock initial(l10n().appTitle().left(1), designText().title);
        initial.setAlignment(Qt::AlignHCenter);
        initial.setWrap(false);
        const double h = initial.lineHeight();
        initial.paint(painter, QRectF(0, (height() - h) / 2, width(), h),
                      designColors().palette().onBrand);
    }
};

} // namespace

QString localize(PasswordFault fault, const AppLocalizations& l10n) {
    switch (fault) {
    case PasswordFault::incorrectPassword:
        return l10n.incorrectPassword();
    case PasswordFault::passwordRule:
        return l10n.passwordRuleError();
    case PasswordFault::passwordsMismatch:
        return l10n.passwordsDontMatch();
    }
    // Reached only by a value outside the cases above, which then gives an empty text.
    return {};
}

std::optional<QString> newPasswordError(const QString& newPassword,
                                        const std::optional<QString>& serviceError,
                                        const AppLocalizations& l10n) {
    // The service's refusal wins over the local rule, even for a password that the local rule
    // accepts.
    if (serviceError) {
        return serviceError;
    }
    // The rejection argument stays empty because a service error has already returned above; only
    // the typed text is judged here.
    if (const auto fault = newPasswordFault(newPassword, std::nullopt)) {
        return localize(*fault, l10n);
    }
    return std::nullopt;
}

std::optional<QString> confirmationError(const QString& newPassword, const QString& confirmation,
                                         const AppLocalizations& l10n) {
    if (const auto fault = confirmationFault(newPassword, confirmation)) {
        return localize(*fault, l10n);
    }
    return std::nullopt;
}

// ---- PasswordForm ----

PasswordForm::PasswordForm(std::unique_ptr<PasswordViewModel> model, bool wide, QWidget* parent)
    : QWidget(parent), _model(std::move(model)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPagePadding, static_cast<int>(PageScaffold::topInset()) + 8,
                               kPagePadding, kPagePadding);
    column->setSpacing(14);
    // Also decides the look of the fields: the narrow page has capital labels, the wide one fields
    // styled for a surface.
    const bool caps = !wide;
    _current = passwordField(&AppLocalizations::currentPasswordLabel, std::nullopt, caps, wide);
    _new = passwordField(&AppLocalizations::newPasswordLabel, &AppLocalizations::passwordRuleHint,
                         caps, wide);
    _confirmation =
        passwordField(&AppLocalizations::confirmNewPasswordLabel, std::nullopt, caps, wide);
    _current->setObjectName(QStringLiteral("current-password"));
    _new->setObjectName(QStringLiteral("new-password"));
    _confirmation->setObjectName(QStringLiteral("confirm-password"));
    // Enter walks down the fields and saves only from the last one, and there only if the form is
    // valid.
    _current->setOnSubmitted([this](const QString&) { _new->input().setFocus(); });
    _new->setOnSubmitted([this](const QString&) { _confirmation->input().setFocus(); });
    _confirmation->setOnSubmitted([this](const QString&) {
        if (valid()) {
            save();
        }
    });
    // textEdited fires for the user's typing but not for setText(), so a text set from code does
    // not reach the model.
    connect(&_current->input(), &QLineEdit::textEdited, this,
            [this](const QString& text) { _model->editCurrent(text); });
    connect(&_new->input(), &QLineEdit::textEdited, this,
            [this](const QString& text) { _model->editNew(text); });
    connect(&_confirmation->input(), &QLineEdit::textEdited, this,
            [this](const QString& text) { _model->editConfirmation(text); });
    column->addWidget(_current);
    column->addWidget(_new);
    column->addWidget(_confirmation);
    column->addStretch();
    // Both subscriptions are tied to the form's lifetime, since their callbacks use this and would
    // otherwise run on a destroyed form.
    vexo::disposeBy(vexo::subscribe(*_model, [this] { refresh(); }), vexo::lifetimeOf(*this));
    vexo::disposeBy(vexo::subscribe(currentLanguage(), [this] { refresh(); }),
                    vexo::lifetimeOf(*this));
    // Neither subscription has fired yet, so the first state is written by hand. _save is still
    // unset at this point unless the constructor gave it a value, and refresh() allows for that.
    refresh();
}

PasswordForm::~PasswordForm() = default;

// The save action sits in the page header, outside the form, and arrives after construction. The
// extra refresh gives it the right state at once instead of after the next edit.
void PasswordForm::setSaveAction(HeaderAction* action) {
    _save = action;
    refresh();
}

// Writes the whole state each time rather than tracking what changed, so it may run at any moment
// and any number of times.
void PasswordForm::refresh() {
    _current->setErrorText(worded(_model->currentFault()));
    _new->setErrorText(worded(_model->newFault()));
    _confirmation->setErrorText(worded(_model->confirmationFault()));
    if (_save) {
        if (_model->canSave()) {
            _save->setOnTap([this] { save(); });
        } else {
            // An empty handler takes the action away while the model says that saving is not
            // possible.
            _save->setOnTap({});
        }
    }
}

// ---- PasswordPage ----

QWidget* PasswordPage::buildPresenter(QWidget* parent) {
    // Decided once per built presenter, and narrow without a parent. A later window resize does
    // not move the page between dialog and full page, because nothing here listens for it.
    _wide = parent && isWideScreenFor(*parent);
    // One pop action serves the model, the header's back button and the dialog, so they all leave
    // the screen the same way.
    auto close = popAction();
    _form = new PasswordForm(std::make_unique<PasswordViewModel>(_context.authSession(),
                                                                 _context.tell(), close,
                                                                 stillShownCheck(*this)),
                             _wide);
    // On wide windows the scaffold goes into the dialog below, so only the narrow one is given the
    // page's parent.
    auto* scaffold = new PageScaffold({.form = PageHeader::Form::bar,
                                       .title = &AppLocalizations::passwordTitle,
                                       .onBack = close,
                                       .opaque = true},
                                      _wide ? nullptr : parent);
    auto* save = new HeaderAction(&AppLocalizations::saveAction);
    save->setObjectName(QStringLiteral("password-save"));
    scaffold->header().setAction(save);
    // Comes after both the form and the action exist; the form sets the action's tap handler from
    // here on.
    _form->setSaveAction(save);
    scaffold->setBody(_form);
    if (!_wide) {
        return scaffold;
    }
    return new ModalDialog(close, scaffold, kDialogMaxWidth, kDialogMaxHeight, parent);
}

vexo::TransitionFrame PasswordPage::buildTransition(const vexo::ScreenSlot& slot) const {
    // Uses the choice stored by buildPresenter(), so the fade always belongs to the dialog and the
    // default transition to the full page.
    return _wide ? dialogFade(slot) : vexo::Screen::buildTransition(slot);
}

// ---- ForcedPasswordForm ----

ForcedPasswordForm::ForcedPasswordForm(std::unique_ptr<ForcedPasswordViewModel> model, bool wide,
                                       QWidget* parent)
    : QWidget(parent), _model(std::move(model)) {
    auto* column = new QVBoxLayout(this);
    // No margins of its own: the card on wide windows and the page rows on narrow ones supply the
    // padding.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    const bool caps = !wide;
    _new = passwordField(&AppLocalizations::newPasswordLabel, &AppLocalizations::passwordRuleHint,
                         caps, wide);
    _confirmation =
        passwordField(&AppLocalizations::confirmNewPasswordLabel, std::nullopt, caps, wide);
    _new->setObjectName(QStringLiteral("new-password"));
    _confirmation->setObjectName(QStringLiteral("confirm-password"));
    _new->setOnSubmitted([this](const QString&) { _confirmation->input().setFocus(); });
    // Enter here does the same as the Continue button and is likewise ignored while the passwords
    // are not valid.
    _confirmation->setOnSubmitted([this](const QString&) {
        if (valid()) {
            submit();
        }
    });
    connect(&_new->input(), &QLineEdit::textEdited, this,
            [this](const QString& text) { _model->editNew(text); });
    connect(&_confirmation->input(), &QLineEdit::textEdited, this,
            [this](const QString& text) { _model->editConfirmation(text); });
    _continue = new PrimaryButton(&AppLocalizations::continueAction);
    // Made here because refresh() switches it, but deliberately not added to this column: the page
    // places it below the form through logoutLink().
    _logout = new TextLinkButton(&AppLocalizations::logoutAction);
    column->addWidget(_new);
    column->addWidget(_confirmation);
    column->addSpacing(6);
    column->addWidget(_continue);
    // refresh() uses the button and the link as well as the fields, so subscribing waits until
    // they have been created.
    vexo::disposeBy(vexo::subscribe(*_model, [this] { refresh(); }), vexo::lifetimeOf(*this));
    vexo::disposeBy(vexo::subscribe(currentLanguage(), [this] { refresh(); }),
                    vexo::lifetimeOf(*this));
    refresh();
}

ForcedPasswordForm::~ForcedPasswordForm() = default;

void ForcedPasswordForm::refresh() {
    _new->setErrorText(worded(_model->newFault()));
    _confirmation->setErrorText(worded(_model->confirmationFault()));
    // Busy and tappable are set separately: while saving, the passwords are still valid and the
    // handler stays, but the model's submit() refuses a second request.
    _continue->setBusy(_model->saving());
    if (_model->valid()) {
        _continue->setOnTap([this] { submit(); });
    } else {
        _continue->setOnTap({});
    }
    // Logout is off while saving. After a successful change the model keeps its saving flag, so
    // the link stays off until the router replaces the screen.
    if (_model->canLogout()) {
        _logout->setOnTap([this] { _model->logout(); });
    } else {
        _logout->setOnTap({});
    }
}

// ---- ForcedPasswordPage ----

QWidget* ForcedPasswordPage::buildPresenter(QWidget* parent) {
    _wide = parent && isWideScreenFor(*parent);
    _form =
        new ForcedPasswordForm(std::make_unique<ForcedPasswordViewModel>(
                                   _context.authSession(), _context.tell(), stillShownCheck(*this)),
                               _wide);
    // Each branch below must add this link to its own rows, since the form leaves it without a
    // place.
    TextLinkButton* logout = &_form->logoutLink();

    if (_wide) {
        auto* column = new QWidget;
        auto* rows = new QVBoxLayout(column);
        rows->setContentsMargins(24, 40, 24, 40);
        rows->setSpacing(10);
        rows->addWidget(new BrandMark, 0, Qt::AlignHCenter);
        auto* name = new TextLabel(&AppLocalizations::appTitle, designText().wordmark,
                                   themeColor::textPrimary);
        name->setAlignment(Qt::AlignHCenter);
        rows->addWidget(name);
        rows->addSpacing(6);
        auto* title = new TextLabel(&AppLocalizations::changePasswordTitle, designText().title,
                                    themeColor::textPrimary);
        title->setAlignment(Qt::AlignHCenter);
        title->setObjectName(QStringLiteral("forced-password-title"));
        rows->addWidget(title);
        auto* notice = new TextLabel(&AppLocalizations::passwordWasReset, designText().subhead,
                                     themeColor::textSecondary);
        notice->setAlignment(Qt::AlignHCenter);
        rows->addWidget(notice);
        rows->addSpacing(12);
        auto* card = new Card;
        auto* inside = new QVBoxLayout(card);
        // In a column 420 wide the outer margins leave 420 - 48 = 372 for the card, and these
        // leave 372 - 40 = 332 for the fields.
        inside->setContentsMargins(20, 20, 20, 20);
        inside->addWidget(_form);
        rows->addWidget(card);
        rows->addSpacing(6);
        // Kept outside the card, so that the card holds only the fields and the Continue button.
        rows->addWidget(logout, 0, Qt::AlignHCenter);
        return centredScrollColumn(column, kForcedColumnMaxWidth, false, parent);
    }

    auto* body = new QWidget;
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(kPagePadding, static_cast<int>(PageScaffold::topInset()) + 12,
                             kPagePadding, kPagePadding);
    rows->setSpacing(18);
    rows->addWidget(new NoticeBox(&AppLocalizations::passwordWasReset));
    rows->addWidget(_form);
    rows->addWidget(logout, 0, Qt::AlignHCenter);
    // Takes up the spare height, so the notice, form and link stay together at the top of a tall
    // page.
    rows->addStretch();
    auto* scroll = centredScrollColumn(body, 560, true);
    // The back action is left empty on purpose: the user leaves this page by changing the password
    // or logging out.
    auto* scaffold = new PageScaffold({.form = PageHeader::Form::bar,
                                       .title = &AppLocalizations::changePasswordTitle,
                                       .onBack = {},
                                       .opaque = true},
                                      parent);
    scaffold->setBody(scroll);
    return scaffold;
}

} // namespace tovik
