/*
 * Builds the dialog that asks which chat to forward to and hands the answer back to a coroutine.
 * buildPresenter() reads the session's targets once and turns them into tappable rows in a scroll
 * view, or into an empty state, then wraps them with a title and a Cancel link in a modal dialog.
 * A tapped row pops the page with its dialog id, and the other ways out pop it with no value.
 * pickForwardTarget() pushes the page and waits for that result.
 */
#include "app/pages/forward/forward_picker_page.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_text.h"
#include "app/l10n/current_l10n.h"
#include "app/widgets/buttons.h"
#include "app/widgets/desktop_scrollbar.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/empty_state.h"
#include "app/widgets/list_card.h"
#include "app/widgets/text_label.h"
#include "vexo/src/anim/scroll_view.h"

#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace tovik {
namespace {

constexpr double kForwardAvatarSide = 36;
constexpr int kForwardTitleSide = 20;
constexpr int kForwardTitleBottom = 12;
constexpr int kForwardEmptyPadding = 24;
constexpr int kForwardCancelSide = 20;
constexpr int kForwardCancelBottom = 12;

// The picker's column: the title, the chats (scrolling between the title and Cancel when they do
// not fit) or the empty state, and the Cancel link.
class ForwardPickerContent final : public QWidget {
public:
    // The body is either the scroll view itself or the empty state's box; scroller is null in the
    // second case, and bodyHeight() uses that to tell them apart. Reparenting hands all three
    // children to this widget.
    ForwardPickerContent(QWidget* title, QWidget* body, vexo::ScrollView* scroller, QWidget* cancel)
        : _title(title), _body(body), _scroller(scroller), _cancel(cancel) {
        for (QWidget* child : {title, body, cancel}) {
            child->setParent(this);
        }
    }

    bool hasHeightForWidth() const override { return true; }
    // Uses the same helpers as resizeEvent(), so a dialog that grants this height leaves the body
    // its natural size.
    int heightForWidth(int width) const override {
        return static_cast<int>(titleHeight(width) + bodyHeight(width) + cancelHeight());
    }
    QSize sizeHint() const override {
        return {static_cast<int>(ForwardPickerPage::kMaxSide),
                heightForWidth(static_cast<int>(ForwardPickerPage::kMaxSide))};
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        const int w = width();
        const int title = static_cast<int>(titleHeight(w));
        const int cancel = static_cast<int>(cancelHeight());
        // Takes off the padding that titleHeight() added: text 28 high makes a band of 20 + 12 +
        // 28 = 60, and the label gets 60 - 32 = 28 back.
        _title->setGeometry(kForwardTitleSide, kForwardTitleSide, w - 2 * kForwardTitleSide,
                            title - kForwardTitleSide - kForwardTitleBottom);
        // The body absorbs any shortage of height. With 400 in all, a title band of 60 and a
        // cancel band of 52, it gets 288 and longer lists scroll; the clamp keeps a very small
        // dialog from giving a negative height.
        _body->setGeometry(0, title, w, std::max(0, height() - title - cancel));
        const QSize link = _cancel->sizeHint();
        // Anchored to the bottom right corner, so the link stays in view however long the list is.
        _cancel->setGeometry(w - kForwardCancelSide - link.width(),
                             height() - kForwardCancelBottom - link.height(), link.width(),
                             link.height());
    }

private:
    double titleHeight(int width) const {
        return kForwardTitleSide + kForwardTitleBottom +
               _title->heightForWidth(std::max(0, width - 2 * kForwardTitleSide));
    }
    // A scroll view can take any height, so the rows' own height is asked for instead. That lets
    // the dialog grow with a short list before it has to scroll.
    double bodyHeight(int width) const {
        if (_scroller) {
            QWidget* column = _scroller->content();
            return column ? column->sizeHint().height() : 0;
        }
        return _body->heightForWidth(width);
    }
    double cancelHeight() const { return _cancel->sizeHint().height() + kForwardCancelBottom; }

