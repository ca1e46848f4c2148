/*
 * Drives the secure store plugin from the application's end of a messenger pair, so a request
 * crosses the method channel and its answer or error comes back as an app would see it. The
 * fixture puts an in-memory backend behind the plugin and shares that backend's state with the
 * test, which can seed items, make the store unavailable, slow writes down and look at what was
 * stored. The last two tests build the same chain around the system keyring backend; whether a
 * Secret Service is registered on the session bus decides which of them runs and which is skipped.
 */
#include "native/vexo/keychain_secret_backend.h"
#include "native/vexo/secure_store_plugin.h"
#include "tests/native/vexo/memory_secret_backend.h"
#include "tests/support/run_task.h"
#include "vexo/src/channels/method_channel.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QDirIterator>
#include <QUuid>

#include <gtest/gtest.h>

namespace orvane {
namespace {
namespace TOVIK_UNITY_ID {

using tovik::test::runTask;
using vexo::Value;
using vexo::ValueMap;

Value keyArgs(const QString& key) {
    return ValueMap{{QStringLiteral("key"), Value(key)}};
}

// The value is a Value and not a text, so a test can also pass a number where the plugin expects a
// string.
Value writeArgs(const QString& key, const Value& value) {
    return ValueMap{{QStringLiteral("key"), Value(key)}, {QStringLiteral("value"), value}};
}

// GoogleTest builds a new fixture for each test, so each starts with an empty store. The member
// order matters: the plugin's backend takes the keyring state and the channel takes a messenger,
// so both must be declared earlier.
class SecureStoreTest : public ::testing::Test {
protected:
    // The default member initialisers have run by now, so the messengers and the plugin exist. The
    // registrar ends with this constructor, while the registration has to last for the whole test.
    SecureStoreTest() {
        PluginRegistrar registrar(messengers.host());
        plugin->registerWith(registrar);
    }

    Value call(const QString& method, const Value& arguments = {}) {
        return runTask(channel.invoke(method, arguments));
    }

    // Turns the expected exception into a value to compare. A call that succeeds is recorded as a
    // test failure; since ADD_FAILURE does not leave the function, an empty error is returned
    // after it.
    vexo::PlatformError failureOf(const QString& method, const Value& arguments) {
        try {
            call(method, arguments);
        } catch (const vexo::PlatformException& error) {
            return error.error();
        }
        ADD_FAILURE() << method.toStdString() << " did not fail";
        return {};
    }

