/*
 * Paints three widgets of the share window by hand: the list of chats, the strip of shared files
 * and the list of send jobs. The chat list takes its rows from the model in refresh(), lays one
 * focusable spot for screen readers and keys over each row in view, and passes clicks and presses
 * back to the model's toggle(). The strip and the job list are given their data by setters that
 * skip unchanged input. Avatars and thumbnails are decoded by detached coroutines that store the
 * result and ask for a repaint, so painting never waits and shows a fallback meanwhile. Those
 * coroutines can outlive their widget, so they check for it after each wait.
 */
#include "app/share/share_rows.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_text.h"
#include "app/l10n/current_l10n.h"
#include "app/widgets/image_providers.h"
#include "app/widgets/kit_accessibility.h"
#include "vexo/src/anim/scroll_view.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/media/reader_node.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace tovik {
namespace {

constexpr double kRowInset = 16;
constexpr double kGlyph = 18;
constexpr double kChipGap = 8;
constexpr double kChipRadius = 8;
constexpr double kRingStroke = 2;

// The first character (a whole grapheme) of a title, for an avatar without a picture.
QString initialOf(const QString& title) {
    // A title of nothing but spaces trims to an empty string, which has no boundary after 0, and
    // gives "?". The boundary is counted in the trimmed title, so the cut below has to be made in
    // the trimmed title too.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, title.trimmed());
    const qsizetype end = graphemes.toNextBoundary();
    return end > 0 ? title.trimmed().left(end).toUpper() : QStringLiteral("?");
}

// The picture of a file that other people made (an avatar, a shared photo), decoded off the UI
// thread by the safe decoder at the size that covers a square of `side` logical pixels: a format
// other than JPEG, PNG, GIF or WebP, or a picture too large to decode, gives a null pixmap and
// the row shows its fallback.
QCoro::Task<QPixmap> coverDecoded(QString path, double side, double ratio) {
    // Physical pixels, rounded up so that the picture is never short of a pixel: a side of 45 at a
    // ratio of 1.25 is 56.25 and asks for 57.
    const int pixels = static_cast<int>(std::ceil(side * ratio));
    QImage image;
    // The callers await this without a try of their own, so a failed decoding has to end here as a
    // null pixmap, which they can test for.
    try {
        auto decoding =
            decodeFileOffThread(std::move(path), ImageDecodeRequest{QSize(pixels, pixels), {}});
        image = co_await std::move(decoding);
    } catch (const std::exception&) {
        co_return QPixmap();
    }
    // A QPixmap may only be made on the UI thread, so the conversion waits until the decoding is
    // over and relies on the coroutine resuming there.
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    // Lets deviceIndependentSize() report logical pixels, which paintCoverRounded() scales by.
    pixmap.setDevicePixelRatio(ratio);
    co_return pixmap;
}

// Fills the box without distorting the picture: the larger of the two scales is used and the clip
// cuts off what sticks out. A picture of 80 by 40 in a box of 40 by 40 has scales 0.5 and 1, is
// drawn at 80 by 40 around the centre, and loses 20 at each side. The pixmap must not be null,
// because its size is the divisor; both callers test that first.
void paintCoverRounded(QPainter& painter, const QPixmap& pixmap, const QRectF& box, double radius) {
    QPainterPath clip;
    clip.addRoundedRect(box, radius, radius);
    painter.save();
    painter.setClipPath(clip);
    const QSizeF size = pixmap.deviceIndependentSize();
    const double scale = std::max(box.width() / size.width(), box.height() / size.height());
    const QSizeF drawn = size * scale;
    // The target is in logical pixels but the source rectangle is in the pixmap's own pixels,
    // hence size() here and not the device independent size.
    painter.drawPixmap(QRectF(box.center() - QPointF(drawn.width(), drawn.height()) / 2, drawn),
                       pixmap, QRectF(QPointF(), pixmap.size()));
    painter.restore();
}

// Draws the text shortened with an ellipsis when it is wider than the box. The font has to be set
// before the metrics are read, since they measure with the painter's current font. The painter
// keeps the new font and pen afterwards, so callers set their own pen before drawing lines.
void paintText(QPainter& painter, const QRectF& box, const QString& text, const TextStyle& style,
               const QColor& color, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    painter.setFont(style.font());
    painter.setPen(color);
    const QString fitted =
        painter.fontMetrics().elidedText(text, Qt::ElideRight, static_cast<int>(box.width()));
    painter.drawText(box, static_cast<int>(align), fitted);
}

} // namespace

