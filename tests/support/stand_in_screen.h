#pragma once

// A screen of no particular kind, for a test or a gallery picture that needs something on the
// navigator's stack: it knows the route it stands for and shows that route in the middle of the
// page background.

#include "app/core/design/design_colors.h"
#include "vexo/src/navi/screen.h"

#include <QPainter>
#include <QString>
#include <QWidget>

#include <utility>

namespace tovik::test {

class StandInScreen : public vexo::Screen {
public:
    explicit StandInScreen(QString route) : _route(std::move(route)) {}

    const QString& route() const { return _route; }

    QWidget* buildPresenter(QWidget* parent) override { return new View(_route, parent); }

private:
    class View final : public QWidget {
    public:
        View(const QString& route, QWidget* parent) : QWidget(parent) {
            setObjectName(route);
            setAccessibleName(route);
        }

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter painter(this);
            const Palette& palette = designColors().palette();
            painter.fillRect(rect(), palette.scaffold);
            painter.setPen(palette.textMuted);
            painter.drawText(rect(), Qt::AlignCenter, objectName());
        }
    };

    QString _route;
};

} // namespace tovik::test
