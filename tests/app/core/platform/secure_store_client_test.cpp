/*
 * Runs the secure store client against a fake host plug-in joined to it by an in-process messenger
 * pair, so calls cross the real method channel encoding but end in a map. The fake logs each
 * method name before it acts, and a flag makes it refuse calls with an error. One test follows a
 * secret through write, read and delete; the other checks that an absent plug-in and a refusing
 * one both surface as the same exception type.
 */
#include "app/core/platform/secure_store_client.h"
#include "tests/support/run_task.h"
#include "vexo/src/channels/binary_messenger.h"
#include "vexo/src/channels/channel_errors.h"
#include "vexo/src/channels/method_channel.h"

#include <QMap>

#include <gtest/gtest.h>

using tovik::SecureStoreClient;
using tovik::test::runTask;

namespace {
namespace TOVIK_UNITY_ID {

// The host's side of "vexo/secure_store" as the plug-in answers it, over a map.
class FakeSecureStorePlugin {
public:
    // The handler captures this, so the fake has to stay at one address for as long as the channel
    // can call it.
    explicit FakeSecureStorePlugin(vexo::BinaryMessenger& host)
        : _channel(host, QStringLiteral("vexo/secure_store")) {
        _channel.setMethodCallHandler(
            [this](const vexo::MethodCall& call, vexo::MethodResult result) {
                handle(call, std::move(result));
            });
    }

    QMap<QString, QString> items;
    bool failing = false;
    QStringList calls;

private:
    void handle(const vexo::MethodCall& call, vexo::MethodResult result) {
        // Logged before the failure check, so refused calls are counted too.
        calls << call.method;
        const auto key = vexo::stringArg(call.arguments, QStringLiteral("key"));
        if (failing) {
            return result.error(QStringLiteral("store_failed"), QStringLiteral("no keyring"));
        }
        if (call.method == QLatin1String("read")) {
            // An absent key is a success without a value, which the client turns into nullopt; an
            // error here would mean a broken store instead.
            return items.contains(*key) ? result.success(items.value(*key)) : result.success();
        }
        if (call.method == QLatin1String("write")) {
            items.insert(*key, *vexo::stringArg(call.arguments, QStringLiteral("value")));
            return result.success();
        }
        if (call.method == QLatin1String("delete")) {
            items.remove(*key);
            return result.success();
        }
        result.notImplemented();
    }

    vexo::MethodChannel _channel;
};

TEST(SecureStoreClient, WritesReadsAndDeletesThroughTheChannel) {
    vexo::MessengerPair pair;
    FakeSecureStorePlugin plugin(pair.host());
    SecureStoreClient store(pair.app());

    EXPECT_EQ(runTask(store.read(QStringLiteral("auth_token"))), std::nullopt);
    // The value starts with U+FEFF, the byte order mark, which text decoders may strip; it has to
    // survive both directions unchanged.
    runTask(store.write(QStringLiteral("auth_token"), QStringLiteral("\uFEFFs3cret")));
    EXPECT_EQ(plugin.items.value(QStringLiteral("auth_token")), QStringLiteral("\uFEFFs3cret"));
    EXPECT_EQ(runTask(store.read(QStringLiteral("auth_token"))), QStringLiteral("\uFEFFs3cret"));
    runTask(store.remove(QStringLiteral("auth_token")));
    EXPECT_TRUE(plugin.items.isEmpty());
    EXPECT_EQ(plugin.calls, (QStringList{"read", "write", "read", "delete"}));
}

TEST(SecureStoreClient, KeyringFailuresAndMissingPluginsReachTheCallerAsAnUnavailableStore) {
    vexo::MessengerPair pair;
    SecureStoreClient store(pair.app());
    // Nothing answers on the host side yet, because the fake is created further down.
    EXPECT_THROW(runTask(store.write(QStringLiteral("k"), QStringLiteral("v"))),
                 tovik::CredentialStoreUnavailable);

    FakeSecureStorePlugin plugin(pair.host());
    plugin.failing = true;
    for (const char* method : {"read", "write", "delete"}) {
        try {
            const QString key = QStringLiteral("k");
            if (QLatin1String(method) == QLatin1String("read")) {
                runTask(store.read(key));
            } else if (QLatin1String(method) == QLatin1String("write")) {
                runTask(store.write(key, QStringLiteral("v")));
            } else {
                runTask(store.remove(key));
            }
            // Reached when the call returned normally; without it a swallowed error would pass
            // unnoticed.
            ADD_FAILURE() << method << ": a refused call succeeded";
        } catch (const tovik::CredentialStoreUnavailable& e) {
            // The plug-in's error code has to stay in the message, so a log can tell a refusal
            // from a missing plug-in.
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("store_failed")))
                << e.what();
        }
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
