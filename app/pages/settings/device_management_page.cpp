/*
 * Shows the account's signed-in devices as rows on a card, each with a button that asks before it
 * logs the device out. The page makes the model with the callbacks for asking and telling, gives
 * it to the view and then starts the first load. Each notification of the model runs refresh(),
 * which throws the rows away and builds them again from the session list. A row's button hands its
 * list index back to the model, so the rows must keep the order of the sessions.
 */
#include "app/pages/settings/device_management_page.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_text.h"
#include "app/l10n/current_l10n.h"
#include "app/widgets/buttons.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/empty_state.h"
#include "app/widgets/page_scaffold.h"
#include "app/widgets/rpc_error_panel.h"
#include "app/widgets/settings_rows.h"
#include "app/widgets/text_block.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/ui/lifetime.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tovik {
namespace {

constexpr int kDeviceRowHeight = 64;
constexpr int kDeviceRowPadding = 16;
constexpr int kDeviceTextGap = 14;

// The surface card the device rows lie on, with a hairline between two rows.
class DeviceCard final : public QWidget {
public:
    DeviceCard() {
        auto* rows = new QVBoxLayout(this);
        rows->setContentsMargins(0, int(CardEdges::kPadding), 0, int(CardEdges::kPadding));
        rows->setSpacing(1); // the divider's room
    }

    // The cast holds because the constructor installs a QVBoxLayout and nothing here replaces it.
    QVBoxLayout& rows() const { return *static_cast<QVBoxLayout*>(layout()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Palette& palette = designColors().palette();
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette.surface);
        painter.drawRoundedRect(QRectF(rect()), CardEdges::kRadius, CardEdges::kRadius);
        const int count = rows().count();
        // Starts at the second row, as a line belongs above each row but the first: three rows get
        // two lines.
        for (int i = 1; i < count; ++i) {
            const QWidget* row = rows().itemAt(i)->widget();
            if (!row) {
                continue;
            }
            // The line lies in the one pixel of spacing above the row and starts where the text
            // does, at 16 + 18 + 14 = 48. It is given the full width from there, and the widget's
            // edge cuts off the rest.
            painter.fillRect(QRectF(kDeviceRowPadding + DeviceRow::kIconSize + kDeviceTextGap,
                                    row->geometry().top() - 1, width(), 1),
                             palette.divider);
        }
    }
};

// Takes its arguments by value, so that they live in the coroutine while the dialog is open.
// Without a way to push a screen nobody can be asked, and the answer is no.
QCoro::Task<bool> askToLogOutDevice(SettingsContext::Push push, proto::DeviceInfo device) {
    if (!push) {
        co_return false;
    }
    const AppLocalizations& texts = l10n();
    const QString name = DeviceRowText::name(device, texts);
    auto dialog = std::make_shared<TovikDialog>(texts.cancelAction(), texts.confirmAction(),
                                                DeviceRowText::kickQuestion(name, texts),
                                                TovikDialog::Options{.danger = true});
    const std::optional<bool> answer = co_await vexo::ScreenFuture<bool>(push(std::move(dialog)));
    // A dialog that closes without a value leaves the optional empty, which counts as no, just
    // like false.
    co_return answer == true;
}

} // namespace

// ---- DeviceRow ----

