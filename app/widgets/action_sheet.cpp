/*
 * Shows a menu as cards of rows along the bottom edge and opens submenus in place. ActionSheet
 * holds the current level; a tapped row calls back into its run, which either hands the content a
 * new level or pops the sheet and then calls the entry's handler. For a new level
 * ActionSheetContent builds fresh cards, lays a fading picture of the old ones over them and
 * leaves the height change to MotionSize. The cards have to be told their width before their
 * height is read, and place() keeps that order.
 */
#include "app/widgets/action_sheet.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_motion.h"
#include "app/core/design/design_shadows.h"
#include "app/core/design/design_text.h"
#include "app/l10n/current_l10n.h"
#include "app/widgets/fade_animation.h"
#include "app/widgets/kit_accessibility.h"
#include "app/widgets/motion_size.h"
#include "app/widgets/pressable.h"
#include "app/widgets/shadow_painter.h"
#include "app/widgets/text_block.h"
#include "app/widgets/text_label.h"
#include "app/widgets/transitions.h"
#include "vexo/src/anim/x_insets.h"

#include <QApplication>
#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPainter>

#include <cmath>

namespace tovik {
namespace {

constexpr double kRowSidePadding = 16;
constexpr double kChevron = 16;
constexpr double kChevronGap = 8;
constexpr double kChevronOpacity = 0.55;

// One entry of the sheet: its label centred, with a chevron when it opens a further level.
class SheetRow final : public Pressable {
public:
    SheetRow(MenuAction action, bool cancel, std::function<void()> onTap)
        : _action(std::move(action)), _cancel(cancel) {
        setFill(_action.danger ? fills::danger : fills::surface);
        // Rows sit only 1 apart inside a card, so a ring outside the row would run into its
        // neighbours.
        setRingInside(true);
        setFocusPolicy(Qt::StrongFocus);
        _label.setStyle(cancel || _action.checked ? designText().button : designText().body);
        _label.setMaxLines(1);
        _label.setAlignment(Qt::AlignHCenter);
        _label.setText(_action.label);
        // The label is painted: a screen reader gets it as the row's name.
        setAccessibleName(_action.label);
        setOnTap(std::move(onTap));
    }

    const MenuAction& action() const { return _action; }
    const QString& label() const { return _label.text(); }
    // The painted text and the accessible name have to change together. The size hint depends on
    // the label's width, so the layout is told as well as the painter.
    void setLabel(const QString& label) {
        _label.setText(label);
        setAccessibleName(label);
        updateGeometry();
        update();
    }

protected:
    QSizeF visualSizeHint() const override {
        // A label 100 wide asks for 2 * 16 + 100 = 132, or 156 with the chevron and its gap. The
        // height grows past the standard row once the text line needs more than that less 16.
        const double chevron = _action.submenu ? kChevronGap + kChevron : 0;
        return {2 * kRowSidePadding + _label.maxIntrinsicWidth() + chevron,
                std::max(ActionSheetContent::kRowHeight, _label.lineHeight() + 16)};
    }

    void paintContent(QPainter& painter, const QRectF& visual) override {
        const QColor color = foreground();
        const double chevron = _action.submenu ? kChevronGap + kChevron : 0;
        // Label and chevron are centred as one group, and the label gives way first when space is
        // short. In a row 300 wide with a chevron, a label of 100 starts at 150 - 62 = 88 and the
        // chevron at 196. A longer label is held to 300 - 32 - 24 = 244 and starts at the side
        // padding, 16.
        const double labelWidth =
            std::min(_label.maxIntrinsicWidth(), visual.width() - 2 * kRowSidePadding - chevron);
        const double left = visual.center().x() - (labelWidth + chevron) / 2;
        const double top = visual.center().y() - _label.lineHeight() / 2;
        _label.paint(painter, QRectF(left, top, labelWidth, _label.lineHeight()), color);
        if (_action.submenu) {
            // The saved state keeps the reduced opacity to the chevron alone.
            painter.save();
            painter.setOpacity(kChevronOpacity);
            icons().paint(painter, DesignIcons::chevronRight,
                          QRectF(left + labelWidth + kChevronGap,
                                 visual.center().y() - kChevron / 2, kChevron, kChevron),
                          color);
            painter.restore();
        }
    }

private:
    // Danger wins over checked and cancel. The palette is read at each paint, so a repaint is
    // enough to pick up new colours.
    QColor foreground() const {
        const Palette& p = designColors().palette();
        if (_action.danger) {
            return p.danger;
        }
        return _cancel || _action.checked ? p.brand : p.textPrimary;
    }

