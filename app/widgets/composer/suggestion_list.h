#pragma once

#include "app/models/message.h"
#include "app/widgets/pressable.h"
#include "shared/proto/messages/common_data.h"
#include "vexo/src/anim/scroll_physics.h"
#include "vexo/src/anim/scroll_view.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tovik {

class Keyboard;

// Keeps the parent's behaviour except at the top edge, where the list stops without
// overscrolling or bouncing.
class SuggestionTopClampingPhysics final : public vexo::ScrollPhysics {
public:
    using vexo::ScrollPhysics::ScrollPhysics;

    std::shared_ptr<const vexo::ScrollPhysics>
    applyTo(std::shared_ptr<const vexo::ScrollPhysics> ancestor) const override;
    double applyBoundaryConditions(const vexo::ScrollPosition& position,
                                   double value) const override;
};

// A short scrolling list of suggestion rows, separated by hairlines, as tall as its rows up to
// `maxHeight`. Scrolling it never drags the keyboard or the emoji panel away: while a pointer
// that went down on a list scrolled away from its top is held, the keyboard's interactive
// dismiss is held too.
class SuggestionList final : public QWidget {
    Q_OBJECT

public:
    SuggestionList(std::vector<QWidget*> rows, std::optional<double> maxHeight, Keyboard* keyboard,
                   QWidget* parent = nullptr);
    ~SuggestionList() override;

    vexo::ScrollView& scrollView() const { return *_scroll; }
    bool holdsDismiss() const { return _heldPointer; }
    int rowCount() const { return static_cast<int>(_rows.size()); }
    QWidget* row(int index) const { return _rows.at(static_cast<std::size_t>(index)); }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    double contentHeight() const;
    void release();

    std::vector<QPointer<QWidget>> _rows;
    std::optional<double> _maxHeight;
    Keyboard* _keyboard;
    QPointer<vexo::ScrollView> _scroll;
    bool _heldPointer = false;
};

// One pressable row of a suggestion list; draws the hairline above it unless it is the first.
class SuggestionRow : public Pressable {
    Q_OBJECT

public:
    explicit SuggestionRow(bool first, QWidget* parent = nullptr);

    static constexpr double kHairlineInset = 16;

    // The row that Enter or Tab would choose (moved with the arrow keys); drawn with the hover
    // fill.
    void setHighlighted(bool highlighted);
    bool highlighted() const { return _highlighted; }
    // Chooses the row, as a click does.
    void choose();

protected:
    void paintBehind(QPainter& painter, const QRectF& visual) override;
    std::function<void()> _onChoose;

private:
    bool _first;
    bool _highlighted = false;
};

// The bot commands matching the typed "/" fragment; at most 280 high, then it scrolls.
class CommandSuggestion final : public QWidget {
    Q_OBJECT

public:
    static constexpr double kMaxHeight = 280;

    CommandSuggestion(std::vector<proto::BotCommand> commands,
                      std::function<void(const proto::BotCommand&)> onSelected,
                      Keyboard* keyboard = nullptr, QWidget* parent = nullptr);

    SuggestionList& list() const { return *_list; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<SuggestionList> _list;
};

// The members matching the typed "@" fragment (at most five, so it never scrolls).
class MentionSuggestion final : public QWidget {
    Q_OBJECT

public:
    MentionSuggestion(std::vector<std::shared_ptr<Member>> members,
                      std::function<void(const Member&)> onSelected, Keyboard* keyboard = nullptr,
                      QWidget* parent = nullptr);

    SuggestionList& list() const { return *_list; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<SuggestionList> _list;
};

} // namespace tovik
