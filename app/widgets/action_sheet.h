#pragma once

#include "app/widgets/menu_action.h"
#include "vexo/src/navi/screen.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

namespace tovik {

class ActionSheetContent;
class SheetTransition;

// A sheet that rises from the bottom of the window over a scrim and offers the entries of one
// menu level on rounded cards (the ordinary entries first, the destructive ones on a card of
// their own), with a separate "Cancel" card at the bottom. An entry with a submenu replaces the
// cards with that level in place; any other entry closes the sheet, whose result is the entry,
// and then runs it. Cancel, a tap on the scrim, Escape and back navigation close it without a
// result. Up and Down move the keyboard focus over the entries; Enter runs the focused one.
class ActionSheet final : public vexo::ResultScreen<MenuAction> {
public:
    explicit ActionSheet(MenuLevel level);
    ~ActionSheet() override;

    const MenuLevel& level() const { return *_level; }
    // Closes with the entry and runs it, or opens its submenu in place.
    void run(const MenuAction& action);

    // The content as built; null before the router showed the sheet.
    ActionSheetContent* content() const { return _content; }

    QWidget* buildPresenter(QWidget* parent) override;
    vexo::TransitionFrame buildTransition(const vexo::ScreenSlot& slot) const override;
    std::chrono::milliseconds transitionDuration() const override;
    bool closesOnEscape() const override { return true; }

private:
    std::shared_ptr<const MenuLevel> _level;
    QPointer<ActionSheetContent> _content;
    QPointer<SheetTransition> _sheet;
};

// The sheet's body: 12 from the window's sides and bottom (plus the bottom safe area), the cards
// of the current level sized with a bottom-anchored animation and cross-faded when the level
// changes.
class ActionSheetContent final : public QWidget {
    Q_OBJECT

public:
    ActionSheetContent(std::shared_ptr<const MenuLevel> level,
                       std::function<void(const MenuAction&)> run, std::function<void()> cancel,
                       QWidget* parent = nullptr);
    ~ActionSheetContent() override;

    static constexpr double kMargin = 12;
    static constexpr double kRowHeight = 52;
    static constexpr double kCardGap = 8;

    void showLevel(std::shared_ptr<const MenuLevel> level);
    // The rows of the current level in order, and the cancel row.
    std::vector<QWidget*> rows() const;
    QWidget* cancelRow() const;
    // The cards of the current level (each a column of rows), the cancel card last.
    std::vector<QWidget*> cards() const;
    QString shownTitle() const;
    bool isCrossFading() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    class Cards;

    void place();
    class Fader;

    std::function<void(const MenuAction&)> _run;
    std::function<void()> _cancel;
    QPointer<QWidget> _sizer;
    QPointer<Cards> _cards;
    QPointer<Fader> _fader;
};

} // namespace tovik
