#pragma once

#include "app/widgets/menu_action.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/navi/screen.h"

#include <QPoint>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>

namespace tovik {

// What happens when the user activates a link in a message: whether to ask first, whether the
// link opens a screen of the application or goes to the system, and how its menu copies it.
class LinkLauncher : public vexo::HasWeak {
public:
    // What the launcher reaches outside itself; the application object provides it.
    struct Environment {
        // Pushes a screen on the application's router and answers its result.
        std::function<vexo::ScreenResult(vexo::ScreenPtr)> push;
        // The application's screen for a link of its own (its scheme, its web hosts), or null.
        std::function<vexo::ScreenPtr(const QUrl&)> route;
        std::function<void(const QString&)> toast;
        // Puts plain text on the system clipboard.
        std::function<void(const QString&)> copyText;
        // Hands a URL to the system: whether it opened.
        std::function<QCoro::Task<bool>(QString url)> launch;
        // Shows a context menu at a global position.
        std::function<void(const MenuLevel&, QPoint)> showMenu;
    };

    explicit LinkLauncher(Environment environment);

    // Opens the link `target` whose text in the message is `visibleText`, asking first when
    // `confirms` says so: true when a screen of the application opened, else whether the system
    // opened it; false when the user declined.
    QCoro::Task<bool> open(QString visibleText, QString target);
    // The link's menu: one entry, "Copy link".
    void menu(const QString& target, QPoint globalPosition);
    // Puts the address on the clipboard as plain text and says so.
    void copy(const QString& target);

    // Whether `open` asks: always when the text does not read as the address (it may disguise
    // where the link leads), else when the host is foreign.
    static bool confirms(const QString& visibleText, const QString& target);
    // Whether the host of `target` (after "://", before "/", "?" or "#", after any user part
    // before "@") holds a punycode label or a character beyond ASCII: such hosts can imitate
    // others.
    static bool hasForeignHost(const QString& target);

private:
    Environment _environment;
};

} // namespace tovik
