#pragma once

#include "app/pages/settings/settings_context.h"
#include "app/pages/settings/settings_panel_view_model.h"
#include "app/widgets/page_scaffold.h"
#include "app/widgets/pressable.h"
#include "app/widgets/settings_rows.h"
#include "vexo/src/core/emitter.h"
#include "vexo/src/navi/screen.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>
#include <typeinfo>

namespace tovik {

// The root of the Settings tab: the signed-in user's header and the rows that open the settings
// screens, then "Logout". The screens a row opens go to `selectDetail` (the home screen shows
// them beside the panel on wide windows and over it otherwise); the language dialog, the
// password change and the logout question go over everything. Values follow the account, the
// theme and the language live.
class SettingsPanel final : public QWidget {
    Q_OBJECT

public:
    using SelectDetail = std::function<void(vexo::ScreenPtr)>;

    SettingsPanel(SettingsContext context, SelectDetail selectDetail, QWidget* parent = nullptr);
    ~SettingsPanel() override;

    // The screen shown beside the panel now, as the home screen tells it; its row is marked on
    // wide windows.
    void setShownDetail(const vexo::Screen* screen);

    SettingsPanelViewModel& model() const { return *_model; }
    PageScaffold& scaffold() const { return *_scaffold; }
    Pressable& profileHeader() const { return *_header; }
    SettingsRow* row(SettingsDetail detail) const;
    SettingsRow& languageRow() const { return *_language; }
    SettingsActionRow& logoutRow() const { return *_logout; }
    // Every row of the first card in order (Language among them).
    std::vector<SettingsRow*> rows() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Shown;

    void refresh();
    void rebuild();
    void markSelection();
    void openLanguage();

    SettingsContext _context;
    SelectDetail _selectDetail;
    std::unique_ptr<SettingsPanelViewModel> _model;
    std::unique_ptr<Shown> _shown;
    QPointer<PageScaffold> _scaffold;
    QPointer<QWidget> _column;
    QPointer<Pressable> _header;
    std::map<SettingsDetail, QPointer<SettingsRow>> _rows;
    QPointer<SettingsRow> _language;
    QPointer<SettingsActionRow> _logout;
};

// The settings panel as a screen of its own, for the "/settings" route: its rows push their
// screens.
class SettingsPage final : public vexo::Screen {
public:
    explicit SettingsPage(SettingsContext context) : _context(std::move(context)) {}

    QWidget* buildPresenter(QWidget* parent) override;
    bool equals(const Screen& other) const override { return typeid(other) == typeid(*this); }
    std::size_t hash() const override { return typeid(SettingsPage).hash_code(); }

    SettingsPanel* panel() const { return _panel; }

private:
    SettingsContext _context;
    QPointer<SettingsPanel> _panel;
};

} // namespace tovik
