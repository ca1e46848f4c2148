#pragma once

#include "app/pages/auth/activation_view_model.h"
#include "app/pages/auth/auth_context.h"
#include "app/widgets/buttons.h"
#include "app/widgets/otp_input.h"
#include "app/widgets/text_label.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/navi/screen.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <typeinfo>

namespace tovik {

// The activation form: the five-digit code, the error of the last attempt, "Activate" and
// "Logout". It shows its view model's state, tells it what the user does and when the first
// frame is drawn, and fills in a code from an activation link after the next frame.
class ActivationForm final : public QWidget, public vexo::HasWeak {
public:
    static constexpr int kCodeLength = ActivationViewModel::kCodeLength;

    ActivationForm(std::unique_ptr<ActivationViewModel> model, std::optional<QString> initialCode,
                   QWidget* parent = nullptr);
    ~ActivationForm() override;

    OtpInput& codeInput() const { return *_code; }
    PrimaryButton& activateButton() const { return *_activate; }
    TextLinkButton& logoutLink() const { return *_logout; }
    // The error line under the code; hidden without an error.
    TextLabel& errorLine() const { return *_error; }
    bool firstFrameDrawn() const { return _model->firstFrameDrawn(); }
    ActivationViewModel& model() const { return *_model; }

    // Sends the code as typed, trimmed; the session ignores an empty code and a second request.
    void activate();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void takePendingCode();

    std::unique_ptr<ActivationViewModel> _model;
    bool _firstFrameScheduled = false;
    bool _pendingScheduled = false;
    QPointer<OtpInput> _code;
    QPointer<TextLabel> _error;
    QPointer<PrimaryButton> _activate;
    QPointer<TextLinkButton> _logout;
};

// Shown over the sign-in screen while the signed-in account awaits activation. An activation
// link ("/a/{code}") makes one that carries its code; the router turns such a link into a
// pending code for the screen already shown. Any two are equal, whatever their codes.
class ActivationPage final : public vexo::Screen {
public:
    explicit ActivationPage(std::optional<QString> code = std::nullopt) : _code(std::move(code)) {}
    ActivationPage(AuthContext context, std::optional<QString> code = std::nullopt)
        : _context(std::move(context)), _code(std::move(code)) {}

    // The activation code it fills in, from an activation link.
    const std::optional<QString>& code() const { return _code; }

    QWidget* buildPresenter(QWidget* parent) override;
    bool equals(const Screen& other) const override { return typeid(other) == typeid(*this); }
    std::size_t hash() const override { return typeid(ActivationPage).hash_code(); }

    ActivationForm* form() const { return _form; }

private:
    // None for a page made from a link: such a page is never shown (see the router).
    std::optional<AuthContext> _context;
    std::optional<QString> _code;
    QPointer<ActivationForm> _form;
};

} // namespace tovik
