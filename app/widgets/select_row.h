#pragma once

#include "app/widgets/avatar.h"
#include "app/widgets/pressable.h"
#include "app/widgets/settings_rows.h"
#include "app/widgets/text_block.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace tovik {

class CheckCircle;

// A row to pick a person: the avatar, the name (plain text) with an optional trailing part, and
// a check circle showing whether it is picked.
class SelectRow final : public Pressable, public CardRow {
    Q_OBJECT

public:
    SelectRow(TovikAvatar* avatar, QString title, QWidget* trailing, bool selected,
              std::function<void()> onTap, std::optional<double> horizontalPadding = std::nullopt,
              bool instant = false, QWidget* parent = nullptr);
    ~SelectRow() override;

    static constexpr double kMinHeight = 56;

    CheckCircle& checkCircle() const { return *_check; }
    void setCardEdges(CardEdges edges) override;
    CardEdges cardEdges() const override { return _edges; }

protected:
    QSizeF visualSizeHint() const override;
    QSizeF visualMinimumSize() const override;
    void paintContent(QPainter& painter, const QRectF& visual) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    TextBlock _title;
    double _padding;
    CardEdges _edges;
    QPointer<TovikAvatar> _avatar;
    QPointer<QWidget> _trailing;
    QPointer<CheckCircle> _check;
};

} // namespace tovik
