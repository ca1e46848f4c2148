// The running program's accessible tree as a screen reader gets it over AT-SPI: the chat list's
// rows, the open chat's messages, the composer's field and buttons and the message menu, by role
// and name, in English and in Chinese, with nothing hidden in the tree. It runs on the X display,
// session bus and accessibility bus that tests/a11y/run-atspi-test starts, and says why it is
// skipped anywhere else.

#include "app/l10n/current_l10n.h"
#include "app/models/message_view/message_stamp_text.h"
#include "app/widgets/composer/composer.h"
#include "app/widgets/composer/composer_field.h"
#include "app/widgets/message/message_menu.h"
#include "tests/app/shell/chat_launch_fixture.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryFile>

using namespace tovik;
using namespace std::chrono_literals;
using tovik::test::waitUntil;

namespace {
namespace TOVIK_UNITY_ID {

QJsonObject node(const QStringList& roles, const QString& name) {
    return QJsonObject{{QStringLiteral("role"), QJsonArray::fromStringList(roles)},
                       {QStringLiteral("name"), name}};
}

const QStringList kButton{QStringLiteral("push button"), QStringLiteral("button")};
const QStringList kText{QStringLiteral("static"), QStringLiteral("label")};
const QStringList kField{QStringLiteral("text"), QStringLiteral("entry")};

class AtSpiTreeTest : public test::ChatLaunchTest {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb") ||
            qEnvironmentVariable("TOVIK_ATSPI_READER").isEmpty()) {
            GTEST_SKIP() << "reads the tree over AT-SPI on an X display: run it through "
                            "tests/a11y/run-atspi-test, which starts the buses and the display";
        }
        test::ChatLaunchTest::SetUp();
    }

    void TearDown() override {
        currentLanguage().setLocale(UiLocale{QStringLiteral("en")});
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            test::ChatLaunchTest::TearDown();
        }
    }

    // Runs the reader on this process with `expected`; the program keeps answering it meanwhile.
    void read(const QJsonArray& expected, const char* what) {
        QTemporaryFile file;
        ASSERT_TRUE(file.open());
        file.write(QJsonDocument(expected).toJson());
        file.flush();
        QProcess reader;
        reader.setProcessChannelMode(QProcess::MergedChannels);
        reader.start(qEnvironmentVariable("TOVIK_ATSPI_PYTHON", QStringLiteral("python3")),
                     {qEnvironmentVariable("TOVIK_ATSPI_READER"),
                      QString::number(QCoreApplication::applicationPid()), file.fileName()});
        ASSERT_TRUE(reader.waitForStarted());
        const bool ended = waitUntil([&] { return reader.state() == QProcess::NotRunning; }, 120s);
        if (!ended) {
            reader.kill();
            reader.waitForFinished();
        }
        const QString output = QString::fromUtf8(reader.readAll());
        EXPECT_TRUE(ended) << what << ": the reader did not finish\n" << output.toStdString();
        EXPECT_EQ(reader.exitCode(), 0) << what << "\n" << output.toStdString();
    }
};

TEST_F(AtSpiTreeTest, TheReaderFindsTheListTheChatTheComposerAndTheMenuByRoleAndName) {
    launchAliceBesideBob({1200, 800});
    bobSends(QStringLiteral("Should I bring the big teapot or the small one?"));
    bobSends(QStringLiteral("And the biscuits!"));
    DialogTile* tile = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            tile = home()->chatList()->list().tileOf(direct);
            return tile && tile->isVisible() && tile->row().unread == 2 &&
                   tile->row().preview == QStringLiteral("And the biscuits!");
        },
        20s));
    read({node({QStringLiteral("list item")},
               QStringLiteral("Bob, And the biscuits!, 2 unread, ") + tile->timeText()),
          node({QStringLiteral("list")}, QString())},
         "the chat list");

    ChatView* view = openFromList(direct);
    ASSERT_NE(view, nullptr);
    const std::int64_t question = bobSends(QStringLiteral("Milk or lemon?"));
    ASSERT_TRUE(waitUntil([&] { return rowOf(*view, question) != nullptr; }, 20s));
    ChatMessageRow* row = rowOf(*view, question);
    const QString time = MessageStampText::timestampText(row->section()->message().stamp, l10n());
    row->openMenu();
    ASSERT_TRUE(waitUntil([&] {
        auto menu = std::dynamic_pointer_cast<MessageMenu>(app().router().activeScreen());
        return menu && menu->rootPanel() && menu->rootPanel()->isVisible();
    }));
    read({node(kText, QStringLiteral("Bob, %1: Milk or lemon?").arg(time)),
          node(kField, QStringLiteral("Type a message...")), node(kButton, QStringLiteral("Send")),
          node(kButton, QStringLiteral("Attach")),
          node({QStringLiteral("menu item")}, QStringLiteral("Reply")),
          node({QStringLiteral("menu item")}, QStringLiteral("Copy"))},
         "the chat with its menu open");

    currentLanguage().setLocale(UiLocale{QStringLiteral("zh")});
    QCoreApplication::processEvents();
    read({node(kField, QStringLiteral("输入消息...")), node(kButton, QStringLiteral("发送"))},
         "the chat in Chinese");
}

} // namespace TOVIK_UNITY_ID
} // namespace
