/*
 * Lets the user choose light or dark and a message text size, and shows two sample bubbles at that
 * size. Taps and slider steps go only to the view model; its notification then runs refresh(),
 * which writes the model's state back to the check marks, the slider and the preview. The preview
 * measures its bubbles with one helper for both layout and painting, so the height it asks for is
 * the height it fills. The page makes the model and hands it to the view, which owns it.
 */
#include "app/pages/settings/appearance_page.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_text.h"
#include "app/l10n/current_l10n.h"
#include "app/widgets/buttons.h"
#include "app/widgets/page_scaffold.h"
#include "app/widgets/settings_rows.h"
#include "app/widgets/stepped_slider.h"
#include "app/widgets/text_block.h"
#include "vexo/src/ui/lifetime.h"

#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace tovik {
namespace {

constexpr double kPreviewBubblePaddingX = 12;
constexpr double kPreviewBubblePaddingY = 8;
constexpr double kPreviewBubbleRadius = 18;

struct SizePreviewBubble {
    TextBlock text;
    QSizeF size; // with the padding
};

// Wraps the text at `maxWidth` less the padding on both sides, then rounds the laid-out size up so
// that a fraction of a pixel is not cut off. Text laid out at 100.3 by 19.2 gives a bubble of 101
// + 24 = 125 by 20 + 16 = 36. The inner width is at least 1, so a `maxWidth` of 0 still lays out,
// and that bubble comes out wider than asked.
SizePreviewBubble previewBubble(const QString& text, int textSize, double maxWidth) {
    TextBlock block(text, designText().message(textSize));
    const double inner = std::max(1.0, maxWidth - 2 * kPreviewBubblePaddingX);
    const QSizeF laid = block.sizeFor(inner);
    return {block, QSizeF(std::ceil(laid.width()) + 2 * kPreviewBubblePaddingX,
                          std::ceil(laid.height()) + 2 * kPreviewBubblePaddingY)};
}

// A padded holder for a widget that is not a settings row.
QWidget* appearanceCardItem(QWidget* child, QMargins margins) {
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(margins);
    layout->addWidget(child);
    return holder;
}

} // namespace

// ---- TextSizePreview ----

TextSizePreview::TextSizePreview(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Another language can wrap the samples differently, so the layout has to ask for the height
    // again and a repaint alone would not do.
    vexo::disposeBy(vexo::subscribe(currentLanguage(),
                                    [this] {
                                        updateGeometry();
                                        update();
                                    }),
                    vexo::lifetimeOf(*this));
}

// refresh() calls this on every change of the model, a brightness change too, so an unchanged size
// costs no new layout.
void TextSizePreview::setTextSize(int size) {
    if (_size == size) {
        return;
    }
    _size = size;
    updateGeometry();
    update();
}

bool TextSizePreview::wide() const {
    return isWideScreenFor(*this);
}

// The same formula as in heightForWidth(), but for the width the widget really has. Below 40
// pixels the margins and padding leave nothing, and the result stays at 0.
double TextSizePreview::bubbleMaxWidth() const {
    const double inner = width() - 2 * (kMargin + kPadding);
    return std::max(0.0, inner * AppearanceViewModel::previewWidthFactor(_size, wide()));
}

QSize TextSizePreview::sizeHint() const {
    return {320, heightForWidth(320)};
}

// Adds up what paintEvent() stacks: margin and padding twice, both bubbles and the gap. With
// bubbles 36 high that is 40 + 36 + 8 + 36 = 120. It works from the `width` argument and not from
// width(), because a layout asks about widths it has not applied yet. A change to the vertical
// steps in paintEvent() must be made here too.
int TextSizePreview::heightForWidth(int width) const {
    const double inner = width - 2 * (kMargin + kPadding);
    const double max =
        std::max(0.0, inner * AppearanceViewModel::previewWidthFactor(_size, wide()));
    const AppLocalizations& texts = l10n();
    const double peer = previewBubble(texts.previewPeerText(), _size, max).size.height();
    const double own = previewBubble(texts.previewOwnText(), _size, max).size.height();
    return int(std::ceil(2 * (kMargin + kPadding) + peer + kBubbleGap + own));
}

void TextSizePreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Palette& palette = designColors().palette();
    const QRectF box = QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.scaffold);
    painter.drawRoundedRect(box, kRadius, kRadius);
    const QRectF inner = box.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    const double max = bubbleMaxWidth();
    const AppLocalizations& texts = l10n();
    const auto paintBubble = [&](const SizePreviewBubble& bubble, double top, bool own) {
        // The user's own bubble is placed by its right edge, so a short text still ends at the
        // box's padding.
        const double left = own ? inner.right() - bubble.size.width() : inner.left();
        const QRectF frame(left, top, bubble.size.width(), bubble.size.height());
        painter.setPen(Qt::NoPen);
        painter.setBrush(own ? palette.brand : palette.surface);
        painter.drawRoundedRect(frame, kPreviewBubbleRadius, kPreviewBubbleRadius);
        bubble.text.paint(painter,
                          frame.adjusted(kPreviewBubblePaddingX, kPreviewBubblePaddingY,
                                         -kPreviewBubblePaddingX, -kPreviewBubblePaddingY),
                          own ? palette.onBrand : palette.textPrimary);
    };
    const SizePreviewBubble peer = previewBubble(texts.previewPeerText(), _size, max);
    const SizePreviewBubble own = previewBubble(texts.previewOwnText(), _size, max);
    paintBubble(peer, inner.top(), false);
    paintBubble(own, inner.top() + peer.size.height() + kBubbleGap, true);
}

// ---- AppearanceView ----

AppearanceView::AppearanceView(std::unique_ptr<AppearanceViewModel> model,
                               std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), _model(std::move(model)) {
    _scaffold = new PageScaffold(
        {.title = &AppLocalizations::appearanceTitle, .onBack = std::move(onBack)}, this);
    auto* column = new QWidget;
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    // A tap on the checked row sets it again, as the user asked.
    _light = new SettingsRow({.title = &AppLocalizations::lightAppearance,
                              .onTap = [this] { _model->setBrightness(Brightness::light); },
                              .checked = false});
    _dark = new SettingsRow({.title = &AppLocalizations::darkAppearance,
                             .onTap = [this] { _model->setBrightness(Brightness::dark); },
                             .checked = false});
    _light->setObjectName(QStringLiteral("appearance-light"));
    _dark->setObjectName(QStringLiteral("appearance-dark"));
    rows->addWidget(new SettingsGroup(std::nullopt, std::nullopt, {_light, _dark}));
    // The label lambda below uses `sizes` without capturing it. That works because the reference
    // is bound to a static constexpr array, which also outlives this constructor. Index 4 gives
    // the label "19".
    const auto& sizes = AppearanceViewModel::kMessageTextSizes;
    _slider = new SteppedSlider(
        {.count = int(sizes.size()),
         .index = _model->sizeIndex(),
         .onChanged = [this](int index) { _model->selectSizeIndex(index); },
         .labelOf = [](int index) { return QString::number(sizes[std::size_t(index)]); },
         .semanticLabel = &AppLocalizations::messageTextSizeTitle});
    rows->addWidget(new SettingsGroup(&AppLocalizations::messageTextSizeTitle, std::nullopt,
                                      {appearanceCardItem(_slider, {16, 8, 16, 10})}));
    _preview = new TextSizePreview;
    rows->addWidget(new SettingsGroup(&AppLocalizations::previewTitle, std::nullopt,
                                      {appearanceCardItem(_preview, {0, 0, 0, 0})}));
    // Takes up the spare height, so the groups stay together at the top.
    rows->addStretch(1);
    _scaffold->setBody(settingsScrollBody(column));
    // refresh() uses both rows, the slider and the preview, so all of them must exist before this
    // point. The direct call after it is needed because both rows start unchecked and the preview
    // starts at its own default size.
    vexo::disposeBy(vexo::subscribe(*_model, [this] { refresh(); }), vexo::lifetimeOf(*this));
    refresh();
}

AppearanceView::~AppearanceView() = default;

// The view has no layout of its own, so the scaffold follows its size only through this.
void AppearanceView::resizeEvent(QResizeEvent*) {
    _scaffold->setGeometry(rect());
}

// The slider and the preview read different values. For a stored size of 18, which is not on the
// scale, the slider stands at step 2 while the preview still draws at 18.
void AppearanceView::refresh() {
    const bool dark = _model->brightness() == Brightness::dark;
    _light->checkCircle()->setTicked(!dark);
    _dark->checkCircle()->setTicked(dark);
    _slider->setIndex(_model->sizeIndex());
    _preview->setTextSize(_model->messageTextSize());
}

// ---- AppearancePage ----

QWidget* AppearancePage::buildPresenter(QWidget* parent) {
    // The look is shared with the context, so a choice outlives this view and its model. `_view`
    // is a QPointer and turns null when the widget is deleted.
    _view = new AppearanceView(std::make_unique<AppearanceViewModel>(_context.look), popAction(),
                               parent);
    return _view;
}

} // namespace tovik
