#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QWidget>

namespace vexo {

class XRouter;
class XRouterView;

// Content placed above every screen (toasts, banners): it stays while screens are pushed and
// popped. Only its children take pointer events; elsewhere they reach the screens below.
class OverlayLayer : public QWidget {
public:
    explicit OverlayLayer(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateMask();
};

struct XAppConfiguration {
    // The entry point's router; it outlives the XApp.
    XRouter* router = nullptr;
    // The title given to the platform.
    QString title;
    // The first one is the locale the application runs in.
    QList<QLocale> supportedLocales;
};

// The root widget of an application entry point: the router's screens with an overlay above
// them, and the application-wide keys. Tab and Shift+Tab move the focus (within the top
// screen), Enter activates the focused button, Escape reaches the screen stack, and the arrow
// keys move the focus to the nearest control in their direction unless a text field has it.
class XApp : public QWidget {
public:
    explicit XApp(XAppConfiguration configuration, QWidget* parent = nullptr);

    XRouterView& routerView() { return *_routerView; }
    // The root overlay.
    OverlayLayer& overlay() { return *_overlay; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool moveFocus(Qt::Key direction);

    XRouterView* _routerView;
    OverlayLayer* _overlay;
};

} // namespace vexo
