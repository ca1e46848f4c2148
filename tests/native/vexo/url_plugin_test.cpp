/*
 * Tests the "launch" call of the "vexo/url" channel, and the link launcher above it, with a
 * recording opener in place of the desktop. The first fixture joins both ends of the channel in
 * one process, so a call crosses the messenger pair to the plug-in and from there to the opener,
 * which notes the URL in a list shared with the fixture. The second fixture puts a LinkLauncher on
 * top: its screens, toasts and clipboard are lambdas that record into the fixture, while its
 * launch still goes down the channel. The table tests reuse one fixture for all their cases, so
 * each case clears the records first.
 */
#include "app/models/x_url.h"
#include "app/shell/app_router.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/link_launcher.h"
#include "native/vexo/url_plugin.h"
#include "tests/support/run_task.h"
#include "vexo/src/channels/method_channel.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {
namespace TOVIK_UNITY_ID {

using tovik::test::runTask;
using vexo::Value;
using vexo::ValueMap;

// Stands in for the desktop: records every URL that reached it, and accepts or declines.
class FakeOpener final : public UrlOpener {
public:
    // The plug-in takes ownership of the opener, so the list is shared with the test, which reads
    // it from outside.
    explicit FakeOpener(std::shared_ptr<QStringList> opened, bool accepts = true)
        : _opened(std::move(opened)), _accepts(accepts) {}
    bool open(const QUrl& url) override {
        *_opened << url.toString();
        // The URL is noted before the answer, so a declined one is in the list too. That is how a
        // test tells a link the desktop declined from one the plug-in never passed on.
        return _accepts;
    }

private:
    std::shared_ptr<QStringList> _opened;
    bool _accepts;
};

class UrlPluginTest : public ::testing::Test {
protected:
    UrlPluginTest() { install(true); }

    // May be called again to change the desktop's answer: the new opener writes to the same list,
    // and the new plug-in registers on the same host messenger and answers from then on.
    void install(bool accepts) {
        plugin = std::make_shared<UrlPlugin>(std::make_unique<FakeOpener>(opened, accepts));
        PluginRegistrar registrar(messengers.host());
        plugin->registerWith(registrar);
    }

    // Runs the invocation to its end and returns its value; a method nobody implements comes out
    // as an exception.
    Value call(const QString& method, const Value& arguments) {
        return runTask(channel.invoke(method, arguments));
    }

