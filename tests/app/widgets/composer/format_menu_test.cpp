/*
 * Checks the rows that formatActions offers for a composer selection, what tapping them does to
 * the text, and the key sequences of the formats. A test loads a Rich text into a
 * ComposerTextController, selects a range through setValue and only then asks for rows, because
 * they depend on the entities under the selection. The function given to the controller returns no
 * URL matches, so the links in play are the ones a test puts there.
 */
#include "app/widgets/composer/format_menu.h"

#include <gtest/gtest.h>

using namespace tovik;

namespace {
namespace TOVIK_UNITY_ID {

using Type = TextSpanDecorationType;

struct FormatRowsCase {
    const char* name;
    TextSpanEntities entities;
    ComposerSelection selection;
    std::vector<QString> labels;
    int clearGroup;
};

TEST(FormatMenuTest, RowsDependOnLinksAndMonospaceUnderTheSelection) {
    const std::vector<QString> formats{"Bold", "Italic", "Underline", "Strikethrough", "Monospace"};
    const auto with = [&formats](std::vector<QString> more) {
        std::vector<QString> all = formats;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    // Plain text gives the five formats, Link and Clear. A selection wholly inside monospace has
    // no link row, and Clear then falls in group 0. The last selection, 2 to 8, touches both the
    // link at 0 to 4 and the monospace at 6 to 10, and still gets the link rows.
    const FormatRowsCase cases[] = {
        {"plain text", {}, {0, 4}, with({"Link", "Clear"}), 1},
        {"inside monospace",
         {TextSpanEntity::decoration(0, 10, Type::monospace)},
         {2, 5},
         with({"Clear"}),
         0},
        {"over a link and monospace",
         {TextSpanEntity::link(0, 4, "https://a.org"),
          TextSpanEntity::decoration(6, 10, Type::monospace)},
         {2, 8},
         with({"Edit link", "Remove link", "Clear"}),
         1},
    };
    for (const FormatRowsCase& c : cases) {
        ComposerTextController controller([](const QString&) { return QList<UrlMatch>{}; });
        controller.load(Rich(QStringLiteral("0123456789"), c.entities, QList<UrlMatch>{}));
        controller.setValue({controller.text(), c.selection});
        // The outer optional tells whether the callback ran, the inner one which link it was
        // given; a call without a link still sets the outer one.
        std::optional<std::optional<ComposerLink>> asked;
        const auto rows =
            formatActions(controller, [&asked](std::optional<ComposerLink> link) { asked = link; });
        std::vector<QString> labels;
        for (const MenuAction& row : rows) {
            labels.push_back(row.label);
        }
        EXPECT_EQ(labels, c.labels) << c.name;
        EXPECT_EQ(rows.back().group, c.clearGroup) << c.name;
        EXPECT_TRUE(std::none_of(rows.begin(), rows.end(), [](const MenuAction& row) {
            return row.danger || row.checked;
        })) << c.name;
        // Row 5 follows the five formats. It is the link row unless monospace removed it, when
        // index 5 holds Clear and must not be tapped here.
        if (labels.size() > 5 && labels[5] != "Clear") {
            rows[5].onTap();
            ASSERT_TRUE(asked) << c.name;
            EXPECT_EQ(asked->has_value(), labels[5] == "Edit link") << c.name;
        }
    }
}

TEST(FormatMenuTest, RowsActOnTheController) {
    ComposerTextController controller([](const QString&) { return QList<UrlMatch>{}; });
    controller.load(Rich(QStringLiteral("some text"),
                         {TextSpanEntity::link(0, 4, "https://a.org"),
                          TextSpanEntity::decoration(5, 9, Type::italic)},
                         QList<UrlMatch>{}));
    controller.setValue({controller.text(), {0, 9}});
    auto rows = formatActions(controller, [](std::optional<ComposerLink>) {});
    rows[0].onTap(); // Bold
    EXPECT_TRUE(controller.isFormatted(Type::bold));
    // Rows are asked for again after each tap. With a link selected, the formats take rows 0 to 4,
    // Edit link 5 and Remove link 6.
    rows = formatActions(controller, [](std::optional<ComposerLink>) {});
    rows[6].onTap(); // Remove link
    EXPECT_TRUE(controller.links().empty());
    rows = formatActions(controller, [](std::optional<ComposerLink>) {});
    // Clear has both the loaded italic and the bold added above to remove.
    rows.back().onTap(); // Clear
    EXPECT_TRUE(controller.entities().empty());
}

TEST(FormatMenuTest, ShortcutsHoldCtrlAndShiftWhereAsked) {
    EXPECT_EQ(formatKeys().size(), 5u);
    EXPECT_EQ(formatKeys()[0].second, QKeySequence(QStringLiteral("Ctrl+B")));
    EXPECT_EQ(formatKeys()[3].second, QKeySequence(QStringLiteral("Ctrl+Shift+X")));
    EXPECT_EQ(formatKeys()[4].second, QKeySequence(QStringLiteral("Ctrl+Shift+M")));
    EXPECT_EQ(linkKey(), QKeySequence(QStringLiteral("Ctrl+Shift+L")));
}

} // namespace TOVIK_UNITY_ID
} // namespace
