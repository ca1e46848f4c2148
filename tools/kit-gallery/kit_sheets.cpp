// The kit's components, each in every look it has (rest, hovered, pressed, focused, ...), as
// sheets, and the icon set.

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_text.h"
#include "app/l10n/app_localizations.h"
#include "app/pages/envelopes/envelope_button.h"
#include "app/widgets/buttons.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/empty_state.h"
#include "app/widgets/join_divider.h"
#include "app/widgets/tags.h"
#include "app/widgets/unread_badge.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tools/kit-gallery/gallery.h"
#include "vexo/src/navi/screen_stack.h"

#include <QApplication>
#include <QPainter>

#include <functional>
#include <vector>

namespace tovik::gallery {
namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik::test;
using namespace std::chrono_literals;

// The states a sample can be drawn in. A new one needs a heading in lookName and a branch in
// applyLook, and has to be listed in the looks of the samples that support it.
enum class Look { rest, hovered, pressed, focused, selected, disabled, busy };

// Gives the column headings. A value without a case would fall through to the empty string and
// leave its column without a heading.
QString lookName(Look look) {
    switch (look) {
    case Look::rest:
        return QStringLiteral("rest");
    case Look::hovered:
        return QStringLiteral("hovered");
    case Look::pressed:
        return QStringLiteral("pressed");
    case Look::focused:
        return QStringLiteral("focused (Tab)");
    case Look::selected:
        return QStringLiteral("selected");
    case Look::disabled:
        return QStringLiteral("disabled");
    case Look::busy:
        return QStringLiteral("busy (1 s)");
    }
    return {};
}

// One row of a sheet. The samples are filled in by position, so the order of the fields matters:
// the first trailing `true` is onSurface, the second is stretch.
struct Sample {
    QString name;
    // Has to return a new widget at each call: every cell is drawn in a window of its own, which
    // takes the widget over and deletes it.
    std::function<QWidget*()> make;
    // The looks to draw for this row. One that is not among the sheet's columns is not drawn, and
    // a column not listed here leaves an empty cell.
    std::vector<Look> looks;
    // Size of the window the sample is drawn in. The height is also the row's height, and the
    // widest cell of a sheet sets the width of its columns.
    QSize cell;
    // Puts the sample on the surface colour instead of the scaffold colour.
    bool onSurface = false;
    bool stretch = false; // takes the cell's width
};

// A picture with one row for each sample and one column for each look.
struct Sheet {
    QString name;
    std::vector<Look> columns;
    std::vector<Sample> samples;
};

const std::vector<Look> kButtonLooks = {Look::rest, Look::hovered, Look::pressed, Look::focused,
                                        Look::disabled};
// For the buttons that have a busy state, which here are the primary and the envelope button.
const std::vector<Look> kBusyButtonLooks = {Look::rest,    Look::hovered,  Look::pressed,
                                            Look::focused, Look::disabled, Look::busy};

// A plain pressable surface with its fill's name on it, to show the fills themselves.
class FillSwatch : public Pressable {
public:
    // The fill must be one of the shared fill objects and not a copy, because here and in
    // paintContent it is recognised by its address.
    FillSwatch(const PressableStyle& fill, const QString& name) : _label(name, designText().label) {
        setFill(fill);
        setShape(RoundedRectBorder{radius::control});
        setRingInside(&fill == &fills::selectable);
        // An empty handler is enough to make the swatch enabled; applyLook disables it by taking
        // the handler away.
        setOnTap([] {});
        _label.setAlignment(Qt::AlignHCenter);
    }

protected:
    // Smaller than the 200 by 70 cell the swatches are drawn in, so the background shows around
    // them.
    QSizeF visualSizeHint() const override { return {150, 44}; }
    void paintContent(QPainter& painter, const QRectF& visual) override {
        // The image fill is meant to lie over a picture, so a gradient cut to the same rounded
        // corners is painted as content. This comes before the label, which would otherwise be
        // covered.
        if (&fill() == &fills::image) {
            QLinearGradient picture(visual.topLeft(), visual.bottomRight());
            picture.setColorAt(0, QColor(0xF5, 0x9E, 0x0B));
            picture.setColorAt(1, QColor(0x0E, 0xA5, 0xE9));
            QPainterPath path;
            path.addRoundedRect(visual, radius::control, radius::control);
            painter.fillPath(path, picture);
        }
        // The two solid fills get the text colour meant for brand backgrounds, the others the
        // normal one. The text starts 12 pixels below the top edge.
        _label.paint(painter, visual.adjusted(0, 12, 0, 0),
                     &fill() == &fills::primary || &fill() == &fills::dangerSolid
                         ? designColors().palette().onBrand
                         : designColors().palette().textPrimary);
    }

private:
    TextBlock _label;
};

// Brings a widget into a look by sending it input or changing its state. Widgets that are not
// pressable, such as tags and badges, are left as they are. The widget must already be placed and
// shown, since its geometry and the window's focus are used.
void applyLook(QWidget* widget, Look look) {
    auto* pressable = qobject_cast<Pressable*>(widget);
    if (!pressable) {
        return;
    }
    // The middle of the painted shape, which need not be the middle of the whole widget.
    const QPointF centre = pressable->visualRect().center();
    switch (look) {
    case Look::rest:
        break;
    case Look::hovered:
        hover(*pressable, centre);
        break;
    case Look::pressed:
        // A pointer is over a control before it presses it. No release is sent, so the control is
        // still held down when the cell is grabbed.
        hover(*pressable, centre);
        press(*pressable, centre);
        break;
    case Look::focused:
        // Setting the focus on a widget that already has it does nothing, so the Tab reason would
        // not get through without clearing it first.
        pressable->clearFocus(); // the window's activation may have focused it
        pressable->setFocus(Qt::TabFocusReason);
        break;
    case Look::selected:
        pressable->setSelected(true);
        break;
    case Look::disabled:
        // A control without a tap handler is what counts as disabled here. The cast to the
        // concrete class makes sure that a setOnTap of its own is the one called; other
        // pressables, such as FillSwatch, take the last branch.
        if (auto* button = qobject_cast<FilledButton*>(widget)) {
            button->setOnTap(nullptr);
        } else if (auto* link = qobject_cast<TextLinkButton*>(widget)) {
            link->setOnTap(nullptr);
        } else {
            pressable->setOnTap(nullptr);
        }
        break;
    case Look::busy:
        // Just these two button classes are handled. For another widget the busy look would come
        // out like rest, so it should not be listed in that sample's looks.
        if (auto* primary = qobject_cast<PrimaryButton*>(widget)) {
            primary->setBusy(true);
        } else if (auto* envelope = qobject_cast<EnvelopeButton*>(widget)) {
            envelope->setBusy(true);
        }
        break;
    }
}

// Draws one cell in a window of its own, so no hover, focus or animation carries over from one
// cell to the next. The order matters: place, show, apply the look, let time pass, place again,
// grab.
QImage renderCell(FakeTime& time, const Sample& sample, Look look) {
    const Palette& p = designColors().palette();
    QWidget window;
    QPalette background = window.palette();
    background.setColor(QPalette::Window, sample.onSurface ? p.surface : p.scaffold);
    window.setPalette(background);
    window.setAutoFillBackground(true);
    window.resize(sample.cell);
    QWidget* widget = sample.make();
    // The window now owns the widget and deletes it on return. This also has to happen before the
    // window is shown, so that the widget is shown with it.
    widget->setParent(&window);
    // Centred at its preferred size, as a layout that does not stretch it would place it.
    auto place = [&] {
        // A stretched sample takes the cell's width less 24 and, where its height depends on the
        // width, the matching height. A 420 wide cell gives 396, which leaves 12 on each side once
        // centred.
        QSize size = widget->sizeHint();
        if (sample.stretch) {
            size.setWidth(sample.cell.width() - 24);
            if (widget->hasHeightForWidth()) {
                size.setHeight(widget->heightForWidth(size.width()));
            }
        }
        // A widget that wants more room than the cell is cut down to it, so the offsets below
        // cannot become negative.
        size = size.boundedTo(sample.cell);
        widget->setGeometry(QRect(QPoint((sample.cell.width() - size.width()) / 2,
                                         (sample.cell.height() - size.height()) / 2),
                                  size));
    };
    place();
    showActive(window);
    applyLook(widget, look);
    // Long enough for short transitions to finish, and the reason why the busy column is headed "1
    // s".
    runFrames(time, 1s);
    place(); // a spinner that appeared widens a hugging button
    return grabImage(window);
}

// Measures the whole sheet first, then paints the headings and the rows. For the buttons this
// gives 190 + 6 × 230 = 1570 pixels in width and 34 + 9 × 84 + 5 × 70 = 1140 in height.
QImage renderSheet(FakeTime& time, const Sheet& sheet) {
    const Palette& p = designColors().palette();
    constexpr int kNameWidth = 190;
    constexpr int kHeader = 34;
    int columnWidth = 0;
    int height = kHeader;
    for (const auto& sample : sheet.samples) {
        // Columns are as wide as the widest cell, while each row keeps its own height. That way
        // rows with different cell sizes can share a sheet.
        columnWidth = std::max(columnWidth, sample.cell.width());
        height += sample.cell.height();
    }
    const int width = kNameWidth + columnWidth * static_cast<int>(sheet.columns.size());
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(p.scaffold);
    TextBlock label;
    label.setStyle(designText().label);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (std::size_t c = 0; c < sheet.columns.size(); ++c) {
        label.setText(lookName(sheet.columns[c]));
        label.setAlignment(Qt::AlignHCenter);
        label.paint(painter,
                    QRectF(kNameWidth + static_cast<double>(c) * columnWidth, 8, columnWidth, 20),
                    p.textSecondary);
    }
    int y = kHeader;
    for (const auto& sample : sheet.samples) {
        label.setText(sample.name);
        label.setAlignment(Qt::AlignLeft);
        // Starts the name near the middle of the row, taking a line as 18 high: in a row of 84 it
        // begins 33 pixels down. The box is 40 high, which leaves room for a second line.
        label.paint(painter, QRectF(12, y + (sample.cell.height() - 18) / 2.0, kNameWidth - 16, 40),
                    p.textPrimary);
        for (std::size_t c = 0; c < sheet.columns.size(); ++c) {
            const Look look = sheet.columns[c];
            // Keeps the place free for a look the sample does not have, as with the secondary
            // button under "busy", so the cells still stand under their headings.
            if (std::find(sample.looks.begin(), sample.looks.end(), look) == sample.looks.end()) {
                continue;
            }
            const QImage cell = renderCell(time, sample, look);
            // A cell narrower than the column is centred in it.
            painter.drawImage(QPoint(kNameWidth + static_cast<int>(c) * columnWidth +
                                         (columnWidth - cell.width()) / 2,
                                     y),
                              cell);
        }
        // Drawn after the row's cells, because they start at the same y and would cover the line.
        painter.setPen(p.divider);
        painter.drawLine(0, y, width, y);
        y += sample.cell.height();
    }
    return image;
}

// All glyphs of the icon set in a grid of eight columns, each with its name and code point below.
// Nothing moves here, so unlike the sheets it needs neither a window nor time.
QImage renderIcons() {
    const Palette& p = designColors().palette();
    constexpr int kColumns = 8;
    constexpr QSize kCell(150, 64);
    const auto glyphs = DesignIcons::all();
    // Rounds up so that a last row that is not full still gets its space: 17 glyphs give (17 + 7)
    // / 8 = 3 rows.
    const int rows = static_cast<int>((glyphs.size() + kColumns - 1) / kColumns);
    QImage image(kCell.width() * kColumns, kCell.height() * rows, QImage::Format_ARGB32);
    image.fill(p.surface);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    TextBlock label;
    label.setStyle(designText().caption);
    label.setAlignment(Qt::AlignHCenter);
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        // Fills the grid row by row: glyph 10 goes to column 2 of row 1, so its cell starts at x
        // 300, y 64.
        const int column = static_cast<int>(i) % kColumns;
        const int row = static_cast<int>(i) / kColumns;
        const QPointF origin(column * kCell.width(), row * kCell.height());
        // The 24 pixel icon is centred across the cell, (150 - 24) / 2 = 63 from its left edge.
        icons().paint(painter, glyphs[i].glyph,
                      QRectF(origin + QPointF((kCell.width() - 24) / 2.0, 10), QSizeF(24, 24)),
                      p.textPrimary);
        // The code point is written in hexadecimal with capital letters, so 0xe5cd reads E5CD.
        label.setText(QStringLiteral("%1 %2").arg(
            QString::fromLatin1(glyphs[i].name),
            QString::number(static_cast<uint>(glyphs[i].glyph.codePoint), 16).toUpper()));
        label.paint(painter, QRectF(origin + QPointF(0, 40), QSizeF(kCell.width(), 18)),
                    p.textSecondary);
    }
    return image;
}

