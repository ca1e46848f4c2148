#include "app/pages/home/placeholder_pages.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_text.h"
#include "app/pages/home/home_view_model.h"
#include "app/widgets/connection_status.h"
#include "app/widgets/text_block.h"
#include "vexo/src/ui/lifetime.h"

#include <QPainter>

#include <memory>
#include <typeinfo>

namespace tovik {
namespace {

constexpr int kHeaderHeight = 56;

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

// The home's placeholder: while the connection is not up, its header shows the connection
// status where the title goes.
class HomeView final : public PlaceholderView {
public:
    HomeView(std::unique_ptr<HomeViewModel> model, QWidget* parent)
        : PlaceholderView(QStringLiteral("Home"), QStringLiteral("/"), parent)
        , _model(std::move(model)) {
        if (!_model->hasStatus()) {
            return;
        }
        _status = new ConnectionStatusTitle(this);
        _status->setObjectName(QStringLiteral("ConnectionStatusTitle"));
        _status->setColor(designColors().palette().textSecondary);
        _status->setOnReconnect([model = _model.get()] { model->reconnectNow(); });
        vexo::disposeBy(vexo::subscribe(*_model, [this] { refresh(); }), vexo::lifetimeOf(*this));
        refresh();
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    void refresh() {
        _status->setState(_model->linkState());
        _status->setVisible(_model->statusShown());
        place();
    }
    void place() {
        if (!_status) {
            return; // no connection: no status to show
        }
        const QSize hint = _status->sizeHint();
        const int w = std::min(hint.width(), width());
        _status->setGeometry((width() - w) / 2, (kHeaderHeight - hint.height()) / 2, w,
                             hint.height());
    }

    std::unique_ptr<HomeViewModel> _model;
    ConnectionStatusTitle* _status = nullptr;
};

} // namespace

QWidget* PlaceholderPage::buildPresenter(QWidget* parent) {
    return new PlaceholderView(_title, _route, parent);
}

QWidget* HomePage::buildPresenter(QWidget* parent) {
    return new HomeView(std::make_unique<HomeViewModel>(_connection ? _connection() : nullptr),
                        parent);
}

bool HomePage::equals(const vexo::Screen& other) const {
    return typeid(other) == typeid(*this);
}

std::size_t HomePage::hash() const {
    return typeid(*this).hash_code();
}

} // namespace tovik
