#pragma once

#include "app/widgets/in_app_banner.h"
#include "vexo/src/core/dispose.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

namespace tovik {

// Shows the controller's banners over `overlay` (the window's root overlay), one widget per
// slot, newest on top, laid out again when the overlay's size changes.
class InAppBannerHost final : public QObject {
public:
    InAppBannerHost(QWidget& overlay, InAppBannerController& controller,
                    std::function<double()> topPadding = {});
    ~InAppBannerHost() override;

    QWidget* overlay() const { return _overlay.data(); }
    InAppBanner* bannerOf(int slotId) const;
    std::vector<InAppBanner*> banners() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sync();
    void syncOnce();
    void layout();

    QPointer<QWidget> _overlay;
    InAppBannerController& _controller;
    std::function<double()> _topPadding;
    std::map<int, QPointer<InAppBanner>> _banners;
    bool _syncing = false;
    bool _resync = false;
    vexo::Dispose _bag;
};

} // namespace tovik
