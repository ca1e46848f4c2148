#include "app/pages/auth/auth_context.h"

#include "app/core/session/app_session.h"
#include "app/core/session/session_auth.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace tovik {

SessionAuth& AuthContext::auth() const {
    return session.account().auth();
}

void AuthContext::listen(QWidget& owner, std::function<void()> onChange) const {
    QPointer<QWidget> guard(&owner);
    const vexo::ListenerId id = session.addListener([guard, onChange] {
        if (guard) {
            onChange();
        }
    });
    AppSession* source = &session;
    QObject::connect(&owner, &QObject::destroyed, [source, id] { source->removeListener(id); });
}

} // namespace tovik