    QWidget* _title;
    QWidget* _body;
    vexo::ScrollView* _scroller;
    QWidget* _cancel;
};

// The empty state with its 24 px padding.
class ForwardEmptyBox final : public QWidget {
public:
    explicit ForwardEmptyBox(EmptyState* empty) : _empty(empty) { empty->setParent(this); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        // The padding narrows the text before it is measured, then is added to the height: at
        // width 300 the empty state wraps at 252 and the box is 48 taller than it.
        return _empty->heightForWidth(std::max(0, width - 2 * kForwardEmptyPadding)) +
               2 * kForwardEmptyPadding;
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        _empty->setGeometry(rect().adjusted(kForwardEmptyPadding, kForwardEmptyPadding,
                                            -kForwardEmptyPadding, -kForwardEmptyPadding));
    }

private:
    EmptyState* _empty;
};

} // namespace

QWidget* ForwardPickerPage::buildPresenter(QWidget* parent) {
    // With no session, or one whose account is no longer current, the page shows a zero-sized
    // widget and never asks for targets.
    if (!_session || !_session->current()) {
        auto* nothing = new QWidget(parent);
        nothing->setFixedSize(0, 0);
        return nothing;
    }
    auto* title = new TextLabel(&AppLocalizations::forwardToTitle, designText().headline,
                                themeColor::textPrimary);
    title->setObjectName(QStringLiteral("ForwardTitle"));
    // Read once per build, so chats that arrive or vanish while the picker is open don't change
    // its rows.
    const std::vector<ForwardTarget> targets = _session->targets();
    QWidget* body = nullptr;
    vexo::ScrollView* scroller = nullptr;
    if (targets.empty()) {
        auto* empty = new EmptyState({.glyph = DesignIcons::chats, .title = l10n().noResults()});
        empty->setObjectName(QStringLiteral("ForwardEmpty"));
        body = new ForwardEmptyBox(empty);
    } else {
        auto* column = new QWidget;
        auto* rows = new QVBoxLayout(column);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        for (const ForwardTarget& target : targets) {
            ListCard::Settings settings;
            settings.uid = target.avatarId;
            settings.avatarSide = kForwardAvatarSide;
            settings.title = target.title;
            settings.official = target.official && !target.bot;
            settings.avatarBrandMark = target.bot;
            settings.avatarFile = target.avatarFile;
            // The id is copied into the closure because target refers to the local vector, which
            // is gone by the time a row is tapped.
            settings.onTap = [this, dialogId = target.dialogId] { pop(dialogId); };
            auto* row = new ListCard(std::move(settings));
            row->setObjectName(QStringLiteral("ForwardRow"));
            // Kept for row(), which finds a row by its dialog id. Should an id occur twice, both
            // rows show and the later one is found.
            _rows[target.dialogId] = row;
            rows->addWidget(row);
        }
        scroller = new vexo::ScrollView;
        scroller->setObjectName(QStringLiteral("ForwardList"));
        scroller->setContent(column);
        new DesktopScrollbar(*scroller);
        body = scroller;
    }
    _cancel = new TextLinkButton(&AppLocalizations::cancelAction);
    _cancel->setObjectName(QStringLiteral("ForwardCancel"));
    _cancel->setOnTap([this] { pop(); });
    auto* content = new ForwardPickerContent(title, body, scroller, _cancel);
    // The dialog's own callback pops without a value, just as Cancel does, so the caller sees both
    // as no choice.
    return new ModalDialog([this] { pop(); }, content, kMaxSide, kMaxSide, parent);
}

vexo::TransitionFrame ForwardPickerPage::buildTransition(const vexo::ScreenSlot& slot) const {
    return dialogSheetFade(slot);
}

std::chrono::milliseconds ForwardPickerPage::transitionDuration() const {
    return dialogSheetFadeDuration();
}

ListCard* ForwardPickerPage::row(const QString& dialogId) const {
    const auto found = _rows.find(dialogId);
    return found == _rows.end() ? nullptr : found->second.data();
}

// Resolves to the chosen dialog id, or to an empty optional when the picker closes without one.
// The parameters are taken by value because the coroutine is suspended while the picker is open
// and can outlive the caller's arguments.
QCoro::Task<std::optional<QString>> pickForwardTarget(PushScreen push,
                                                      std::shared_ptr<ForwardSession> session) {
    auto picker = std::make_shared<ForwardPickerPage>(std::move(session));
    vexo::ScreenFuture<QString> closing(push(std::move(picker)));
    co_return co_await closing;
}

} // namespace tovik
