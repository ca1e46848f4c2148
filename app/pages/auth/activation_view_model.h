#pragma once

#include "app/pages/auth/auth_session.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tovik {

// The activation screen without its widgets: whether an activation is under way, the error of
// the last attempt, and when a code goes out. A code is sent when the fifth digit arrives (once
// the screen's first frame is drawn), by Enter and by the button; a code that came with the
// screen is sent once its first frame has been drawn. A pending code from an activation link is
// taken once, while the screen still shows. It never navigates: a successful activation makes
// the session notify and the router replace the sign-in screens by the home screen. Notifies
// whenever the session does.
class ActivationViewModel final : public vexo::Emitter, public vexo::HasWeak {
public:
    static constexpr int kCodeLength = 5;

    // `confirmLogout` asks before logging out; `stillShown` says whether the screen still shows.
    ActivationViewModel(std::shared_ptr<AuthSession> session, std::function<void()> confirmLogout,
                        std::function<bool()> stillShown);
    ~ActivationViewModel() override;

    bool busy() const { return _session->busy(); }
    std::optional<AuthError> error() const { return _session->authError(); }
    // Logging out waits while an activation is under way.
    bool canLogout() const { return !busy(); }
    bool firstFrameDrawn() const { return _firstFrame; }
    // Whether a code from a link waits to replace `shown`, the code in the boxes.
    bool hasPendingCodeFor(const QString& shown) const;

    // Sends `code` trimmed; nothing for an empty code or while busy.
    void activate(const QString& code);
    // The boxes are full.
    void codeCompleted(const QString& code);
    // The screen's first frame is drawn with `code` in the boxes.
    void firstFrameShown(const QString& code);
    // The code from a link, taken from the session: once, and only while the screen shows.
    std::optional<QString> takePendingCode();
    void logout();

private:
    std::shared_ptr<AuthSession> _session;
    std::function<void()> _confirmLogout;
    std::function<bool()> _stillShown;
    bool _firstFrame = false;
};

} // namespace tovik