// ---- chats ----

ShareChatList::ShareChatList(SharePickerModel& model, QWidget* parent)
    : QWidget(parent), _model(model) {
    setObjectName(QStringLiteral("ShareChatList"));
    setCursor(Qt::PointingHandCursor);
    setAccessibleRole(*this, QAccessible::List);
    refresh();
}

// The order matters: placeSpots() needs the new rows to know what is in view, and
// announceChanges() walks the spots that placeSpots() may just have added.
void ShareChatList::refresh() {
    _rows = _model.visibleDialogs();
    updateGeometry();
    placeSpots();
    announceChanges();
    update();
}

// Tells a screen reader what changed on each row since the last refresh, by comparing the row with
// what _told holds for it. If row 0 went from an unchosen chat to a different, chosen one, both a
// name change and a state change are sent.
void ShareChatList::announceChanges() {
    for (std::size_t row = 0; row < _spots.size(); ++row) {
        const ShareDialog* dialog = row < _rows.size() ? &_rows[row] : nullptr;
        // A row past the end of a shortened list counts as an empty id that is not chosen.
        const RowTold now{dialog ? dialog->dialogId : QString(),
                          dialog && _model.isSelected(dialog->dialogId)};
        if (row >= _told.size()) {
            // A row that just came into view is read whole as it shows.
            _told.push_back(now);
            continue;
        }
        // Recorded before the test below, so a change that happened while the row was hidden or no
        // reader was active is not announced late.
        const RowTold before = std::exchange(_told[row], now);
        vexo::ReaderSpot* spot = _spots[row];
        if (!QAccessible::isActive() || !spot->isVisible()) {
            continue;
        }
        if (now.dialogId != before.dialogId) {
            // A search put another chat on this row.
            QAccessibleEvent renamed(spot, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&renamed);
        }
        if (now.checked != before.checked) {
            // The chat was chosen or let go, by a click or a key.
            QAccessible::State checked;
            // The flag says which state changed, not its new value, so it is set when a chat is
            // let go as well. The reader gets the value from the spot's own checked callback.
            checked.checked = true;
            QAccessibleStateChangeEvent changed(spot, checked);
            QAccessible::updateAccessibility(&changed);
        }
    }
}

// placeSpots() rebuilds the whole tab chain from these neighbours on every run, so this need not
// be called again when spots are added.
void ShareChatList::setTabNeighbours(QWidget* before, std::vector<QWidget*> after) {
    _tabBefore = before;
    _tabAfter.assign(after.begin(), after.end());
    placeSpots();
}

// The callbacks hold the row number instead of a chat and look it up in _rows each time. One spot
// therefore serves whatever chat lands on its row, and a spot beyond the end of the list reads as
// an empty, unchecked row that does nothing when pressed.
vexo::ReaderSpot* ShareChatList::makeSpot(std::size_t row) {
    // A row reads as its chat and whether it is chosen; pressing it chooses it or lets it go.
    const auto dialogOf = [this, row]() -> const ShareDialog* {
        return row < _rows.size() ? &_rows[row] : nullptr;
    };
    auto* spot = new vexo::ReaderSpot({.role = QAccessible::CheckBox,
                                       .name =
                                           [dialogOf] {
                                               const ShareDialog* dialog = dialogOf();
                                               return dialog ? dialog->title : QString();
                                           },
                                       .checked =
                                           [this, dialogOf] {
                                               const ShareDialog* dialog = dialogOf();
                                               return dialog && _model.isSelected(dialog->dialogId);
                                           },
                                       .press =
                                           [this, dialogOf] {
                                               if (const ShareDialog* dialog = dialogOf()) {
                                                   // A copy, so the id stays valid if toggling leads to
                                                   // _rows being replaced.
                                                   const QString id = dialog->dialogId;
                                                   _model.toggle(id);
                                               }
                                           },
                                       .tabStop = false},
                                      this);
    spot->setObjectName(QStringLiteral("ShareChatRow"));
    // Lets eventFilter() notice when the spot takes the focus.
    spot->installEventFilter(this);
    return spot;
}

// Gives null for a row without a spot and for one whose spot is hidden. isVisible() also requires
// the parents to be shown, so no spot is found while the window is hidden.
vexo::ReaderSpot* ShareChatList::rowSpot(int row) const {
    return row >= 0 && row < static_cast<int>(_spots.size()) &&
                   _spots[std::size_t(row)]->isVisible()
               ? _spots[std::size_t(row)]
               : nullptr;
}

