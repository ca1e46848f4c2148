#include "app/pages/home/placeholder_pages.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_text.h"
#include "app/widgets/text_block.h"

#include <QPainter>
#include <QWidget>

namespace tovik {
namespace {

// The title and the route, centred, on the page background.
class PlaceholderView : public QWidget {
public:
    PlaceholderView(const QString& title, const QString& route, QWidget* parent) : QWidget(parent) {
        setObjectName(route);
        _title.setStyle(designText().title);
        _title.setAlignment(Qt::AlignHCenter);
        _title.setText(title);
        _route.setStyle(designText().footnote);
        _route.setAlignment(Qt::AlignHCenter);
        _route.setText(route);
        setAccessibleName(title);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const Palette& p = designColors().palette();
        painter.fillRect(rect(), p.scaffold);
        const double titleHeight = _title.sizeFor(width()).height();
        const double routeHeight = _route.sizeFor(width()).height();
        double y = (height() - titleHeight - routeHeight) / 2;
        _title.paint(painter, QRectF(0, y, width(), titleHeight), p.textPrimary);
        y += titleHeight;
        _route.paint(painter, QRectF(0, y, width(), routeHeight), p.textMuted);
    }

private:
    TextBlock _title;
    TextBlock _route;
};

} // namespace

QWidget* PlaceholderPage::buildPresenter(QWidget* parent) {
    return new PlaceholderView(_title, _route, parent);
}

} // namespace tovik
