/*
 * Builds three settings screens: notifications, account security and about. The notification view
 * is the one with changing state: its model loads and saves, notifies, and refresh() copies the
 * model's values into the widgets. The other two are assembled once from fixed rows and labels,
 * and sit in a small holder widget that keeps the page frame at its own size. Screens supply the
 * back action through popAction(), and the settings context supplies the account, the toast, the
 * reconnect and the password page.
 */
#include "app/pages/settings/notification_settings_page.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_text.h"
#include "app/core/session/session_auth.h"
#include "app/l10n/current_l10n.h"
#include "app/widgets/page_scaffold.h"
#include "app/widgets/rpc_error_panel.h"
#include "app/widgets/settings_rows.h"
#include "app/widgets/text_label.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/ui/lifetime.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tovik {
namespace {

constexpr double kAboutIconSide = 80;
constexpr double kAboutIconRadius = 16;

// A page frame that fills its holder.
class SettingsFrameHolder final : public QWidget {
public:
    explicit SettingsFrameHolder(QWidget* parent) : QWidget(parent) {}
    // Only stores the pointer; the frame gets its geometry at the holder's next resize. So the
    // pages set it while building, before they return the holder. The frame is owned as a child of
    // the holder, not through this pointer.
    void setFrame(QWidget* frame) { _frame = frame; }

protected:
    void resizeEvent(QResizeEvent*) override {
        if (_frame) {
            _frame->setGeometry(rect());
        }
    }

private:
    QPointer<QWidget> _frame;
};

// The application icon, clipped to rounded corners.
class AboutIcon final : public QWidget {
public:
    AboutIcon() { setFixedSize(int(kAboutIconSide), int(kAboutIconSide)); }

protected:
    void paintEvent(QPaintEvent*) override {
        // Loaded at the first paint and then shared by later paints and instances, so the resource
        // is not decoded again each time.
        static const QImage icon(QStringLiteral(":/assets/icon/brand_mark.png"));
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), kAboutIconRadius, kAboutIconRadius);
        painter.setClipPath(clip);
        // The brand colour goes down first and shows through wherever the image is transparent, or
        // over the whole rounded square if the image could not be loaded. The clip must be set
        // before both drawing steps.
        painter.fillRect(rect(), designColors().palette().brand);
        painter.drawImage(QRectF(rect()), icon);
    }
};

} // namespace

// ---- NotificationSettingsView ----

NotificationSettingsView::NotificationSettingsView(
    std::unique_ptr<NotificationSettingsViewModel> model, std::function<void()> onBack,
    QWidget* parent)
    : QWidget(parent), _model(std::move(model)) {
    _scaffold = new PageScaffold(
        {.title = &AppLocalizations::notificationsTitle, .onBack = std::move(onBack)}, this);
    // The subtitle is composed from the model whenever the phrase is worded, so it picks the
    // enabled or disabled text from the value held at that moment instead of a string fixed here.
    _push = new SettingsRow(
        {.title = &AppLocalizations::pushNotificationsTitle,
         .subtitle = Phrase(Phrase::Compose([model = _model.get()](const AppLocalizations& texts) {
             return model->pushEnabled() ? texts.pushEnabledText() : texts.pushDisabledText();
         }))});
    // The handler finishes without waiting for the save: the model moves the value at once and
    // saves in the background. A failed save therefore comes back through refresh(), not through
    // this task.
    _doNotDisturb = new SettingsRow(
        {.switchBinding = SwitchBinding{.value = _model->doNotDisturb(),
                                        .onChanged = [this](bool value) -> QCoro::Task<void> {
                                            _model->toggleDoNotDisturb(value);
                                            co_return;
                                        }},
         .title = &AppLocalizations::doNotDisturbTitle,
         .subtitle = Phrase(&AppLocalizations::doNotDisturbSubtitle)});
    _doNotDisturb->setObjectName(QStringLiteral("do-not-disturb"));
    auto* column = new QWidget;
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->addWidget(new SettingsGroup(std::nullopt, std::nullopt, {_push, _doNotDisturb}));
    rows->addStretch(1);
    _body = new AsyncBody(settingsScrollBody(column), [this] { vexo::detach(_model->load()); });
    _scaffold->setBody(_body);
    // The subscription is tied to this widget's lifetime, because the callback captures this and
    // must not run after the view is destroyed.
    vexo::disposeBy(vexo::subscribe(*_model, [this] { refresh(); }), vexo::lifetimeOf(*this));
    // The subscription reports later changes only, so the first state is applied by hand. The
    // model starts out as loading, which is what the body shows until load() ends.
    refresh();
}

