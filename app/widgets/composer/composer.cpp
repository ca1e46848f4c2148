/*
 * Builds, lays out and paints the message input, and keeps it in step with the text controller,
 * keyboard metrics, language and theme. State changes reach refresh, which updates buttons and
 * strips, sets the height to move to and places the children. The height motion feeds sizeHint,
 * the parent layout answers with a new size, and pillRect and place derive the geometry from the
 * height really given. That split between wanted and given height lets the input grow smoothly.
 * Children must exist before the first refresh, which uses the send button and both strips without
 * a null check.
 */
#include "app/widgets/composer/composer.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_motion.h"
#include "app/core/design/design_shadows.h"
#include "app/core/design/design_text.h"
#include "app/core/design/theme_controller.h"
#include "app/l10n/current_l10n.h"
#include "app/models/keyboard.h"
#include "app/widgets/composer/composer_field.h"
#include "app/widgets/composer/composer_strips.h"
#include "app/widgets/shadow_painter.h"
#include "app/widgets/theme_palette.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/ui/lifetime.h"

#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tovik {

namespace {

constexpr double kComposerSide = 12;
constexpr double kComposerToggleSide = 40;
constexpr double kComposerEmojiSide = 32;
constexpr double kComposerFieldPadding = 14;
constexpr double kComposerNarrowRow = 56;

// The colour helpers are passed to the buttons as functions, so the palette is read when they are
// called and not when refresh runs.
QColor composerBrand() {
    return designColors().palette().brand;
}
QColor composerBrandSoft() {
    return designColors().palette().brandSoft;
}
QColor composerOnBrand() {
    return designColors().palette().onBrand;
}
QColor composerMuted() {
    return designColors().palette().textMuted;
}

} // namespace

// The controller is kept by reference and must outlive the composer. The order matters: settings
// first, then the children that read them, then the subscriptions, and last the first refresh.
Composer::Composer(ComposerTextController& controller, Settings settings, QWidget* parent)
    : QWidget(parent), _controller(controller), _settings(std::move(settings)) {
    _editStrip = new ComposerEditStrip(_controller, this);
    _replyStrip = new ComposerReplyStrip(_controller, _settings.replyView, this);
    // The toggle exists only when the caller can handle it. Otherwise the pointer stays null,
    // which is why refresh and place test it; the emoji toggle works the same way.
    if (_settings.onToggleMediaPanel) {
        _attach = new ComposerGlyphButton(DesignIcons::add, Phrase(&AppLocalizations::attachAction),
                                          kComposerToggleSide, 24, this);
        _attach->setOnTap([this] { _settings.onToggleMediaPanel(); });
    }
    _field = new ComposerField(_controller, this);
    _field->keyHandler = [this](QKeyEvent& event) { return handleKey(event); };
    _field->claimsShortcut = [](const QKeyEvent& event) { return claimsKey(event); };
    _field->contextMenu = [this](QPoint at) { openContextMenu(at); };
    // Plain text takes the same path as a rich paste, with no formats and no links, so the
    // controller sees every insertion made here.
    _field->insertPlain = [this](const QString& text) {
        _controller.paste(Rich(text, {}, QList<UrlMatch>{}));
    };
    _field->installEventFilter(this);
    followThemePalette(*_field, {{QPalette::Text, &themeColor::textPrimary},
                                 {QPalette::PlaceholderText, &themeColor::textSecondary}});
    if (_settings.onToggleEmoji) {
        _emoji = new ComposerGlyphButton(DesignIcons::emoji, Phrase(&AppLocalizations::emojiToggle),
                                         kComposerEmojiSide, 22, this);
        _emoji->setObjectName(QStringLiteral("emoji-toggle"));
        _emoji->setGlyphColor(&themeColor::textSecondary);
        _emoji->setOnTap([this] { _settings.onToggleEmoji(); });
    }
    _send = new ComposerGlyphButton(DesignIcons::send, Phrase(&AppLocalizations::sendAction),
                                    kSendSide, 20, this);

    auto& bag = vexo::lifetimeOf(*this);
    // Each motion step changes sizeHint, so the parent layout has to be told. The children are
    // placed and the pill repainted in the same step to keep them together.
    vexo::disposeBy(vexo::subscribe(_heightMotion,
                                    [this] {
                                        updateGeometry();
                                        place();
                                        update();
                                    }),
                    bag);
    vexo::disposeBy(vexo::subscribe(_controller, [this] { refresh(); }), bag);
    vexo::disposeBy(vexo::subscribe(_controller.editing, [this] { refresh(); }), bag);
    vexo::disposeBy(vexo::subscribe(_controller.reply, [this] { refresh(); }), bag);
    vexo::disposeBy(vexo::subscribe(currentLanguage(), [this] { applyLanguage(); }), bag);
    vexo::disposeBy(vexo::subscribe(theme(), [this] { update(); }), bag);
    if (_settings.keyboard) {
        vexo::disposeBy(
            vexo::subscribe(*_settings.keyboard,
                            [this] {
                                // The metrics can report many heights while the keyboard slides.
                                // Only a change between shown and hidden, or of the dismiss flag,
                                // affects the composer, so other reports are dropped: going from
                                // 120 to 180 does no refresh, going from 120 to 0 does.
                                const bool up = _settings.keyboard->height() > 0;
                                const bool committed = _settings.keyboard->dismissCommitted();
                                if (up != _keyboardUp || committed != _emojiDismissCommitted) {
                                    _keyboardUp = up;
                                    _emojiDismissCommitted = committed;
                                    refresh();
                                }
                            }),
            bag);
        // The subscription handles later changes; the state at construction is read here, before
        // the first refresh uses it.
        _keyboardUp = _settings.keyboard->height() > 0;
        _emojiDismissCommitted = _settings.keyboard->dismissCommitted();
    }
    applyLanguage();
    refresh();
}