    MenuAction _action;
    bool _cancel;
    TextBlock _label;
};

// A rounded card of rows with a divider between every two, its optional title on top.
class SheetCard final : public QWidget {
public:
    SheetCard(const std::optional<QString>& title, const std::vector<SheetRow*>& rows) {
        auto* column = new QVBoxLayout(this);
        // The margin keeps the rows off the card's 1 wide rim, and the spacing leaves room for the
        // dividers. paintEvent relies on both values.
        column->setContentsMargins(1, 1, 1, 1);
        column->setSpacing(1);
        if (title) {
            auto* label = new TextLabel(*title, designText().footnote,
                                        [] { return designColors().palette().textSecondary; });
            label->setAlignment(Qt::AlignHCenter);
            auto* padded = new QHBoxLayout;
            padded->setContentsMargins(16, 12, 16, 12);
            padded->addWidget(label);
            column->addLayout(padded);
            _titled = true;
        }
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // Only the ends of the card are rounded. A title takes the rounded top, so the first
            // row below it stays square; a single row without a title is rounded at both ends. The
            // inner radius is 1 less than the card's because the rows lie 1 inside it.
            const bool first = i == 0 && !title;
            const bool last = i + 1 == rows.size();
            rows[i]->setShape(CardRowBorder{first ? kInner : 0, last ? kInner : 0});
            column->addWidget(rows[i]);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Palette& p = designColors().palette();
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        paintShadows(painter, RoundedRectBorder{radius::menu}, box, shadows::floating());
        const QPainterPath outline = outerPath(RoundedRectBorder{radius::menu}, box);
        // The divider colour shows through the 1 high gaps between the rows.
        painter.fillPath(outline, p.divider);
        // This covers all but a 1 wide rim of the divider colour, the gaps between the rows
        // included, so the dividers are drawn again below.
        painter.fillPath(
            outerPath(RoundedRectBorder{kInner}, QRectF(rect()).adjusted(1, 1, -1, -1)), p.surface);
        auto* column = static_cast<QVBoxLayout*>(layout());
        // Layout item 0 is the title when there is one, so the rows start at 1. The loop draws a
        // line above each row but the first: for three untitled rows, above items 1 and 2.
        const int firstRow = _titled ? 1 : 0;
        for (int i = firstRow + 1; i < column->count(); ++i) {
            const QRect row = column->itemAt(i)->geometry();
            painter.fillRect(QRectF(1, row.top() - 1, width() - 2, 1), p.divider);
        }
        // The line between the title and the first row, which the loop leaves out. The count check
        // covers a card that has a title and no rows.
        if (_titled && column->count() > 1) {
            const QRect row = column->itemAt(1)->geometry();
            painter.fillRect(QRectF(1, row.top() - 1, width() - 2, 1), p.divider);
        }
    }

private:
    static constexpr double kInner = radius::menu - 1;
    bool _titled = false;
};

// Holds the cards of the current level at the width the sheet gives them, so that the size
// animation moves only the height.
class CardsHolder final : public QWidget {
public:
    CardsHolder() {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
    }

    void setShownWidth(int width) {
        // place() calls this on each layout request, and updateGeometry can raise another one.
        // Without the check an unchanged width could keep the two going.
        if (width != _width) {
            _width = width;
            updateGeometry();
        }
    }