// Describes the sheets without creating a widget yet; the factories run when a cell is drawn.
// Colours and text styles are therefore read at that time, under the palette then set.
std::vector<Sheet> sheets() {
    // Static because the factories below use them after this function has returned. For the same
    // reason the lambdas can name them without capturing them.
    static const AppLocalizationsEn english;
    static const AppLocalizationsZh chinese;
    // Returns a factory and not a button. The arguments are captured by copy, so the factory can
    // be called for each look long after this call is over.
    auto primary = [](ButtonSize size, std::optional<bool> wide, bool icon) {
        return [=]() -> QWidget* {
            auto* button = new PrimaryButton(QStringLiteral("Send message"));
            // Needed in each factory: without a handler the button would look disabled in all its
            // columns.
            button->setOnTap([] {});
            button->setSize(size);
            button->setWide(wide);
            if (icon) {
                button->setIcon(DesignIcons::send);
            }
            return button;
        };
    };
    // Set not to be wide, so the button keeps to its text instead of asking for the full width.
    auto secondary = [](bool filled) {
        return [=]() -> QWidget* {
            auto* button = new SecondaryButton(QStringLiteral("Cancel"));
            button->setOnTap([] {});
            button->setFilled(filled);
            button->setWide(false);
            return button;
        };
    };
    auto circle = [](CircleIconButtonFill fill, IconGlyph glyph) {
        return [=]() -> QWidget* {
            auto* button = new CircleIconButton(glyph, QStringLiteral("Action"));
            button->setOnTap([] {});
            button->setCircleFill(fill);
            return button;
        };
    };
    const QSize buttonCell(230, 84);
    const QSize circleCell(230, 70);
    Sheet buttons{QStringLiteral("buttons"), kBusyButtonLooks, {}};
    // The two `true` flags put the filled secondary and the muted circle on the surface colour;
    // the other rows lie on the scaffold.
    buttons.samples = {
        {QStringLiteral("Primary, regular"), primary(ButtonSize::regular, false, true),
         kBusyButtonLooks, buttonCell},
        {QStringLiteral("Primary, regular, wide"), primary(ButtonSize::regular, true, false),
         kBusyButtonLooks, buttonCell},
        {QStringLiteral("Primary, dialog"), primary(ButtonSize::dialog, false, false),
         kBusyButtonLooks, buttonCell},
        {QStringLiteral("Primary, small"), primary(ButtonSize::small, false, true),
         kBusyButtonLooks, buttonCell},
        {QStringLiteral("Secondary"), secondary(false), kButtonLooks, buttonCell},
        {QStringLiteral("Secondary, filled"), secondary(true), kButtonLooks, buttonCell, true},
        {QStringLiteral("Danger"),
         [] {
             auto* button = new DangerButton(QStringLiteral("Delete"));
             button->setOnTap([] {});
             button->setWide(false);
             return static_cast<QWidget*>(button);
         },
         kButtonLooks, buttonCell},
        {QStringLiteral("Envelope"),
         [] {
             auto* button = new EnvelopeButton(QStringLiteral("Open"));
             button->setOnTap([] {});
             return static_cast<QWidget*>(button);
         },
         kBusyButtonLooks, buttonCell},
        {QStringLiteral("Text link"),
         [] {
             auto* link = new TextLinkButton(QStringLiteral("Copy link"));
             link->setIcon(DesignIcons::link);
             link->setOnTap([] {});
             return static_cast<QWidget*>(link);
         },
         kButtonLooks, buttonCell},
        {QStringLiteral("Circle, surface"),
         circle(CircleIconButtonFill::surface, DesignIcons::more), kButtonLooks, circleCell},
        {QStringLiteral("Circle, muted"), circle(CircleIconButtonFill::muted, DesignIcons::add),
         kButtonLooks, circleCell, true},
        {QStringLiteral("Circle, accent"), circle(CircleIconButtonFill::accent, DesignIcons::send),
         kButtonLooks, circleCell},
        {QStringLiteral("Circle, danger"), circle(CircleIconButtonFill::danger, DesignIcons::trash),
         kButtonLooks, circleCell},
        {QStringLiteral("Circle, link"), circle(CircleIconButtonFill::link, DesignIcons::arrowDown),
         kButtonLooks, circleCell},
    };

    // Fills have a selected look but no busy one, so this sheet has its own list of columns.
    const std::vector<Look> fillLooks = {Look::rest,    Look::hovered,  Look::pressed,
                                         Look::focused, Look::selected, Look::disabled};
    Sheet fillSheet{QStringLiteral("pressable-fills"), fillLooks, {}};
    // Pointers and not copies, because FillSwatch tells the special fills apart by address. The
    // texts become both the row names and the labels on the swatches.
    const std::pair<const PressableStyle*, const char*> fillNames[] = {
        {&fills::surface, "surface"},
        {&fills::danger, "danger"},
        {&fills::muted, "muted"},
        {&fills::primary, "primary"},
        {&fills::dangerSolid, "dangerSolid"},
        {&envelopeFill, "envelope"},
        {&fills::primarySoft, "primarySoft"},
        {&fills::inverse, "inverse"},
        {&fills::image, "image"},
        {&fills::selectable, "selectable"},
    };
    for (const auto& [fill, name] : fillNames) {
        const QString label = QString::fromLatin1(name);
        // The pointer and the label are captured by value, since the loop's variables are gone
        // when the factory runs. Just the row of the surface fill is drawn on the surface colour.
        fillSheet.samples.push_back(
            {label, [fill, label] { return static_cast<QWidget*>(new FillSwatch(*fill, label)); },
             fillLooks, QSize(200, 70), fill == &fills::surface});
    }

    // Marks and empty states are not pressable, so applyLook could not change them and one column
    // is enough.
    const std::vector<Look> rest = {Look::rest};
    const QSize markCell(300, 44);
    // The counts used below have one, two and three digits, which shows how the badge grows with
    // its text.
    auto badge = [](int count, UnreadBadgeTone tone) {
        return [=] { return static_cast<QWidget*>(new UnreadBadge(count, tone)); };
    };
    Sheet marks{QStringLiteral("marks"), rest, {}};
    // The official tag comes in both languages, as its text depends on the localisation it is
    // given. The divider is the one row that is stretched, since it is meant to span its cell.
    marks.samples = {
        {QStringLiteral("Official tag"),
         [] { return static_cast<QWidget*>(new OfficialTag(english)); }, rest, markCell, true},
        {QStringLiteral("Official tag (zh)"),
         [] { return static_cast<QWidget*>(new OfficialTag(chinese)); }, rest, markCell, true},
        {QStringLiteral("Bot tag"), [] { return static_cast<QWidget*>(new BotTag(english)); }, rest,
         markCell, true},
        {QStringLiteral("Owner tag"),
         [] { return static_cast<QWidget*>(new RoleTag(true, english)); }, rest, markCell, true},
        {QStringLiteral("Admin tag"),
         [] { return static_cast<QWidget*>(new RoleTag(false, english)); }, rest, markCell, true},
        {QStringLiteral("Badge 7"), badge(7, UnreadBadgeTone::normal), rest, markCell, true},
        {QStringLiteral("Badge 42"), badge(42, UnreadBadgeTone::normal), rest, markCell, true},
        {QStringLiteral("Badge 100"), badge(100, UnreadBadgeTone::normal), rest, markCell, true},
        {QStringLiteral("Badge 5, aggregate"), badge(5, UnreadBadgeTone::aggregate), rest, markCell,
         true},
        {QStringLiteral("Join divider"),
         [] { return static_cast<QWidget*>(new JoinDivider(QStringLiteral("Today"))); }, rest,
         markCell, true, true},
    };

    // High enough for a glyph, a title, a message and a button. The plain states hold just a title
    // and get 80 pixels instead.
    const QSize stateCell(420, 380);
    // The settings are copied into the factory, so each call builds a new widget from the same
    // unchanged values.
    auto empty = [](EmptyState::Settings settings) {
        return [settings] { return static_cast<QWidget*>(new EmptyState(settings)); };
    };
    Sheet emptyStates{QStringLiteral("empty-states"), {Look::rest}, {}};
    // All of them are stretched to the cell, so the long message wraps at a real width and the
    // height is worked out from that.
    emptyStates.samples = {
        {QStringLiteral("Plain"), empty({.title = QStringLiteral("No chats yet")}), rest,
         QSize(420, 80), false, true},
        {QStringLiteral("Plain, on surface"),
         empty({.title = QStringLiteral("No Results"), .onSurface = true}), rest, QSize(420, 80),
         true, true},
        {QStringLiteral("Illustrated"),
         empty({.glyph = DesignIcons::search,
                .title = QStringLiteral("No messages found"),
                .message = QStringLiteral(
                    "Try other words, or search in all chats. Messages that were deleted do "
                    "not show up in the results, nor do those older than what this device "
                    "has loaded.")}),
         rest, stateCell, false, true},
        {QStringLiteral("Failed load"),
         empty({.glyph = DesignIcons::error,
                .title = QStringLiteral("Could not load the chats"),
                .message = QStringLiteral("Check the connection and try again."),
                .action = EmptyStateAction{QStringLiteral("Try again"), [] {}}}),
         rest, stateCell, false, true},
        {QStringLiteral("Failed load, on surface"),
         empty({.glyph = DesignIcons::error,
                .title = QStringLiteral("Could not load the members"),
                .message = QStringLiteral("Check the connection and try again."),
                .action = EmptyStateAction{QStringLiteral("Try again"), [] {}},
                .onSurface = true}),
         rest, stateCell, true, true},
    };
    return {buttons, fillSheet, marks, emptyStates};
}

