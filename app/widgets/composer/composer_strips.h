#pragma once

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/l10n/phrase.h"
#include "app/models/composer/composer_text_controller.h"
#include "app/widgets/pressable.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace tovik {

// A round glyph control of the composer: the attachment toggle, the emoji toggle, the send
// button and the strips' close controls.
class ComposerGlyphButton final : public Pressable {
    Q_OBJECT

public:
    ComposerGlyphButton(IconGlyph icon, Phrase tooltip, double side, double glyph,
                        QWidget* parent = nullptr);

    void setIcon(IconGlyph icon);
    IconGlyph icon() const { return _icon; }
    void setGlyphColor(ThemeColor color, double opacity = 1.0);
    // A filled disc behind the glyph; none by default.
    void setDisc(ThemeColor color);
    void setTurn(double turns);
    // Always a button for assistive technology, dimmed while it has nothing to do (Send with an
    // empty field), so that the composer's controls are found before they can act.
    PressableSemantics semantics() const override;

protected:
    QSizeF visualSizeHint() const override;
    void paintContent(QPainter& painter, const QRectF& visual) override;

private:
    IconGlyph _icon;
    double _side;
    double _glyph;
    ThemeColor _color = nullptr;
    double _opacity = 1.0;
    ThemeColor _disc = nullptr;
    double _turns = 0;
};

// The label of the edit strip: the media's label, then " · " and the edited text when both
// exist, on one line.
QString composerEditLabel(const std::optional<EditingMedia>& media, const QString& editedText);

// Above the composer while a message is edited: a brand bar, the media's thumbnail (or the edit
// glyph for a text), the label and a close control that leaves edit mode.
class ComposerEditStrip final : public QWidget {
    Q_OBJECT

public:
    explicit ComposerEditStrip(ComposerTextController& controller, QWidget* parent = nullptr);
    ~ComposerEditStrip() override;

    QString label() const;
    ComposerGlyphButton& closeButton() const { return *_close; }
    bool hasThumbnail() const { return !_thumbnail.isNull(); }

    static constexpr int kHeight = 44;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    ComposerTextController& _controller;
    QPointer<ComposerGlyphButton> _close;
    QImage _thumbnail;
};

// Above the composer while a reply target is set: the reply pill of the target (as
// `MessageReplyView` outside a bubble, or what `factory` makes of it) and a close control.
class ComposerReplyStrip final : public QWidget {
    Q_OBJECT

public:
    using ViewFactory = std::function<QWidget*(const MessageReply&, QWidget* parent)>;

    ComposerReplyStrip(ComposerTextController& controller, ViewFactory factory,
                       QWidget* parent = nullptr);
    ~ComposerReplyStrip() override;

    ComposerGlyphButton& closeButton() const { return *_close; }
    // The pill of the reply target; null while there is none.
    QWidget* replyView() const { return _view; }

    static constexpr int kHeight = 52;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    ComposerTextController& _controller;
    ViewFactory _factory;
    QPointer<ComposerGlyphButton> _close;
    QPointer<QWidget> _view;
};

} // namespace tovik