    QSize sizeHint() const override {
        // The height is worked out for the shown width, which is 0 until the first place().
        const int height = layout()->hasHeightForWidth() ? layout()->heightForWidth(_width)
                                                         : layout()->sizeHint().height();
        return {_width, height};
    }

private:
    int _width = 0;
};

} // namespace

// The cards of one level, the cancel card last.
class ActionSheetContent::Cards final : public QWidget {
public:
    Cards(const MenuLevel& level, const std::function<void(const MenuAction&)>& run,
          const std::function<void()>& cancel) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        std::vector<MenuAction> plain;
        std::vector<MenuAction> danger;
        for (const MenuAction& action : level.actions) {
            (action.danger ? danger : plain).push_back(action);
        }
        bool titled = false;
        // Plain entries come first and dangerous ones get a card of their own below, each group in
        // the level's order. An empty group makes no card and no gap.
        for (const auto* group : {&plain, &danger}) {
            if (group->empty()) {
                continue;
            }
            std::vector<SheetRow*> rows;
            for (const MenuAction& action : *group) {
                // The callback holds its own copies of `run` and the entry, so the row does not
                // depend on the level it was built from.
                auto* row = new SheetRow(action, false, [run, action] { run(action); });
                rows.push_back(row);
                _rows.push_back(row);
            }
            // The title goes to the first card that is made, which is the danger card when the
            // level has no plain entries.
            const std::optional<QString> title = titled ? std::nullopt : level.title;
            titled = true;
            if (title) {
                _title = *title;
            }
            auto* card = new SheetCard(title, rows);
            column->addWidget(card);
            column->addSpacing(static_cast<int>(kCardGap));
            _cards.push_back(card);
        }
        _cancel = new SheetRow(MenuAction{.label = l10n().cancelAction()}, true, cancel);
        auto* cancelCard = new SheetCard(std::nullopt, {_cancel});
        column->addWidget(cancelCard);
        _cards.push_back(cancelCard);
    }

    // The cancel row comes last, which also sets the order of the arrow keys, and the list is
    // never empty.
    std::vector<QWidget*> rows() const {
        std::vector<QWidget*> all(_rows.begin(), _rows.end());
        all.push_back(_cancel);
        return all;
    }
    QWidget* cancelRow() const { return _cancel; }
    const std::vector<QWidget*>& cards() const { return _cards; }
    const QString& title() const { return _title; }

private:
    std::vector<QWidget*> _rows;
    std::vector<QWidget*> _cards;
    SheetRow* _cancel = nullptr;
    QString _title;
};

// Paints the outgoing level's picture, anchored at the bottom centre, fading out over the
// `state` token while the incoming cards fade in.
class ActionSheetContent::Fader final : public QWidget {
public:
    explicit Fader(QWidget* parent) : QWidget(parent), _fade([this] { tick(); }) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

    void start(QPixmap outgoing, QWidget* incoming) {
        _outgoing = std::move(outgoing);
        _incoming = incoming;
        // The widget owns its effect. Opacity starts at 0 so the new cards do not flash at full
        // strength before the first tick. If another level opens during the fade, the old cards
        // may be deleted, which is why both are held by guarded pointers.
        _effect = new QGraphicsOpacityEffect(incoming);
        _effect->setOpacity(0);
        incoming->setGraphicsEffect(_effect);
        show();
        raise();
        _fade.start(motion().state.duration());
    }
    bool isRunning() const { return _fade.isRunning(); }

protected:
    void paintEvent(QPaintEvent*) override {
        if (_outgoing.isNull()) {
            return;
        }
        QPainter painter(this);
        // The two levels use the same curve in opposite directions: where it gives 0.3, the old
        // picture is at 0.7 and the new cards at 0.3.
        painter.setOpacity(1 - motion().state.curve(_fade.value()));
        // The picture's size in pixels includes the screen's ratio: 800 by 600 at ratio 2 is drawn
        // as 400 by 300. In a widget 350 high it then starts at y = 50, and a taller picture loses
        // its top, not its bottom.
        const QSizeF size = _outgoing.deviceIndependentSize();
        painter.drawPixmap(QPointF((width() - size.width()) / 2, height() - size.height()),
                           _outgoing);
    }

private:
    void tick() {
        const double t = motion().state.curve(_fade.value());
        if (_effect) {
            _effect->setOpacity(t);
        }
        // At the end the effect is removed, which also deletes it, so the cards are painted
        // directly again, and the picture's memory is released.
        if (!_fade.isRunning()) {
            if (_incoming) {
                _incoming->setGraphicsEffect(nullptr);
            }
            _outgoing = {};
            hide();
        }
        update();
    }

