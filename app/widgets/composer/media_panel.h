#pragma once

#include "app/core/design/design_icons.h"
#include "app/l10n/current_l10n.h"
#include "app/l10n/phrase.h"
#include "app/widgets/buttons.h"
#include "app/widgets/pressable.h"
#include "app/widgets/text_block.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace tovik {

// The tile the chat screen's attachment panel reports.
enum class MediaPanelResult { album, file, envelope };

// One tile of the attachment panel: a rounded square with a glyph and a label under it.
class MediaPanelTile final : public Pressable {
    Q_OBJECT

public:
    MediaPanelTile(IconGlyph icon, Phrase label, QWidget* parent = nullptr);

    QString label() const;

    static constexpr double kSquare = 60;
    static constexpr double kLabelGap = 8;

protected:
    QSizeF visualSizeHint() const override;
    void paintContent(QPainter& painter, const QRectF& visual) override;

private:
    IconGlyph _icon;
    Phrase _label;
};

// The attachment panel under the composer: album, file and, where the user may, a red
// envelope, in one row from the start edge.
class InlineMediaPanel final : public QWidget {
    Q_OBJECT

public:
    InlineMediaPanel(std::function<void()> onAlbum, std::function<void()> onFile,
                     std::function<void()> onEnvelope = {}, QWidget* parent = nullptr);

    const std::vector<QPointer<MediaPanelTile>>& tiles() const { return _tiles; }

    static constexpr double kMargin = 20;
    static constexpr double kGap = 20;

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::vector<QPointer<MediaPanelTile>> _tiles;
};

// Takes the composer's place when the user cannot write: a pill as large as the composer's
// field with an explanation and an optional text-link action at its end.
class ComposerNotice final : public QWidget {
    Q_OBJECT

public:
    struct Action {
        Phrase label;
        std::function<void()> onTap;
    };

    ComposerNotice(Phrase text, std::optional<Action> action, bool wide = false,
                   QWidget* parent = nullptr);
    ~ComposerNotice() override;

    QString text() const { return _text.in(l10n()); }
    TextLinkButton* actionButton() const { return _button; }
    void setWide(bool wide);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double margin() const { return _wide ? 12 : 8; }
    double pillRadius() const { return _wide ? 23 : 20; }
    double textWidth(double width) const;
    double pillHeightFor(double width) const;

    Phrase _text;
    bool _wide;
    mutable TextBlock _block;
    QPointer<TextLinkButton> _button;
};

} // namespace tovik
