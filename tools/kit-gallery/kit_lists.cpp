// The kit's list furniture in every look: settings cards with their rows and switches, avatars,
// search fields, pills, remote images and the action sheet.

#include "app/core/design/design_colors.h"
#include "app/core/design/design_motion.h"
#include "app/core/design/design_sizes.h"
#include "app/core/design/design_text.h"
#include "app/l10n/current_l10n.h"
#include "app/widgets/action_sheet.h"
#include "app/widgets/avatar.h"
#include "app/widgets/image_providers.h"
#include "app/widgets/list_card.h"
#include "app/widgets/pills.h"
#include "app/widgets/search_field.h"
#include "app/widgets/select_row.h"
#include "app/widgets/settings_rows.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tests/support/run_task.h"
#include "tools/kit-gallery/gallery.h"
#include "vexo/src/navi/x_router.h"
#include "vexo/src/navi/x_router_view.h"

#include <QBoxLayout>
#include <QBuffer>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

namespace tovik::gallery {
namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik::test;
using namespace std::chrono_literals;

// The sample texts in the language of the picture.
QString pick(const char* english, const char16_t* chinese) {
    // Reads the current language at the moment of the call, so a page has to be built after its
    // look is set. Texts already placed in a widget do not change later.
    return l10n().isChinese() ? QString::fromUtf16(chinese) : QString::fromUtf8(english);
}

// An empty window in the scaffold colour. The caller owns it, fills it and shows it; widgets added
// to its layout become its children and go with it.
std::unique_ptr<QWidget> page(QSize size) {
    auto window = std::make_unique<QWidget>();
    QPalette background = window->palette();
    background.setColor(QPalette::Window, designColors().palette().scaffold);
    window->setPalette(background);
    // Without this a plain widget does not paint the Window colour set above.
    window->setAutoFillBackground(true);
    window->resize(size);
    return window;
}

// A stand-alone landscape for the avatars, a sky gradient with a green hill. The format has no
// alpha channel, which suits JPEG.
QImage photo(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, size.width(), size.height());
    sky.setColorAt(0, QColor(0xF5, 0x9E, 0x0B));
    sky.setColorAt(1, QColor(0x0E, 0xA5, 0xE9));
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor(0x16, 0x65, 0x34));
    painter.setPen(Qt::NoPen);
    // Wider than the picture and starting at 60 percent of its height, so just the top of the
    // ellipse shows as a hill. At 1200 by 900 it begins at x -240, y 540 and is 1680 wide.
    painter.drawEllipse(
        QRectF(-0.2 * size.width(), 0.6 * size.height(), 1.4 * size.width(), size.height()));
    return image;
}

QByteArray jpeg(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "jpeg", 85);
    return bytes;
}

// Pictures "on the service": a folder of JPEG files, one of them never arriving.
class GalleryFiles final : public ImageFiles {
public:
    // The co_return makes this a coroutine, so the exception for "missing" is kept in the task and
    // reaches whoever awaits it, not the place of the call.
    QCoro::Task<QString> ensureFile(ImageFileRef file, std::int64_t, ImageFileKind) override {
        if (file.fileId == QLatin1String("missing")) {
            throw std::runtime_error("download failed");
        }
        const QString path = _dir.filePath(file.fileId + QStringLiteral(".jpg"));
        // The file is written at the first request for an id and reused afterwards, as when two
        // avatars ask for "photo". The picture is the same for each id; just the file name
        // differs.
        if (!QFile::exists(path)) {
            QFile out(path);
            out.open(QIODevice::WriteOnly);
            out.write(jpeg(photo({1200, 900})));
        }
        co_return path;
    }
    void invalidateLocation(const QString&) override {}

private:
    // The folder is deleted together with this object, so the returned paths hold only as long as
    // it lives.
    QTemporaryDir _dir;
};

proto::FileInfo record(const QString& fileId) {
    proto::FileInfo file;
    file.setFileId(fileId);
    return file;
}