DeviceRow::DeviceRow(proto::DeviceInfo device, std::function<void()> onLogout, QWidget* parent)
    : QWidget(parent), _device(std::move(device)) {
    _logout = new CircleIconButton(DesignIcons::logout, &AppLocalizations::logoutAction, this);
    _logout->setCircleFill(CircleIconButtonFill::danger);
    _logout->setOnTap(std::move(onLogout));
    _logout->setObjectName(QStringLiteral("device-logout"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A repaint is enough here: title() looks the text up on every paint, and the row's height is
    // fixed.
    vexo::disposeBy(vexo::subscribe(currentLanguage(), [this] { update(); }),
                    vexo::lifetimeOf(*this));
}

DeviceRow::~DeviceRow() = default;

QString DeviceRow::title() const {
    return DeviceRowText::name(_device, l10n());
}

QString DeviceRow::subtitle() const {
    return DeviceRowText::subtitle(_device);
}

IconGlyph DeviceRow::icon() const {
    return DeviceRowText::icon(title());
}

// The button reaches 8 pixels into the right padding. In a row 320 wide, a button 36 wide starts
// at 320 - 16 + 8 - 36 = 276 and ends 8 pixels before the edge.
void DeviceRow::resizeEvent(QResizeEvent*) {
    const QSize button = _logout->sizeHint();
    _logout->setGeometry(width() - kDeviceRowPadding + 8 - button.width(),
                         (height() - button.height()) / 2, button.width(), button.height());
}

QSize DeviceRow::sizeHint() const {
    return {320, kDeviceRowHeight};
}

void DeviceRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Palette& palette = designColors().palette();
    const double iconTop = (height() - kIconSize) / 2.0;
    icons().paint(painter, icon(), QRectF(kDeviceRowPadding, iconTop, kIconSize, kIconSize),
                  palette.textSecondary);
    const double textLeft = kDeviceRowPadding + kIconSize + kDeviceTextGap;
    // Leaves 8 pixels before the button: with the button at 276 the text gets 276 - 8 - 48 = 220.
    // A row too narrow for any text gives 0 and not a negative width.
    const double textWidth = std::max(0.0, _logout->x() - 8 - textLeft);
    TextBlock name(title(), designText().bodyStrong);
    name.setMaxLines(1);
    TextBlock line(subtitle(), designText().footnote);
    line.setMaxLines(1);
    // Without a system line the name sits alone in the middle.
    const bool twoLines = !line.text().isEmpty();
    // Both lines are centred as one block with 2 pixels between them. Line heights of 20 and 16
    // make 38, so in a row 64 high the name starts at 13.
    const double total = name.lineHeight() + (twoLines ? 2 + line.lineHeight() : 0);
    const double top = (height() - total) / 2;
    name.paint(painter, QRectF(textLeft, top, textWidth, name.lineHeight()), palette.textPrimary);
    if (twoLines) {
        line.paint(painter,
                   QRectF(textLeft, top + name.lineHeight() + 2, textWidth, line.lineHeight()),
                   palette.textSecondary);
    }
}

// ---- DeviceManagementView ----

DeviceManagementView::DeviceManagementView(std::unique_ptr<DeviceManagementViewModel> model,
                                           std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), _model(std::move(model)) {
    _scaffold = new PageScaffold(
        {.title = &AppLocalizations::deviceManagementTitle, .onBack = std::move(onBack)}, this);
    auto* column = new QWidget;
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 0, 0, 0);
    _card = new DeviceCard;
    _empty = new EmptyState({.glyph = DesignIcons::devices, .title = l10n().noResults()});
    rows->addWidget(_card);
    rows->addWidget(_empty);
    rows->addStretch(1);
    _body = new AsyncBody(settingsScrollBody(column), [this] { vexo::detach(_model->load()); });
    _scaffold->setBody(_body);
    vexo::disposeBy(vexo::subscribe(*_model, [this] { refresh(); }), vexo::lifetimeOf(*this));
    // The empty state is given a finished string, unlike the scaffold's title, which is a pointer
    // to the text's getter. So it has to be set again for each language.
    vexo::disposeBy(vexo::subscribe(currentLanguage(),
                                    [this] {
                                        _empty->setSettings({.glyph = DesignIcons::devices,
                                                             .title = l10n().noResults()});
                                    }),
                    vexo::lifetimeOf(*this));
    refresh();
}

DeviceManagementView::~DeviceManagementView() = default;

std::vector<DeviceRow*> DeviceManagementView::rows() const {
    std::vector<DeviceRow*> found;
    // The header holds the card as a plain QWidget because DeviceCard is local to this source. The
    // cast is right as long as the constructor puts nothing else into `_card`.
    auto& layout = static_cast<DeviceCard&>(*_card).rows();
    for (int i = 0; i < layout.count(); ++i) {
        if (auto* row = qobject_cast<DeviceRow*>(layout.itemAt(i)->widget())) {
            found.push_back(row);
        }
    }
    return found;
}

// Stricter than the visibility that refresh() sets, which looks at the list alone: during a load
// or after a failure this is null even when there are no sessions.
EmptyState* DeviceManagementView::emptyState() const {
    const bool empty = !_model->loading() && !_model->failure() && _model->sessions().empty();
    return empty ? _empty.data() : nullptr;
}

void DeviceManagementView::resizeEvent(QResizeEvent*) {
    _scaffold->setGeometry(rect());
}

void DeviceManagementView::refresh() {
    _body->setState(_model->loading(), _model->failure());
    auto& layout = static_cast<DeviceCard&>(*_card).rows();
    // takeAt() hands the item over, and deleting the item does not delete its widget, so each is
    // dealt with separately. The old row is hidden at once because deleteLater() waits for the
    // event loop, and until then it would still show among the new rows.
    while (QLayoutItem* item = layout.takeAt(0)) {
        if (QWidget* row = item->widget()) {
            row->hide();
            row->deleteLater(); // the tap that removed it may still be on its stack
        }
        delete item;
    }
    const auto& sessions = _model->sessions();
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        // `i` is valid only for the list as it is now. The model notifies after each change to the
        // list, so the rows are rebuilt with fresh indexes.
        auto* row = new DeviceRow(sessions[i].deviceInfo(),
                                  [this, i] { vexo::detach(_model->confirmKick(i)); });
        layout.addWidget(row);
    }
    const bool empty = sessions.empty();
    _card->setVisible(!empty);
    _empty->setVisible(empty);
}

// ---- DeviceManagementPage ----

QWidget* DeviceManagementPage::buildPresenter(QWidget* parent) {
    auto model = std::make_unique<DeviceManagementViewModel>(
        _context.account(),
        [push = _context.push](proto::DeviceInfo device) {
            return askToLogOutDevice(push, std::move(device));
        },
        _context.tell());
    // Taken before the move below empties `model`. The object itself stays where it is, now owned
    // by the view, so the reference is still good for load(), which runs once the view has
    // subscribed.
    DeviceManagementViewModel& loading = *model;
    _view = new DeviceManagementView(std::move(model), popAction(), parent);
    // Retry after a time-out or an unreachable service reconnects first.
    _view->body().setReconnect(_context.reconnect);
    vexo::detach(loading.load());
    return _view;
}

} // namespace tovik
