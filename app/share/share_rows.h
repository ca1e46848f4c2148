#pragma once

// The painted lists of the share window: the chats to pick from, the strip of shared files and
// the rows of the send jobs. Each is one widget that paints its visible rows and answers a tap
// by row; none makes a widget per row.

#include "app/share/share_picker_model.h"
#include "vexo/src/async/weak.h"

#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace vexo {
class ReaderSpot;
}

namespace tovik {

// Pictures in these rows come from other people (avatars) or from files handed to the share:
// each is decoded off the UI thread by the decoder for pictures from others, at the size it is
// shown; until it arrives, and when it is refused, the row shows its fallback.
//
// The chats are rows to choose: a click chooses a chat or lets it go. For the keyboard and
// screen readers each row in view is a check box named by its chat: Tab stops at one of them
// (the last one the keys were on, else the first chosen, else the first), Up and Down move
// through the list (scrolling it), Home and End go to its ends, and Space or Enter chooses or
// lets go.
class ShareChatList final : public QWidget, public vexo::HasWeak {
public:
    static constexpr double kRowHeight = 56;
    static constexpr double kAvatarSide = 36;

    explicit ShareChatList(SharePickerModel& model, QWidget* parent = nullptr);

    // Takes the chats to show from the model.
    void refresh();
    QSize sizeHint() const override;
    // The row at `y` in this widget's coordinates; -1 outside every row.
    int rowAt(double y) const;
    const std::vector<ShareDialog>& rows() const { return _rows; }
    // The avatar decoded from `path`: none while it is being decoded or before a row showed it,
    // a null pixmap when it was refused.
    std::optional<QPixmap> decodedAvatar(const QString& path) const;
    // Where Tab comes from before the list, and where it goes after it, in order (the list's
    // reordering of the chain keeps them together behind its last row).
    void setTabNeighbours(QWidget* before, std::vector<QWidget*> after);
    // The row the keys are on; -1 when they are elsewhere.
    int focusedRow() const;
    // The keyboard's stop of row `row` while it is in view.
    vexo::ReaderSpot* rowSpot(int row) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPixmap avatarOf(const ShareDialog& dialog);
    QCoro::Task<void> decodeAvatar(QString path);
    vexo::ReaderSpot* makeSpot(std::size_t row);
    // Shows the spots of the rows in view and keeps one of them the tab stop.
    void placeSpots();
    // Scrolls `row` into view and gives it the keys.
    void focusRow(int row);
    // Tells a screen reader of the rows in view whose chat or check changed since it was last
    // told; rows that stayed as they were are not read out again.
    void announceChanges();

    // What a screen reader was last told of a row: its chat and whether it is chosen.
    struct RowTold {
        QString dialogId;
        bool checked = false;
    };

    SharePickerModel& _model;
    std::vector<ShareDialog> _rows;
    QHash<QString, QPixmap> _avatars;      // decoded cached avatars, by path (null: refused)
    QSet<QString> _decoding;               // paths on their way
    std::vector<vexo::ReaderSpot*> _spots; // one per row that has been in view, by row
    std::vector<RowTold> _told;            // by row, as `_spots`
    QPointer<QWidget> _tabBefore;
    std::vector<QPointer<QWidget>> _tabAfter;
};

class ShareItemStrip final : public QWidget, public vexo::HasWeak {
public:
    static constexpr double kHeight = 64;
    static constexpr double kChipSide = 44;

    explicit ShareItemStrip(QWidget* parent = nullptr);
    // The shared files in payload order; their pictures decode again only when the files change.
    void setItems(const std::vector<ShareSendItem>& items);
    std::size_t count() const { return _items.size(); }
    // The picture of item `index`: null while it is being decoded, and where the file is no
    // image or was refused.
    const QPixmap& thumbnail(std::size_t index) const { return _thumbnails.at(index); }
    // Pictures of the current items still being decoded.
    int decoding() const { return _decoding; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<void> decodeThumbnail(std::size_t index, QString path, std::uint64_t generation);

    std::vector<ShareSendItem> _items;
    std::vector<QPixmap> _thumbnails; // null where the file is no image or does not decode
    std::uint64_t _generation = 0;    // of the current items
    int _decoding = 0;
};

class ShareJobList final : public QWidget {
public:
    static constexpr double kRowHeight = 60;

    explicit ShareJobList(QWidget* parent = nullptr);
    void setRows(std::vector<ShareJobRow> rows);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<ShareJobRow> _rows;
};

} // namespace tovik