// A spot's index is its row number. The result is -1 when the focus is on none of the spots.
int ShareChatList::focusedRow() const {
    for (std::size_t i = 0; i < _spots.size(); ++i) {
        if (_spots[i]->hasFocus()) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Lays the spots over the rows in view and renews the tab order. With rows 60 high and a view from
// 90 to 290, rows 1 to 4 are in view, and the spot of row 1 covers only 90 to 120. Call it
// whenever the rows, the size or the scroll offset change.
void ShareChatList::placeSpots() {
    // What of the list its scroll view shows, in the list's coordinates.
    QRectF view = rect();
    if (QWidget* scroller = parentWidget()) {
        // When the list is scrolled up by 90, its scroll view's corner lies at y 90 in the list's
        // coordinates.
        view = QRectF(QPointF(mapFrom(scroller, QPoint(0, 0))), QSizeF(scroller->size()))
                   .intersected(QRectF(rect()));
    }
    const int rows = static_cast<int>(_rows.size());
    // With an empty view, first is past the end and last is -1, so the loop finds no row in view.
    const int first = view.isEmpty() ? rows : std::max(0, rowAt(view.top()));
    // The bottom of a QRectF is the edge just past the view. Without the minus one, a view from 0
    // to 120 over rows 60 high would count row 2, of which nothing shows.
    const int last = view.isEmpty() ? -1 : std::min(rows - 1, rowAt(view.bottom() - 1));
    std::vector<QWidget*> shown;
    QWidget* preferred = nullptr;
    // Spots are kept and reused, so the loop also covers those past the last row in view, to give
    // them an empty rectangle. With 3 spots and a last row of 4 it runs over 5 rows and makes 2
    // new spots.
    const int spots = std::max(static_cast<int>(_spots.size()), last + 1);
    for (int row = 0; row < spots; ++row) {
        if (row >= static_cast<int>(_spots.size())) {
            _spots.push_back(makeSpot(std::size_t(row)));
        }
        vexo::ReaderSpot* spot = _spots[std::size_t(row)];
        const bool inView = row >= first && row <= last;
        vexo::placeSpot(spot,
                        inView ? QRectF(0, row * kRowHeight, width(), kRowHeight).intersected(view)
                               : QRectF());
        if (inView) {
            shown.push_back(spot);
            if (!preferred && _model.isSelected(_rows[std::size_t(row)].dialogId)) {
                preferred = spot;
            }
        }
    }
    // Passes on the first chosen row in view, or else the first row in view, or null when there is
    // none.
    keepTabStop(shown, preferred ? preferred : (shown.empty() ? nullptr : shown.front()));
    // Tab comes to the list after the search and leaves it for the caption.
    QWidget* previous = _tabBefore;
    // setTabOrder() puts its second widget right after its first, so the chain is linked from
    // front to back. Spots out of view are linked too, which keeps them in row order for when they
    // show.
    for (vexo::ReaderSpot* spot : _spots) {
        if (previous) {
            setTabOrder(previous, spot);
        }
        previous = spot;
    }
    // A null neighbour breaks the chain on both sides: with A, null and B, the last spot is linked
    // to A, but nothing is linked to B.
    for (QWidget* next : _tabAfter) {
        if (previous && next) {
            setTabOrder(previous, next);
        }
        previous = next;
    }
}

// Scrolls just far enough to show the row whole, then focuses its spot. With rows 60 high in a
// view of 200 at offset 0, row 3 ends at 240, so the offset becomes 40. A row that is already
// whole in view causes no scrolling.
void ShareChatList::focusRow(int row) {
    const int rows = static_cast<int>(_rows.size());
    // Must come before the clamp, whose upper bound would be -1 for an empty list and so lie below
    // the lower one.
    if (rows == 0) {
        return;
    }
    row = std::clamp(row, 0, rows - 1);
    if (auto* scroller = dynamic_cast<vexo::ScrollView*>(parentWidget())) {
        vexo::ScrollPosition& position = scroller->position();
        const double top = row * kRowHeight;
        const double bottom = top + kRowHeight;
        double target = position.pixels();
        if (top < target) {
            target = top;
        } else if (bottom > target + scroller->height()) {
            target = bottom - scroller->height();
        }
        if (target != position.pixels()) {
            position.jumpTo(
                std::clamp(target, position.minScrollExtent(), position.maxScrollExtent()));
            // placeSpots() measures where the list lies in its scroll view, so the new offset has
            // to be laid out first. Otherwise the row would still count as out of view and
            // rowSpot() would find nothing to focus.
            scroller->relayout();
        }
    }
    placeSpots();
    if (vexo::ReaderSpot* spot = rowSpot(row)) {
        spot->setFocus(Qt::TabFocusReason);
    }
}

// The keys come from the focused spot: Qt hands a key press that a child ignores to its parent.
// Moving past either end stays on the end row, because focusRow() clamps.
void ShareChatList::keyPressEvent(QKeyEvent* event) {
    const int row = focusedRow();
    if (row < 0 || event->modifiers() != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Up:
        focusRow(row - 1);
        return;
    case Qt::Key_Down:
        focusRow(row + 1);
        return;
    case Qt::Key_Home:
        focusRow(0);
        return;
    case Qt::Key_End:
        focusRow(static_cast<int>(_rows.size()) - 1);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void ShareChatList::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    placeSpots(); // scrolled
}

// The spots are as wide as the list and are cut to its rectangle, so both have to be worked out
// again.
void ShareChatList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeSpots();
}

// Makes whichever row takes the focus the tab stop among the rows in view, however the focus got
// there. It only watches, so the event still reaches the spot.
bool ShareChatList::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        if (auto* spot = dynamic_cast<vexo::ReaderSpot*>(watched)) {
            std::vector<QWidget*> shown;
            for (vexo::ReaderSpot* other : _spots) {
                if (other->isVisible()) {
                    shown.push_back(other);
                }
            }
            takeTabStop(*spot, shown);
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The height is the exact sum of the rows, which is what rowAt() and the painting count on; the
// width is only a wish.
QSize ShareChatList::sizeHint() const {
    return {320, static_cast<int>(kRowHeight * static_cast<double>(_rows.size()))};
}

// With rows 60 high, y 130 is row 2. The result is -1 above the list and below its last row, so
// callers must test it before using it as an index.
int ShareChatList::rowAt(double y) const {
    const int row = static_cast<int>(std::floor(y / kRowHeight));
    return y >= 0 && row < static_cast<int>(_rows.size()) ? row : -1;
}

// Unlike avatarOf(), this starts no decoding. No value means that the picture is not finished,
// while a null pixmap means that decoding it failed.
std::optional<QPixmap> ShareChatList::decodedAvatar(const QString& path) const {
    const auto found = _avatars.constFind(path);
    return found == _avatars.constEnd() ? std::nullopt : std::optional(*found);
}

// Called while painting, so it returns at once. The first call for a path starts the decoding and
// gives a null pixmap, and the repaint after decoding finds the picture in _avatars. A failure is
// stored there as a null pixmap too, so a bad file is not decoded again at every repaint.
QPixmap ShareChatList::avatarOf(const ShareDialog& dialog) {
    if (!dialog.avatarPath) {
        return {};
    }
    if (const auto found = _avatars.constFind(*dialog.avatarPath); found != _avatars.constEnd()) {
        return *found;
    }
    if (!_decoding.contains(*dialog.avatarPath)) {
        // Marked before the task starts, because the task removes the mark when it is done. Until
        // then, further repaints and other rows with the same path start no second decoding.
        _decoding.insert(*dialog.avatarPath);
        vexo::detach(decodeAvatar(*dialog.avatarPath));
    }
    return {};
}

// Takes the path by value, because the dialog it came from may be gone before the decoding ends.
QCoro::Task<void> ShareChatList::decodeAvatar(QString path) {
    const auto self = vexo::weak(this);
    // The path is copied here and not moved, since it is still needed below as the key.
    auto decoding = coverDecoded(path, kAvatarSide, devicePixelRatioF());
    QPixmap pixmap = co_await std::move(decoding);
    // The list may have been destroyed during the wait, so no member may be touched before this
    // test.
    if (!self) {
        co_return;
    }
    _decoding.remove(path);
    _avatars.insert(path, std::move(pixmap));
    update();
}

// Paints only the rows that meet the area to redraw. With rows 60 high and an area from 130 to
// 200, those are rows 2 and 3.
void ShareChatList::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Palette& palette = designColors().palette();
    const int first = std::max(0, rowAt(event->rect().top()));
    const double bottom = event->rect().bottom();
    for (int i = first; i < static_cast<int>(_rows.size()) && i * kRowHeight <= bottom; ++i) {
        const ShareDialog& dialog = _rows[static_cast<std::size_t>(i)];
        const double top = i * kRowHeight;
        const QRectF avatar(kRowInset, top + (kRowHeight - kAvatarSide) / 2, kAvatarSide,
                            kAvatarSide);
        if (const QPixmap picture = avatarOf(dialog); !picture.isNull()) {
            paintCoverRounded(painter, picture, avatar, kAvatarSide / 2);
        } else {
            // Shown both while the picture is being decoded and after that has failed. The colours
            // are picked by id, whereas the choice of chats goes by dialogId.
            const auto [fill, ink] = designColors().avatar(dialog.id, dialog.isBot);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawEllipse(avatar);
            paintText(painter, avatar, dialog.isBot ? QStringLiteral("✦") : initialOf(dialog.title),
                      designText().bodyStrong, ink, Qt::AlignCenter);
        }
        const double textLeft = avatar.right() + 12;
        // The space for the tick is kept on rows that are not chosen too, so a title does not
        // change its width when its chat is chosen. In a list 320 wide the tick starts at 286 and
        // the title ends at 278.
        const double checkLeft = width() - kRowInset - kGlyph;
        // Titles are other people's words: painted as plain text, never interpreted.
        paintText(painter, QRectF(textLeft, top, checkLeft - 8 - textLeft, kRowHeight),
                  dialog.title, designText().rowTitle, palette.textPrimary);
        if (_model.isSelected(dialog.dialogId)) {
            icons().paint(painter, DesignIcons::selected,
                          QRectF(checkLeft, top + (kRowHeight - kGlyph) / 2, kGlyph, kGlyph),
                          palette.brand);
        }
        painter.setPen(palette.divider);
        // Half a pixel up, the one-pixel line falls on the last pixel line of the row and is not
        // smeared over two by antialiasing.
        painter.drawLine(QPointF(textLeft, top + kRowHeight - 0.5),
                         QPointF(width(), top + kRowHeight - 0.5));
    }
}

void ShareChatList::mouseReleaseEvent(QMouseEvent* event) {
    const int row = rowAt(event->position().y());
    if (event->button() == Qt::LeftButton && row >= 0) {
        _model.toggle(_rows[static_cast<std::size_t>(row)].dialogId);
    }
}

// ---- the shared files ----

ShareItemStrip::ShareItemStrip(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ShareItemStrip"));
}

// The same paths in the same order count as no change and keep the thumbnails already decoded.
// Anything else starts over with empty thumbnails and a new generation.
void ShareItemStrip::setItems(const std::vector<ShareSendItem>& items) {
    const auto samePath = [](const ShareSendItem& a, const ShareSendItem& b) {
        return a.file.path == b.file.path;
    };
    if (std::equal(items.begin(), items.end(), _items.begin(), _items.end(), samePath)) {
        return;
    }
    _items = items;
    // One slot for each item at the same index; a null pixmap stands for not decoded.
    _thumbnails.assign(_items.size(), QPixmap());
    ++_generation;
    // Tasks of the old list leave without counting down, so the count has to start afresh. If two
    // files are being decoded when a list with one image arrives, the count goes from 2 to 0 to 1,
    // and only the new task brings it back to 0.
    _decoding = 0;
    for (std::size_t i = 0; i < _items.size(); ++i) {
        if (_items[i].kind == FileKind::image) {
            ++_decoding;
            vexo::detach(decodeThumbnail(i, _items[i].file.path, _generation));
        }
    }
    updateGeometry();
    update();
}

QCoro::Task<void> ShareItemStrip::decodeThumbnail(std::size_t index, QString path,
                                                  std::uint64_t generation) {
    const auto self = vexo::weak(this);
    auto decoding = coverDecoded(std::move(path), kChipSide, devicePixelRatioF());
    QPixmap pixmap = co_await std::move(decoding);
    // A newer list of files replaced the one this picture belongs to.
    if (!self || generation != _generation) {
        co_return;
    }
    --_decoding;
    _thumbnails[index] = std::move(pixmap);
    update();
}

QSize ShareItemStrip::sizeHint() const {
    // Each chip brings a gap and the last gap is taken off again. With chips 56 wide, three files
    // need 32 + 3 * 64 - 8 = 216.
    const double width =
        kRowInset * 2 + static_cast<double>(_items.size()) * (kChipSide + kChipGap) - kChipGap;
    return {static_cast<int>(width), static_cast<int>(kHeight)};
}

void ShareItemStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Palette& palette = designColors().palette();
    double left = kRowInset;
    // The position advances in the loop header, so the continue below still moves on to the next
    // chip.
    for (std::size_t i = 0; i < _items.size(); ++i, left += kChipSide + kChipGap) {
        const QRectF chip(left, (kHeight - kChipSide) / 2, kChipSide, kChipSide);
        if (!_thumbnails[i].isNull()) {
            paintCoverRounded(painter, _thumbnails[i], chip, kChipRadius);
            continue;
        }
        // An image gets this box with an icon until its thumbnail is ready, and keeps it if
        // decoding fails. Other kinds are not decoded, so they stay like this.
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette.fill);
        painter.drawRoundedRect(chip, kChipRadius, kChipRadius);
        const IconGlyph glyph = _items[i].kind == FileKind::image   ? IconGlyph{0xEB36}
                                : _items[i].kind == FileKind::video ? IconGlyph{0xEB7B}
                                                                    : IconGlyph{0xEB49};
        icons().paint(painter, glyph,
                      QRectF(chip.center() - QPointF(kGlyph, kGlyph) / 2, QSizeF(kGlyph, kGlyph)),
                      palette.textSecondary);
    }
}

