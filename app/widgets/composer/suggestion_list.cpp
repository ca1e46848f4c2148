/*
 * Builds the scrolling lists of bot commands and members. CommandSuggestion and MentionSuggestion
 * turn each item into a row and hand the rows to a SuggestionList, which stacks them in a
 * SuggestionRows widget inside a scroll view. A tap and a call to choose() both run the _onChoose
 * callback that each concrete row sets in its constructor. The list also counts on the pointer
 * phases it hears from the scroll view to pair each hold of the keyboard's dismiss with one
 * release.
 */
#include "app/widgets/composer/suggestion_list.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_text.h"
#include "app/l10n/current_l10n.h"
#include "app/models/keyboard.h"
#include "app/widgets/avatar.h"
#include "app/widgets/tags.h"
#include "app/widgets/text_block.h"
#include "vexo/src/anim/scroll_position.h"
#include "vexo/src/anim/scroll_view.h"
#include "vexo/src/ui/lifetime.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tovik {

namespace {

constexpr double kSuggestionRowPadding = 16;
constexpr double kSuggestionCommandRow = 56;
constexpr double kSuggestionMemberRow = 56;
constexpr double kSuggestionCommandBadge = 32;
constexpr double kSuggestionAvatar = 36;

// The rows one under another, at the list's width.
class SuggestionRows final : public QWidget {
public:
    // Takes over the rows by becoming their Qt parent, so they are deleted with this widget. The
    // pointers must not be null. The height is fixed once here from the rows' size hints, so a
    // hint that changes later does not alter it.
    explicit SuggestionRows(std::vector<QWidget*> rows) : _rows(std::move(rows)) {
        for (QWidget* row : _rows) {
            row->setParent(this);
        }
        setFixedHeight(static_cast<int>(std::ceil(totalHeight())));
    }

    double totalHeight() const {
        double height = 0;
        for (QWidget* row : _rows) {
            height += row->sizeHint().height();
        }
        return height;
    }

protected:
    // Rows are placed by the same hints that totalHeight() adds up, so they fill the fixed height
    // exactly. Three rows with hints of 56 start at 0, 56 and 112.
    void resizeEvent(QResizeEvent*) override {
        int top = 0;
        for (QWidget* row : _rows) {
            const int height = row->sizeHint().height();
            row->setGeometry(0, top, width(), height);
            top += height;
        }
    }

private:
    std::vector<QWidget*> _rows;
};

// Shortens the text to the box's width before painting and turns wrapping off, so a long
// description ends in an ellipsis and stays on its one line.
void paintSuggestionLine(QPainter& painter, const QString& text, const TextStyle& style,
                         const QRectF& box, const QColor& color) {
    TextBlock block(QFontMetricsF(style.font()).elidedText(text, Qt::ElideRight, box.width()),
                    style);
    block.setWrap(false);
    block.paint(painter, box, color);
}

class CommandSuggestionRow final : public SuggestionRow {
public:
    CommandSuggestionRow(proto::BotCommand command, bool first,
                         std::function<void(const proto::BotCommand&)> onSelected)
        : SuggestionRow(first), _command(std::move(command)) {
        // The callback gets a reference to this row's own _command, which is valid only while the
        // row lives.
        _onChoose = [this, onSelected = std::move(onSelected)] { onSelected(_command); };
        setOnTap([this] { choose(); });
        // The command and its description are painted: a screen reader gets them as the name.
        setAccessibleName(_command.desc().isEmpty()
                              ? u'/' + _command.cmd()
                              : u'/' + _command.cmd() + QStringLiteral(", ") + _command.desc());
    }

protected:
    QSizeF visualSizeHint() const override { return {240, kSuggestionCommandRow}; }

