#pragma once

#include "app/l10n/phrase.h"
#include "app/widgets/field_frame.h"
#include "vexo/src/core/dispose.h"

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace tovik {

// The kit's pill-shaped search input: a search glyph, one line of text, and a clear control at
// the end while there is text. Escape clears the text; with no text it is left to the page
// (which may close its search).
class SearchField final : public QWidget {
    Q_OBJECT

public:
    struct Settings {
        Phrase hint;
        // On a surface card: the idle fill is `fill` instead of `surface`.
        bool onSurface = false;
        // Every edit of the text, and the empty text after a clear.
        std::function<void(const QString&)> onChanged;
        std::function<void(const QString&)> onSubmitted;
        bool autofocus = false;
        bool showClearButton = true;
        // Default: "Clear".
        std::optional<Phrase> clearTooltip;
        // Compact height forced on or off; absent: the window decides.
        std::optional<bool> wide;
    };

    static constexpr double kWideHeight = 36;
    static constexpr double kNarrowHeight = 44;
    static constexpr double kGlyph = 18;
    static constexpr double kGlyphLead = 16;
    static constexpr double kStartPadding = 8;
    static constexpr double kEndPadding = 16;

    explicit SearchField(Settings settings, QWidget* parent = nullptr);
    ~SearchField() override;

    QLineEdit& input() const { return *_input; }
    QString text() const { return _input->text(); }
    void setText(const QString& text);
    // Empties the text and reports the empty text.
    void clear();

    FieldFrame& frame() const { return *_frame; }
    FieldButton* clearButton() const { return _clear; }
    bool isClearShown() const { return _clear && !_clear->isHidden(); }
    // The width the clear control takes at the end.
    double clearSide() const;
    // The space between the text and the end of the frame (or its clear control).
    double endPadding() const;
    double leastHeight() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    class Row;

    void refresh();
    void applyHint();

    Settings _settings;
    QPointer<FieldFrame> _frame;
    QPointer<Row> _row;
    QPointer<QLineEdit> _input;
    QPointer<FieldButton> _clear;
    vexo::Dispose _languageLifetime;
};

} // namespace tovik
