#pragma once

#include "app/core/design/design_icons.h"
#include "app/l10n/phrase.h"
#include "app/widgets/check_circle.h"
#include "app/widgets/pressable.h"
#include "app/widgets/text_block.h"
#include "app/widgets/tovik_switch.h"
#include "vexo/src/core/dispose.h"

#include <QMargins>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace tovik {

class TextLabel;

// Where a row sits in its settings card: the first row gets the card's rounded top corners and
// 4 of space above, the last one the rounded bottom corners and 4 below.
struct CardEdges {
    bool first = false;
    bool last = false;
    static constexpr double kRadius = 22;
    static constexpr double kPadding = 4;

    OutlineShape shape() const { return CardRowBorder{first ? kRadius : 0, last ? kRadius : 0}; }
    double paddingAbove() const { return first ? kPadding : 0; }
    double paddingBelow() const { return last ? kPadding : 0; }
    bool operator==(const CardEdges&) const = default;
};

// A row that follows its place in a settings card.
class CardRow {
public:
    virtual ~CardRow() = default;
    virtual void setCardEdges(CardEdges edges) = 0;
    virtual CardEdges cardEdges() const = 0;
};

// A switch inside a row: its value as the caller holds it, and the change the row asks for. The
// change may take time; the row is busy until it completes, and a failed change leaves the
// value the caller still holds.
struct SwitchBinding {
    bool value = false;
    std::function<QCoro::Task<void>(bool)> onChanged;
};

// One row of a settings card: an optional icon disc, the title with an optional subtitle, then
// a switch, a value text, and a check mark or a chevron.
class SettingsRow final : public Pressable, public CardRow {
    Q_OBJECT

public:
    struct Settings {
        std::optional<SwitchBinding> switchBinding;
        std::optional<IconGlyph> icon;
        Phrase title;
        std::optional<Phrase> subtitle;
        std::optional<Phrase> value;
        std::function<void()> onTap;
        bool selected = false;
        std::optional<bool> checked;
        bool checkInstant = false;
    };

    explicit SettingsRow(Settings settings, QWidget* parent = nullptr);
    ~SettingsRow() override;

    // The caller's value changed (after a change it asked for succeeded, say).
    void setSwitchValue(bool value);
    bool isBusy() const { return _busy; }
    TovikSwitch* switchControl() const { return _switch; }
    CheckCircle* checkCircle() const { return _check; }
    bool showsChevron() const { return _chevron != nullptr; }
    // Calls the binding's change with the negated value; busy until it completes.
    QCoro::Task<void> toggle();

    void setCardEdges(CardEdges edges) override;
    CardEdges cardEdges() const override { return _edges; }

    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;

private:
    void build();
    void applyMargins();
    void setBusy(bool busy);

    Settings _settings;
    CardEdges _edges;
    bool _busy = false;
    QPointer<TovikSwitch> _switch;
    QPointer<CheckCircle> _check;
    QPointer<QWidget> _chevron;
    QPointer<QWidget> _body;
};

// A list row with a leading icon, a title and a switch at its end, in the caller's shape and
// padding. A tap (refused while busy) asks for the negated value and keeps the row busy until
// the change completes, whether it succeeds or fails; the value shown is the caller's.
class BusySwitchListTile final : public Pressable {
    Q_OBJECT

public:
    struct Settings {
        bool value = false;
        std::function<QCoro::Task<void>(bool)> onChanged;
        Phrase title;
        std::optional<IconGlyph> leading;
        QMargins contentPadding{16, 0, 16, 0};
        OutlineShape shape = RectBorder{};
    };

    explicit BusySwitchListTile(Settings settings, QWidget* parent = nullptr);
    ~BusySwitchListTile() override;

    void setValue(bool value);
    bool isBusy() const { return _busy; }
    TovikSwitch& switchControl() const { return *_switch; }
    QCoro::Task<void> toggle();

private:
    Settings _settings;
    bool _busy = false;
    QPointer<TovikSwitch> _switch;
};

// One action of a settings card: a centred label (start-aligned after an icon), in the danger
// colour for destructive actions.
class SettingsActionRow final : public Pressable, public CardRow {
    Q_OBJECT

public:
    SettingsActionRow(std::optional<IconGlyph> icon, Phrase label, std::function<void()> onTap,
                      bool danger = false, QWidget* parent = nullptr);
    ~SettingsActionRow() override;

    void setCardEdges(CardEdges edges) override;
    CardEdges cardEdges() const override { return _edges; }
    const QString& label() const { return _label.text(); }

protected:
    QSizeF visualSizeHint() const override;
    void paintContent(QPainter& painter, const QRectF& visual) override;
    bool event(QEvent* event) override;

private:
    void applyLabel();
    QColor color() const;

    std::optional<IconGlyph> _icon;
    Phrase _phrase;
    TextBlock _label;
    bool _danger;
    CardEdges _edges;
    vexo::Dispose _languageLifetime;
};

// The action at the end of a key-value row (copying the value, say).
struct KeyValueAction {
    IconGlyph icon = DesignIcons::copy;
    Phrase label;
    std::function<void()> onTap;
};

// A label above its value ("—" in the secondary colour without one); not tappable except for
// its action button.
class KeyValueRow final : public QWidget, public CardRow {
    Q_OBJECT

public:
    KeyValueRow(Phrase label, std::optional<QString> value, bool tabularFigures = false,
                std::optional<KeyValueAction> action = std::nullopt, QWidget* parent = nullptr);
    ~KeyValueRow() override;

    static inline const QString kNoValue = QStringLiteral("—");

    QString shownValue() const { return _value.value_or(kNoValue); }
    QWidget* actionButton() const { return _action; }

    void setCardEdges(CardEdges edges) override;
    CardEdges cardEdges() const override { return _edges; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double textWidth(double width) const;
    void applyTexts();

    Phrase _labelPhrase;
    std::optional<QString> _value;
    TextBlock _label;
    TextBlock _valueText;
    CardEdges _edges;
    QPointer<QWidget> _action;
    vexo::Dispose _languageLifetime;
};

// A grouped settings card: an optional header above, the rows on one rounded surface card
// (each told where it sits), a divider between two neighbouring key-value rows, and an optional
// footer below.
class SettingsGroup final : public QWidget {
    Q_OBJECT

public:
    SettingsGroup(std::optional<Phrase> header, std::optional<Phrase> footer,
                  std::vector<QWidget*> rows, QWidget* parent = nullptr);
    ~SettingsGroup() override;

    const std::vector<QPointer<QWidget>>& rows() const { return _rows; }
    QWidget* card() const;
    // The y positions (in the card) of the dividers drawn between rows.
    std::vector<double> dividerPositions() const;

private:
    class Card;

    std::vector<QPointer<QWidget>> _rows;
    QPointer<Card> _card;
};

} // namespace tovik