// ---- the jobs ----

ShareJobList::ShareJobList(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ShareJobList"));
}

void ShareJobList::setRows(std::vector<ShareJobRow> rows) {
    // Equal rows cost neither a new layout nor a repaint, so this can be called at every progress
    // report.
    if (rows != _rows) {
        _rows = std::move(rows);
        updateGeometry();
        update();
    }
}

QSize ShareJobList::sizeHint() const {
    return {320, static_cast<int>(kRowHeight * static_cast<double>(_rows.size()))};
}

void ShareJobList::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Palette& palette = designColors().palette();
    const AppLocalizations& texts = l10n();
    for (std::size_t i = 0; i < _rows.size(); ++i) {
        const ShareJobRow& row = _rows[i];
        const double top = static_cast<double>(i) * kRowHeight;
        const double statusLeft = width() - kRowInset - kGlyph;
        // In a list 320 wide the status icon starts at 286, which leaves 286 - 12 - 16 = 258 for
        // the text.
        const double textWidth = statusLeft - 12 - kRowInset;
        paintText(painter, QRectF(kRowInset, top + 10, textWidth, 22),
                  texts.shareSendingTo(row.chatTitle), designText().rowTitle, palette.textPrimary);
        // An empty file name marks a job that sends text, which gets a general label instead.
        paintText(painter, QRectF(kRowInset, top + 32, textWidth, 18),
                  row.fileName.isEmpty() ? texts.shareTextItem() : row.fileName,
                  designText().footnote, palette.textSecondary);
        const QRectF status(statusLeft, top + (kRowHeight - kGlyph) / 2, kGlyph, kGlyph);
        switch (row.status) {
        case ShareJobStatus::queued:
            icons().paint(painter, IconGlyph{0xEB6E}, status, palette.textSecondary);
            break;
        case ShareJobStatus::uploading:
            // Without a progress figure there is no ring to draw, so the job keeps the icon of a
            // queued one.
            if (row.progress) {
                // The pen runs along the middle of its path, so the ring is drawn half a stroke
                // inside. That makes it 16 wide and keeps its edge within the 18 of the icon.
                const QRectF ring = status.adjusted(kRingStroke / 2, kRingStroke / 2,
                                                    -kRingStroke / 2, -kRingStroke / 2);
                painter.setBrush(Qt::NoBrush);
                painter.setPen(QPen(palette.fill, kRingStroke));
                painter.drawEllipse(ring);
                painter.setPen(QPen(palette.brand, kRingStroke, Qt::SolidLine, Qt::RoundCap));
                // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. The
                // arc starts at the top, and the minus sign makes it grow clockwise: a progress of
                // 0.25 gives -1440, a quarter turn that ends at three o'clock.
                painter.drawArc(ring, 90 * 16, static_cast<int>(-*row.progress * 360 * 16));
            } else {
                icons().paint(painter, IconGlyph{0xEB6E}, status, palette.textSecondary);
            }
            break;
        case ShareJobStatus::sending:
            icons().paint(painter, IconGlyph{0xEB4E}, status, palette.brand);
            break;
        case ShareJobStatus::sent:
            icons().paint(painter, IconGlyph{0xEB73}, status, palette.textSecondary);
            break;
        case ShareJobStatus::failed:
            icons().paint(painter, IconGlyph{0xEB59}, status, palette.danger);
            break;
        }
    }
}

} // namespace tovik