    void paintContent(QPainter& painter, const QRectF& visual) override {
        const Palette& p = designColors().palette();
        const DesignText& text = designText();
        const QRectF badge(visual.left() + kSuggestionRowPadding,
                           visual.center().y() - kSuggestionCommandBadge / 2,
                           kSuggestionCommandBadge, kSuggestionCommandBadge);
        painter.setPen(Qt::NoPen);
        painter.setBrush(p.brandSoft);
        painter.drawRoundedRect(badge, 8, 8);
        TextBlock slash(QStringLiteral("/"), text.rowTitle);
        slash.setAlignment(Qt::AlignHCenter);
        slash.paint(painter,
                    QRectF(badge.left(), badge.center().y() - slash.lineHeight() / 2, badge.width(),
                           slash.lineHeight()),
                    p.onBrandSoft);
        const double left = badge.right() + 12;
        // In a row 320 wide the badge spans 16 to 48, the text starts at 60 and has 320 - 16 - 60
        // = 244 left.
        const double width = visual.right() - kSuggestionRowPadding - left;
        // Centres the two lines as one block: line heights of 20 and 16 put the top 18 above the
        // middle.
        const double top =
            visual.center().y() - (text.mono.lineHeight() + text.footnote.lineHeight()) / 2;
        paintSuggestionLine(painter, u'/' + _command.cmd(), text.mono,
                            QRectF(left, top, width, text.mono.lineHeight()), p.textPrimary);
        paintSuggestionLine(
            painter, _command.desc(), text.footnote,
            QRectF(left, top + text.mono.lineHeight(), width, text.footnote.lineHeight()),
            p.textSecondary);
    }

private:
    proto::BotCommand _command;
};

class MemberSuggestionRow final : public SuggestionRow {
public:
    // The member must not be null, as the constructor reads it at once. The shared pointer keeps
    // it alive for as long as the row, so painting and choosing can use it later.
    MemberSuggestionRow(std::shared_ptr<Member> member, bool first,
                        std::function<void(const Member&)> onSelected)
        : SuggestionRow(first), _member(std::move(member)) {
        _onChoose = [this, onSelected = std::move(onSelected)] { onSelected(*_member); };
        setOnTap([this] { choose(); });
        // A missing nickname and an empty one both fall back to the name. The nickname is
        // dereferenced only when it holds text.
        const QString shownName =
            _member->nickname.value_or(QString()).isEmpty() ? _member->name : *_member->nickname;
        setAccessibleName(shownName);
        _avatar = new TovikAvatar(
            TovikAvatar::Settings{
                .side = kSuggestionAvatar, .name = shownName, .circle = true, .uid = _member->uid},
            this);
        // Lets clicks on the avatar through to the row, which handles the tap.
        _avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        // For other members _tag stays null, which the layout and the painting both test.
        if (_member->isOfficial) {
            _tag = new OfficialTag(l10n(), this);
            _tag->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
    }

protected:
    QSizeF visualSizeHint() const override { return {240, kSuggestionMemberRow}; }

    void resizeEvent(QResizeEvent* event) override {
        SuggestionRow::resizeEvent(event);
        // Centred in height: a row 56 high puts the avatar at (56 - 36) / 2 = 10.
        _avatar->setGeometry(static_cast<int>(kSuggestionRowPadding),
                             static_cast<int>((height() - kSuggestionAvatar) / 2),
                             static_cast<int>(kSuggestionAvatar),
                             static_cast<int>(kSuggestionAvatar));
        if (_tag) {
            const DesignText& text = designText();
            const double nameWidth =
                QFontMetricsF(text.rowTitle.font()).horizontalAdvance(nickname());
            const QSize tag = _tag->sizeHint();
            const double top =
                height() / 2.0 - (text.rowTitle.lineHeight() + text.footnote.lineHeight()) / 2;
            // Starts 6 after the nickname's measured width and is centred on the title line. The
            // top of that line is worked out as in paintContent(), so the two formulas must stay
            // matched.
            _tag->setGeometry(
                static_cast<int>(textLeft() + nameWidth + 6),
                static_cast<int>(top + (text.rowTitle.lineHeight() - tag.height()) / 2),
                tag.width(), tag.height());
        }
    }

    void paintContent(QPainter& painter, const QRectF& visual) override {
        const Palette& p = designColors().palette();
        const DesignText& text = designText();
        const double left = textLeft();
        // Only the title line gives up room for the tag: a tag 40 wide shortens it by 46, while
        // the line below keeps the full width.
        const double tagRoom = _tag ? _tag->sizeHint().width() + 6 : 0;
        const double width = visual.right() - kSuggestionRowPadding - left;
        const double top =
            visual.center().y() - (text.rowTitle.lineHeight() + text.footnote.lineHeight()) / 2;
        paintSuggestionLine(painter, nickname(), text.rowTitle,
                            QRectF(left, top, width - tagRoom, text.rowTitle.lineHeight()),
                            p.textPrimary);
        paintSuggestionLine(
            painter, u'@' + _member->name, text.footnote,
            QRectF(left, top + text.rowTitle.lineHeight(), width, text.footnote.lineHeight()),
            p.textSecondary);
    }

private:
    // 16 + 36 + 12 = 64, shared by the layout of the tag and the painting of the text.
    double textLeft() const { return kSuggestionRowPadding + kSuggestionAvatar + 12; }
    QString nickname() const { return _member->nickname.value_or(QString()); }

    std::shared_ptr<Member> _member;
    QPointer<TovikAvatar> _avatar;
    QPointer<OfficialTag> _tag;
};

} // namespace

// Wraps the combined parent in this same type again; returning the parent alone would lose the
// stop at the top.
std::shared_ptr<const vexo::ScrollPhysics>
SuggestionTopClampingPhysics::applyTo(std::shared_ptr<const vexo::ScrollPhysics> ancestor) const {
    return std::make_shared<SuggestionTopClampingPhysics>(buildParent(std::move(ancestor)));
}

// Returns how far the proposed value goes past the top, and leaves other values to the base class.
// With the minimum at 0 and the position at 30, a value of -12 returns -12. If the position is
// already at -5, the limit is -5: a move back to -3 is not caught here, while -8 returns -3.
double SuggestionTopClampingPhysics::applyBoundaryConditions(const vexo::ScrollPosition& position,
                                                             double value) const {
    const double top = std::min(position.minScrollExtent(), position.pixels());
    if (value < top) {
        return value - top;
    }
    return vexo::ScrollPhysics::applyBoundaryConditions(position, value);
}

SuggestionRow::SuggestionRow(bool first, QWidget* parent) : Pressable(parent), _first(first) {
    setRingInside(true);
    setShape(RectBorder{});
}

// The panel calls this for each row whenever the highlight moves, so the test spares the unchanged
// rows a repaint.
void SuggestionRow::setHighlighted(bool highlighted) {
    if (_highlighted != highlighted) {
        _highlighted = highlighted;
        update();
    }
}

// Does nothing until a derived class has set _onChoose.
void SuggestionRow::choose() {
    if (_onChoose) {
        _onChoose();
    }
}

void SuggestionRow::paintBehind(QPainter& painter, const QRectF& visual) {
    if (_highlighted) {
        // Filled along the row's own shape, so a row given rounded corners keeps its highlight
        // inside them. The hairline is painted after it and stays visible.
        painter.fillPath(outerPath(shape(), visual), designColors().palette().hover);
    }
    if (_first) {
        return;
    }
    // Half a unit high on the row's top edge, 16 in from each side: 288 long in a row 320 wide.
    painter.fillRect(QRectF(visual.left() + kHairlineInset, visual.top(),
                            visual.width() - 2 * kHairlineInset, 0.5),
                     designColors().palette().divider);
}

// The rows pass into the ownership of the scrolled content. The keyboard may be null and is not
// owned; if given, it must outlive the list, because the destructor may still call it.
SuggestionList::SuggestionList(std::vector<QWidget*> rows, std::optional<double> maxHeight,
                               Keyboard* keyboard, QWidget* parent)
    : QWidget(parent), _maxHeight(maxHeight), _keyboard(keyboard) {
    for (QWidget* row : rows) {
        // Kept as guarded pointers for counting and lookup. This has to come before the vector is
        // moved into SuggestionRows below.
        _rows.emplace_back(row);
    }
    // The clamping wraps the bouncing physics, so the list stops dead at the top but still bounces
    // at the bottom.
    _scroll = new vexo::ScrollView(this, nullptr,
                                   std::make_shared<SuggestionTopClampingPhysics>(
                                       std::make_shared<vexo::BouncingScrollPhysics>()));
    _scroll->setContent(new SuggestionRows(std::move(rows)));
    vexo::disposeBy(_scroll->listenToPointer([this](vexo::ScrollView::PointerPhase phase, QPointF) {
        using Phase = vexo::ScrollView::PointerPhase;
        // A second press during a hold is ignored, so the keyboard is never held twice for one
        // release.
        if (phase == Phase::down && !_heldPointer) {
            const vexo::ScrollPosition& position = _scroll->position();
            // A press made at the very top takes no hold, which leaves the keyboard's dismiss
            // available there.
            if (position.pixels() != position.minScrollExtent()) {
                _heldPointer = true;
                if (_keyboard) {
                    _keyboard->holdInteractiveDismiss();
                }
            }
        } else if (phase == Phase::up || phase == Phase::cancel) {
            // Runs for presses that took no hold too; release() then returns at once.
            release();
        }
    }),
                    vexo::lifetimeOf(*this));
}

SuggestionList::~SuggestionList() {
    // A list destroyed during a press hears no up or cancel, and without this call the keyboard's
    // dismiss would stay held.
    release();
    vexo::lifetimeOf(*this).dispose();
}

// Gives back at most one hold, however often it is called: the flag is cleared before the keyboard
// is told.
void SuggestionList::release() {
    if (!_heldPointer) {
        return;
    }
    _heldPointer = false;
    if (_keyboard) {
        _keyboard->releaseInteractiveDismiss();
    }
}

double SuggestionList::contentHeight() const {
    double height = 0;
    for (const auto& row : _rows) {
        // The pointer is null once its row has been deleted, and such a row adds no height.
        if (row) {
            height += row->sizeHint().height();
        }
    }
    return height;
}

// With a limit of 280, four rows of 56 give 224 and ten give 280 instead of 560, the rest being
// reached by scrolling. Without a limit the full height is asked for.
QSize SuggestionList::sizeHint() const {
    double height = contentHeight();
    if (_maxHeight) {
        height = std::min(height, *_maxHeight);
    }
    return {240, static_cast<int>(std::ceil(height))};
}

void SuggestionList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _scroll->setGeometry(rect());
}