// Runs until the avatars that have an image show it, or for 10 seconds at most. An avatar whose
// download fails would use up the whole time, so callers leave it out.
void waitForPictures(const std::vector<TovikAvatar*>& avatars) {
    waitUntil(
        [&] {
            for (TovikAvatar* avatar : avatars) {
                // Avatars without an image have nothing to load and do not hold up the wait.
                if (avatar->settings().image && !avatar->showsPicture()) {
                    return false;
                }
            }
            return true;
        },
        10s);
}

// Builds three groups that together cover the row kinds, shows the window, then starts the
// spinner. The window comes back still shown, ready to be grabbed.
std::unique_ptr<QWidget> settingsPage(FakeTime& time, QSize size) {
    auto window = page(size);
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(14, 20, 14, 20);
    column->setSpacing(24);
    // Kept in a variable because its switch is set busy later, after the window is shown.
    auto* busy = new SettingsRow(
        {.switchBinding = SwitchBinding{false, {}},
         .icon = DesignIcons::shield,
         .title = pick("Two-step verification", u"两步验证"),
         .subtitle = pick("Changing… (shows the spinner)", u"正在更改…（显示加载）")});
    column->addWidget(new SettingsGroup(
        pick("GENERAL", u"通用"),
        pick("Changes apply on this device only.", u"更改仅在此设备生效。"),
        {new SettingsRow({.switchBinding = SwitchBinding{true, {}},
                          .icon = DesignIcons::bell,
                          .title = pick("Notifications", u"通知")}),
         busy,
         new SettingsRow({.icon = DesignIcons::language,
                          .title = pick("Language", u"语言"),
                          .value = pick("English", u"简体中文"),
                          .onTap = [] {}}),
         new SettingsRow({.icon = DesignIcons::appearance,
                          .title = pick("Dark appearance", u"深色外观"),
                          .subtitle = pick("Follows the system otherwise", u"否则跟随系统"),
                          .onTap = [] {},
                          .checked = true})}));
    // The last row has no value at all, to show how a missing entry looks beside filled ones.
    column->addWidget(new SettingsGroup(
        pick("ACCOUNT", u"账户"), std::nullopt,
        {new KeyValueRow(pick("USERNAME", u"用户名"), QStringLiteral("ada_l"), false,
                         KeyValueAction{.label = pick("Copy", u"复制"), .onTap = [] {}}),
         new KeyValueRow(pick("USER ID", u"用户 ID"), QStringLiteral("1024 7788"), true),
         new KeyValueRow(pick("EMAIL", u"邮箱"), std::nullopt)}));
    column->addWidget(new SettingsGroup(
        std::nullopt, std::nullopt,
        {new SettingsActionRow(
             DesignIcons::logout, pick("Log out", u"退出登录"), [] {}, true),
         new SettingsActionRow(std::nullopt, pick("Switch account", u"切换账户"), [] {})}));
    // Takes up the height left over, so the groups keep their own height and stay at the top.
    column->addStretch(1);
    showActive(*window);
    // The busy row a second into its change.
    busy->switchControl()->setBusy(true);
    // The time is moved by hand, so the spinner stands at the same point of its turn in each run.
    runFrames(time, 1s);
    return window;
}

