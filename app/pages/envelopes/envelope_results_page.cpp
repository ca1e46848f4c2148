#include "app/pages/envelopes/envelope_results_page.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_text.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/current_l10n.h"
#include "app/models/envelopes/envelope_export.h"
#include "app/widgets/avatar.h"
#include "app/widgets/buttons.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/page_scroll_body.h"
#include "app/widgets/text_block.h"
#include "app/widgets/theme_palette.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/ui/lifetime.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tovik {
namespace {

constexpr double kResultsPadX = 14;
constexpr double kResultsBarHeight = 12 + 44 + 12;
constexpr double kResultsRowPadY = 12;
constexpr double kResultsAvatar = 40;
constexpr double kResultsGap = 12;
constexpr double kResultsMaxWindowShare = 0.8;

const AppLocalizations& resultsTexts() {
    return currentLanguage().texts();
}

} // namespace

// The header block and the rows, painted; the rows' avatars are child widgets.
class EnvelopeResultsList final : public QWidget {
public:
    explicit EnvelopeResultsList(EnvelopeResultsViewModel& model) : _model(model) {
        _title.setStyle(designText().headline);
        _title.setMaxLines(2);
        _summary.setStyle(designText().footnote);
        _summary.setMaxLines(1);
        _tag.setStyle(designText().envelopeTag);
        _tag.setMaxLines(1);
    }

    void refresh() {
        const AppLocalizations& texts = resultsTexts();
        _envelope = _model.envelope();
        _rows = _model.rows(texts);
        _title.setText(_envelope ? _envelope->title() : QString());
        _summary.setText(_envelope ? envelopeResultsSummary(*_envelope, texts) : QString());
        _tag.setText(_envelope && _envelope->allClaimed() ? texts.envelopeAllClaimedTag()
                                                          : QString());
        // One avatar per row, made again when the rows change.
        for (auto& avatar : _avatars) {
            delete avatar.data();
        }
        _avatars.clear();
        for (const EnvelopeResultRow& row : _rows) {
            TovikAvatar::Settings settings;
            settings.side = kResultsAvatar;
            settings.name = row.label;
            settings.uid = row.uid;
            settings.brandMark = row.avatar.bot;
            settings.image = remoteImageOf(row.avatar.picture);
            auto* avatar = new TovikAvatar(settings, this);
            avatar->show();
            _avatars.push_back(avatar);
        }
        placeAvatars();
        updateGeometry();
        update();
    }

    const std::vector<EnvelopeResultRow>& rows() const { return _rows; }
    QString summary() const { return _summary.text(); }
    QString tag() const { return _tag.text(); }

    double headerHeight() const {
        if (!_envelope) {
            return 0;
        }
        return 16 + _title.sizeFor(textWidth()).height() + 4 + _summary.lineHeight() + 16 + 1;
    }
    double rowHeight() const {
        return kResultsRowPadY * 2 +
               std::max(kResultsAvatar, designText().envelopeTitle.lineHeight()) + 1;
    }

    QSize sizeHint() const override {
        return {static_cast<int>(EnvelopeResultsScreen::kWidth),
                static_cast<int>(std::ceil(headerHeight() + rowHeight() * _rows.size()))};
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override { return sizeHint().height(); }

protected:
    void resizeEvent(QResizeEvent*) override { placeAvatars(); }

    void paintEvent(QPaintEvent*) override {
        if (!_envelope) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Palette& colors = designColors().palette();
        const double width = textWidth();
        double top = 16;
        const double titleHeight = _title.sizeFor(width).height();
        _title.paint(painter, QRectF(kResultsPadX, top, width, titleHeight), colors.textPrimary);
        top += titleHeight + 4;
        _summary.paint(painter, QRectF(kResultsPadX, top, width, _summary.lineHeight()),
                       colors.textSecondary);
        if (!_tag.text().isEmpty()) {
            const QRectF pill = tagRect();
            QPainterPath shape;
            shape.addRoundedRect(pill, pill.height() / 2, pill.height() / 2);
            painter.fillPath(shape, colors.fill);
            _tag.paint(painter, pill.adjusted(12, 4, -12, -4), colors.textSecondary);
        }
        const double headerBottom = headerHeight();
        painter.fillRect(QRectF(0, headerBottom - 1, this->width(), 1), colors.divider);
        TextBlock label;
        label.setStyle(designText().envelopeTitle);
        label.setMaxLines(1);
        TextBlock amount;
        amount.setStyle(designText().envelopeShare);
        amount.setMaxLines(1);
        for (std::size_t i = 0; i < _rows.size(); ++i) {
            const double rowTop = headerBottom + rowHeight() * static_cast<double>(i);
            amount.setText(formatCents(_rows[i].amount));
            const double amountWidth = amount.maxIntrinsicWidth() + 1;
            const double left = kResultsPadX + kResultsAvatar + kResultsGap;
            const double right = this->width() - kResultsPadX;
            const double centre = rowTop + (rowHeight() - 1) / 2;
            amount.paint(painter,
                         QRectF(right - amountWidth, centre - amount.lineHeight() / 2, amountWidth,
                                amount.lineHeight()),
                         colors.textPrimary);
            label.setText(_rows[i].label);
            label.setWrap(false);
            label.paint(painter,
                        QRectF(left, centre - label.lineHeight() / 2,
                               std::max(1.0, right - amountWidth - kResultsGap - left),
                               label.lineHeight()),
                        colors.textPrimary);
            painter.fillRect(QRectF(0, rowTop + rowHeight() - 1, this->width(), 1), colors.divider);
        }
    }

private:
    QRectF tagRect() const {
        const double w = _tag.maxIntrinsicWidth() + 24 + 1;
        const double h = _tag.lineHeight() + 8;
        return {this->width() - kResultsPadX - w, (headerHeight() - h) / 2, w, h};
    }
    double textWidth() const {
        const double tag = _tag.text().isEmpty() ? 0 : _tag.maxIntrinsicWidth() + 24 + kResultsGap;
        return std::max(1.0, (width() > 0 ? width() : EnvelopeResultsScreen::kWidth) -
                                 2 * kResultsPadX - tag);
    }
    void placeAvatars() {
        const double headerBottom = headerHeight();
        for (std::size_t i = 0; i < _avatars.size(); ++i) {
            const double rowTop = headerBottom + rowHeight() * static_cast<double>(i);
            _avatars[i]->setGeometry(
                static_cast<int>(kResultsPadX), static_cast<int>(rowTop + kResultsRowPadY),
                static_cast<int>(kResultsAvatar), static_cast<int>(kResultsAvatar));
        }
    }

    EnvelopeResultsViewModel& _model;
    std::optional<Envelope> _envelope;
    std::vector<EnvelopeResultRow> _rows;
    std::vector<QPointer<TovikAvatar>> _avatars;
    TextBlock _title;
    TextBlock _summary;
    TextBlock _tag;
};

// The dialog's body: "Results" with the export and the close button, then the list, as tall as
// it is up to the share of the window the dialog may cover, scrolling beyond.
class EnvelopeResultsContent final : public QWidget {
public:
    EnvelopeResultsContent(EnvelopeResultsViewModel& model, std::function<void()> onClose,
                           std::function<void()> onExport)
        : _model(model) {
        _heading.setStyle(designText().headline);
        _heading.setMaxLines(1);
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
        scrolling.maxWidth = static_cast<int>(EnvelopeResultsScreen::kWidth);
        scrolling.belowHeader = false;
        _scroll = new PageScrollBody(_list, scrolling, this);
        followThemePalette(*_scroll,
                           {{QPalette::Window, [] { return designColors().palette().surface; }}});
        vexo::disposeBy(vexo::subscribe(currentLanguage(), [this] { refresh(); }),
                        vexo::lifetimeOf(*this));
        refresh();
    }

