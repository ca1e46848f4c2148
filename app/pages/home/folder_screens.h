#pragma once

#include "app/pages/home/home_session.h"
#include "app/widgets/page_scroll_body.h"

#include <cstdint>
#include <functional>
#include <memory>

class QWidget;

namespace vexo {
class Screen;
class XRouter;
} // namespace vexo

namespace tovik {

// What the chat-folder screens are given: the account they manage (made once per screen; a
// screen whose account is gone shows nothing) and the clock that dates a new folder.
struct FolderScreensContext {
    std::function<std::unique_ptr<HomeSession>()> session;
    std::function<std::int64_t()> now;
};

// The scrolling column of a folder screen: 14 of padding on every side below the header.
PageScrollBody* folderScrollBody(QWidget* column);

// The router a pushed screen lives in; null before it was pushed.
vexo::XRouter* folderRouterOf(const vexo::Screen& screen);

} // namespace tovik