Composer::~Composer() {
    // Ends the subscriptions while the members their callbacks use still exist; members are
    // destroyed only after this body.
    vexo::lifetimeOf(*this).dispose();
}

void Composer::applyLanguage() {
    _field->setPlaceholderText(_settings.hint.in(l10n()));
    // The hint names the field for a screen reader, also once the field holds text.
    _field->setAccessibleName(_settings.hint.in(l10n()));
    refresh();
}

void Composer::setEmojiOpen(bool open) {
    _settings.emojiOpen = open;
    refresh();
}

void Composer::setMediaPanelOpen(bool open) {
    _settings.mediaPanelOpen = open;
    refresh();
}

void Composer::setWide(bool wide) {
    _settings.wide = wide;
    refresh();
}

// The caller's answer decides when it gives one, even for an empty text. An absent function or an
// empty optional falls back to whether there is text.
bool Composer::canSend() const {
    if (_settings.canSubmit) {
        if (const std::optional<bool> answer = _settings.canSubmit()) {
            return *answer;
        }
    }
    return !_controller.text().isEmpty();
}

// A committed dismissal counts as closed at once, even while the caller's emojiOpen setting is
// still true.
bool Composer::emojiPanelShown() const {
    return _settings.emojiOpen && !_emojiDismissCommitted;
}

bool Composer::isActive() const {
    // Without keyboard metrics there is no on-screen keyboard to wait for: focus alone counts.
    const bool keyboardUp = _settings.keyboard ? _keyboardUp : true;
    return emojiPanelShown() || (_hasFocus && keyboardUp);
}

// The toggle makes room for the field once the user types or has something to send. With the media
// panel open it stays, so that the panel can be closed again.
bool Composer::attachShown() const {
    return _settings.onToggleMediaPanel &&
           (_settings.mediaPanelOpen || (!isActive() && !canSend()));
}

