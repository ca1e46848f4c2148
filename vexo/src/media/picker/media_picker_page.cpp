#include "vexo/src/media/picker/media_picker_page.h"

#include "vexo/src/media/media_host.h"
#include "vexo/src/media/picker/picker_sheet_view.h"

namespace vexo {

MediaPickerPage::MediaPickerPage(MediaPickerModel::Options options,
                                 MediaPickerModel::Services services) {
    services.dismiss = [this]() -> QCoro::Task<void> {
        co_await sheetController().animateDismiss();
    };
    services.onClosed = [this](bool sent) {
        if (sent) {
            popWith(std::any(true));
        } else {
            pop();
        }
    };
    _model = std::make_unique<MediaPickerModel>(options, std::move(services));
}

MediaPickerPage::~MediaPickerPage() = default;

void MediaPickerPage::onPush() {
    _model->start();
}

QWidget* MediaPickerPage::buildSheetBody(QWidget* parent) {
    return new PickerSheetView(*_model, parent);
}

QColor MediaPickerPage::sheetBarrierColor() const {
    return MediaHost::current().scrim();
}

QColor MediaPickerPage::sheetBackgroundColor() const {
    return MediaHost::current().scaffold();
}

void MediaPickerPage::onRemoved() {
    _model->dispose();
    SheetScreen::onRemoved();
}

} // namespace vexo
