#pragma once

#include "app/core/db/local_db.h"
#include "app/core/session/account_session.h"
#include "app/core/session/app_session.h"
#include "app/models/stream/section_kinds.h"
#include "app/models/stream/stream_controller.h"
#include "app/pages/chat/chat_page.h"
#include "app/pages/chat/chat_section_views.h"
#include "app/widgets/message/assets/message_asset_view.h"
#include "app/widgets/message/message_bubble.h"
#include "app/widgets/stream/stream_view.h"
#include "tests/app/shell/app_launch_fixture.h"
#include "vexo/src/navi/x_router.h"

#include <QCoreApplication>
#include <QDir>

#include <optional>

namespace tovik::test {

// The media tile of a row that shows an asset.
inline MessageAssetView& shownAssetTile(ChatMessageRow& row) {
    return dynamic_cast<MessageAssetView&>(*row.bubble()->media());
}

// The shown row of `view` whose asset is of `type`, drawn as a tile; null until one shows.
inline ChatMessageRow* shownAssetRow(ChatView& view, AssetType type) {
    if (!view.stream()) {
        return nullptr;
    }
    StreamController& stream = view.model().controller();
    for (StreamSlot slot = stream.oldestSlot(); slot <= stream.newestSlot(); ++slot) {
        auto* row = dynamic_cast<ChatMessageRow*>(view.stream()->childOf(slot));
        if (row && row->isVisible() && row->section() && row->section()->message().content.asset &&
            row->section()->message().content.asset->type == type && row->bubble() &&
            dynamic_cast<MessageAssetView*>(row->bubble()->media())) {
            return row;
        }
    }
    return nullptr;
}

// The dialog of the demo group named `name`, once the client knows the group.
inline std::optional<QString> demoGroupDialog(AccountSession& account, const QString& name) {
    if (!account.bound()) {
        return std::nullopt;
    }
    for (const proto::Group& group : account.db().getAllGroups()) {
        if (group.name() == name) {
            return QStringLiteral("G-%1").arg(group.gid());
        }
    }
    return std::nullopt;
}

// The program launched against the simulator's demo world; pictures go to
// build/<preset>/screens.
class DemoWorldLaunchFixture : public AppLaunchTest {
protected:
    gwsim::GatewaySim::Options simOptions() override {
        auto options = AppLaunchTest::simOptions();
        options.seedFile =
            QStringLiteral(TOVIK_SOURCE_DIR "/tools/gateway-sim/seed/demo-world.json");
        return options;
    }

    // The dialog of the demo group named `name`, once the client knows the group.
    std::optional<QString> groupDialog(const QString& name) {
        return demoGroupDialog(app().session().account(), name);
    }

    ChatPage* chatOf(const QString& dialogId) {
        for (const auto& screen : app().router().hosted()) {
            if (auto* chat = dynamic_cast<ChatPage*>(screen.get());
                chat && chat->dialogId() == dialogId) {
                return chat;
            }
        }
        return nullptr;
    }

    // The shown row of the chat whose asset is of `type`; null until it shows.
    static ChatMessageRow* rowWith(ChatPage* page, AssetType type) {
        return page && page->view() ? shownAssetRow(*page->view(), type) : nullptr;
    }

    static MessageAssetView& tileOf(ChatMessageRow& row) { return shownAssetTile(row); }

    struct ShownChat {
        QString dialog;
        // The row of a drawn tile of the asset asked for; null when none showed in time.
        ChatMessageRow* row = nullptr;
    };

    // Alice's program, 1200 × 800, with the demo group named `group` open, once its chat shows a
    // drawn tile of an asset of `type` (only a drawn tile takes clicks, as a person can only click
    // what they see).
    ShownChat aliceOpensGroup(const QString& group, AssetType type) {
        saveSignIn("alice", "alice123");
        launch().resize(1200, 800);
        ShownChat shown;
        std::optional<QString> dialog;
        if (!waitUntil([&] { return (dialog = groupDialog(group)).has_value(); }, 30s)) {
            return shown;
        }
        shown.dialog = *dialog;
        app().openChatById(shown.dialog);
        waitUntil(
            [&] {
                shown.row = rowWith(chatOf(shown.dialog), type);
                return shown.row && tileOf(*shown.row).gallerySource().has_value();
            },
            30s);
        return shown;
    }

    static QString screensFolder() {
        const QString folder = QDir(QCoreApplication::applicationDirPath())
                                   .absoluteFilePath(QStringLiteral("../screens"));
        QDir().mkpath(folder);
        return folder;
    }
};

} // namespace tovik::test