// Three rows of avatars: the size scale, names that are hard to shorten, and pictures. It needs
// the image files to be installed first, since the last row loads through them.
std::unique_ptr<QWidget> avatarsPage(QSize size) {
    auto window = page(size);
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    std::vector<TovikAvatar*> avatars;
    // Also collects the avatars in the order they are added. The wait at the end finds the picture
    // avatars by counting back from the end of that list.
    auto addRow = [&](std::vector<TovikAvatar::Settings> row) {
        auto* line = new QHBoxLayout;
        line->setSpacing(14);
        for (auto& settings : row) {
            auto* avatar = new TovikAvatar(std::move(settings));
            avatars.push_back(avatar);
            line->addWidget(avatar, 0, Qt::AlignVCenter);
        }
        line->addStretch(1);
        column->addLayout(line);
    };
    // The size scale, one colour each.
    std::vector<TovikAvatar::Settings> scale;
    // Counts up with each size, so no two avatars of the scale share a uid.
    std::int64_t uid = 0;
    for (const double side : avatarSizes::scale) {
        scale.push_back({.side = side, .name = QStringLiteral("Red Apple"), .uid = uid++});
    }
    addRow(scale);
    const auto files = installedImageFiles();
    // Names that test how the initials are taken: lower case, Chinese, an emoji made of two code
    // points, blanks only and markup, the last with a negative uid. The brand mark and the circle
    // close the row.
    addRow({
        {.side = 52, .name = QStringLiteral("red apple"), .uid = 11},
        {.side = 52, .name = QStringLiteral("王小明"), .uid = 12},
        {.side = 52, .name = QStringLiteral("\U0001F44D\U0001F3FD fan"), .uid = 13},
        {.side = 52, .name = QStringLiteral("   "), .uid = 14},
        {.side = 52, .name = QStringLiteral("<b>x</b>"), .uid = -3},
        {.side = 52, .name = QStringLiteral("Helper"), .brandMark = true},
        {.side = 52, .name = QStringLiteral("Circle"), .circle = true, .uid = 15},
    });
    // The same file in both shapes, then one whose download fails, then one combined with the
    // brand mark. If avatars are added or moved here, the indexes in the wait below must follow.
    addRow({
        {.side = 64,
         .name = QStringLiteral("Photo"),
         .uid = 16,
         .image = remoteImageOf(record(QStringLiteral("photo")), files)},
        {.side = 64,
         .name = QStringLiteral("Photo"),
         .circle = true,
         .uid = 16,
         .image = remoteImageOf(record(QStringLiteral("photo")), files)},
        {.side = 64,
         .name = QStringLiteral("Lost Picture"),
         .uid = 17,
         .image = remoteImageOf(record(QStringLiteral("missing")), files)},
        {.side = 64,
         .name = QStringLiteral("Bot Picture"),
         .brandMark = true,
         .image = remoteImageOf(record(QStringLiteral("bot")), files)},
    });
    column->addStretch(1);
    showActive(*window);
    // Of the last four avatars, the second from the end is left out: its file is "missing", its
    // load throws, and waiting for its picture would run into the time limit.
    waitForPictures(
        {avatars[avatars.size() - 4], avatars[avatars.size() - 3], avatars[avatars.size() - 1]});
    return window;
}

// Four fields: two empty ones, wide and not wide, one with text, and one with text and the
// keyboard focus. Focus is given after the window is shown, when the window can be active.
std::unique_ptr<QWidget> searchPage(FakeTime& time, QSize size) {
    auto window = page(size);
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);
    // Creates a field, gives it its text and adds it to the column. The pointer is returned for
    // the one caller that goes on to focus its field.
    const auto field = [&](bool onSurface, bool wide, const QString& text) {
        auto* search = new SearchField(
            {.hint = pick("Search", u"搜索"), .onSurface = onSurface, .wide = wide});
        search->setText(text);
        column->addWidget(search);
        return search;
    };
    field(false, true, {});
    field(false, false, {});
    field(false, true, pick("apple", u"苹果"));
    auto* focused = field(true, true, pick("red", u"红色"));
    column->addStretch(1);
    showActive(*window);
    // The Tab reason makes this count as focus from the keyboard, not from a click.
    focused->input().setFocus(Qt::TabFocusReason);
    // Focus by Tab can select the whole text, which would hide the plain focused look behind a
    // selection.
    focused->input().deselect();
    // Lets the change to the focused look run on before the picture is taken.
    runFrames(time, 300ms);
    return window;
}

