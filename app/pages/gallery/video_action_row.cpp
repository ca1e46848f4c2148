/*
 * Draws the video's actions as glass buttons and lays invisible real buttons over them for clicks,
 * Tab and assistive technology. Painting and button placement both take their rectangles from the
 * same layout, so what is seen and what is clickable agree. That layout depends on the width, on
 * which hooks exist and on the playback rate, so a resize or a change in the video places the
 * buttons again.
 */
#include "app/pages/gallery/video_action_row.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_text.h"
#include "app/l10n/current_l10n.h"
#include "app/pages/gallery/gallery_glass.h"
#include "app/pages/gallery/gallery_shell.h"
#include "vexo/src/ui/lifetime.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QPainter>

namespace tovik {
namespace {

constexpr double kIcon = 22;
constexpr double kRateGap = 4;

// The speed glyph: a gauge's arc with its needle leaning right.
void paintSpeedGlyph(QPainter& painter, const QRectF& box, const QColor& color) {
    painter.save();
    QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QRectF dial = box.adjusted(2, 3, -2, -1);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The arc
    // starts at 200 degrees, lower left, and runs 220 degrees clockwise over the top to -20
    // degrees, lower right. In a 22 by 22 box the dial is 18 by 18.
    painter.drawArc(dial, 200 * 16, -220 * 16);
    const QPointF centre = dial.center();
    painter.drawLine(centre, centre + QPointF(dial.width() * 0.28, -dial.height() * 0.22));
    painter.setBrush(color);
    painter.drawEllipse(centre, 1.8, 1.8);
    painter.restore();
}

// A clickable place on the action row that reads as a button to accessibility; the row paints
// what shows there.
class RowButton final : public QAbstractButton {
public:
    RowButton(std::function<void()> onTap, QWidget* parent) : QAbstractButton(parent) {
        // Tab reaches it; a click leaves the focus where it was, so Space keeps playing and
        // pausing.
        setFocusPolicy(Qt::TabFocus);
        connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
    }

protected:
    // QAbstractButton leaves this pure virtual, so an empty body is needed even though nothing is
    // drawn.
    void paintEvent(QPaintEvent*) override {}
};

} // namespace

// An action without a hook gets no button, and the null pointer is skipped wherever buttons are
// named or placed. The buttons get their geometry from the first resize, not here.
VideoActionRow::VideoActionRow(GalleryVideoController& video, GalleryShell& shell, Hooks hooks,
                               QWidget* parent)
    : QWidget(parent), _video(video), _shell(shell), _hooks(std::move(hooks)) {
    setAttribute(Qt::WA_NoSystemBackground);
    const auto button = [this](const std::function<void()>& hook) {
        return hook ? new RowButton(hook, this) : nullptr;
    };
    _share = button(_hooks.share);
    _edit = button(_hooks.edit);
    _pictureInPicture = button(_hooks.pictureInPicture);
    _speed = button(_hooks.speed);
    _remove = button(_hooks.remove);
    nameButtons();
    // The rate can change the layout as well as the speed button's name, so the buttons are placed
    // and named again along with the repaint.
    _subscription = vexo::subscribe(_video, [this] {
        placeButtons();
        nameButtons();
        update();
    });
    // This subscription is tied to the widget's lifetime, so the destructor need not end it.
    vexo::disposeBy(vexo::subscribe(currentLanguage(), [this] { nameButtons(); }),
                    vexo::lifetimeOf(*this));
}

// Runs on every notice from the video, so a name is set only when it differs; otherwise assistive
// technology would be told of a change each time. When the rate is shown, its label follows the
// action's name after a comma.
void VideoActionRow::nameButtons() {
    const AppLocalizations& texts = l10n();
    const double rate = _video.baseRate();
    const auto name = [](QWidget* button, const QString& text) {
        if (button && button->accessibleName() != text) {
            button->setAccessibleName(text);
        }
    };
    name(_share, texts.galleryShareAction());
    name(_edit, texts.galleryEditAction());
    name(_pictureInPicture, texts.galleryPictureInPicture());
    name(_speed, speedShowsRate(rate)
                     ? texts.galleryPlaybackSpeed() + QStringLiteral(", ") + formatRateLabel(rate)
                     : texts.galleryPlaybackSpeed());
    name(_remove, texts.galleryDeleteAction());
}

// The listener captures this row while the video is only held by reference, so it must be ended
// here.
VideoActionRow::~VideoActionRow() {
    if (_subscription) {
        _subscription();
    }
}

// Rectangles are widened to whole pixels so the button covers all that is painted: a span from
// 10.4 to 50.2 becomes 10 to 51. A button whose rectangle is absent keeps its old geometry.
void VideoActionRow::placeButtons() {
    const VideoActionRowLayout layout = rowLayout();
    const auto place = [](QWidget* button, const std::optional<QRectF>& rect) {
        if (button && rect) {
            button->setGeometry(rect->toAlignedRect());
        }
    };
    place(_share, layout.share);
    place(_edit, layout.edit);
    place(_pictureInPicture, layout.pictureInPicture);
    place(_speed, layout.speed);
    place(_remove, layout.remove);
}

void VideoActionRow::resizeEvent(QResizeEvent*) {
    placeButtons();
}

// Share, edit and remove take part in the layout only when their hooks exist; picture in picture
// and speed always have a place.
VideoActionRowLayout VideoActionRow::rowLayout() const {
    return layoutVideoActionRow(width(), bool(_hooks.share), bool(_hooks.edit), bool(_hooks.remove),
                                _video.baseRate());
}

void VideoActionRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Fades the whole row with the flight; the value is 1 when no flight is live.
    painter.setOpacity(_shell.flightOpacity());
    const VideoActionRowLayout layout = rowLayout();
    const QColor glyph = designColors().palette().onMedia;
    const auto iconBox = [](const QRectF& button) {
        return QRectF(button.center() - QPointF(kIcon / 2, kIcon / 2), QSizeF(kIcon, kIcon));
    };
    const auto round = [&](const std::optional<QRectF>& button, IconGlyph icon) {
        if (button) {
            // A corner radius of half the height rounds the ends fully, so a square button becomes
            // a circle.
            paintGalleryGlass(painter, *this, _shell, *button, button->height() / 2);
            icons().paint(painter, icon, iconBox(*button), glyph);
        }
    };
    round(layout.share, DesignIcons::share);
    round(layout.edit, DesignIcons::edit);
    round(layout.remove, DesignIcons::trash);
    paintGalleryGlass(painter, *this, _shell, layout.pill, layout.pill.height() / 2);
    icons().paint(painter, DesignIcons::pictureInPicture, iconBox(layout.pictureInPicture), glyph);
    const double rate = _video.baseRate();
    if (speedShowsRate(rate)) {
        const QFont font = designText().galleryRateInline.font();
        const QString text = formatRateLabel(rate);
        const double textWidth = QFontMetricsF(font).horizontalAdvance(text);
        // Label, gap and glyph are centred as one group: a label 30 wide makes 30 + 4 + 22 = 56,
        // so drawing starts 28 left of the button's centre.
        const double total = textWidth + kRateGap + kIcon;
        const double x = layout.speed.center().x() - total / 2;
        painter.setFont(font);
        painter.setPen(glyph);
        painter.drawText(QRectF(x, 0, textWidth, layout.speed.height()), Qt::AlignVCenter, text);
        paintSpeedGlyph(
            painter,
            QRectF(x + textWidth + kRateGap, layout.speed.center().y() - kIcon / 2, kIcon, kIcon),
            glyph);
    } else {
        paintSpeedGlyph(painter, iconBox(layout.speed), glyph);
    }
}

void VideoActionRow::mousePressEvent(QMouseEvent* event) {
    // Between the buttons the row still keeps the click from the page beneath.
    event->accept();
}

} // namespace tovik
