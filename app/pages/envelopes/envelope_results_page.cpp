/*
 * Shows an envelope's results in a modal dialog: a bar with a heading, an export link and a close
 * button over a scrolling list. onPush() subscribes to the view model, sets the handler for export
 * outcomes and starts the model; each notification then makes the content read the model again
 * through refresh(). onDetach() stops the model and drops the subscription. The model belongs to
 * the screen, while the content widget may be absent, so the screen checks _content before using
 * it.
 */
#include "app/pages/envelopes/envelope_results_page.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_text.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/current_l10n.h"
#include "app/pages/envelopes/envelope_results_list.h"
#include "app/widgets/buttons.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/page_scroll_body.h"
#include "app/widgets/text_block.h"
#include "app/widgets/theme_palette.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/ui/lifetime.h"

#include <QPainter>

#include <cmath>

namespace tovik {
namespace {

// 68 in all; relayout() centres both buttons in it and starts the list right below.
constexpr double kResultsBarHeight = 12 + 44 + 12;
constexpr double kResultsMaxWindowShare = 0.8;

// Looked up on each call, so the texts are those of the language in force at that moment.
const AppLocalizations& resultsTexts() {
    return currentLanguage().texts();
}

} // namespace

// The dialog's body: "Results" with the export and the close button, then the list, as tall as
// it is up to the share of the window the dialog may cover, scrolling beyond.
class EnvelopeResultsContent final : public QWidget {
public:
    EnvelopeResultsContent(EnvelopeResultsViewModel& model, std::function<void()> onClose,
                           std::function<void()> onExport)
        : _model(model) {
        _heading.setStyle(designText().headline);
        _heading.setMaxLines(1);
        // The label is given as a function of the texts rather than a finished string, so it is
        // not bound to the language of this moment.
        _export = new TextLinkButton(Phrase(Phrase::Compose([](const AppLocalizations& t) {
                                         return t.envelopeExportAction();
                                     })),
                                     this);
        _export->setOnTap(std::move(onExport));
        _close = new CircleIconButton(
            DesignIcons::close,
            Phrase(Phrase::Compose([](const AppLocalizations& t) { return t.close(); })), this);
        _close->setCircleFill(CircleIconButtonFill::muted);
        _close->setOnTap(std::move(onClose));
        _list = new EnvelopeResultsList(model);
        PageScrollBody::Settings scrolling;
        // The same width that sizeHint() asks for and that the list reports as its own.
        scrolling.maxWidth = static_cast<int>(EnvelopeResultsScreen::kWidth);
        scrolling.belowHeader = false;
        _scroll = new PageScrollBody(_list, scrolling, this);
        followThemePalette(*_scroll,
                           {{QPalette::Window, [] { return designColors().palette().surface; }}});
        vexo::disposeBy(vexo::subscribe(currentLanguage(), [this] { refresh(); }),
                        vexo::lifetimeOf(*this));
        // Last, because it lays out the buttons and the scroll view, which must all exist.
        refresh();
    }

    void refresh() {
        _heading.setText(resultsTexts().envelopeResults());
        _export->setVisible(_model.canExport());
        // The list takes in its new rows before the layout is told to ask again, since sizeHint()
        // is built on the list's height.
        _list->refresh();
        // Needed even when the size stays the same: a new language can change the width of the
        // export link.
        relayout();
        updateGeometry();
        update();
    }

    EnvelopeResultsList& list() const { return *_list; }
    // isVisible() is also false while a parent is not shown, so this gives null before the dialog
    // appears, even if the model allows an export.
    TextLinkButton* exportButton() const { return _export->isVisible() ? _export.data() : nullptr; }
    const QString& heading() const { return _heading.text(); }