// Gives the screen stack something to stand on beneath the dialog. It paints no background of its
// own.
class BlankHome final : public vexo::Screen {
public:
    QWidget* buildPresenter(QWidget* parent) override { return new QWidget(parent); }
};

// A question with a body and a check box, over an empty window.
QImage renderDialog(FakeTime& time) {
    QWidget window;
    window.resize(420, 600);
    // Kept in a variable because each configuration below must name the same home. Just the
    // screens above it change.
    auto home = std::make_shared<BlankHome>();
    auto* stack = new vexo::ScreenStack({.home = home}, &window);
    stack->setGeometry(window.rect());
    showActive(window);
    auto dialog = std::make_shared<TovikDialog>(
        QStringLiteral("Cancel"), QStringLiteral("Pin"), QStringLiteral("Pin this message?"),
        TovikDialog::Options{.body = QStringLiteral("Everyone in the group will see it."),
                             .checkboxLabel = QStringLiteral("Notify all members")});
    // Opens the dialog by describing the wanted stack, home with the dialog on top, after the
    // window is shown.
    stack->setConfiguration({.home = home, .stack = {dialog}});
    runFrames(time, 1s);
    QImage image = grabImage(window);
    // The picture is already taken. The dialog is closed and also left out of the next
    // configuration, so that both agree that it is gone.
    dialog->pop();
    stack->setConfiguration({.home = home});
    // Gives the dialog time to leave and posted events a chance to run while the window still
    // exists.
    runFrames(time, 1s);
    QApplication::processEvents();
    return image;
}

} // namespace TOVIK_UNITY_ID
} // namespace

// Writes six pictures for each theme: four sheets, the icons and the dialog, twelve in all. The
// texts are fixed, so the language plays no part in the names.
void writeKitSheets(Gallery& gallery) {
    using namespace TOVIK_UNITY_ID;
    for (const bool dark : {false, true}) {
        // Has to come first, since everything drawn below reads the current palette.
        designColors().setPalette(dark ? Palette::dark() : Palette::light());
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (const Sheet& sheet : sheets()) {
            gallery.save(QStringLiteral("kit-%1-%2").arg(sheet.name, theme),
                         renderSheet(gallery.time(), sheet));
        }
        gallery.save(QStringLiteral("kit-icons-%1").arg(theme), renderIcons());
        gallery.save(QStringLiteral("kit-dialog-%1").arg(theme), renderDialog(gallery.time()));
    }
    // The loop ends with the dark palette, so the light one is put back for whatever is drawn
    // next.
    designColors().setPalette(Palette::light());
}

} // namespace tovik::gallery
