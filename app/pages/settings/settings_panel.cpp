/*
 * Builds the settings list: a profile header, a card of rows and a log-out card. The view model's
 * notifications reach refresh, which takes a snapshot of the values and calls rebuild only when it
 * differs from the last one. A rebuild discards the old widgets and makes new ones, so a pointer
 * to a row is good only until the next change. Taps on the header and the detail rows go the other
 * way, through the model's open and makeSettingsDetail to the selectDetail callback. Selection is
 * not part of the snapshot: markSelection applies it to the existing rows.
 */
#include "app/pages/settings/settings_panel.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_text.h"
#include "app/core/records/record_extensions.h"
#include "app/l10n/current_l10n.h"
#include "app/pages/settings/language_screen.h"
#include "app/widgets/avatar.h"
#include "app/widgets/buttons.h"
#include "app/widgets/page_scaffold.h"
#include "app/widgets/settings_rows.h"
#include "app/widgets/tags.h"
#include "app/widgets/text_block.h"
#include "app/widgets/text_label.h"
#include "vexo/src/ui/lifetime.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace tovik {
namespace {

constexpr double kPanelAvatarSide = 54;

// The glyph of the header's trailing navigation mark, painted in the muted colour.
class PanelChevron final : public QWidget {
public:
    PanelChevron() {
        setFixedSize(18, 18);
        // The mouse passes through to the header underneath, which handles the tap.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        icons().paint(painter, DesignIcons::chevronRight, QRectF(rect()),
                      designColors().palette().textMuted);
    }
};