// Pills of different lengths, the last one very long, so that the wrapping is seen. No time is
// needed here, as nothing is changed after the window is shown.
std::unique_ptr<QWidget> pillsPage(QSize size) {
    auto window = page(size);
    std::vector<SelectablePill*> pills;
    const QStringList names =
        l10n().isChinese() ? QStringList{QStringLiteral("王小明"), QStringLiteral("李雷"),
                                         QStringLiteral("韩梅梅"), QStringLiteral("张三"),
                                         QStringLiteral("一个非常非常长的名字")}
                           : QStringList{QStringLiteral("Ada"), QStringLiteral("Grace Hopper"),
                                         QStringLiteral("Linus"), QStringLiteral("Margaret"),
                                         QStringLiteral("A rather long display name")};
    for (int i = 0; i < names.size(); ++i) {
        // Even positions get the flag and odd ones do not, so both states stand side by side.
        pills.push_back(new SelectablePill(names[i], i % 2 == 0, [] {}));
    }
    auto* wrap = new SelectablePillWrap(pills, window.get());
    // No layout manages the wrap, so its height has to be asked for at the width it will get: 360
    // less a margin of 16 on each side is 328.
    wrap->setGeometry(16, 16, size.width() - 32, wrap->heightForWidth(size.width() - 32));
    showActive(*window);
    return window;
}

// Four list cards with different marks and text lengths, then three rows for choosing people. Like
// the avatars page, it relies on the installed image files.
std::unique_ptr<QWidget> peoplePage(QSize size) {
    auto window = page(size);
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(0);
    const auto files = installedImageFiles();
    std::vector<ListCard*> cards;
    // Sets what the cards have in common and keeps a pointer to each, since the wait at the end
    // needs the avatar of one of them.
    const auto card = [&](ListCard::Settings settings) {
        settings.subtitleStyle = designText().footnote;
        settings.onTap = [] {};
        cards.push_back(new ListCard(std::move(settings)));
        column->addWidget(cards.back());
    };
    card({.uid = 21,
          .title = pick("Ada Lovelace", u"王小明"),
          .subtitle = pick("last seen recently", u"最近在线"),
          .divider = true});
    card({.uid = 22,
          .title = pick("Weather Bot", u"天气机器人"),
          .bot = true,
          .avatarBrandMark = true,
          .subtitle = pick("Forecasts every morning", u"每天早上的天气预报"),
          .divider = true});
    // The one card with an avatar file. It is the third card, which the wait below counts on, and
    // it has no subtitle.
    card({.uid = 23,
          .title = pick("Service Notices", u"服务通知"),
          .official = true,
          .avatarFile = record(QStringLiteral("photo")),
          .divider = true,
          .selected = true});
    // A title too long for the 420 pixel row, with markup in the subtitle that should be seen as
    // typed.
    card({.uid = 24,
          .title = pick("A remarkably long group name that runs past the edge of the row",
                        u"一个非常非常长的群组名称一直延伸到这一行的边缘之外"),
          .subtitle = QStringLiteral("<b>not bold</b>"),
          .divider = true});
    column->addSpacing(16);
    // The same name three times with uids 30 to 32, so the rows differ just in the avatar's uid
    // and in the middle one carrying the flag.
    for (int i = 0; i < 3; ++i) {
        auto* avatar = new TovikAvatar(
            {.side = avatarSizes::searchRow, .name = pick("Grace Hopper", u"李雷"), .uid = 30 + i});
        column->addWidget(
            new SelectRow(avatar, pick("Grace Hopper", u"李雷"), nullptr, i == 1, [] {}));
    }
    column->addStretch(1);
    showActive(*window);
    // Index 2 is the card with the avatar file. The other cards load no picture, so there is
    // nothing to wait for in them.
    waitForPictures({&cards[2]->avatar()});
    return window;
}

// The screen beneath the sheet. It paints the scaffold colour itself, so the sheet is seen over
// the app's normal background.
class BlankHome final : public vexo::Screen {
public:
    QWidget* buildPresenter(QWidget* parent) override {
        auto* home = new QWidget(parent);
        QPalette background = home->palette();
        background.setColor(QPalette::Window, designColors().palette().scaffold);
        home->setPalette(background);
        home->setAutoFillBackground(true);
        return home;
    }
};

