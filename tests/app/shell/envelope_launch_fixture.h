#pragma once

#include "app/core/design/design_colors.h"
#include "app/core/design/palette.h"
#include "app/core/design/theme_controller.h"
#include "app/core/dialogs/dialog_services.h"
#include "app/core/dialogs/dialogs_service.h"
#include "app/core/groups/account_people.h"
#include "app/core/records/record_extensions.h"
#include "app/core/session/account_session.h"
#include "app/core/session/app_session.h"
#include "app/l10n/app_localizations.h"
#include "app/models/envelope.h"
#include "app/models/stream/section_kinds.h"
#include "app/pages/chat/chat_attachments.h"
#include "app/pages/chat/chat_envelope_row.h"
#include "app/pages/chat/chat_page.h"
#include "app/pages/chat/chat_view.h"
#include "app/pages/envelopes/envelope_form_column.h"
#include "app/pages/envelopes/envelope_form_page.h"
#include "app/pages/envelopes/envelope_results_page.h"
#include "app/pages/envelopes/envelope_sheet_page.h"
#include "app/pages/envelopes/envelope_sheet_view.h"
#include "app/pages/envelopes/envelope_split_control.h"
#include "app/shell/app.h"
#include "app/widgets/buttons.h"
#include "app/widgets/composer/composer.h"
#include "app/widgets/composer/media_panel.h"
#include "app/widgets/text_field.h"
#include "app/widgets/toast.h"
#include "tests/app/shell/app_launch_fixture.h"
#include "tests/app/widgets/kit_test_support.h"
#include "vexo/src/channels/method_channel.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <optional>

namespace tovik::test {

// Alice's program against the simulator's demo world, with the ways to her red envelopes: the
// Tea Room and its envelopes' rows, the draw sheet, the results and their export through the
// file plug-in's save dialog, which the fixture answers with a folder of its own.
class EnvelopeLaunchFixture : public AppLaunchTest {
protected:
    gwsim::GatewaySim::Options simOptions() override {
        auto options = AppLaunchTest::simOptions();
        options.seedFile =
            QStringLiteral(TOVIK_SOURCE_DIR "/tools/gateway-sim/seed/demo-world.json");
        return options;
    }

    void SetUp() override {
        AppLaunchTest::SetUp();
        // The file plug-in's save dialog: the user picks a place in the test's folder.
        vexo::MethodChannel(messengers.host(), QStringLiteral("vexo/file"))
            .setMethodCallHandler([this](const vexo::MethodCall& call, vexo::MethodResult result) {
                if (call.method != QStringLiteral("saveCopy")) {
                    result.notImplemented();
                    return;
                }
                const vexo::ValueMap* arguments = vexo::toMap(call.arguments);
                const vexo::Value* path =
                    arguments ? arguments->find(QStringLiteral("path")) : nullptr;
                const QString from = path ? vexo::toString(*path).value_or(QString()) : QString();
                savedFrom = from;
                const QString to = QDir(chosen.path()).filePath(QFileInfo(from).fileName());
                QFile::remove(to);
                result.success(vexo::Value(QFile::copy(from, to) ? QStringLiteral("saved")
                                                                 : QStringLiteral("failed")));
            });
    }

    template <typename Page> Page* active() {
        const auto& screen = app().router().activeScreen();
        return screen ? dynamic_cast<Page*>(screen.get()) : nullptr;
    }