    // Held here as well as by the backend, so a test can reach the stored items without going
    // through the plugin.
    std::shared_ptr<test::MemorySecretBackend::State> keyring =
        std::make_shared<test::MemorySecretBackend::State>();
    vexo::MessengerPair messengers;
    std::shared_ptr<SecureStorePlugin> plugin =
        std::make_shared<SecureStorePlugin>(std::make_unique<test::MemorySecretBackend>(keyring));
    vexo::MethodChannel channel{messengers.app(), QStringLiteral("vexo/secure_store")};
};

TEST_F(SecureStoreTest, WritesReadsAndDeletes) {
    // A key that was never written reads as null and is not an error.
    EXPECT_EQ(call(QStringLiteral("read"), keyArgs(QStringLiteral("auth_token"))), Value());

    EXPECT_EQ(call(QStringLiteral("write"), writeArgs(QStringLiteral("auth_token"), "t-1")),
              Value());
    EXPECT_EQ(call(QStringLiteral("read"), keyArgs(QStringLiteral("auth_token"))), Value("t-1"));

    // Writing an existing key replaces its value.
    call(QStringLiteral("write"), writeArgs(QStringLiteral("auth_token"), "t-2"));
    EXPECT_EQ(call(QStringLiteral("read"), keyArgs(QStringLiteral("auth_token"))), Value("t-2"));

    EXPECT_EQ(call(QStringLiteral("delete"), keyArgs(QStringLiteral("auth_token"))), Value());
    EXPECT_EQ(call(QStringLiteral("read"), keyArgs(QStringLiteral("auth_token"))), Value());
    // Deleting what is not there is no failure.
    EXPECT_EQ(call(QStringLiteral("delete"), keyArgs(QStringLiteral("auth_token"))), Value());
}

TEST_F(SecureStoreTest, KeepsAnyTextAsUtf8) {
    // The empty text must come back as text. The second one mixes two-, three- and four-byte UTF-8
    // sequences, and the third starts with U+FEFF, which a decoder may drop as a byte order mark.
    for (const QString& text :
         {QString(), QStringLiteral("密码 🙂 ü"), QStringLiteral("\uFEFFbom")}) {
        call(QStringLiteral("write"), writeArgs(QStringLiteral("k"), Value(text)));
        // A missing item also gives an empty byte array here, so for the empty text this line
        // alone does not prove that something was stored.
        EXPECT_EQ(keyring->items.value(QStringLiteral("k")), text.toUtf8());
        EXPECT_EQ(call(QStringLiteral("read"), keyArgs(QStringLiteral("k"))), Value(text));
    }
}

TEST_F(SecureStoreTest, RefusesCallsWithoutAUsableKeyBeforeLookingAtTheMethod) {
    const struct {
        const char* name;
        QString method;
        Value arguments;
        const char* message;
    } cases[] = {
        {"no arguments", QStringLiteral("read"), Value(), "key required"},
        {"a bare string", QStringLiteral("read"), Value("auth_token"), "key required"},
        {"an empty key", QStringLiteral("delete"), keyArgs(QString()), "key required"},
        {"a number as key", QStringLiteral("read"), ValueMap{{QStringLiteral("key"), Value(7)}},
         "key required"},
        {"a map with a number as a key", QStringLiteral("read"),
         [] {
             // The "key" entry itself is good; the second entry, with a number as its key, is what
             // makes the whole map unusable.
             ValueMap map{{QStringLiteral("key"), Value("k")}};
             map.insert(Value(1), Value("x"));
             return Value(map);
         }(),
         "key required"},
        {"an unknown method without a key", QStringLiteral("list"), Value(), "key required"},
        {"a write without a value", QStringLiteral("write"), keyArgs(QStringLiteral("k")),
         "value required"},
        {"a write with a number as value", QStringLiteral("write"),
         writeArgs(QStringLiteral("k"), Value(5)), "value required"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto error = failureOf(c.method, c.arguments);
        EXPECT_EQ(error.code, QStringLiteral("bad_args"));
        EXPECT_EQ(error.message, QString::fromLatin1(c.message));
        EXPECT_TRUE(error.details.isNull());
    }
    EXPECT_TRUE(keyring->operations.isEmpty()) << "argument errors never reach the keyring";

    // The same unknown method that gave "bad_args" without a key now passes the key check and is
    // reported as not implemented, which shows the order of the two checks.
    EXPECT_THROW(call(QStringLiteral("list"), keyArgs(QStringLiteral("k"))),
                 vexo::MissingPluginException);
}

TEST_F(SecureStoreTest, FailsClearlyWhenNoKeyringAnswers) {
    keyring->available = false;
    // The read matters most here: an unavailable keyring must not look like a missing key, which
    // would be answered with null.
    for (const auto& [method, arguments] :
         {std::pair{QStringLiteral("write"), writeArgs(QStringLiteral("auth_token"), "secret-1")},
          std::pair{QStringLiteral("read"), keyArgs(QStringLiteral("auth_token"))},
          std::pair{QStringLiteral("delete"), keyArgs(QStringLiteral("auth_token"))}}) {
        SCOPED_TRACE(method.toStdString());
        const auto error = failureOf(method, arguments);
        EXPECT_EQ(error.code, QStringLiteral("store_failed"));
        EXPECT_EQ(error.message, QStringLiteral("no keyring service answered"));
    }
    EXPECT_TRUE(keyring->items.isEmpty());
}

TEST_F(SecureStoreTest, AStoredValueThatIsNotUtf8IsAFailure) {
    // Seeded behind the plugin's back, because a write through the channel stores text as UTF-8.
    // The bytes FF and FE never occur in UTF-8.
    keyring->items.insert(QStringLiteral("k"), QByteArray("\xff\xfe\x80", 3));
    EXPECT_EQ(failureOf(QStringLiteral("read"), keyArgs(QStringLiteral("k"))).code,
              QStringLiteral("store_failed"));
}

TEST_F(SecureStoreTest, RunsOneOperationAtATimeInCallOrder) {
    // With a slow write, a read that overtook it would find nothing and answer null instead of
    // "new".
    keyring->writeDelay = std::chrono::milliseconds(30);
    std::vector<QString> answers;
    auto record = [&](const QString& label) {
        return [&answers, label](Value value) {
            answers.push_back(label + ':' + vexo::toString(value).value_or(QStringLiteral("null")));
        };
    };
    // None of the three calls is awaited, so the read and the delete are issued without waiting
    // for the write's answer.
    channel.invokeMethod(QStringLiteral("write"), writeArgs(QStringLiteral("k"), "new"),
                         record(QStringLiteral("write")), {});
    channel.invokeMethod(QStringLiteral("read"), keyArgs(QStringLiteral("k")),
                         record(QStringLiteral("read")), {});
    channel.invokeMethod(QStringLiteral("delete"), keyArgs(QStringLiteral("k")),
                         record(QStringLiteral("delete")), {});
    ASSERT_TRUE(tovik::test::waitUntil([&] { return answers.size() == 3; }));
    // "read:new" proves both neighbours: the write was finished before the read, and the delete
    // had not yet begun to take effect.
    EXPECT_EQ(answers,
              (std::vector<QString>{QStringLiteral("write:null"), QStringLiteral("read:new"),
                                    QStringLiteral("delete:null")}));
}

TEST_F(SecureStoreTest, AReleasedPluginNoLongerAnswers) {
    // This drops the fixture's own reference. If the registration kept the plugin alive, the call
    // below would still be answered.
    plugin.reset();
    EXPECT_THROW(call(QStringLiteral("read"), keyArgs(QStringLiteral("k"))),
                 vexo::MissingPluginException);
}

bool secretServiceAnswers() {
    const auto bus = QDBusConnection::sessionBus();
    // The connection is checked first because the bus interface is only there on a connected bus.
    // A service that could be started on demand but is not running counts as absent.
    return bus.isConnected() &&
           bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"));
}

// The system keyring itself, where this machine has one.
TEST(KeychainSecretBackend, StoresInTheSystemKeyring) {
    if (!secretServiceAnswers()) {
        // Under run_with_private_keyring.sh a keyring was started for this test: it must answer.
        ASSERT_FALSE(qEnvironmentVariableIsSet("TOVIK_PRIVATE_SECRET_SERVICE"));
        GTEST_SKIP() << "no Secret Service on the session bus";
    }
    vexo::MessengerPair messengers;
    auto plugin = std::make_shared<SecureStorePlugin>(
        std::make_unique<KeychainSecretBackend>(QStringLiteral("tovik-test")));
    PluginRegistrar registrar(messengers.host());
    plugin->registerWith(registrar);
    vexo::MethodChannel channel(messengers.app(), QStringLiteral("vexo/secure_store"));

    // A random key keeps runs apart: an item left by an interrupted run can't be taken for this
    // one's.
    const QString key =
        QStringLiteral("test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    runTask(channel.invoke(QStringLiteral("write"), writeArgs(key, "value ü")),
            std::chrono::seconds(30));
    // EXPECT and not ASSERT, so that after a mismatch the delete below still removes the item from
    // the keyring.
    EXPECT_EQ(runTask(channel.invoke(QStringLiteral("read"), keyArgs(key))), Value("value ü"));
    runTask(channel.invoke(QStringLiteral("delete"), keyArgs(key)));
    EXPECT_EQ(runTask(channel.invoke(QStringLiteral("read"), keyArgs(key))), Value());
}

// Without a keyring the real backend refuses, and nothing lands in a file instead.
TEST(KeychainSecretBackend, HasNoPlainTextFallback) {
    if (secretServiceAnswers()) {
        GTEST_SKIP() << "this machine has a Secret Service";
    }
    vexo::MessengerPair messengers;
    auto plugin = std::make_shared<SecureStorePlugin>(
        std::make_unique<KeychainSecretBackend>(QStringLiteral("tovik-test")));
    PluginRegistrar registrar(messengers.host());
    plugin->registerWith(registrar);
    vexo::MethodChannel channel(messengers.app(), QStringLiteral("vexo/secure_store"));

    try {
        runTask(channel.invoke(QStringLiteral("write"),
                               writeArgs(QStringLiteral("auth_token"), "plain-secret-42")),
                std::chrono::seconds(30));
        // Does not end the test, so the files are searched even when the write wrongly succeeded.
        ADD_FAILURE() << "the write succeeded without a keyring";
    } catch (const vexo::PlatformException& error) {
        EXPECT_EQ(error.code(), QStringLiteral("store_failed"));
    }
    // HOME and the XDG folders all lie in the test's temporary root.
    QDirIterator files(QDir(QDir::homePath()).absoluteFilePath(QStringLiteral("..")),
                       QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        // A file that can't be read can't be ruled out, so it ends the test as a failure instead
        // of being passed over.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains("plain-secret-42")) << file.fileName().toStdString();
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace orvane
