/*
 * Shows albums as rows painted inside a scroll view and turns clicks, keyboard focus and screen
 * reader presses into a choice. Pointer phases arrive from the scroll view in global coordinates,
 * are mapped to a row and end in `select`, which a spot's press calls directly. Painting, hit
 * testing, spot placement and scrolling to the focused row share one geometry, `rowBox` and its
 * constants, so they have to change together. The scroll view is attached to the sheet at the end
 * of construction and detached in the destructor.
 */
#include "vexo/src/media/picker/album_list.h"

#include "vexo/src/anim/scroll_view.h"
#include "vexo/src/media/media_host.h"
#include "vexo/src/media/picker/picker_glyphs.h"
#include "vexo/src/media/reader_node.h"
#include "vexo/src/media/touch.h"
#include "vexo/src/navi/sheet_controller.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace vexo {
namespace {

// How far a pointer may move and still click its row.
constexpr double kClickSlop = 8;
constexpr double kSquare = 56;
constexpr double kRowInsetX = 12;
constexpr double kRowInsetY = 4;
constexpr double kGap = 12;
constexpr double kCheckSize = 20;

QString countText(const XAlbum& album) {
    return QString::number(album.count);
}

} // namespace

// The scroll view's content: the rows, painted where they are exposed. Pointers pass through
// it to the scroll view, which reports them to the list.
class AlbumList::Rows final : public QWidget {
public:
    explicit Rows(AlbumList& list) : _list(list) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Room for the rows and both insets: three albums need 3 × 64 + 2 × 4 = 200. The list's
        // `_choice` must be filled before this runs.
        setMinimumHeight(int(list._choice.albums.size()) * kRowHeight + 2 * kInset);
    }

    // Row `index` in the content's coordinates.
    static QRectF rowBox(int index, double width) {
        return {0, kInset + double(index) * kRowHeight, width, double(kRowHeight)};
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const auto& albums = _list._choice.albums;
        // Skips the rows above the exposed area: an exposed top of 200 gives (200 - 4) / 64 = 3,
        // and row 3 spans 196 to 260. The lower bound keeps the index from going negative.
        const int first = std::max(0, int((event->rect().top() - kInset) / kRowHeight));
        for (int index = first; index < int(albums.size()); ++index) {
            const QRectF box = rowBox(index, width());
            if (box.top() > event->rect().bottom()) {
                break;
            }
            // Opacity stays set on the painter, so each row sets its own; otherwise a dimmed row
            // would dim those painted after it.
            painter.setOpacity(_list.rowOpacity(index));
            paintRow(painter, albums[std::size_t(index)], box);
        }
    }

private:
    void paintRow(QPainter& painter, const XAlbum& album, const QRectF& box) const {
        const MediaHost& host = MediaHost::current();
        const QRectF row = box.adjusted(kRowInsetX, kRowInsetY, -kRowInsetX, -kRowInsetY);
        const QRectF square(row.left(), row.center().y() - kSquare / 2, kSquare, kSquare);
        painter.setPen(Qt::NoPen);
        painter.setBrush(host.fill());
        painter.drawRoundedRect(square, 8, 8);
        const bool listed = _list._choice.lists(album);
        const double textLeft = square.right() + kGap;
        // A listed row gives up 20 + 12 = 32 at its end, so a long name is cut before it reaches
        // the check mark.
        const double textRight = listed ? row.right() - kCheckSize - kGap : row.right();
        const QFont nameFont = fontOf(15, 500);
        const QFont countFont = fontOf(13, 400);
        const QFontMetricsF nameMetrics(nameFont);
        const QFontMetricsF countMetrics(countFont);
        // The name and, 2 below it, the count: a column centred on the row.
        const double columnHeight = nameMetrics.height() + 2 + countMetrics.height();
        const QRectF name(textLeft, row.center().y() - columnHeight / 2,
                          std::max(0.0, textRight - textLeft), nameMetrics.height());
        painter.setFont(nameFont);
        painter.setPen(host.textPrimary());
        painter.drawText(name, Qt::AlignLeft | Qt::AlignVCenter,
                         nameMetrics.elidedText(album.name, Qt::ElideRight, name.width()));
        painter.setFont(countFont);
        painter.setPen(host.textSecondary());
        painter.drawText(
            QRectF(name.left(), name.bottom() + 2, name.width(), countMetrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter, countText(album));
        if (listed) {
            paintCheck(painter, QPointF(row.right() - kCheckSize / 2, row.center().y()), kCheckSize,
                       host.brand());
        }
    }

    AlbumList& _list;
};

