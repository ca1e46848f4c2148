/*
 * Builds the rows of the Format submenu from the controller's current selection, and asks for a
 * link's address in a dialog. The shortcuts come from one shared table, so the rows show the same
 * keys that `formatKeys` gives to other callers. The rows are a snapshot: which link rows appear
 * is settled when they are built, while their callbacks act on the controller when tapped.
 */
#include "app/widgets/composer/format_menu.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/l10n/current_l10n.h"
#include "app/widgets/dialogs.h"
#include "vexo/src/navi/screen_future.h"

namespace tovik {

namespace {

MenuAction formatMenuRow(IconGlyph icon, QString label, std::optional<QKeySequence> shortcut,
                         int group, std::function<void()> onTap) {
    MenuAction row;
    row.icon = icon;
    // The colour is read once, when the row is built.
    row.color = designColors().palette().textSecondary;
    row.label = std::move(label);
    row.shortcut = std::move(shortcut);
    row.group = group;
    row.onTap = std::move(onTap);
    return row;
}

} // namespace

QKeySequence formatKey(Qt::Key key, bool shift) {
    // On macOS Qt maps `ControlModifier` to the Command key.
    return QKeySequence(QKeyCombination(shift ? Qt::ControlModifier | Qt::ShiftModifier
                                              : Qt::KeyboardModifiers(Qt::ControlModifier),
                                        key));
}

const std::vector<std::pair<TextSpanDecorationType, QKeySequence>>& formatKeys() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::vector<std::pair<TextSpanDecorationType, QKeySequence>> keys = {
        {TextSpanDecorationType::bold, formatKey(Qt::Key_B)},
        {TextSpanDecorationType::italic, formatKey(Qt::Key_I)},
        {TextSpanDecorationType::underline, formatKey(Qt::Key_U)},
        {TextSpanDecorationType::strikethrough, formatKey(Qt::Key_X, true)},
        {TextSpanDecorationType::monospace, formatKey(Qt::Key_M, true)},
    };
    return keys;
}

QKeySequence linkKey() {
    return formatKey(Qt::Key_L, true);
}

std::vector<MenuAction> formatActions(ComposerTextController& controller,
                                      ComposerLinkAction linkAction) {
    const AppLocalizations& texts = l10n();
    struct Format {
        TextSpanDecorationType type;
        IconGlyph icon;
        QString label;
    };
    const Format formats[] = {
        {TextSpanDecorationType::bold, DesignIcons::bold, texts.formatBold()},
        {TextSpanDecorationType::italic, DesignIcons::italic, texts.formatItalic()},
        {TextSpanDecorationType::underline, DesignIcons::underline, texts.formatUnderline()},
        {TextSpanDecorationType::strikethrough, DesignIcons::strikethrough,
         texts.formatStrikethrough()},
        {TextSpanDecorationType::monospace, DesignIcons::monospace, texts.formatMonospace()},
    };
    std::vector<MenuAction> rows;
    for (const Format& format : formats) {
        // The result is used without a check, so each type in `formats` needs an entry in
        // `formatKeys()`.
        const auto shortcut =
            std::find_if(formatKeys().begin(), formatKeys().end(),
                         [&format](const auto& entry) { return entry.first == format.type; });
        // The type is copied because `formats` ends with this function; the controller is held by
        // reference.
        rows.push_back(
            formatMenuRow(format.icon, format.label, shortcut->second, 0,
                          [&controller, type = format.type] { controller.toggleFormat(type); }));
    }
    // Places the clear row: beside the formats in group 0 when there are no link rows, otherwise
    // with the link rows in group 1.
    int clearGroup = 0;
    // A selected link offers edit and remove, and the edit row keeps a copy of the link as it was
    // when the menu was built. Without a link, a new one is offered unless the selection is
    // monospace, in which case no link row appears.
    if (const auto link = controller.selectedLink()) {
        rows.push_back(formatMenuRow(DesignIcons::link, texts.editLink(), linkKey(), 1,
                                     [linkAction, link] { linkAction(link); }));
        rows.push_back(formatMenuRow(DesignIcons::linkOff, texts.removeLink(), std::nullopt, 1,
                                     [&controller] { controller.removeLinks(); }));
        clearGroup = 1;
    } else if (!controller.selectsMonospace()) {
        rows.push_back(formatMenuRow(DesignIcons::link, texts.linkAction(), linkKey(), 1,
                                     [linkAction] { linkAction(std::nullopt); }));
        clearGroup = 1;
    }
    rows.push_back(formatMenuRow(DesignIcons::clearFormat, texts.clearFormat(), std::nullopt,
                                 clearGroup, [&controller] { controller.clearFormats(); }));
    return rows;
}

// Both parameters are taken by value, since they live in the coroutine and must not depend on the
// caller's objects while it is suspended.
QCoro::Task<std::optional<QString>> askLinkUrl(QString initial, ComposerPush push) {
    const AppLocalizations& texts = l10n();
    // Shared with the pushed screen, so the field can still be read after the screen has closed.
    auto dialog = std::make_shared<TovikDialog>(
        texts.cancelAction(), texts.saveAction(), texts.linkAction(),
        TovikDialog::Options{
            .field = DialogField{texts.linkUrlLabel(), std::move(initial), [](const QString& text) {
                                     return TextEntities::urlOf(text).has_value();
                                 }}});
    const std::optional<bool> answer = co_await vexo::ScreenFuture<bool>(push(dialog));
    // Covers both a refusal and a dialog closed without an answer, where the optional is empty.
    if (answer != true) {
        co_return std::nullopt;
    }
    // The check in the dialog keeps no result, so the address is worked out again from the final
    // text.
    co_return TextEntities::urlOf(dialog->fieldText());
}

} // namespace tovik