    // Must stay above `channel`, which is built on its app end: members are initialised in the
    // order they are declared.
    vexo::MessengerPair messengers;
    std::shared_ptr<QStringList> opened = std::make_shared<QStringList>();
    std::shared_ptr<UrlPlugin> plugin;
    vexo::MethodChannel channel{messengers.app(), QStringLiteral("vexo/url")};
};

// The answer and the opener's list are checked together, so a refused link must both answer false
// and stay away from the desktop.
TEST_F(UrlPluginTest, LaunchOpensOnlyWebMailPhoneAndMessageLinks) {
    struct Case {
        const char* name;
        Value arguments;
        bool opens;
    };
    // Wraps a text as the argument map the channel expects. The last three cases go without it, to
    // send arguments of the wrong shape.
    auto url = [](const char* text) { return Value(ValueMap{{"url", Value(text)}}); };
    // U+202E turns the display of what follows it around: the address ending in "gnp.exe" would
    // read as ending in "exe.png".
    const Case cases[] = {
        {"web", url("https://example.com/a?b=1"), true},
        {"mail", url("mailto:a@example.com"), true},
        {"phone", url("tel:+8613800138000"), true},
        {"text message", url("sms:+8613800138000"), true},
        {"a file", url("file:///etc/passwd"), false},
        {"a desktop entry", url("file:///home/u/Downloads/run.desktop"), false},
        {"another program's scheme", url("steam://run/1"), false},
        {"the application's own scheme", url("tvk://activate?code=1"), false},
        {"script", url("javascript:alert(1)"), false},
        {"no scheme", url("example.com"), false},
        {"not a url", url("http://exa mple.com"), false},
        {"reversed text inside", url("https://example.com/\u202Egnp.exe"), false},
        {"no arguments", Value(), false},
        {"a list", Value(vexo::ValueList{Value("https://example.com")}), false},
        {"a number", Value(ValueMap{{"url", Value(3)}}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        opened->clear();
        EXPECT_EQ(call(QStringLiteral("launch"), c.arguments), Value(c.opens));
        EXPECT_EQ(opened->size(), c.opens ? 1 : 0);
    }
}

TEST_F(UrlPluginTest, ADeclinedUrlAnswersFalseAndOtherMethodsAreNotThere) {
    install(false);
    EXPECT_EQ(call(QStringLiteral("launch"), ValueMap{{"url", Value("https://example.com")}}),
              Value(false));
    // The URL did get as far as the opener, so the false above is the desktop's answer and not a
    // refusal by the plug-in.
    EXPECT_EQ(*opened, QStringList{"https://example.com"});
    EXPECT_EQ(call(QStringLiteral("openAppSettings"), Value()), Value(false));
    EXPECT_THROW(call(QStringLiteral("openFile"), Value()), vexo::MissingPluginException);
}

// What happens to a link tapped in a message, from the launcher down to the desktop's opener.
class LinkOpeningTest : public UrlPluginTest {
protected:
    // The lambdas hold `this`, so a launcher must not outlive the fixture; the tests keep it in a
    // local variable.
    std::unique_ptr<tovik::LinkLauncher> launcher() {
        tovik::LinkLauncher::Environment environment;
        environment.push = [this](vexo::ScreenPtr screen) {
            vexo::ScreenResult result;
            // A dialog is answered at once with `confirm`, so open() can finish without a user.
            // One without verbatim text still counts as a question, recorded as an empty string.
            if (auto* dialog = dynamic_cast<tovik::TovikDialog*>(screen.get())) {
                questions << dialog->options().verbatim.value_or(QString());
                result.complete(std::any(confirm));
            } else {
                pushed.push_back(screen);
                result.complete(std::any());
            }
            return result;
        };
        // Links to this host are the application's own, which is why the last case of the table
        // ends in a pushed screen and not at the desktop.
        environment.route = [parser = tovik::makeAppRouteParser({QStringLiteral("tovik.example")})](
                                const QUrl& url) { return parser->parse(url); };
        environment.toast = [this](const QString& text) { toasts << text; };
        environment.copyText = [this](const QString& text) { copied << text; };
        environment.launch = [this](QString url) {
            return tovik::XUrl::launch(std::move(url), &messengers.app());
        };
        return std::make_unique<tovik::LinkLauncher>(std::move(environment));
    }

    // Read when a dialog is pushed, so a test can set it at any time before it opens the link.
    bool confirm = true;
    QStringList questions;
    std::vector<vexo::ScreenPtr> pushed;
    QStringList toasts;
    QStringList copied;
};

TEST_F(LinkOpeningTest, ATableOfTargetsOpensAsksOrIsRefused) {
    enum Outcome { opens, routedInside, refused };
    struct Case {
        const char* text;
        const char* target;
        bool asks;
        Outcome outcome;
    };
    const Case cases[] = {
        {"https://example.com/a", "https://example.com/a", false, opens},
        {"Example.com/a/", "https://example.com/a", false, opens},
        {"example.com/A", "https://example.com/a", true, opens}, // the path's case counts
        {"our price list", "https://example.com/prices", true, opens},
        {"https://xn--exmple-cua.com", "https://xn--exmple-cua.com", true, opens},
        {"https://exämple.com/", "https://exämple.com/", true, opens},
        {"https://user@example.com/", "https://user@example.com/", false, opens},
        {"https://bank.com@xn--exmple-cua.com/", "https://bank.com@xn--exmple-cua.com/", true,
         opens},
        {"a@example.com", "mailto:a@example.com", true, opens},
        {"mailto:a@example.com", "mailto:a@example.com", false, opens},
        {"TEL:+8613800138000", "TEL:+8613800138000", false, opens},
        {"tel:*21#", "tel:*21#", false, refused},
        {"https://example.com/\u202Egnp.exe", "https://example.com/\u202Egnp.exe", false, refused},
        {"file:///etc/passwd", "file:///etc/passwd", false, refused},
        {"holiday photos", "file:///home/u/photos.desktop", true, refused},
        {"ftp://example.com/f", "ftp://example.com/f", false, refused},
        {"tvk://activate?code=AB12", "tvk://activate?code=AB12", false, routedInside},
        {"https://tovik.example/m/G-3/15", "https://tovik.example/m/G-3/15", false, routedInside},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        questions.clear();
        opened->clear();
        pushed.clear();
        toasts.clear();
        const auto links = launcher();
        const bool result =
            runTask(links->open(QString::fromUtf8(c.text), QString::fromUtf8(c.target)));

        // The question shows the whole target, not the text that was tapped.
        EXPECT_EQ(questions, c.asks ? QStringList{QString::fromUtf8(c.target)} : QStringList{});
        EXPECT_EQ(result, c.outcome != refused);
        EXPECT_EQ(pushed.size(), c.outcome == routedInside ? 1U : 0U);
        EXPECT_EQ(opened->size(), c.outcome == opens ? 1 : 0) << opened->join(' ').toStdString();
        // Whatever the system does with it, the user learns that the link is being opened.
        EXPECT_EQ(toasts, c.outcome == routedInside ? QStringList{}
                                                    : QStringList{QStringLiteral("Opening link")});
    }
}

TEST_F(LinkOpeningTest, DecliningTheQuestionOpensNothing) {
    confirm = false;
    const auto links = launcher();
    EXPECT_FALSE(
        runTask(links->open(QStringLiteral("click here"), QStringLiteral("https://x.org"))));
    // Proves that the false came from the user's answer, not from a link refused without asking.
    EXPECT_EQ(questions.size(), 1);
    EXPECT_TRUE(opened->isEmpty());
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(LinkOpeningTest, CopyingPutsTheAddressOnTheClipboardAndSaysSo) {
    const auto links = launcher();
    links->copy(QStringLiteral("https://x.org/a"));
    EXPECT_EQ(copied, QStringList{"https://x.org/a"});
    EXPECT_EQ(toasts, QStringList{"Copied"});
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace orvane
