#pragma once

#include "app/pages/envelopes/envelope_form_view_model.h"
#include "app/widgets/toast.h"
#include "vexo/src/navi/screen.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace tovik {

class EnvelopeButton;
class EnvelopeFormView;
class TovikSwitch;
class TovikTextField;

// The form on which a group's owner or admin starts a red envelope, as a dialog over the chat:
// title, number of shares (at most one per member who may draw), total, the split and whether
// the sender may draw. Send creates it; the form closes once the envelope's bubble is in the
// chat (or after 3 s without it). A refused send gives the form back as typed.
class EnvelopeFormScreen final : public vexo::Screen {
public:
    static constexpr double kMaxWidth = 480;

    EnvelopeFormScreen(std::shared_ptr<EnvelopeSession> session, QString dialogId, std::int64_t gid,
                       EnvelopeFormViewModel::Land land);
    ~EnvelopeFormScreen() override;

    EnvelopeFormViewModel& model() { return _model; }
    EnvelopeFormView* view() const;

    std::function<void(const QString& text)> toast;

    void onPush() override;
    void onDetach() override;
    bool handleBack() override;
    bool closesOnEscape() const override { return !_model.sending(); }
    bool canSwipeBack() const override { return false; }
    QWidget* buildPresenter(QWidget* parent) override;
    vexo::TransitionFrame buildTransition(const vexo::ScreenSlot& slot) const override;
    std::chrono::milliseconds transitionDuration() const override;

private:
    void closeUnlessSending();

    EnvelopeFormViewModel _model;
    QPointer<EnvelopeFormView> _view;
    vexo::Unsubscribe _listening;
};

class EnvelopeFormColumn;
class PageScrollBody;

// The form's content: the bar with its close button over the scrolling column (the emblem, the
// big title and the fields on their sheet), and the send bar under it.
class EnvelopeFormView final : public QWidget {
    Q_OBJECT

public:
    EnvelopeFormView(EnvelopeFormViewModel& model, std::function<void()> onClose,
                     QWidget* parent = nullptr);
    ~EnvelopeFormView() override;

    EnvelopeFormColumn& column() const { return *_column; }
    TovikTextField& titleField() const;
    TovikTextField& numberField() const;
    TovikTextField& totalField() const;
    TovikSwitch& senderSwitch() const;
    EnvelopeButton& sendButton() const;
    // Where a split segment shows, in the view.
    QRectF segmentRect(bool lucky) const;
    // "Max 3", or empty while the limit is unknown.
    QString limitText() const;

    void refresh();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    EnvelopeFormViewModel& _model;
    EnvelopeFormColumn* _column = nullptr;
    QPointer<PageScrollBody> _scroll;
    QPointer<EnvelopeButton> _send;
    QPointer<QWidget> _close;
};

} // namespace tovik
