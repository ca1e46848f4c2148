#pragma once

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/l10n/phrase.h"
#include "app/models/composer/composer_text_controller.h"
#include "app/widgets/composer/composer_glyph_button.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace tovik {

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
