/*
 * Draws a row of tappable segments over a rounded fill and marks one as selected. A tap only
 * reports the segment's index; the highlight moves when the owner calls `select`, and before the
 * first such call no segment is marked. Each segment keeps its phrase and words it again when the
 * language changes.
 */
#include "app/pages/auth/segmented_tabs.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_text.h"
#include "app/l10n/current_l10n.h"
#include "app/widgets/pressable.h"
#include "app/widgets/text_block.h"
#include "vexo/src/ui/lifetime.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace tovik {

// One segment of the tab bar: the selected one is filled with the brand colour.
class SegmentedTabs::Segment final : public Pressable {
public:
    Segment(Phrase label, QWidget* parent)
        : Pressable(parent), _phrase(std::move(label)), _label(QString(), designText().caption) {
        _label.setWrap(false);
        _label.setAlignment(Qt::AlignHCenter);
        setShape(StadiumBorder{});
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        applyLabel();
        vexo::disposeBy(vexo::subscribe(currentLanguage(), [this] { applyLabel(); }),
                        vexo::lifetimeOf(*this));
    }
    void setOn(bool on) {
        _on = on;
        setSelected(on);
        update();
    }

protected:
    // The extra 24 leaves 12 on each side of the centred text: a label 50 wide asks for 74 by 36.
    QSizeF visualSizeHint() const override { return {_label.maxIntrinsicWidth() + 24, 36}; }
    QSizeF visualSizeIn(const QSizeF& size) const override { return size; }
    void paintBehind(QPainter& painter, const QRectF& visual) override {
        if (_on) {
            painter.fillPath(outerPath(shape(), visual), designColors().palette().brand);
        }
    }
    void paintContent(QPainter& painter, const QRectF& visual) override {
        const Palette& p = designColors().palette();
        const double h = _label.lineHeight();
        // Centres the line vertically: with a visual from 0 to 36 and a line height of 16, the
        // text starts at 18 - 8 = 10.
        _label.paint(painter, QRectF(visual.left(), visual.center().y() - h / 2, visual.width(), h),
                     _on ? p.onBrand : p.textSecondary);
    }

private:
    void applyLabel() {
        _label.setText(_phrase.in(l10n()));
        setAccessibleName(_label.text());
        // Another language can change the label's width, so the layout has to ask for the size
        // hint again; a repaint alone would keep the old one.
        updateGeometry();
        update();
    }

    Phrase _phrase;
    TextBlock _label;
    bool _on = false;
};

SegmentedTabs::SegmentedTabs(const std::vector<Phrase>& labels, std::function<void(int)> onTap,
                             QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(0);
    for (int i = 0; i < static_cast<int>(labels.size()); ++i) {
        auto* segment = new Segment(labels[static_cast<std::size_t>(i)], this);
        // Each segment stores its own copy of `onTap` and its index, since the constructor's
        // parameter is gone by the time of a tap.
        segment->setOnTap([onTap, i] { onTap(i); });
        segment->setObjectName(QStringLiteral("segment-%1").arg(i));
        row->addWidget(segment);
        _segments.push_back(segment);
    }
}

SegmentedTabs::~SegmentedTabs() = default;

// Switches the others off in the same pass, so at most one segment is on. An index outside the row
// leaves none on.
void SegmentedTabs::select(int index) {
    for (int i = 0; i < static_cast<int>(_segments.size()); ++i) {
        _segments[static_cast<std::size_t>(i)]->setOn(i == index);
    }
}

void SegmentedTabs::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRectF box(rect());
    // Half the height as radius makes the ends semicircles: a bar 42 high, a 36 segment plus two
    // margins of 3, gets 21.
    path.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(path, designColors().palette().fill);
}

} // namespace tovik
