/*
 * Declares the notification, account security and about screens, and the widget behind the first
 * of them. A screen is a light description that builds its widget on request in buildPresenter;
 * the notification screen hands its view a freshly made model, which the view then owns. Screens
 * compare by type alone, so the context they carry plays no part in equality.
 */
#pragma once

#include "app/pages/settings/notification_settings_view_model.h"
#include "app/pages/settings/settings_context.h"
#include "app/widgets/buttons.h"
#include "app/widgets/page_scaffold.h"
#include "app/widgets/rpc_error_panel.h"
#include "app/widgets/settings_rows.h"
#include "vexo/src/navi/screen.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <typeinfo>

namespace tovik {

// Whether pushes reach this device, and the do-not-disturb switch; nothing once the account was
// signed out.
class NotificationSettingsView final : public QWidget {
    Q_OBJECT

public:
    NotificationSettingsView(std::unique_ptr<NotificationSettingsViewModel> model,
                             std::function<void()> onBack, QWidget* parent = nullptr);
    ~NotificationSettingsView() override;

    NotificationSettingsViewModel& model() const { return *_model; }
    // This and the row accessors dereference a QPointer without a check, so they may be called
    // only while the child widgets exist.
    AsyncBody& body() const { return *_body; }
    SettingsRow& pushRow() const { return *_push; }
    SettingsRow& doNotDisturbRow() const { return *_doNotDisturb; }
    PageScaffold* scaffold() const { return _scaffold; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    // The view owns the model. The widgets below belong to their Qt parents, and the QPointers
    // turn null when those are destroyed.
    std::unique_ptr<NotificationSettingsViewModel> _model;
    QPointer<PageScaffold> _scaffold;
    QPointer<AsyncBody> _body;
    QPointer<SettingsRow> _push;
    QPointer<SettingsRow> _doNotDisturb;
};

class NotificationSettingsPage final : public vexo::Screen {
public:
    explicit NotificationSettingsPage(SettingsContext context) : _context(std::move(context)) {}

    QWidget* buildPresenter(QWidget* parent) override;
    bool equals(const Screen& other) const override { return typeid(other) == typeid(*this); }
    // Must agree with equals(): two pages of this type are equal, so they need the same hash, and
    // the context must stay out of both.
    std::size_t hash() const override { return typeid(NotificationSettingsPage).hash_code(); }

    NotificationSettingsView* view() const { return _view; }

private:
    SettingsContext _context;
    // Null until buildPresenter has run, and null again once the view is destroyed; the screen
    // does not own it.
    QPointer<NotificationSettingsView> _view;
};

// "Account & Security": the way to the password change.
class AccountSecurityPage final : public vexo::Screen {
public:
    explicit AccountSecurityPage(SettingsContext context) : _context(std::move(context)) {}

    QWidget* buildPresenter(QWidget* parent) override;
    bool equals(const Screen& other) const override { return typeid(other) == typeid(*this); }
    std::size_t hash() const override { return typeid(AccountSecurityPage).hash_code(); }

private:
    SettingsContext _context;
};

// The application's icon, name and version.
class AboutPage final : public vexo::Screen {
public:
    // "v2.0.2 (44)": the version and build this client reports to the service.
    static QString versionText();

    QWidget* buildPresenter(QWidget* parent) override;
    bool equals(const Screen& other) const override { return typeid(other) == typeid(*this); }
    std::size_t hash() const override { return typeid(AboutPage).hash_code(); }
};

} // namespace tovik
