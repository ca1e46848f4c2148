/*
 * Draws a short digit code as a row of boxes while a transparent line edit laid over the row takes
 * keyboard, paste and mouse input. The painted digits come straight from the edit's text: its
 * change signal leads to onText, which asks for a repaint and reports a full code, and paintEvent
 * then reads the text box by box. An event filter on the edit supplies the focus state behind the
 * marked box and moves the caret back to the end after clicks.
 */
#include "app/widgets/otp_input.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_text.h"
#include "app/widgets/text_block.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QValidator>

namespace tovik {
namespace {

// Keeps the first `length` decimal digits of every edit, typed or pasted, with the caret at the
// end. Text set by the program is not filtered.
class DigitsOnly final : public QValidator {
public:
    DigitsOnly(int length, QObject* parent) : QValidator(parent), _length(length) {}

    // Rewrites the edit through both reference parameters and returns Acceptable for any input, so
    // stray characters are dropped instead of the whole edit being refused. With length 5, pasting
    // "12-34 567" leaves "12345" and pos 5.
    State validate(QString& input, int& pos) const override {
        QString digits;
        for (const QChar c : input) {
            // The plain 0 to 9 range, unlike QChar::isDigit, leaves out the digits of other
            // scripts.
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9') && digits.size() < _length) {
                digits += c;
            }
        }
        input = digits;
        pos = static_cast<int>(digits.size());
        return Acceptable;
    }

private:
    int _length;
};

// The hidden edit's style: no caret, since the boxes show where the next digit goes.
class NoCaretStyle final : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_TextCursorWidth) {
            return 0;
        }
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

} // namespace

OtpInput::OtpInput(Settings settings, QWidget* parent)
    : QWidget(parent), _settings(std::move(settings)), _input(new QLineEdit(this)) {
    setObjectName(QStringLiteral("otp-input"));
    _input->setObjectName(QStringLiteral("otp-field"));
    _input->setFrame(false);
    _input->setAutoFillBackground(false);
    _input->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Read from _settings, because the parameter has already been moved from.
    _input->setValidator(new DigitsOnly(_settings.length, _input));
    _input->setInputMethodHints(Qt::ImhDigitsOnly);
    _input->setAccessibleName(_settings.semanticLabel);
    // The edit shows nothing of its own: no text, caret, selection or background.
    QPalette palette = _input->palette();
    for (const auto role : {QPalette::Text, QPalette::Base, QPalette::Window, QPalette::Highlight,
                            QPalette::HighlightedText, QPalette::PlaceholderText}) {
        palette.setColor(role, Qt::transparent);
    }
    _input->setPalette(palette);
    auto* style = new NoCaretStyle;
    // QWidget::setStyle does not take ownership, so the edit becomes the style's parent and frees
    // it.
    style->setParent(_input);
    _input->setStyle(style);
    _input->installEventFilter(this);
    _text = _input->text();

    // textChanged, unlike textEdited, also fires for setText, so a code set by the program is
    // painted and reported too.
    connect(_input, &QLineEdit::textChanged, this, [this](const QString& now) { onText(now); });
    connect(_input, &QLineEdit::returnPressed, this, [this] {
        if (_settings.onSubmitted) {
            _settings.onSubmitted();
        }
    });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void OtpInput::onText(const QString& text) {
    update();
    // The edit can signal a change that ends in the same text, such as a sixth digit cut off by
    // the validator; onCompleted must not run again for it.
    if (text == _text) {
        return;
    }
    // Stored before the callback, so a callback that sets the text again is compared with the
    // current code.
    _text = text;
    if (text.size() == _settings.length && _settings.onCompleted) {
        _settings.onCompleted(text);
    }
}

// With length 5 and "123" entered this gives 3, the fourth box; a full code gives 5, which is no
// box, so -1.
int OtpInput::markedBox() const {
    const int next = static_cast<int>(_input->text().size());
    return _focused && next < _settings.length ? next : -1;
}

// The row of boxes, centred in the widget. Five boxes take 5 * 52 + 4 * 12 = 308.
QRectF OtpInput::block() const {
    const double w = _settings.length * kBoxWidth + (_settings.length - 1) * kGap;
    return QRectF((width() - w) / 2, (height() - kBoxHeight) / 2, w, kBoxHeight);
}

QRectF OtpInput::boxRect(int index) const {
    const QRectF b = block();
    return QRectF(b.left() + index * (kBoxWidth + kGap), b.top(), kBoxWidth, kBoxHeight);
}

QSize OtpInput::sizeHint() const {
    const double w = _settings.length * kBoxWidth + (_settings.length - 1) * kGap;
    return QSize(static_cast<int>(w), static_cast<int>(kBoxHeight));
}

void OtpInput::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Palette& p = designColors().palette();
    const QString shown = _input->text();
    const int marked = markedBox();
    TextBlock digit(QString(), designText().otp);
    digit.setAlignment(Qt::AlignHCenter);
    digit.setWrap(false);
    for (int i = 0; i < _settings.length; ++i) {
        const QRectF box = boxRect(i);
        QPainterPath path;
        // Inset by half the 1.5 pen, so the border stays within the box.
        path.addRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), radius::control + 4,
                            radius::control + 4);
        painter.fillPath(path, p.fill);
        if (i == marked) {
            painter.setPen(QPen(p.brand, 1.5));
            painter.drawPath(path);
        }
        if (i < shown.size()) {
            digit.setText(shown.mid(i, 1));
            const double h = digit.lineHeight();
            digit.paint(painter, QRectF(box.left(), box.center().y() - h / 2, box.width(), h),
                        p.textPrimary);
        }
    }
}

void OtpInput::resizeEvent(QResizeEvent*) {
    // Rounds outward, so a row that starts at half a pixel is still covered to its edges.
    _input->setGeometry(block().toAlignedRect());
}

void OtpInput::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Done on the first show; showing the widget again leaves the focus where it is.
    if (_settings.autofocus && !_autofocusDone) {
        _autofocusDone = true;
        _input->setFocus(Qt::OtherFocusReason);
    }
}

bool OtpInput::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _input) {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            // Kept for markedBox, which paintEvent asks on the repaint requested here.
            _focused = event->type() == QEvent::FocusIn;
            update();
            break;
        case QEvent::MouseButtonRelease:
            // Clicks never place the caret inside the code.
            _input->deselect();
            _input->end(false);
            break;
        case QEvent::MouseButtonDblClick:
            // The edit does not get this event, so focus and caret are set here.
            _input->setFocus(Qt::MouseFocusReason);
            _input->end(false);
            return true; // no word selection either
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tovik
