#pragma once

#include <functional>

class QKeyEvent;
class QWidget;

namespace tovik {

// The keys every row of the chat's stream answers alike: Up and Down move the focus to the row
// before or after it, the menu key and Shift+F10 open the row's menu. True when `event` was one of
// them and has been answered.
bool answerStreamRowKey(QWidget& row, const QKeyEvent& event,
                        const std::function<void()>& openMenu);

} // namespace tovik
