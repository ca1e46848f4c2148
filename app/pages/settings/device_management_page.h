#pragma once

#include "app/pages/settings/device_management_view_model.h"
#include "app/pages/settings/settings_context.h"
#include "app/widgets/buttons.h"
#include "app/widgets/empty_state.h"
#include "app/widgets/page_scaffold.h"
#include "app/widgets/rpc_error_panel.h"
#include "vexo/src/navi/screen.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <typeinfo>
#include <vector>

namespace tovik {

// One signed-in device: its icon, model and system line, and the button that logs it out. The
// texts come from other clients and are painted as plain text.
class DeviceRow final : public QWidget {
    Q_OBJECT

public:
    DeviceRow(proto::DeviceInfo device, std::function<void()> onLogout, QWidget* parent = nullptr);
    ~DeviceRow() override;

    static constexpr double kIconSize = 18;

    QString title() const;
    QString subtitle() const;
    IconGlyph icon() const;
    CircleIconButton& logoutButton() const { return *_logout; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    proto::DeviceInfo _device;
    QPointer<CircleIconButton> _logout;
};

// The list of the account's signed-in devices: a spinner while it loads, the failure with its
// retry, "No Results" when nothing is left, else the rows on one card.
class DeviceManagementView final : public QWidget {
    Q_OBJECT

public:
    DeviceManagementView(std::unique_ptr<DeviceManagementViewModel> model,
                         std::function<void()> onBack, QWidget* parent = nullptr);
    ~DeviceManagementView() override;

    DeviceManagementViewModel& model() const { return *_model; }
    PageScaffold& scaffold() const { return *_scaffold; }
    AsyncBody& body() const { return *_body; }
    std::vector<DeviceRow*> rows() const;
    // The empty state while the list is empty; null otherwise.
    EmptyState* emptyState() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    std::unique_ptr<DeviceManagementViewModel> _model;
    QPointer<PageScaffold> _scaffold;
    QPointer<AsyncBody> _body;
    QPointer<QWidget> _card;
    QPointer<EmptyState> _empty;
};

class DeviceManagementPage final : public vexo::Screen {
public:
    explicit DeviceManagementPage(SettingsContext context) : _context(std::move(context)) {}

    QWidget* buildPresenter(QWidget* parent) override;
    bool equals(const Screen& other) const override { return typeid(other) == typeid(*this); }
    std::size_t hash() const override { return typeid(DeviceManagementPage).hash_code(); }

    DeviceManagementView* view() const { return _view; }

private:
    SettingsContext _context;
    QPointer<DeviceManagementView> _view;
};

} // namespace tovik