// Pushes a sheet onto a router of its own, grabs the window while the sheet is up, then closes it
// again. With `mixed` the menu shows one of each kind of action, otherwise two dangerous ones.
QImage actionSheet(FakeTime& time, QSize size, bool mixed) {
    // Declared before the window, so it is destroyed after it. The view is a child of the window
    // and refers to this router, which must therefore outlive it.
    vexo::XRouter router(std::make_shared<BlankHome>());
    QWidget window;
    window.resize(size);
    auto* view = new vexo::XRouterView(router, &window);
    view->setGeometry(window.rect());
    showActive(window);
    MenuLevel level;
    if (mixed) {
        level.title = pick("Message", u"消息");
        // A plain action, a checked one, one that leads to a further menu and a dangerous one. The
        // submenu is left empty because it is not opened here.
        level.actions = {
            {.label = pick("Reply", u"回复")},
            {.label = pick("Copy", u"复制"), .checked = true},
            {.label = pick("Text size", u"文字大小"), .submenu = std::make_shared<MenuLevel>()},
            {.label = pick("Delete", u"删除"), .danger = true}};
    } else {
        level.title = pick("Delete this message", u"删除这条消息");
        level.actions = {{.label = pick("Delete for me", u"为我删除"), .danger = true},
                         {.label = pick("Delete for everyone", u"为所有人删除"), .danger = true}};
    }
    auto sheet = std::make_shared<ActionSheet>(level);
    auto answer = router.push(sheet);
    // Time for the sheet to come in. Events posted meanwhile are then handled, and the further 300
    // ms let whatever they started move on.
    runFrames(time, 600ms);
    QApplication::processEvents();
    runFrames(time, 300ms);
    QImage picture = grabImage(window);
    // The picture is already taken, so closing the sheet cannot change it. It gets time to leave
    // before the router and the window are destroyed.
    sheet->pop();
    runFrames(time, 600ms);
    return picture;
}

} // namespace TOVIK_UNITY_ID
} // namespace

// Draws the pages once for each look. It changes state shared by the whole program, namely the
// image files, the image cache, the language and the palette, and sets it again at the end.
void writeKitLists(Gallery& gallery) {
    using namespace TOVIK_UNITY_ID;
    // Must come before the first page, because the avatars and people pages fetch the installed
    // files while they are being built.
    installImageFiles(std::make_shared<GalleryFiles>());
    forEachLook([&](const PictureLook& look) {
        // The page lives in a temporary until the end of the whole statement. It is therefore
        // still there while it is grabbed, and gone before the next page is built.
        gallery.save(QStringLiteral("kit-settings-%1").arg(look.suffix),
                     grabImage(*settingsPage(gallery.time(), {420, 860})));
        gallery.save(QStringLiteral("kit-avatars-%1").arg(look.suffix),
                     grabImage(*avatarsPage({720, 330})));
        gallery.save(QStringLiteral("kit-search-%1").arg(look.suffix),
                     grabImage(*searchPage(gallery.time(), {420, 300})));
        gallery.save(QStringLiteral("kit-people-%1").arg(look.suffix),
                     grabImage(*peoplePage({420, 560})));
        gallery.save(QStringLiteral("kit-pills-%1").arg(look.suffix),
                     grabImage(*pillsPage({360, 200})));
        // The size also picks the menu: narrow shows the mixed one, wide the two delete actions.
        // Both parts are filled in at once, giving names such as "kit-action-sheet-wide-" plus the
        // suffix.
        for (const auto& [name, size] : {std::pair{QStringLiteral("narrow"), QSize(420, 720)},
                                         std::pair{QStringLiteral("wide"), QSize(1200, 800)}}) {
            gallery.save(QStringLiteral("kit-action-sheet-%1-%2").arg(name, look.suffix),
                         actionSheet(gallery.time(), size, name == QLatin1String("narrow")));
        }
    });
    // Takes the sample files out of service and drops the pictures loaded from them, so that
    // neither reaches a gallery drawn later.
    installImageFiles(nullptr);
    imageCache().clear();
    // English and the light palette are set whatever look was drawn last, so that what follows
    // starts from a known state.
    currentLanguage().setLocale(UiLocale{QStringLiteral("en")});
    designColors().setPalette(Palette::light());
}

} // namespace tovik::gallery
