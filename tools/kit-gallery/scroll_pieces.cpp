// The moving parts: a sheet in the middle of a drag over a page, and the scroll-to-bottom button
// over a list, with and without unread messages.

#include "app/core/design/design_colors.h"
#include "app/core/design/design_text.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/current_l10n.h"
#include "app/widgets/desktop_scrollbar.h"
#include "app/widgets/scroll_to_max.h"
#include "app/widgets/text_block.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tools/kit-gallery/gallery.h"
#include "vexo/src/anim/scroll_view.h"
#include "vexo/src/navi/sheet.h"
#include "vexo/src/navi/sheet_controller.h"

#include <QPainter>
#include <QTest>
#include <QWindow>

#include <memory>

namespace tovik::gallery {
namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik::test;
using namespace std::chrono_literals;

// Rows of a list, painted: a thumbnail square and a caption.
class RowsContent final : public QWidget {
public:
    // The height is fixed from the row count, so 40 rows make 2240 and 30 rows make 1680. Both are
    // taller than the windows used here, which gives the scroll view something to scroll. The
    // width stays free.
    explicit RowsContent(int rows) : _rows(rows) { setFixedHeight(rows * kRow); }

    static constexpr int kRow = 56;

protected:
    // Paints by row number alone, with no widget per row, and reads the palette on each paint, so
    // the rows take the colours of the look in force.
    void paintEvent(QPaintEvent* event) override {
        const Palette& p = designColors().palette();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        TextBlock caption;
        caption.setStyle(designText().body);
        // Limits the work to rows the exposed area touches. An area from 100 to 299 gives first 1
        // and last 6, so rows 1 to 5 are drawn.
        const int first = std::max(0, event->rect().top() / kRow);
        // An exclusive end: the added one takes in the row that holds the bottom edge, and the
        // minimum stops at the last row.
        const int last = std::min(_rows, event->rect().bottom() / kRow + 1);
        for (int row = first; row < last; ++row) {
            const QRectF box(0, row * kRow, width(), kRow);
            painter.setPen(Qt::NoPen);
            painter.setBrush(p.fill);
            painter.drawRoundedRect(QRectF(16, box.top() + 8, 40, 40), 8, 8);
            caption.setText(QStringLiteral("%1 %2").arg(l10n().previewPhoto()).arg(row + 1));
            caption.paint(painter, QRectF(68, box.top() + 18, width() - 84, 22), p.textPrimary);
            // The divider starts at 68, where the caption starts, and so leaves the thumbnail
            // column free.
            painter.fillRect(QRectF(68, box.bottom() - 0.5, width() - 68, 0.5), p.divider);
        }
    }

private:
    int _rows;
};

// A page with a list on it, as the backdrop of the pictures.
QWidget* backdrop(QWidget* parent, QSize size) {
    auto* list = new vexo::ScrollView(parent);
    list->setContent(new RowsContent(40));
    list->setGeometry(QRect(QPoint(), size));
    QPalette page = list->palette();
    page.setColor(QPalette::Window, designColors().palette().scaffold);
    list->setPalette(page);
    list->setAutoFillBackground(true);
    return list;
}

// The controller joins the two halves: it supplies the list's physics, is attached to that list,
// and is then given to the sheet that holds it. The mouse events go to the window, as real ones
// do, and find the list from there.
QImage sheetMidDrag(test::FakeTime& time) {
    const Palette& p = designColors().palette();
    auto controller = std::make_shared<vexo::SheetController>();
    QWidget window;
    window.resize(420, 720);
    backdrop(&window, window.size());
    auto* list = new vexo::ScrollView(nullptr, nullptr, controller->physics());
    list->setContent(new RowsContent(30));
    controller->attach(*list);
    auto* sheet = new vexo::Sheet(
        list, controller,
        {.barrierColor = [&p] { return p.scrim; }, .backgroundColor = [&p] { return p.surface; }},
        &window);
    sheet->setGeometry(window.rect());
    new DesktopScrollbar(*list);
    showActive(window);
    runFrames(time, 400ms); // risen to its collapsed place
    // Read only now because a widget has no window handle until its native window exists, which
    // showing it brings about.
    QWindow* handle = window.windowHandle();
    QPoint at(210, 330);
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, at);
    for (int i = 0; i < 12; ++i) { // up by 180, still held
        // The clock moves with each step, so the drag reads as a motion of 15 per 16 ms and not as
        // a single jump. The pointer ends at 330 - 180 = 150.
        time.advance(16ms);
        at += QPoint(0, -15);
        QTest::mouseMove(handle, at);
    }
    time.frame();
    // Grabbed before the release, since letting go would end the drag. The release and the second
    // after it let the sheet come to rest before the window is destroyed.
    QImage picture = grabImage(window);
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, at);
    runFrames(time, 1000ms);
    return picture;
}

