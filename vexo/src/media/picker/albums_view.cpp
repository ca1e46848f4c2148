/*
 * Draws the albums screen's top bar and lays a back button and a reader's title spot over it, with
 * the album list filling the rest. The title and its chevron are painted by the view itself, and
 * titleRect() is the one measure that both the painting and the reader's spot go by. Leaving and
 * choosing go out through the two callbacks given at construction.
 */
#include "vexo/src/media/picker/albums_view.h"

#include "vexo/src/media/media_host.h"
#include "vexo/src/media/picker/album_list.h"
#include "vexo/src/media/picker/picker_glyphs.h"
#include "vexo/src/media/reader_node.h"
#include "vexo/src/media/touch.h"

#include <QPainter>

namespace vexo {
namespace {

constexpr int kBarInsetX = 8;
constexpr int kBarInsetY = 4;
constexpr int kButtonSide = 44;
constexpr double kTitleChevron = 14;
constexpr double kTitleGap = 4;

QFont titleFont() {
    return fontOf(17, 600);
}

} // namespace

// The back button's face: a circle of the surface colour with a chevron pointing back.
class AlbumsView::BackGlyph final : public QWidget {
public:
    explicit BackGlyph(QWidget* parent = nullptr) : QWidget(parent) {
        setFixedSize(kButtonSide, kButtonSide);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const MediaHost& host = MediaHost::current();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(host.surface());
        painter.drawEllipse(QRectF(rect()));
        paintChevron(painter, QRectF(rect()).center(), 18, host.textPrimary(), Qt::LeftArrow);
    }
};

AlbumsView::AlbumsView(AlbumChoice choice, Weak<SheetController> sheet,
                       std::function<void()> onBack, std::function<void(const XAlbum&)> onSelect,
                       QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("AlbumsView"));
    // Qt skips clearing the background for this widget, so paintEvent has to fill the whole
    // rectangle first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    _back = new Touch(new BackGlyph, this);
    _back->setObjectName(QStringLiteral("AlbumsBack"));
    // onBack is copied here and again for the reader's press below, so it must not be moved.
    _back->setOnTap(onBack);
    _back->setGeometry(kBarInsetX, kBarInsetY, kButtonSide, kButtonSide);
    coverForReader(*_back,
                   {.name = [] { return MediaHost::current().controlName(MediaControl::back); },
                    .press = onBack});
    // The title names the screen for the reader; it does nothing.
    _titleSpot = new ReaderSpot(
        {.role = QAccessible::StaticText, .name = [] { return MediaHost::current().albums(); }},
        this);
    _list = new AlbumList(std::move(choice), std::move(sheet), std::move(onSelect), this);
}

QRectF AlbumsView::titleRect() const {
    const double text = QFontMetricsF(titleFont()).horizontalAdvance(MediaHost::current().albums());
    // Side padding, text, gap, chevron, padding: a text 60 wide gives 12 + 60 + 4 + 14 + 12 = 102,
    // and a view 390 wide puts its left edge at 144.
    const double width = 12 + text + kTitleGap + kTitleChevron + 12;
    return {(this->width() - width) / 2, double(kBarInsetY), width, double(kButtonSide)};
}

void AlbumsView::resizeEvent(QResizeEvent*) {
    // A view shorter than the bar gives the list height 0: 40 - 52 would be -12.
    _list->setGeometry(0, kTopBarHeight, width(), std::max(0, height() - kTopBarHeight));
    placeSpot(_titleSpot, titleRect());
}

void AlbumsView::paintEvent(QPaintEvent*) {
    const MediaHost& host = MediaHost::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), host.scaffold());
    // Takes the padding off again, leaving text, gap and chevron. The chevron's centre then lies 7
    // in from the right edge, which keeps the gap of 4 after the text.
    const QRectF title = titleRect().adjusted(12, 0, -12, 0);
    painter.setFont(titleFont());
    painter.setPen(host.textPrimary());
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter, host.albums());
    paintChevron(painter, QPointF(title.right() - kTitleChevron / 2, title.center().y()),
                 kTitleChevron, host.textPrimary(), Qt::UpArrow);
}

} // namespace vexo