// The nickname on one line (cut with an ellipsis when long), followed by the official mark.
// The nickname is the user's own words: painted as plain text.
class PanelNicknameLine final : public QWidget {
public:
    PanelNicknameLine(Phrase nickname, bool official) : _nickname(std::move(nickname)) {
        if (official) {
            _tag = new OfficialTag(l10n(), this);
        }
        // The nickname is worded afresh at each paint, but the tag holds its own text and must be
        // told of a new language. Its width may change with the words, so the line is laid out
        // again before the repaint. The subscription is tied to this widget's lifetime because the
        // callback uses this.
        vexo::disposeBy(vexo::subscribe(currentLanguage(),
                                        [this] {
                                            if (_tag) {
                                                _tag->retranslate(l10n());
                                            }
                                            place();
                                            update();
                                        }),
                        vexo::lifetimeOf(*this));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QString text() const { return _nickname.in(l10n()); }

    QSize sizeHint() const override {
        const double tag = _tag ? _tag->sizeHint().height() : 0;
        // Tall enough for the larger of the text line and the tag; 120 is only a starting width,
        // as the size policy lets the line expand.
        return {120, int(std::ceil(std::max(block().lineHeight(), tag)))};
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const TextBlock line = block();
        line.paint(painter,
                   QRectF(0, (height() - line.lineHeight()) / 2, textWidth(), line.lineHeight()),
                   designColors().palette().textPrimary);
    }

private:
    static constexpr int kTagGap = 6;

    TextBlock block() const {
        TextBlock line(text(), designText().title);
        line.setMaxLines(1);
        return line;
    }
    double tagRoom() const { return _tag ? _tag->sizeHint().width() + kTagGap : 0; }
    double textWidth() const {
        return std::max(0.0, std::min(std::ceil(block().maxIntrinsicWidth()), width() - tagRoom()));
    }
    void place() {
        if (!_tag) {
            return;
        }
        const QSize tag = _tag->sizeHint();
        // Uses the same textWidth as paintEvent, so the tag stays right behind the painted text,
        // whether that is cut or short.
        _tag->setGeometry(int(textWidth()) + kTagGap, (height() - tag.height()) / 2, tag.width(),
                          tag.height());
    }

    Phrase _nickname;
    QPointer<OfficialTag> _tag;
};

// Makes the header's content for one snapshot. Without a user it still fills every line: "?" for
// the avatar's name, the unknown-name phrase, an ID line with no number and a bare "@".
QWidget* panelHeaderContent(const std::optional<proto::User>& user, bool official) {
    auto* content = new QWidget;
    // The whole summary lets the mouse through, so a tap on the avatar or a label lands on the
    // PanelHeader that holds it.
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(14);
    const QString name = user ? user->nickname() : QStringLiteral("?");
    auto* avatar =
        new TovikAvatar({.side = kPanelAvatarSide,
                         .name = name,
                         .uid = user ? std::optional<std::int64_t>(user->uid()) : std::nullopt,
                         .image = user ? remoteImageOf(proto::avatarFile(*user)) : nullptr});
    avatar->setObjectName(QStringLiteral("settings-avatar"));
    row->addWidget(avatar, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLine = new PanelNicknameLine(
        user ? Phrase(user->nickname()) : Phrase(&AppLocalizations::unknownName), official);
    titleLine->setObjectName(QStringLiteral("settings-nickname"));
    texts->addWidget(titleLine);
    const std::optional<std::int64_t> uid =
        user ? std::optional<std::int64_t>(user->uid()) : std::nullopt;
    // Captures uid by value: user refers to the panel's snapshot, which the next refresh replaces,
    // while this function can run again later for another language.
    auto* idLine = new TextLabel(Phrase(Phrase::Compose([uid](const AppLocalizations& l) {
                                     return uid ? l.idLine(*uid) : QStringLiteral("ID: ");
                                 })),
                                 designText().footnote, themeColor::textSecondary);
    idLine->setObjectName(QStringLiteral("settings-id"));
    texts->addWidget(idLine);
    auto* handle =
        new TextLabel(Phrase(QStringLiteral("@") + (user ? user->username() : QString())),
                      designText().footnote, themeColor::textSecondary);
    handle->setObjectName(QStringLiteral("settings-username"));
    texts->addWidget(handle);
    row->addLayout(texts, 1);
    row->addWidget(new PanelChevron, 0, Qt::AlignVCenter);
    return content;
}

// The header's tap surface: the profile summary on the card's surface, rounded.
class PanelHeader final : public Pressable {
public:
    PanelHeader() {
        setFill(fills::selectable);
        setShape(RoundedRectBorder{CardEdges::kRadius});
        setRingInside(true);
        setObjectName(QStringLiteral("settings-profile"));
    }

protected:
    void paintBehind(QPainter& painter, const QRectF& visual) override {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(designColors().palette().surface);
        painter.drawRoundedRect(visual, CardEdges::kRadius, CardEdges::kRadius);
        // The base class paints after the surface; in the other order the opaque card colour would
        // cover what it draws.
        Pressable::paintBehind(painter, visual);
    }
};

struct PanelRowSpec {
    SettingsDetail detail;
    IconGlyph icon;
    Phrase::Member title;
};

} // namespace

// What the panel shows now; it is built again only when this changes (the theme's fade
// notifies once a frame, the brightness changes once).
struct SettingsPanel::Shown {
    std::optional<proto::User> user;
    bool official = false;
    std::optional<int> folders;
    Brightness brightness = Brightness::light;
    QString language;

