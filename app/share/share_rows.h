#pragma once

// The painted lists of the share window: the chats to pick from, the strip of shared files and
// the rows of the send jobs. Each is one widget that paints its visible rows and answers a tap
// by row; none makes a widget per row.

#include "app/share/share_picker_model.h"

#include <QHash>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <vector>

namespace tovik {

class ShareChatList final : public QWidget {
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

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPixmap avatarOf(const ShareDialog& dialog);

    SharePickerModel& _model;
    std::vector<ShareDialog> _rows;
    QHash<QString, QPixmap> _avatars; // decoded cached avatars, by path
};

class ShareItemStrip final : public QWidget {
public:
    static constexpr double kHeight = 64;
    static constexpr double kChipSide = 44;

    explicit ShareItemStrip(QWidget* parent = nullptr);
    // The shared files in payload order; their pictures decode again only when the files change.
    void setItems(const std::vector<ShareSendItem>& items);
    std::size_t count() const { return _items.size(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<ShareSendItem> _items;
    std::vector<QPixmap> _thumbnails; // null where the file is no image or does not decode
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