    QSize sizeHint() const override {
        // The bar plus the whole list, capped at 0.8 of the window. In a window of 1000, a list of
        // 273 gives 341, while a list of 900 would need 968 and gets 800, with the rest scrolling.
        double h = kResultsBarHeight + _list->sizeHint().height();
        if (const QWidget* shownIn = window(); shownIn && shownIn != this) {
            h = std::min(h, kResultsMaxWindowShare * shownIn->height());
        }
        return {static_cast<int>(EnvelopeResultsScreen::kWidth), static_cast<int>(std::ceil(h))};
    }

protected:
    void resizeEvent(QResizeEvent*) override { relayout(); }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The heading ends 8 before the export link: with the link at 300 it is 300 - 14 - 8 = 278
        // wide. relayout() places the link even while it is hidden, so its space stays reserved.
        _heading.paint(painter,
                       QRectF(EnvelopeResultsList::kPadX,
                              (kResultsBarHeight - _heading.lineHeight()) / 2,
                              std::max(1, _export->x()) - EnvelopeResultsList::kPadX - 8,
                              _heading.lineHeight()),
                       designColors().palette().textPrimary);
    }

private:
    // Works from the right edge inwards, because the link's place depends on the close button's.
    // In a width of 360 with a close button of 44 that button stands at 304, and a link 60 wide at
    // 304 - 8 - 60 = 236.
    void relayout() {
        const QSize close = _close->sizeHint();
        const int closeX = width() - 12 - close.width();
        _close->setGeometry(closeX, (static_cast<int>(kResultsBarHeight) - close.height()) / 2,
                            close.width(), close.height());
        const QSize exporting = _export->sizeHint();
        _export->setGeometry(closeX - 8 - exporting.width(),
                             (static_cast<int>(kResultsBarHeight) - exporting.height()) / 2,
                             exporting.width(), exporting.height());
        // Held at 0 when the dialog is lower than its bar.
        _scroll->setGeometry(0, static_cast<int>(kResultsBarHeight), width(),
                             std::max(0, height() - static_cast<int>(kResultsBarHeight)));
    }

    // Owned by the screen, so this widget must not use it once the screen is gone.
    EnvelopeResultsViewModel& _model;
    TextBlock _heading;
    QPointer<TextLinkButton> _export;
    QPointer<CircleIconButton> _close;
    EnvelopeResultsList* _list = nullptr;
    QPointer<PageScrollBody> _scroll;
};

EnvelopeResultsScreen::EnvelopeResultsScreen(std::shared_ptr<EnvelopeSession> session,
                                             proto::Lottery lottery)
    : _model(std::move(session), std::move(lottery)) {}

EnvelopeResultsScreen::~EnvelopeResultsScreen() = default;

EnvelopeResultsContent* EnvelopeResultsScreen::content() const {
    return _content;
}

TextLinkButton* EnvelopeResultsScreen::exportButton() const {
    return _content ? _content->exportButton() : nullptr;
}

void EnvelopeResultsScreen::onPush() {
    // A notification can come while there is no content; it is then skipped, and a content built
    // later reads the model in its constructor.
    _listening = vexo::subscribe(_model, [this] {
        if (_content) {
            _content->refresh();
        }
    });
    _model.exported = [this](EnvelopeSaveOutcome outcome) {
        const AppLocalizations& texts = resultsTexts();
        // A cancelled save is the user's own choice and gets no message; without a toast handler
        // nothing is shown for the other outcomes either.
        if (!toast || outcome == EnvelopeSaveOutcome::cancelled) {
            return;
        }
        toast(outcome == EnvelopeSaveOutcome::saved ? texts.envelopeSaved()
                                                    : texts.envelopeCouldntSave());
    };
    // Started only once the subscription and the export handler are in place, so that no early
    // notification is lost.
    _model.start();
}

void EnvelopeResultsScreen::onDetach() {
    _model.stop();
    if (_listening) {
        // The member is emptied before the call, so a second onDetach() finds nothing and does not
        // unsubscribe twice.
        std::exchange(_listening, nullptr)();
    }
    vexo::Screen::onDetach();
}

QWidget* EnvelopeResultsScreen::buildPresenter(QWidget* parent) {
    // The export runs as a detached coroutine, so the tap returns without waiting for it; the
    // outcome comes back through the handler set in onPush().
    _content = new EnvelopeResultsContent(
        _model, [this] { pop(); }, [this] { vexo::detach(_model.exportShares(resultsTexts())); });
    // The dialog's own dismissal and the close button both lead to pop().
    return new ModalDialog([this] { pop(); }, _content, kWidth, std::nullopt, parent);
}

vexo::TransitionFrame EnvelopeResultsScreen::buildTransition(const vexo::ScreenSlot& slot) const {
    return dialogSheetFade(slot);
}

std::chrono::milliseconds EnvelopeResultsScreen::transitionDuration() const {
    return dialogSheetFadeDuration();
}

bool EnvelopeResultsScreen::equals(const vexo::Screen& other) const {
    // The cast gives null for another kind of screen, which makes the two unequal. Two results
    // screens are equal when they show the same message of the same dialog, whatever state their
    // models are in.
    const auto* results = dynamic_cast<const EnvelopeResultsScreen*>(&other);
    return results && results->_model.dialogId() == _model.dialogId() &&
           results->_model.messageId() == _model.messageId();
}

std::size_t EnvelopeResultsScreen::hash() const {
    // Built from the same two ids as equals(), so that equal screens hash alike; a change to one
    // function has to be made in the other.
    return qHash(_model.dialogId()) ^ (std::hash<std::int64_t>()(_model.messageId()) << 1);
}

} // namespace tovik