    // Compares only what the panel displays. A change to some other field of the user leaves the
    // snapshots equal and causes no rebuild.
    bool operator==(const Shown& other) const {
        const auto sameUser = [](const std::optional<proto::User>& a,
                                 const std::optional<proto::User>& b) {
            // Past this test both are set or both are empty, so checking a alone is enough before
            // both are read.
            if (a.has_value() != b.has_value()) {
                return false;
            }
            return !a || (a->uid() == b->uid() && a->nickname() == b->nickname() &&
                          a->username() == b->username() &&
                          proto::avatarFile(*a) == proto::avatarFile(*b));
        };
        return sameUser(user, other.user) && official == other.official &&
               folders == other.folders && brightness == other.brightness &&
               language == other.language;
    }
};

// The order matters: the model reads the account and look from _context, and refresh needs both
// the model and the column's layout. The closing refresh builds the first rows, since _shown is
// still null then.
SettingsPanel::SettingsPanel(SettingsContext context, SelectDetail selectDetail, QWidget* parent)
    : QWidget(parent), _context(std::move(context)), _selectDetail(std::move(selectDetail)) {
    _model = std::make_unique<SettingsPanelViewModel>(
        _context.account(), _context.look, [this](SettingsDetail detail) {
            // The screen can be null, as for chat folders without a maker; the tap then does
            // nothing.
            if (vexo::ScreenPtr screen = makeSettingsDetail(detail, _context);
                screen && _selectDetail) {
                _selectDetail(std::move(screen));
            }
        });
    _scaffold = new PageScaffold({.title = &AppLocalizations::settingsTitle}, this);
    _column = new QWidget;
    auto* rows = new QVBoxLayout(_column);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    _scaffold->setBody(settingsScrollBody(_column));
    vexo::disposeBy(vexo::subscribe(*_model, [this] { refresh(); }), vexo::lifetimeOf(*this));
    refresh();
}

// Defined here, where Shown is complete: the header only declares it, and unique_ptr needs the
// full type to delete it.
SettingsPanel::~SettingsPanel() = default;

// Tells the model first, then marks the rows itself. The model's notification leads to refresh,
// which finds the displayed values unchanged and returns before any marking.
void SettingsPanel::setShownDetail(const vexo::Screen* screen) {
    _model->setShown(screen ? settingsDetailOf(*screen) : std::nullopt);
    markSelection();
}

// Null for a detail that has no row, such as profile, and for a row that has been destroyed.
SettingsRow* SettingsPanel::row(SettingsDetail detail) const {
    const auto found = _rows.find(detail);
    return found == _rows.end() ? nullptr : found->second.data();
}

// The order is written out by hand and must follow the one in rebuild. The map cannot supply it,
// because the Language row has no SettingsDetail and is kept in _language.
std::vector<SettingsRow*> SettingsPanel::rows() const {
    std::vector<SettingsRow*> all;
    for (const SettingsDetail detail :
         {SettingsDetail::notifications, SettingsDetail::devices, SettingsDetail::security,
          SettingsDetail::appearance, SettingsDetail::folders}) {
        all.push_back(row(detail));
    }
    all.push_back(_language);
    all.push_back(row(SettingsDetail::about));
    return all;
}

void SettingsPanel::resizeEvent(QResizeEvent*) {
    _scaffold->setGeometry(rect());
    // A new size may change whether the window counts as wide, and marks show only on wide ones.
    markSelection();
}

bool SettingsPanel::event(QEvent* event) {
    if (event->type() == DetailPane::changedEventType()) {
        markSelection();
    }
    return QWidget::event(event);
}

void SettingsPanel::refresh() {
    Shown now{_model->user(), _model->official(), _model->folderCount(), _model->brightness(),
              _model->languageName()};
    // Equal snapshots keep the widgets, and with them any press or focus state they hold.
    if (_shown && *_shown == now) {
        return;
    }
    // Stored before the rebuild, which reads its values from _shown.
    _shown = std::make_unique<Shown>(std::move(now));
    rebuild();
}

void SettingsPanel::rebuild() {
    auto& layout = *static_cast<QVBoxLayout*>(_column->layout());
    // takeAt hands over the layout item, which is deleted here, but not its widget. The widget is
    // hidden at once so that it does not show beside its replacement until the event loop deletes
    // it. The stretch at the end has no widget, so only its item goes.
    while (QLayoutItem* item = layout.takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater(); // a tap on it may still be running
        }
        delete item;
    }
    // The old rows still exist until their deferred deletion, so their QPointers are not null yet;
    // clearing the map keeps row and markSelection away from them.
    _rows.clear();

    _header = new PanelHeader;
    _header->setContent(panelHeaderContent(_shown->user, _shown->official));
    _header->setOnTap([this] { _model->open(SettingsDetail::profile); });
    layout.addWidget(_header);