// Safe to call repeatedly: everything is derived again from the settings, the controller and the
// focus and keyboard flags. The target height is updated before place, which reads the resulting
// sizes.
void Composer::refresh() {
    const bool sendable = canSend();
    _send->setDisc(sendable ? &composerBrand : &composerBrandSoft);
    _send->setGlyphColor(sendable ? &composerOnBrand : &composerBrand, sendable ? 1.0 : 0.5);
    if (sendable) {
        // canSend is asked again at the tap, because the caller's canSubmit may have changed its
        // answer without causing a refresh.
        _send->setOnTap([this] {
            if (_settings.onSubmit && canSend()) {
                _settings.onSubmit();
            }
        });
    } else {
        _send->setOnTap(nullptr);
    }
    if (_attach) {
        _attach->setVisible(attachShown());
        _attach->setTurn(_settings.mediaPanelOpen ? 0.125 : 0);
        _attach->setGlyphColor(_settings.mediaPanelOpen ? &composerMuted
                                                        : &themeColor::textPrimary);
    }
    if (_emoji) {
        const bool shown = emojiPanelShown();
        _emoji->setIcon(shown ? DesignIcons::keyboard : DesignIcons::emoji);
        _emoji->setTooltip(shown ? Phrase(&AppLocalizations::keyboardToggle)
                                 : Phrase(&AppLocalizations::emojiToggle));
    }
    _editStrip->setVisible(_controller.editing.value().has_value());
    _replyStrip->setVisible(_controller.reply.value().has_value());
    followTargetHeight();
    updateGeometry();
    place();
    update();
}

// Compares with the last target and not with the moving value, so a refresh in the middle of a
// motion towards the same height does not restart it.
void Composer::followTargetHeight() {
    const double target = targetHeight();
    if (target == _heightTarget) {
        return;
    }
    // The initial target of -1 marks that no height was set yet; real targets are at least the
    // row's minimum height.
    const bool first = _heightTarget < 0;
    _heightTarget = target;
    // Before it shows there is nothing to watch move.
    if (first || !isVisible()) {
        _heightMotion.setValue(target);
        return;
    }
    _heightMotion.animateTo(target, std::chrono::microseconds(motion().sheet.duration()),
                            [](double t) { return motion().sheet.curve(t); });
}

double Composer::rowMinHeight() const {
    return _settings.wide ? layout::wideBottomPanelHeight(1.0) : kComposerNarrowRow;
}

// Grows with the visual lines, up to kMaxLines. With a line height of 20 in the narrow layout the
// padding is 10, so one line gives 40, three give 80 and five or more give 120.
double Composer::pillHeight() const {
    const int lines = std::clamp(_field->visualLineCount(), 1, static_cast<int>(kMaxLines));
    const double padding = (pillMinHeight() - _field->lineHeight()) / 2;
    return std::max(pillMinHeight(), lines * _field->lineHeight() + 2 * padding);
}

// In the narrow layout a 40 pill with margins of 8 gives exactly the minimum of 56; an 80 pill
// gives 96.
double Composer::rowHeight() const {
    return std::max(rowMinHeight(), pillHeight() + 2 * rowMargin());
}

// Asks the controller and not the strips' visibility, since a child of a hidden composer is not
// visible even when its strip is wanted.
int Composer::stripsHeight() const {
    int height = 0;
    if (_controller.editing.value()) {
        height += ComposerEditStrip::kHeight;
    }
    if (_controller.reply.value()) {
        height += ComposerReplyStrip::kHeight;
    }
    return height;
}

QSize Composer::sizeHint() const {
    // Rounds up so that no content is cut, but first takes off a little for floating point noise:
    // 56.0004 stays 56, while 56.4 becomes 57.
    return {320, static_cast<int>(std::ceil(_heightMotion.value() - 0.001))};
}

// The row takes the given height after the strips, within its limits. With no strips and a target
// row of 96, a composer 70 high shows a row of 70. The clamp is valid because rowHeight is at
// least rowMinHeight.
double Composer::shownRowHeight() const {
    return std::clamp(height() - static_cast<double>(stripsHeight()), rowMinHeight(), rowHeight());
}

// Shared by place and paintEvent, so the painted pill and the field inside it agree. At a width of
// 320 the pill runs from 12 to 260, or from 56 when the attachment toggle is shown.
QRectF Composer::pillRect() const {
    // The row stands at the bottom; while the composer grows or shrinks the pill follows it.
    const double row = shownRowHeight();
    const double rowTop = height() - row;
    const double left = attachShown() ? kComposerSide + kComposerToggleSide + 4 : kComposerSide;
    const double right = width() - kComposerSide - kSendSide - 8;
    // From here on the local name hides the widget's height(), so the row's top has to be computed
    // before it. A narrow row of 70 gives a pill of 54.
    const double height = std::clamp(row - 2 * rowMargin(), pillMinHeight(), pillHeight());
    return {left, rowTop + (row - height) / 2, std::max(0.0, right - left), height};
}

