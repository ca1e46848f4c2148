#pragma once

#include "app/l10n/phrase.h"

#include <QWidget>

#include <functional>
#include <vector>

namespace tovik {

// A row of labelled segments on a rounded fill, one of them selected; a tap on a segment
// reports its index.
class SegmentedTabs final : public QWidget {
public:
    SegmentedTabs(const std::vector<Phrase>& labels, std::function<void(int)> onTap,
                  QWidget* parent);
    ~SegmentedTabs() override;

    void select(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Segment;

    std::vector<Segment*> _segments;
};

} // namespace tovik
