#pragma once

#include "app/models/composer/composer_text_controller.h"
#include "app/widgets/menu_action.h"
#include "vexo/src/navi/screen.h"

#include <QKeySequence>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace tovik {

// The composer's formatting vocabulary: the shortcut of each decoration type and of the link
// command, the rows of the Format submenu, and the question that asks for a link's address.

// `key` with Ctrl held, and Shift when asked.
QKeySequence formatKey(Qt::Key key, bool shift = false);
// The five decoration types with their shortcuts, in menu order.
const std::vector<std::pair<TextSpanDecorationType, QKeySequence>>& formatKeys();
QKeySequence linkKey();

// Edits the given link, or makes a new one over the selection when given none.
using ComposerLinkAction = std::function<void(std::optional<ComposerLink>)>;

// The Format submenu over the controller's selection. The controller must outlive the rows.
std::vector<MenuAction> formatActions(ComposerTextController& controller,
                                      ComposerLinkAction linkAction);

// Pushes a screen on the router and answers its result.
using ComposerPush = std::function<vexo::ScreenResult(vexo::ScreenPtr)>;

// Asks for a link's address, starting from `initial`: the normalised address, or nothing when
// cancelled. The question cannot be confirmed with text that is no web address.
QCoro::Task<std::optional<QString>> askLinkUrl(QString initial, ComposerPush push);

} // namespace tovik