    QPixmap _outgoing;
    QPointer<QWidget> _incoming;
    QPointer<QGraphicsOpacityEffect> _effect;
    FadeAnimation _fade;
};

ActionSheetContent::ActionSheetContent(std::shared_ptr<const MenuLevel> level,
                                       std::function<void(const MenuAction&)> run,
                                       std::function<void()> cancel, QWidget* parent)
    : QWidget(parent), _run(std::move(run)), _cancel(std::move(cancel)) {
    setFocusPolicy(Qt::StrongFocus);
    // A scope of its own for a screen reader, named by the level's title.
    setAccessibleRole(*this, QAccessible::Dialog);
    setAccessibleName(level->title.value_or(QString()));
    auto* holder = new CardsHolder;
    _cards = new Cards(*level, _run, _cancel);
    holder->layout()->addWidget(_cards);
    _sizer = new MotionSize(motion().state, Qt::AlignBottom | Qt::AlignHCenter, holder, this);
    // Created after the sizer, so it is stacked above the cards it fades over.
    _fader = new Fader(this);
}

ActionSheetContent::~ActionSheetContent() = default;

void ActionSheetContent::showLevel(std::shared_ptr<const MenuLevel> level) {
    auto* motionSize = static_cast<MotionSize*>(_sizer.data());
    QWidget* holder = motionSize->child();
    // The picture has to be taken while the old cards are still in the layout.
    const QPixmap outgoing = _cards->grab();
    auto* next = new Cards(*level, _run, _cancel);
    setAccessibleName(level->title.value_or(QString()));
    // replaceWidget hands back the old layout item, which the caller must delete; the old widget
    // is not deleted with it.
    delete holder->layout()->replaceWidget(_cards, next);
    // The tap that led here may still be running inside one of the old rows, so they must outlive
    // this call.
    _cards->deleteLater();
    _cards = next;
    next->show();
    // With a zero duration the new cards simply replace the old ones.
    if (motion().state.duration().count() > 0) {
        // The fader spans the cards' area, inside the side margins and above the bottom margin and
        // inset, so the picture's bottom edge lines up with the cards.
        _fader->setGeometry(
            QRect(QPoint(0, 0), size())
                .adjusted(static_cast<int>(kMargin), 0, -static_cast<int>(kMargin),
                          -static_cast<int>(kMargin + vexo::XInsets::instance().insets().bottom)));
        _fader->start(outgoing, next);
    }
    holder->updateGeometry();
    // The row that had the focus leaves with the old cards, so the focus moves to the new level's
    // first row.
    if (!rows().empty()) {
        rows().front()->setFocus(Qt::TabFocusReason);
    }
}

std::vector<QWidget*> ActionSheetContent::rows() const {
    return _cards ? _cards->rows() : std::vector<QWidget*>{};
}

QWidget* ActionSheetContent::cancelRow() const {
    return _cards ? _cards->cancelRow() : nullptr;
}

std::vector<QWidget*> ActionSheetContent::cards() const {
    return _cards ? _cards->cards() : std::vector<QWidget*>{};
}

QString ActionSheetContent::shownTitle() const {
    return _cards ? _cards->title() : QString();
}

bool ActionSheetContent::isCrossFading() const {
    return _fader && _fader->isRunning();
}

// The width is ignored: the cards' height follows the width that place() last gave them. Rounding
// up keeps a fractional inset from cutting the content, so a total of 300.4 asks for 301.
int ActionSheetContent::heightForWidth(int) const {
    const double bottom = kMargin + vexo::XInsets::instance().insets().bottom;
    return static_cast<int>(std::ceil(kMargin + _sizer->sizeHint().height() + bottom));
}

