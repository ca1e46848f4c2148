/*
 * Checks how a chat composer offers members and bot commands while the user types. A test puts
 * text and caret into a real text controller, and the suggestions object, built on that controller
 * and a fake source, derives its queries and filtered lists from them. Choosing an entry goes the
 * other way: it rewrites the controller's text, selection and entities. The fixture sets focus
 * first, because without it the member list is empty.
 */
#include "app/models/composer/composer_suggestions.h"

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

class FakeSuggestionSource final : public ComposerSuggestionSource {
public:
    // Returns the list as it stands at the call, so members added after the suggestions object is
    // built are still seen.
    std::vector<std::shared_ptr<Member>> knownMembers() const override { return members; }
    std::vector<proto::BotCommand> commands() const override { return botCommands; }
    void loadCommands() override { ++loads; }

    std::vector<std::shared_ptr<Member>> members;
    std::vector<proto::BotCommand> botCommands;
    int loads = 0;
};

proto::BotCommand suggestionCommand(const QString& word, const QString& description) {
    proto::BotCommand command;
    command.setCmd(word);
    command.setDesc(description);
    return command;
}

class ComposerSuggestionsTest : public ::testing::Test {
protected:
    ComposerSuggestionsTest() {
        // Eight members, more than the five that may be offered, so a bare "@" shows the cap at
        // work.
        for (int i = 0; i < 8; ++i) {
            source.members.push_back(std::make_shared<Member>(
                100 + i, QStringLiteral("user%1").arg(i),
                MemberOptions{.nickname = QStringLiteral("Nick %1").arg(i)}));
        }
        source.members.push_back(std::make_shared<Member>(
            200, QStringLiteral("ann"), MemberOptions{.nickname = QStringLiteral("Annie")}));
        // "sta" occurs in "start" and "Restart" but not in "help", which lets a test tell a
        // substring match from a prefix match.
        source.botCommands = {suggestionCommand("start", "Begin"),
                              suggestionCommand("help", "How to"),
                              suggestionCommand("Restart", "Again")};
        suggestions.setFocused(true);
    }

    // Replaces the whole text and puts the caret at its end; earlier text is not kept.
    void type(const QString& text) {
        controller.setValue({text, ComposerSelection::collapsed(text.size())});
    }

    ComposerTextController controller{[](const QString&) { return QList<UrlMatch>{}; }};
    FakeSuggestionSource source;
    // Declared last because it is built from the two members above and must be destroyed before
    // them.
    ComposerSuggestions suggestions{controller, source};
};

TEST_F(ComposerSuggestionsTest, MentionQueryOpensOnAnAtSignAfterASpace) {
    struct Case {
        QString text;
        bool shown;
        QString query;
    };
    const Case cases[] = {
        {"@", true, ""},         {"hi @an", true, "an"},   {"mail@an", false, ""},
        {"hi @an x", false, ""}, {"line\n@an", false, ""}, {"no at", false, ""},
    };
    for (const Case& c : cases) {
        type(c.text);
        EXPECT_EQ(suggestions.mentionShown(), c.shown) << c.text.toStdString();
        EXPECT_EQ(suggestions.mentionQuery(), c.query) << c.text.toStdString();
    }
}

TEST_F(ComposerSuggestionsTest, MembersAreAtMostFiveAndOnlyWhileFocused) {
    type("@");
    EXPECT_EQ(suggestions.mentionMembers().size(), 5u);
    type("@ANN");
    ASSERT_EQ(suggestions.mentionMembers().size(), 1u);
    EXPECT_EQ(suggestions.mentionMembers()[0]->uid, 200);
    suggestions.setFocused(false);
    EXPECT_TRUE(suggestions.mentionMembers().empty());
}

TEST_F(ComposerSuggestionsTest, ChoosingAMemberInsertsAMention) {
    // The caret at 6 sits right after "@an", so " and" lies behind the query.
    controller.setValue({"hi @an and", ComposerSelection::collapsed(6)});
    ASSERT_TRUE(suggestions.mentionShown());
    suggestions.chooseMember(*source.members.back());
    // "@an" becomes "@ann " with its own space, and the old space stays, hence two. The caret
    // lands at 3 + 5 = 8, while the mention 3-7 leaves the space out.
    EXPECT_EQ(controller.text(), QStringLiteral("hi @ann  and"));
    EXPECT_EQ(controller.selection(), ComposerSelection::collapsed(8));
    EXPECT_EQ(controller.entities(), (TextSpanEntities{TextSpanEntity::mention(3, 7, 200)}));
    EXPECT_FALSE(suggestions.mentionShown());
}

TEST_F(ComposerSuggestionsTest, CommandsFilterByWordAndChoosingRewritesTheText) {
    type("/");
    EXPECT_EQ(suggestions.filteredCommands().size(), 3u);
    // Checks that commands were requested at least once, leaving the exact number open.
    EXPECT_GT(source.loads, 0);
    type("/STA");
    const auto commands = suggestions.filteredCommands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].cmd(), "start");
    EXPECT_EQ(commands[1].cmd(), "Restart");
    suggestions.chooseCommand(commands[0]);
    EXPECT_EQ(controller.text(), QStringLiteral("/start "));
    EXPECT_EQ(controller.selection(), ComposerSelection::collapsed(7));
    EXPECT_FALSE(suggestions.commandShown()) << "the space ends the command";
    // Taking the pending command also clears it, as the next check shows.
    EXPECT_EQ(suggestions.takePendingCommand(), QStringLiteral("start"));
    EXPECT_FALSE(suggestions.pendingCommand());
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