// A list that stays away from its end: it reports that it is not at the maximum, sends no change
// and ignores the request to scroll. What the button learns from it is therefore the same in each
// cell.
class StillStream final : public ScrollToMaxTarget {
public:
    bool anchoredAtMax() const override { return false; }
    vexo::Emitter& anchorChanges() override { return _changes; }
    void scrollToMax() override {}

private:
    vexo::PublicEmitter _changes;
};

// Draws one cell per look side by side. Four cells of 220 make an image 880 wide; below the 140 of
// the cell, another 40 holds two caption lines.
QImage scrollToMaxStrip(test::FakeTime& time) {
    const Palette& p = designColors().palette();
    struct Look {
        int unread;
        bool hovered;
    };
    const Look looks[] = {{0, false}, {7, false}, {120, false}, {3, true}};
    constexpr int kCell = 220;
    constexpr int kCellHeight = 140;
    QImage image(kCell * static_cast<int>(std::size(looks)), kCellHeight + 40,
                 QImage::Format_ARGB32);
    image.fill(p.scaffold);
    QPainter painter(&image);
    TextBlock caption;
    caption.setStyle(designText().caption);
    caption.setAlignment(Qt::AlignHCenter);
    StillStream stream;
    for (std::size_t i = 0; i < std::size(looks); ++i) {
        QWidget cell;
        cell.resize(kCell, kCellHeight);
        backdrop(&cell, cell.size());
        vexo::ValueEmitter<int> unread(looks[i].unread);
        auto* button = new ScrollToMax(stream, unread, &cell);
        const QSize size = button->sizeHint();
        // Centred across the cell, 16 above its bottom edge.
        button->setGeometry(
            QRect(QPoint((kCell - size.width()) / 2, kCellHeight - size.height() - 16), size));
        showActive(cell);
        // The hover comes before the frames run, so its effect has 200 ms to play before the grab.
        if (looks[i].hovered) {
            hover(button->fab().button());
        }
        runFrames(time, 200ms);
        painter.drawImage(QPoint(static_cast<int>(i) * kCell, 0), grabImage(cell));
        const QString name = looks[i].hovered ? QStringLiteral("hovered")
                                              : QStringLiteral("unread %1").arg(looks[i].unread);
        caption.setText(name);
        caption.paint(painter, QRectF(static_cast<double>(i) * kCell, kCellHeight + 4, kCell, 16),
                      p.textSecondary);
        // The second line spells out the tooltip, read from the button itself. It has to be
        // painted within this pass, as the button goes with its cell.
        caption.setText(button->fab().button().tooltipText());
        caption.paint(painter, QRectF(static_cast<double>(i) * kCell, kCellHeight + 20, kCell, 16),
                      p.textMuted);
    }
    return image;
}

} // namespace TOVIK_UNITY_ID
} // namespace

// Both pictures are made inside the callback because their colours are read while they are drawn.
void writeScrollPieces(Gallery& gallery) {
    using namespace TOVIK_UNITY_ID;
    forEachLook([&](const PictureLook& look) {
        gallery.save(QStringLiteral("kit-sheet-mid-drag-%1").arg(look.suffix),
                     sheetMidDrag(gallery.time()));
        gallery.save(QStringLiteral("kit-scroll-to-bottom-%1").arg(look.suffix),
                     scrollToMaxStrip(gallery.time()));
    });
}

} // namespace tovik::gallery