    const PanelRowSpec specs[] = {
        {SettingsDetail::notifications, DesignIcons::bell, &AppLocalizations::notificationsTitle},
        {SettingsDetail::devices, DesignIcons::devices, &AppLocalizations::deviceManagementTitle},
        {SettingsDetail::security, DesignIcons::shield, &AppLocalizations::accountSecurityTitle},
        {SettingsDetail::appearance, DesignIcons::appearance, &AppLocalizations::appearanceTitle},
        {SettingsDetail::folders, DesignIcons::folder, &AppLocalizations::chatFoldersTitle},
    };
    std::vector<QWidget*> cardRows;
    // Registers the row twice: in _rows for lookup and marking, in cardRows for its place in the
    // card. The tap handler copies the detail because the specs are gone when rebuild returns.
    const auto addRow = [&](const PanelRowSpec& spec, std::optional<Phrase> value) {
        auto* row =
            new SettingsRow({.icon = spec.icon,
                             .title = spec.title,
                             .value = std::move(value),
                             .onTap = [this, detail = spec.detail] { _model->open(detail); }});
        _rows[spec.detail] = row;
        cardRows.push_back(row);
    };
    for (const PanelRowSpec& spec : specs) {
        std::optional<Phrase> value;
        // Two rows carry a value. The folder count shows only when it is known: a count of 0 gives
        // "0", while an empty optional gives no value.
        if (spec.detail == SettingsDetail::appearance) {
            value =
                Phrase(_shown->brightness == Brightness::dark ? &AppLocalizations::darkAppearance
                                                              : &AppLocalizations::lightAppearance);
        } else if (spec.detail == SettingsDetail::folders && _shown->folders) {
            value = Phrase(QString::number(*_shown->folders));
        }
        addRow(spec, std::move(value));
    }
    // Not made by addRow, so it is absent from _rows and is never marked as selected.
    _language = new SettingsRow({.icon = DesignIcons::language,
                                 .title = &AppLocalizations::languageTitle,
                                 .value = Phrase(_shown->language),
                                 .onTap = [this] { openLanguage(); }});
    _language->setObjectName(QStringLiteral("settings-language"));
    cardRows.push_back(_language);
    addRow({SettingsDetail::about, DesignIcons::info, &AppLocalizations::aboutTitle}, std::nullopt);
    layout.addWidget(new SettingsGroup(std::nullopt, std::nullopt, cardRows));

    _logout = new SettingsActionRow(
        std::nullopt, &AppLocalizations::logoutAction,
        [this] {
            if (_context.confirmLogout) {
                _context.confirmLogout();
            }
        },
        true);
    _logout->setObjectName(QStringLiteral("settings-logout"));
    layout.addWidget(new SettingsGroup(std::nullopt, std::nullopt, {_logout}));
    // Takes up the spare height, so the cards stay at the top at their own size.
    layout.addStretch(1);
    // New rows know nothing of the current selection, so it is applied again after each rebuild.
    markSelection();
}

// Goes through all detail rows, so the previous mark is cleared in the same pass that sets the new
// one.
void SettingsPanel::markSelection() {
    const bool wide = isWideScreenFor(*this);
    for (const auto& [detail, row] : _rows) {
        if (row) {
            row->setSelected(_model->selected(detail, wide));
        }
    }
}

// Uses push, not _selectDetail, so the language screen does not take the place of the detail
// beside the panel.
void SettingsPanel::openLanguage() {
    if (_context.push) {
        _context.push(std::make_shared<LanguageScreen>(_context.look));
    }
}

// ---- SettingsPage ----

QWidget* SettingsPage::buildPresenter(QWidget* parent) {
    _panel = new SettingsPanel(
        _context,
        [push = _context.push](vexo::ScreenPtr screen) {
            if (push) {
                push(std::move(screen));
            }
        },
        parent);
    return _panel;
}

} // namespace tovik
