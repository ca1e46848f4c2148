#pragma once

#include "app/widgets/text_block.h"
#include "vexo/src/core/emitter.h"
#include "vexo/src/drop/x_drop_region.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace tovik {

class TextLinkButton;

// The line above the composer while a dropped folder is zipped: what happens, how far it got,
// and a way to stop it.
class ChatZipProgressStrip final : public QWidget {
public:
    ChatZipProgressStrip(const vexo::XZipJob& job, QWidget* parent);
    ~ChatZipProgressStrip() override;

    double fraction() const;
    TextLinkButton* cancelButton() const { return _cancel; }

    QSize sizeHint() const override { return {320, 44}; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<vexo::ValueEmitter<double>> _progress;
    TextBlock _label;
    QPointer<TextLinkButton> _cancel;
};

} // namespace tovik