    // Opens the Tea Room.
    ChatView* openTeaRoom() {
        std::optional<QString> dialogId;
        EXPECT_TRUE(waitUntil(
            [&] {
                AccountSession& account = app().session().account();
                if (!account.bound()) {
                    return false;
                }
                for (const auto& dialog : account.dialogServices().dialogs.dialogs()) {
                    const auto gid =
                        proto::isGroup(*dialog) ? proto::avatarId(*dialog) : std::nullopt;
                    const proto::Group* group =
                        gid ? AccountPeople::of(account).knownGroup(*gid) : nullptr;
                    if (group && group->name() == QStringLiteral("Tea Room")) {
                        dialogId = dialog->dialogId();
                        return true;
                    }
                }
                return false;
            },
            30s));
        if (!dialogId) {
            return nullptr;
        }
        app().openChatById(*dialogId);
        ChatView* view = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            auto* chat = active<ChatPage>();
            view = chat && chat->view() && chat->view()->isVisible() ? chat->view() : nullptr;
            return view != nullptr;
        }));
        return view;
    }

    // The shown row of the envelope titled `title`, once its record is in.
    ChatEnvelopeRow* envelopeRow(ChatView& view, const QString& title) {
        ChatEnvelopeRow* row = nullptr;
        EXPECT_TRUE(waitUntil(
            [&] {
                for (auto* candidate : view.findChildren<ChatEnvelopeRow*>()) {
                    const auto* bubble = candidate->isVisible() ? candidate->bubble() : nullptr;
                    if (bubble && bubble->envelope() && bubble->envelope()->title() == title) {
                        row = candidate;
                        return true;
                    }
                }
                return false;
            },
            30s))
            << "the envelope's bubble shows its record";
        return row;
    }

    // Taps an unclaimed envelope, draws and waits for the letter to show the whole share; answers
    // the share.
    std::optional<std::int64_t> drawFrom(ChatEnvelopeRow& row,
                                         const std::function<void()>& whileOpen = {}) {
        clickAt(row, row.cardRect().center());
        EnvelopeSheetScreen* sheet = nullptr;
        EXPECT_TRUE(
            waitUntil([&] { return (sheet = active<EnvelopeSheetScreen>()) && sheet->view(); }));
        if (!sheet) {
            return std::nullopt;
        }
        if (whileOpen) {
            whileOpen();
        }
        QCoreApplication::processEvents();
        const QPointF seal = sheet->view()->sealRect().center();
        // A double tap on the seal draws once.
        clickAt(*sheet->view(), seal);
        clickAt(*sheet->view(), seal);
        EXPECT_TRUE(waitUntil([&] { return sheet->model().result().has_value(); }, 20s));
        const auto* won = sheet->model().result()
                              ? std::get_if<EnvelopeClaimed>(&sheet->model().result()->state())
                              : nullptr;
        if (!won) {
            return std::nullopt;
        }
        const std::int64_t amount = won->amount;
        // The letter counts up and ends exactly on the amount.
        EXPECT_TRUE(waitUntil([&] { return sheet->view()->shownAmount() == amount; }, 10s));
        click(*sheet->view()->backButton());
        EXPECT_TRUE(waitUntil([&] { return active<ChatPage>() != nullptr; }));
        return amount;
    }

    // The bubble of the envelope titled `title` as shown now (rows are rebuilt as the stream
    // lays out, so each look finds it again).
    EnvelopeBubble* bubbleNow(ChatView& view, const QString& title) {
        ChatEnvelopeRow* row = envelopeRow(view, title);
        return row ? row->bubble() : nullptr;
    }

    // Brings the envelope titled `title` into view, taps it and waits for its results.
    EnvelopeResultsScreen* openResults(ChatView& view, const QString& title) {
        ChatEnvelopeRow* row = envelopeRow(view, title);
        if (!row || !row->section() || !row->section()->message().id) {
            return nullptr;
        }
        view.model().scrollToMessage(*row->section()->message().id);
        EXPECT_TRUE(waitUntil([&] {
            row = envelopeRow(view, title);
            const QRect shown = view.rect();
            return row && shown.contains(row->mapTo(&view, row->cardRect().center().toPoint()));
        })) << "the envelope scrolls into view";
        clickAt(*row, row->cardRect().center());
        EnvelopeResultsScreen* results = nullptr;
        EXPECT_TRUE(
            waitUntil([&] { return (results = active<EnvelopeResultsScreen>()) != nullptr; }));
        return results;
    }

    // Waits until the results list `count` shares, the first one drawn by `first`.
    bool resultsShow(EnvelopeResultsScreen& results, std::size_t count, const QString& first) {
        return waitUntil(
            [&] {
                const auto rows = results.model().rows(AppLocalizationsEn());
                return rows.size() == count && rows[0].label == first;
            },
            10s);
    }

    // Presses Export with the mouse and waits for "Saved".
    void exportResults(EnvelopeResultsScreen& results) {
        ASSERT_TRUE(waitUntil([&] { return results.exportButton() != nullptr; }, 10s));
        QCoreApplication::processEvents();
        QWidget& button = *results.exportButton();
        clickAt(button, QRectF(button.rect()).center());
        ASSERT_TRUE(waitUntil([&] { return toastText() == QStringLiteral("Saved"); }, 10s))
            << "toast: " << toastText().toStdString();
    }

    QString toastText() {
        TovikToast* toast = app().toast().current();
        return toast ? toast->text() : QString();
    }

    // A click where the user sees `point` of `widget`, delivered through the window.
    // Waits until nothing covers it there (a screen still coming in takes no input).
    void clickAt(QWidget& widget, QPointF point) {
        QWidget& window = *widget.window();
        // Read again at each look: a panel or a screen still moving in carries the widget.
        QPoint at;
        QWidget* found = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            at = widget.mapTo(&window, point.toPoint());
            found = window.childAt(at);
            return found && (found == &widget || widget.isAncestorOf(found));
        })) << "covered by "
            << (found ? found->metaObject()->className() : "nothing") << " "
            << (found ? found->objectName().toStdString() : std::string()) << " at " << at.x()
            << "," << at.y() << " in " << window.width() << "x" << window.height() << " "
            << window.metaObject()->className() << (widget.isVisible() ? " shown" : " hidden");
        clickIn(window, at);
    }

    // Alice in the Tea Room in a window of `size`, with the row of its unclaimed tea-day
    // envelope; `view` is the chat.
    ChatEnvelopeRow* aliceSeesTheTeaDayEnvelope(QSize size, ChatView*& view) {
        saveSignIn("alice", "alice123");
        launch().resize(size);
        view = openTeaRoom();
        ChatEnvelopeRow* row = view ? envelopeRow(*view, kTeaDay) : nullptr;
        EXPECT_TRUE(row &&
                    std::holds_alternative<EnvelopeUnclaimed>(row->bubble()->envelope()->state()));
        return row;
    }

    // Opens the envelope form from the chat's attach panel, by clicks; the form once it shows.
    EnvelopeFormScreen* openEnvelopeForm(ChatView& view) {
        ComposerGlyphButton* toggle = view.composer().attachButton();
        EXPECT_TRUE(waitUntil([&] { return toggle->isVisible(); }));
        clickAt(*toggle, QRectF(toggle->rect()).center());
        EXPECT_TRUE(waitUntil([&] { return view.attachments().mediaPanelOpen(); }));
        MediaPanelTile* tile = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            for (const auto& candidate : view.attachments().mediaPanel()->tiles()) {
                if (candidate && candidate->label() == QStringLiteral("Red envelope")) {
                    tile = candidate;
                }
            }
            return tile != nullptr && tile->isVisible();
        }));
        if (!tile) {
            return nullptr;
        }
        clickAt(*tile, QRectF(tile->rect()).center());
        EnvelopeFormScreen* form = nullptr;
        EXPECT_TRUE(
            waitUntil([&] { return (form = active<EnvelopeFormScreen>()) && form->view(); }));
        return form;
    }

    // Alice in the Tea Room (`view`) in a 1200 x 900 window, with its envelope form opened by
    // clicks; the form once it shows. The window is the active one, so that the keys reach it on
    // a display with a window system too.
    EnvelopeFormScreen* aliceOpensTheEnvelopeForm(ChatView*& view) {
        saveSignIn("alice", "alice123");
        RootHost& root = launch();
        root.resize(1200, 900);
        root.window()->activateWindow();
        QApplication::setActiveWindow(root.window());
        view = openTeaRoom();
        return view ? openEnvelopeForm(*view) : nullptr;
    }

    // Alice's envelope form, opened as above, with the keys on its split: a click into the title
    // field, then Tab until the split has them. None when it went otherwise.
    EnvelopeFormScreen* aliceTabsToTheSplit() {
        ChatView* view = nullptr;
        EnvelopeFormScreen* form = aliceOpensTheEnvelopeForm(view);
        if (!form) {
            return nullptr;
        }
        TovikTextField& title = form->view()->titleField();
        EXPECT_TRUE(waitUntil([&] { return title.input().isVisible(); }));
        clickAt(title.input(), QRectF(title.input().rect()).center());
        EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() != nullptr; }));
        EnvelopeSplitControl& split = form->view()->column().split();
        for (int step = 0; step < 8 && QApplication::focusWidget() && !split.hasFocus(); ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        EXPECT_TRUE(split.hasFocus()) << "Tab reaches the split after the fields";
        return split.hasFocus() ? form : nullptr;
    }

    // A picture of the window in the build's screens folder, to be looked at.
    void saveWindow(const QString& name) {
        const QDir screens(QCoreApplication::applicationDirPath() + QStringLiteral("/../screens"));
        QDir().mkpath(screens.path());
        _root->grab().save(screens.filePath(name + QStringLiteral(".png")));
    }

    // Pictures of the window in each language and look, to be looked at.
    void saveLooks(const QString& name) {
        const QDir screens(QCoreApplication::applicationDirPath() + QStringLiteral("/../screens"));
        QDir().mkpath(screens.path());
        for (const char* language : {"en", "zh"}) {
            for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
                app().setLocale(UiLocale{QString::fromUtf8(language), {}, {}});
                app().setAppearance(brightness);
                // The cross-fade of the look ends before the picture is taken.
                const Palette target =
                    brightness == Brightness::dark ? Palette::dark() : Palette::light();
                EXPECT_TRUE(waitUntil([&] {
                    return designColors().palette().scaffold == target.scaffold &&
                           designColors().palette().textPrimary == target.textPrimary;
                }));
                QCoreApplication::processEvents();
                _root->grab().save(screens.filePath(QStringLiteral("%1-%2-%3.png")
                                                        .arg(name, QString::fromUtf8(language),
                                                             brightness == Brightness::dark
                                                                 ? QStringLiteral("dark")
                                                                 : QStringLiteral("light"))));
            }
        }
        app().setLocale(UiLocale{QStringLiteral("en"), {}, {}});
        app().setAppearance(Brightness::light);
    }

    const QString kTeaDay = QStringLiteral("Happy tea day! 茶日快乐！");
    QTemporaryDir chosen;
    QString savedFrom;
};

} // namespace tovik::test