// When the composer is still too low, top becomes negative and the strips start above the visible
// area. The edit strip stands above the reply strip when both are present.
void Composer::place() {
    // The strips stand on the row; the composer's top edge cuts them while it grows.
    int top = static_cast<int>(std::round(height() - shownRowHeight())) - stripsHeight();
    if (_controller.editing.value()) {
        _editStrip->setGeometry(0, top, width(), ComposerEditStrip::kHeight);
        top += ComposerEditStrip::kHeight;
    }
    if (_controller.reply.value()) {
        _replyStrip->setGeometry(0, top, width(), ComposerReplyStrip::kHeight);
    }
    const QRectF pill = pillRect();
    // The controls sit on the pill's last line.
    const double lineCentre = pill.bottom() - pillMinHeight() / 2;
    if (_attach) {
        _attach->move(static_cast<int>(kComposerSide),
                      static_cast<int>(std::round(lineCentre - kComposerToggleSide / 2)));
    }
    _send->move(static_cast<int>(width() - kComposerSide - kSendSide),
                static_cast<int>(std::round(lineCentre - kSendSide / 2)));
    // Without an emoji toggle the field ends 14 before the pill's edge. With it the field ends 40
    // before: 6 margin, 32 toggle and 2 gap.
    double fieldRight = pill.right() - kComposerFieldPadding;
    if (_emoji) {
        _emoji->move(static_cast<int>(pill.right() - 6 - kComposerEmojiSide),
                     static_cast<int>(std::round(lineCentre - kComposerEmojiSide / 2)));
        fieldRight = pill.right() - 6 - kComposerEmojiSide - 2;
    }
    // The same padding as in pillHeight, so the field gets a whole number of lines once the pill
    // has reached its full height.
    const double padding = (pillMinHeight() - _field->lineHeight()) / 2;
    const QRect fieldBox(static_cast<int>(pill.left() + kComposerFieldPadding),
                         static_cast<int>(std::round(pill.top() + padding)),
                         static_cast<int>(fieldRight - pill.left() - kComposerFieldPadding),
                         static_cast<int>(std::round(pill.height() - 2 * padding)));
    if (_field->geometry() != fieldBox) {
        _field->setGeometry(fieldBox);
    }
}

// The children are positioned by hand and not by a QLayout, so a new size must place them again.
void Composer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
    // The line count depends on the width: a new width may change the height.
    updateGeometry();
}

void Composer::paintEvent(QPaintEvent*) {
    const Palette& p = designColors().palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = pillRect();
    const double radius = pillMinHeight() / 2;
    const OutlineShape shape = RoundedRectBorder{radius};
    const bool active = isActive();
    if (active) {
        paintShadows(painter, shape, pill, shadows::composerFocus());
    }
    painter.setPen(active ? QPen(p.brand, 1.5) : Qt::NoPen);
    painter.setBrush(p.fill);
    // The pen is 1.5 wide and centred on the path; insetting by half of it keeps the outline
    // inside the pill.
    painter.drawRoundedRect(pill.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
}

// Only watches the field's focus and passes the event on, so the field still handles it. The
// clipboard check runs detached, and focus does not wait for it.
bool Composer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _field) {
        if (event->type() == QEvent::FocusIn) {
            _hasFocus = true;
            vexo::detach(refreshClipboardMedia());
            refresh();
        } else if (event->type() == QEvent::FocusOut) {
            _hasFocus = false;
            refresh();
        }
    }
    return QWidget::eventFilter(watched, event);
}

std::unique_ptr<ComposerTextController> captionController() {
    return std::make_unique<ComposerTextController>();
}

// Leaves the emoji and media panel callbacks empty, so neither toggle is created. The controller
// must outlive the returned widget, which its parent owns when one is given.
Composer* captionField(ComposerTextController& controller, std::function<void()> onSend,
                       Phrase hint, RichClipboard* clipboard, QWidget* parent) {
    Composer::Settings settings;
    settings.hint = std::move(hint);
    settings.onSubmit = std::move(onSend);
    settings.canSubmit = [] { return std::optional<bool>(true); };
    settings.clipboard = clipboard;
    return new Composer(controller, std::move(settings), parent);
}

} // namespace tovik