AlbumList::AlbumList(AlbumChoice choice, Weak<SheetController> sheet,
                     std::function<void(const XAlbum&)> onSelect, QWidget* parent)
    : QWidget(parent)
    , _choice(std::move(choice))
    , _sheet(std::move(sheet))
    , _onSelect(std::move(onSelect))
    , _pressFade(Touch::kFade, 1.0) {
    setObjectName(QStringLiteral("AlbumList"));
    // Without a sheet to take physics from, the list scrolls with clamping physics.
    _scroller = new ScrollView(
        this, nullptr, _sheet ? _sheet->physics() : std::make_shared<ClampingScrollPhysics>());
    _scroller->setObjectName(QStringLiteral("AlbumListScroller"));
    _rows = new Rows(*this);
    _scroller->setContent(_rows);
    _pointer =
        _scroller->listenToPointer([this](ScrollView::PointerPhase phase, QPointF globalPosition) {
            pointer(int(phase), globalPosition);
        });
    _pressFade.addListener([this] { _rows->update(); });
    QWidget* previous = nullptr;
    for (int index = 0; index < int(_choice.albums.size()); ++index) {
        const XAlbum& album = _choice.albums[std::size_t(index)];
        // One choice among the albums: read as its name and count, checked when listed now.
        auto* spot = new ReaderSpot(
            {.role = QAccessible::RadioButton,
             .name = [album] { return album.name + QStringLiteral(", ") + countText(album); },
             .checked = [this, album] { return _choice.lists(album); },
             .press = [this, index] { select(index); }},
            _rows);
        // Placed with the width known now; `resizeEvent` places the spots again when it changes.
        placeSpot(spot, Rows::rowBox(index, width()));
        // Lets `eventFilter` see the spot gain focus and bring its row into sight.
        spot->installEventFilter(this);
        if (previous) {
            setTabOrder(previous, spot);
        }
        previous = spot;
        _spots.push_back(spot);
    }
    if (_sheet) {
        _sheet->attach(*_scroller);
    }
}

AlbumList::~AlbumList() {
    // Runs before the members and child widgets go: the pointer callback captures this list, and
    // `detach` needs the scroll view alive. The weak sheet may already be gone.
    _pointer();
    if (_sheet) {
        _sheet->detach(*_scroller);
    }
}

QRectF AlbumList::rowRect(int index) const {
    if (index < 0 || index >= int(_choice.albums.size())) {
        return {};
    }
    // Mapping through `_rows` includes the current scroll offset, so the result moves as the list
    // scrolls.
    return Rows::rowBox(index, width()).translated(_rows->mapTo(this, QPoint()));
}

double AlbumList::rowOpacity(int index) const {
    return index == _fadingRow ? _pressFade.value() : 1.0;
}

bool AlbumList::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        const auto spot = std::find(_spots.begin(), _spots.end(), watched);
        if (spot != _spots.end()) {
            reveal(int(spot - _spots.begin()));
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AlbumList::resizeEvent(QResizeEvent*) {
    _scroller->setGeometry(rect());
    for (std::size_t index = 0; index < _spots.size(); ++index) {
        placeSpot(_spots[index], Rows::rowBox(int(index), width()));
    }
}

int AlbumList::rowAt(QPointF globalPosition) const {
    const QPointF inRows = _rows->mapFromGlobal(globalPosition);
    // The space above the first row is refused here because the cast below truncates towards zero:
    // y = 1 would give -3 / 64 and so row 0. From there on, y = 67 is row 0 and y = 68 is row 1.
    if (inRows.x() < 0 || inRows.x() >= _rows->width() || inRows.y() < kInset) {
        return -1;
    }
    const int index = int((inRows.y() - kInset) / kRowHeight);
    return index < int(_choice.albums.size()) ? index : -1;
}

void AlbumList::pointer(int phase, QPointF globalPosition) {
    switch (ScrollView::PointerPhase(phase)) {
    case ScrollView::PointerPhase::down: {
        _pressedAt = globalPosition;
        const int row = rowAt(globalPosition);
        setPressed(row >= 0 ? std::optional(row) : std::nullopt);
        break;
    }
    case ScrollView::PointerPhase::move:
        // A drag, not a click: the row lets go.
        if (_pressedRow && (globalPosition - _pressedAt).manhattanLength() >= kClickSlop) {
            setPressed(std::nullopt);
        }
        break;
    case ScrollView::PointerPhase::up: {
        // Copied first, since letting go of the row clears `_pressedRow`.
        const std::optional<int> pressed = _pressedRow;
        setPressed(std::nullopt);
        // Distance is the sum of both axes: 4 across and 3 down is 7 and still clicks, 5 and 3 is
        // 8 and does not. The pointer must also come up over the row it pressed, as a short move
        // can cross a row's edge.
        if (pressed && (globalPosition - _pressedAt).manhattanLength() < kClickSlop &&
            rowAt(globalPosition) == *pressed) {
            select(*pressed);
        }
        break;
    }
    case ScrollView::PointerPhase::cancel:
        setPressed(std::nullopt);
        break;
    }
}

void AlbumList::setPressed(std::optional<int> row) {
    _pressedRow = row;
    // On release `_fadingRow` keeps its row, so that row is the one seen fading back to full
    // opacity.
    if (row) {
        _fadingRow = *row;
    }
    _pressFade.animateTo(row ? kPressedOpacity : 1.0, Touch::kFade);
}

void AlbumList::select(int row) {
    if (row >= 0 && row < int(_choice.albums.size()) && _onSelect) {
        // A copy, because the callback may close the screen and destroy this list together with
        // `_choice`.
        const XAlbum album = _choice.albums[std::size_t(row)];
        _onSelect(album);
    }
}

void AlbumList::reveal(int index) {
    const QRectF row = Rows::rowBox(index, width());
    ScrollPosition& position = _scroller->position();
    const double top = position.pixels();
    const double viewport = height();
    // A row already whole in view leaves the target unchanged and nothing scrolls. With a viewport
    // of 300 at offset 0, row 5 spans 324 to 388, so the target is 388 + 4 - 300 = 92.
    double target = top;
    if (row.top() < top) {
        target = row.top() - kInset;
    } else if (row.bottom() > top + viewport) {
        target = row.bottom() + kInset - viewport;
    }
    // Keeps the added inset from scrolling past either end of the list.
    target = std::clamp(target, position.minScrollExtent(), position.maxScrollExtent());
    if (target != top) {
        position.jumpTo(target);
    }
}

} // namespace vexo
