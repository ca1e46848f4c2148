#pragma once

#include "vexo/src/core/emitter.h"
#include "vexo/src/navi/screen.h"

#include <QRect>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace tovik {

// The screens the home screen hosts, without widgets: per tab one root screen and, on wide
// windows, the stacked-pane screens over it; which tab is current; whether the hosted screens
// stand beside the list (wide) or cover the home (narrow). The router mounts, pops and disposes
// the screens; this only files them, and answers which of them show and where.
class HomePanes final : public vexo::Emitter {
public:
    enum Tab { chats = 0, contacts = 1, settings = 2 };

    static constexpr int kListColumnWidth = 340;
    static constexpr int kDividerWidth = 1;
    // Where the detail area starts: the list column and the divider.
    static constexpr int kDetailLeft = kListColumnWidth + kDividerWidth;

    // The dialog a screen shows when it is a chat screen; nothing for any other screen.
    using ChatOf = std::function<std::optional<QString>(const vexo::Screen&)>;

    // How a screen standing in the detail area is framed: its content's widest, and whether it
    // lies stacked over its tab's root.
    struct DetailFrame {
        std::optional<double> maxWidth;
        bool stacked = false;
        bool operator==(const DetailFrame&) const = default;
    };

    explicit HomePanes(ChatOf chatOf);
    ~HomePanes() override;

    int tab() const { return _tab; }
    bool beside() const { return _beside; }

    // What the router reads of the home as a shell.
    std::vector<vexo::ScreenPtr> pages() const;
    std::vector<vexo::ScreenPtr> hosted() const;
    // Takes `screen` as a root or a stacked pane; false leaves it to the router.
    bool accept(const vexo::ScreenPtr& screen);
    // Pops the root and panes a newly accepted root replaced; the home calls it once the
    // router has the new root in place.
    void retireReplaced();
    void show(const vexo::ScreenPtr& screen);
    void remove(const vexo::ScreenPtr& screen);
    // The detail area for a hosted screen on wide windows; nothing (the whole window) otherwise.
    std::optional<QRect> place(const vexo::Screen& screen, const QRect& area) const;
    std::optional<DetailFrame> detailFrame(const vexo::Screen& screen) const;

    // Selects a tab: the old tab's root hides and keeps its state, the new tab's shows.
    void select(int tab);
    // Back to the Chats tab after a logout, leaving hidden roots as they are.
    void resetToChats();
    // Switches between the wide and the narrow layout; true when it changed. Nothing is
    // popped: on wide windows the tab of the screen that was on top becomes current.
    bool layOut(bool wide);

    // The root of `tab` when it shows (not popped, not hidden).
    vexo::ScreenPtr shown(int tab) const;
    // The stacked panes of `tab` that are not popped, bottom first.
    std::vector<vexo::ScreenPtr> stacked(int tab) const;
    // The dialog of the Chats tab's root while it is not popped.
    std::optional<QString> openDialog() const;
    // The topmost visible hosted screen that is not popped.
    vexo::ScreenPtr topPage() const;

    // Set around pushing a detail screen on wide windows, so that `accept` makes it the
    // current tab's root.
    void setPendingDetail(const vexo::Screen* screen) { _pendingDetail = screen; }

private:
    std::vector<vexo::ScreenPtr> shownStack(int tab) const;
    std::optional<int> tabOf(const vexo::Screen& screen) const;
    bool isStacked(const vexo::Screen& screen) const;
    void reveal(const vexo::ScreenPtr& screen);
    void hide(int tab);
    void unhide(int tab);

    ChatOf _chatOf;
    int _tab = chats;
    // Tabs in the order their first root came; the same for the stacks.
    std::vector<std::pair<int, vexo::ScreenPtr>> _roots;
    std::vector<std::pair<int, std::vector<vexo::ScreenPtr>>> _stacks;
    std::map<const vexo::Screen*, int> _screenTabs;
    std::set<const vexo::Screen*> _hidden;
    bool _beside = false;
    const vexo::Screen* _pendingDetail = nullptr;
    std::vector<vexo::ScreenPtr> _replaced;
};

} // namespace tovik