NotificationSettingsView::~NotificationSettingsView() = default;

void NotificationSettingsView::resizeEvent(QResizeEvent*) {
    // No layout manages the scaffold, so it must be given the full area on each resize.
    _scaffold->setGeometry(rect());
}

void NotificationSettingsView::refresh() {
    _scaffold->setVisible(_model->shown());
    // After a logout the scaffold is hidden and the rows keep their last values.
    if (!_model->shown()) {
        return;
    }
    _body->setState(_model->loading(), _model->failure());
    // Also moves the switch back after a failed save, when the model has restored the earlier
    // value.
    _doNotDisturb->setSwitchValue(_model->doNotDisturb());
    // The push row words its subtitle again on the next language change; a change of the value
    // itself happens only at load.
    _push->update();
}

QWidget* NotificationSettingsPage::buildPresenter(QWidget* parent) {
    auto model =
        std::make_unique<NotificationSettingsViewModel>(_context.account(), _context.tell());
    // Taken before the move: the unique_ptr changes owner but the model stays at the same address,
    // so this reference remains usable after the view owns it.
    NotificationSettingsViewModel& loading = *model;
    _view = new NotificationSettingsView(std::move(model), popAction(), parent);
    // Retry after a time-out or an unreachable service reconnects first.
    _view->body().setReconnect(_context.reconnect);
    // Started once the view exists and has subscribed, so the notifications load() sends reach it.
    // The task is detached; its failure is kept in the model and shown by the body.
    vexo::detach(loading.load());
    return _view;
}

// ---- AccountSecurityPage ----

QWidget* AccountSecurityPage::buildPresenter(QWidget* parent) {
    auto* holder = new SettingsFrameHolder(parent);
    auto* scaffold = new PageScaffold({.form = PageHeader::Form::bar,
                                       .title = &AppLocalizations::accountSecurityTitle,
                                       .onBack = popAction(),
                                       .opaque = true},
                                      holder);
    // The handler captures its own copy of the callback, so a tap does not depend on the page
    // object. An empty callback makes the tap do nothing.
    auto* change = new SettingsRow({.title = &AppLocalizations::changePasswordTitle,
                                    .onTap = [open = _context.openChangePassword] {
                                        if (open) {
                                            open();
                                        }
                                    }});
    change->setObjectName(QStringLiteral("change-password"));
    auto* column = new QWidget;
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->addWidget(new SettingsGroup(std::nullopt, std::nullopt, {change}));
    // The stretch takes the spare height and keeps the group at the top.
    rows->addStretch(1);
    scaffold->setBody(settingsScrollBody(column));
    holder->setFrame(scaffold);
    return holder;
}

// ---- AboutPage ----

QString AboutPage::versionText() {
    const proto::DeviceInfo device = SessionAuth::deviceInfo();
    return QStringLiteral("v%1 (%2)").arg(device.appVersion()).arg(device.buildNumber());
}

QWidget* AboutPage::buildPresenter(QWidget* parent) {
    auto* holder = new SettingsFrameHolder(parent);
    auto* scaffold =
        new PageScaffold({.title = &AppLocalizations::aboutTitle, .onBack = popAction()}, holder);
    auto* body = new QWidget;
    auto* rows = new QVBoxLayout(body);
    // This stretch and the equal one at the end share the spare height, which centres the icon,
    // name and version vertically.
    rows->addStretch(1);
    rows->addWidget(new AboutIcon, 0, Qt::AlignHCenter);
    rows->addSpacing(16);
    auto* name =
        new TextLabel(&AppLocalizations::appTitle, designText().title, themeColor::textPrimary);
    name->setAlignment(Qt::AlignHCenter);
    name->setObjectName(QStringLiteral("about-name"));
    rows->addWidget(name);
    rows->addSpacing(4);
    auto* version = new TextLabel(versionText(), designText().footnote, themeColor::textSecondary);
    version->setAlignment(Qt::AlignHCenter);
    version->setObjectName(QStringLiteral("about-version"));
    rows->addWidget(version);
    rows->addStretch(1);
    scaffold->setBody(body);
    holder->setFrame(scaffold);
    return holder;
}

} // namespace tovik