CommandSuggestion::CommandSuggestion(std::vector<proto::BotCommand> commands,
                                     std::function<void(const proto::BotCommand&)> onSelected,
                                     Keyboard* keyboard, QWidget* parent)
    : QWidget(parent) {
    std::vector<QWidget*> rows;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        // Each command is moved into its row, but onSelected is copied because each row needs its
        // own. Only the first row is told to leave out its hairline.
        rows.push_back(new CommandSuggestionRow(std::move(commands[i]), i == 0, onSelected));
    }
    _list = new SuggestionList(std::move(rows), kMaxHeight, keyboard, this);
}

QSize CommandSuggestion::sizeHint() const {
    return _list->sizeHint();
}

void CommandSuggestion::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _list->setGeometry(rect());
}

// The members must not be null, since each row reads its member when built. The callback is copied
// into each row.
MentionSuggestion::MentionSuggestion(std::vector<std::shared_ptr<Member>> members,
                                     std::function<void(const Member&)> onSelected,
                                     Keyboard* keyboard, QWidget* parent)
    : QWidget(parent) {
    std::vector<QWidget*> rows;
    for (std::size_t i = 0; i < members.size(); ++i) {
        rows.push_back(new MemberSuggestionRow(std::move(members[i]), i == 0, onSelected));
    }
    // No height limit is passed, so the size hint is the sum of all rows.
    _list = new SuggestionList(std::move(rows), std::nullopt, keyboard, this);
}

QSize MentionSuggestion::sizeHint() const {
    return _list->sizeHint();
}

void MentionSuggestion::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _list->setGeometry(rect());
}

} // namespace tovik