    void refresh() {
        _heading.setText(resultsTexts().envelopeResults());
        _export->setVisible(_model.canExport());
        _list->refresh();
        relayout();
        updateGeometry();
        update();
    }

    EnvelopeResultsList& list() const { return *_list; }
    TextLinkButton* exportButton() const { return _export->isVisible() ? _export.data() : nullptr; }
    const QString& heading() const { return _heading.text(); }

    QSize sizeHint() const override {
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
        _heading.paint(painter,
                       QRectF(kResultsPadX, (kResultsBarHeight - _heading.lineHeight()) / 2,
                              std::max(1, _export->x()) - kResultsPadX - 8, _heading.lineHeight()),
                       designColors().palette().textPrimary);
    }

private:
    void relayout() {
        const QSize close = _close->sizeHint();
        const int closeX = width() - 12 - close.width();
        _close->setGeometry(closeX, (static_cast<int>(kResultsBarHeight) - close.height()) / 2,
                            close.width(), close.height());
        const QSize exporting = _export->sizeHint();
        _export->setGeometry(closeX - 8 - exporting.width(),
                             (static_cast<int>(kResultsBarHeight) - exporting.height()) / 2,
                             exporting.width(), exporting.height());
        _scroll->setGeometry(0, static_cast<int>(kResultsBarHeight), width(),
                             std::max(0, height() - static_cast<int>(kResultsBarHeight)));
    }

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
    _listening = vexo::subscribe(_model, [this] {
        if (_content) {
            _content->refresh();
        }
    });
    _model.exported = [this](EnvelopeSaveOutcome outcome) {
        const AppLocalizations& texts = resultsTexts();
        if (!toast || outcome == EnvelopeSaveOutcome::cancelled) {
            return;
        }
        toast(outcome == EnvelopeSaveOutcome::saved ? texts.envelopeSaved()
                                                    : texts.envelopeCouldntSave());
    };
    _model.start();
}

void EnvelopeResultsScreen::onDetach() {
    _model.stop();
    if (_listening) {
        std::exchange(_listening, nullptr)();
    }
    vexo::Screen::onDetach();
}

QWidget* EnvelopeResultsScreen::buildPresenter(QWidget* parent) {
    _content = new EnvelopeResultsContent(
        _model, [this] { pop(); }, [this] { vexo::detach(_model.exportShares(resultsTexts())); });
    return new ModalDialog([this] { pop(); }, _content, kWidth, std::nullopt, parent);
}

vexo::TransitionFrame EnvelopeResultsScreen::buildTransition(const vexo::ScreenSlot& slot) const {
    return dialogFade(slot);
}

std::chrono::milliseconds EnvelopeResultsScreen::transitionDuration() const {
    return dialogFadeDuration();
}

bool EnvelopeResultsScreen::equals(const vexo::Screen& other) const {
    const auto* results = dynamic_cast<const EnvelopeResultsScreen*>(&other);
    return results && results->_model.dialogId() == _model.dialogId() &&
           results->_model.messageId() == _model.messageId();
}

std::size_t EnvelopeResultsScreen::hash() const {
    return qHash(_model.dialogId()) ^ (std::hash<std::int64_t>()(_model.messageId()) << 1);
}

} // namespace tovik
