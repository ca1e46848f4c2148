#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace tovik {

// A row of digit boxes over one hidden line edit that covers them, so every click and key goes
// to the edit. Typing and pasting keep only the first `length` decimal digits, and the caret
// always sits at the end: typing appends, backspace removes the last digit. While focused, the
// next box to fill has a brand-coloured border. Text that reaches `length` characters is
// reported once through `onCompleted` (however it got there); Enter runs `onSubmitted`.
class OtpInput final : public QWidget {
    Q_OBJECT

public:
    struct Settings {
        int length = 5;
        std::function<void(const QString&)> onCompleted;
        std::function<void()> onSubmitted;
        bool autofocus = false;
        QString semanticLabel;
    };

    static constexpr double kBoxWidth = 52;
    static constexpr double kBoxHeight = 60;
    static constexpr double kGap = 12;

    explicit OtpInput(Settings settings, QWidget* parent = nullptr);

    // The hidden edit that holds the code.
    QLineEdit& input() const { return *_input; }
    QString text() const { return _input->text(); }
    // Sets the text as it is, without the digit filter (a code that came with a link).
    void setText(const QString& text) { _input->setText(text); }
    // The box that shows the focus border, or -1.
    int markedBox() const;
    // Where box `index` lies.
    QRectF boxRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void filterEdit();
    void onText(const QString& text);
    QRectF block() const;

    Settings _settings;
    QPointer<QLineEdit> _input;
    QString _text;
    bool _focused = false;
    bool _autofocusDone = false;
};

} // namespace tovik
