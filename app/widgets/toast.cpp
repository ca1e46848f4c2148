/*
 * Builds and paints one toast: centred text with an optional action button to its right, on a
 * rounded background. The width methods turn an offered width into the toast's width, and that
 * into the width left for the text, which the height, the button's placement and the painting
 * share. The button is a child widget placed on resize, while the text is painted straight onto
 * the toast, so both work out the same centred row. Tapping the button first tells the owner and
 * then runs the action's own callback.
 */
#include "app/widgets/toast.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_text.h"
#include "app/widgets/pressable.h"
#include "vexo/src/core/error_report.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tovik {
namespace {

constexpr double kToastRadius = 16;
constexpr double kToastPaddingX = 16;
constexpr double kToastPaddingY = 10;
constexpr double kActionGap = 12;
constexpr double kActionPadding = 8;

// The action of a toast: its label on the inverse fill, a stadium.
class ToastActionButton final : public Pressable {
public:
    ToastActionButton(const QString& label, QWidget* parent) : Pressable(parent) {
        _label.setStyle(designText().toast);
        _label.setWrap(false);
        _label.setText(label);
        setFill(fills::inverse);
        setShape(StadiumBorder{});
        setTooltip(label);
    }

    // The padding is part of the button's width, so paintContent takes the same amount off both
    // sides again.
    double naturalWidth() const { return _label.maxIntrinsicWidth() + 2 * kActionPadding; }

protected:
    QSizeF visualSizeHint() const override { return {naturalWidth(), _label.lineHeight()}; }
    double visualHeightForWidth(double) const override { return _label.lineHeight(); }
    void paintContent(QPainter& painter, const QRectF& visual) override {
        _label.paint(painter, visual.adjusted(kActionPadding, 0, -kActionPadding, 0),
                     designColors().palette().inverseBrand);
    }

private:
    TextBlock _label;
};

} // namespace

TovikToast::TovikToast(QString text, std::optional<ToastAction> action, QWidget* parent)
    : QWidget(parent), _action(std::move(action)) {
    _text.setStyle(designText().toast);
    _text.setAlignment(Qt::AlignHCenter);
    _text.setText(text);
    setAccessibleName(text);
    if (_action) {
        auto* button = new ToastActionButton(_action->label, this);
        // The owner's callback comes first, so a toast that the action itself shows replaces one
        // that is already leaving. Catching here keeps an exception from unwinding into Qt's event
        // handling.
        button->setOnTap([this] {
            if (_onActionTapped) {
                _onActionTapped();
            }
            if (_action->onTap) {
                try {
                    _action->onTap();
                } catch (...) {
                    // The toast is already leaving; the failure is the caller's to see.
                    vexo::reportAsyncError(std::current_exception());
                }
            }
        });
        _actionButton = button;
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

TovikToast::~TovikToast() = default;

double TovikToast::actionWidth() const {
    // The cast holds because only the constructor sets the button, and it makes a
    // ToastActionButton.
    return _actionButton ? static_cast<ToastActionButton*>(_actionButton)->naturalWidth() : 0.0;
}

double TovikToast::widthWithin(double maxWidth) const {
    double natural = _text.maxIntrinsicWidth() + 2 * kToastPaddingX;
    if (_actionButton) {
        natural += kActionGap + actionWidth();
    }
    // With 100 pixels of text and a 60 pixel action this is 100 + 32 + 12 + 60 = 204; a longer
    // text stops at 320 or at the offered width, whichever is smaller.
    return std::max(0.0, std::min({natural, kMaxWidth, maxWidth}));
}

// Takes off what widthWithin adds: a 320 pixel toast with a 60 pixel action leaves 320 - 32 - 72 =
// 216 for the text, which wraps there.
double TovikToast::textWidthFor(double toastWidth) const {
    double width = toastWidth - 2 * kToastPaddingX;
    if (_actionButton) {
        width -= kActionGap + actionWidth();
    }
    return std::max(0.0, width);
}

QSize TovikToast::sizeHint() const {
    const double width = widthWithin(kMaxWidth);
    return {static_cast<int>(std::ceil(width)), heightForWidth(static_cast<int>(std::ceil(width)))};
}

int TovikToast::heightForWidth(int width) const {
    double content = _text.sizeFor(textWidthFor(width)).height();
    if (_actionButton) {
        content = std::max<double>(content, _actionButton->sizeHint().height());
    }
    return static_cast<int>(std::ceil(content + 2 * kToastPaddingY));
}

void TovikToast::resizeEvent(QResizeEvent*) {
    if (!_actionButton) {
        return;
    }
    const QSize button(static_cast<int>(std::ceil(actionWidth())),
                       _actionButton->sizeHint().height());
    const double textWidth = std::min(textWidthFor(width()), _text.maxIntrinsicWidth());
    const double rowWidth = textWidth + kActionGap + button.width();
    // At a width of 204 with 100 pixels of text and a 60 pixel button, the row is 172 wide and the
    // button starts at 16 + 100 + 12 = 128.
    const double left = (width() - rowWidth) / 2 + textWidth + kActionGap;
    _actionButton->setGeometry(static_cast<int>(std::round(left)), (height() - button.height()) / 2,
                               button.width(), button.height());
}

void TovikToast::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()), kToastRadius, kToastRadius);
    painter.fillPath(background, designColors().toast());

    const double available = textWidthFor(width());
    const double textWidth = std::min(available, _text.maxIntrinsicWidth());
    const double rowWidth = textWidth + (_actionButton ? kActionGap + actionWidth() : 0.0);
    const QSizeF textSize = _text.sizeFor(textWidth);
    const QRectF box((width() - rowWidth) / 2, (height() - textSize.height()) / 2, textWidth,
                     textSize.height());
    _text.paint(painter, box, designColors().palette().onInverse);
}

} // namespace tovik