QSize ActionSheetContent::sizeHint() const {
    // As wide as the window allows; the sheet's frame bounds it.
    return {QWIDGETSIZE_MAX, heightForWidth(0)};
}

bool ActionSheetContent::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) {
        // The cards' height moves: the sheet follows it.
        updateGeometry();
        // No layout manages the sizer, so it has to be moved by hand; updateGeometry only informs
        // the parent.
        place();
    }
    return QWidget::event(event);
}

void ActionSheetContent::resizeEvent(QResizeEvent*) {
    place();
}

void ActionSheetContent::place() {
    const double bottom = kMargin + vexo::XInsets::instance().insets().bottom;
    // The width goes in first because the height read below depends on it. The sizer is placed up
    // from the bottom edge, so a taller level grows upwards.
    static_cast<CardsHolder*>(static_cast<MotionSize*>(_sizer.data())->child())
        ->setShownWidth(std::max(0, width() - 2 * static_cast<int>(kMargin)));
    const int sizerHeight = _sizer->sizeHint().height();
    _sizer->setGeometry(static_cast<int>(kMargin),
                        static_cast<int>(height() - bottom - sizerHeight),
                        std::max(0, width() - 2 * static_cast<int>(kMargin)), sizerHeight);
}

void ActionSheetContent::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The content takes the focus itself, so arrow keys arrive here before any row is focused.
    setFocus(Qt::OtherFocusReason);
}

void ActionSheetContent::keyPressEvent(QKeyEvent* event) {
    const bool down = event->key() == Qt::Key_Down;
    if (!down && event->key() != Qt::Key_Up) {
        QWidget::keyPressEvent(event);
        return;
    }
    const auto all = rows();
    if (all.empty()) {
        return;
    }
    const auto focused = std::find(all.begin(), all.end(), QApplication::focusWidget());
    int index = static_cast<int>(focused - all.begin());
    const int count = static_cast<int>(all.size());
    // With no row focused, Down starts at the first row and Up at the cancel row.
    if (focused == all.end()) {
        index = down ? 0 : count - 1;
    } else {
        // Wraps at both ends. With 4 rows, Down from 3 gives 4 % 4 = 0 and Up from 0 gives 3 % 4 =
        // 3; adding count - 1 avoids a negative index.
        index = (index + (down ? 1 : count - 1)) % count;
    }
    all[static_cast<std::size_t>(index)]->setFocus(Qt::TabFocusReason);
}

// ---- ActionSheet ----

ActionSheet::ActionSheet(MenuLevel level)
    : _level(std::make_shared<const MenuLevel>(std::move(level))) {}

ActionSheet::~ActionSheet() = default;

void ActionSheet::run(const MenuAction& action) {
    // A tap that lands while the sheet is already closing is ignored, so a second entry cannot
    // run.
    if (popped()) {
        return;
    }
    // A submenu takes precedence over the entry's own handler, which is not called. The level is
    // stored even without content, and buildPresenter starts from it.
    if (action.submenu) {
        _level = action.submenu;
        if (_content) {
            _content->showLevel(_level);
        }
        return;
    }
    // Closing first: the entry runs with the sheet already on its way out.
    const MenuAction chosen = action;
    // The copy keeps the handler usable whatever the pop does to the row that owns the original.
    pop(chosen);
    if (chosen.onTap) {
        chosen.onTap();
    }
}

QWidget* ActionSheet::buildPresenter(QWidget* parent) {
    // The callback captures this object, so the sheet has to outlive its content. The cancel row
    // and a tap outside both use popAction and run no entry.
    _content = new ActionSheetContent(
        _level, [this](const MenuAction& action) { run(action); }, popAction());
    _sheet = new SheetTransition(_content, {.onTapOutside = popAction(), .dim = true}, parent);
    return _sheet;
}

vexo::TransitionFrame ActionSheet::buildTransition(const vexo::ScreenSlot& slot) const {
    // Needs the widget made by buildPresenter, so that has to be called first.
    return TovikTransitions::sheet(slot, *_sheet);
}

std::chrono::milliseconds ActionSheet::transitionDuration() const {
    return motion().sheet.duration();
}

} // namespace tovik
