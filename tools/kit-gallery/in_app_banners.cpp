// The in-app banner of an incoming message over a window's top edge: one-to-one, in a named
// group with the sender, with a photo's thumbnail, narrow and wide, in both languages and both
// looks.

#include "app/core/design/design_colors.h"
#include "app/l10n/current_l10n.h"
#include "app/widgets/image_providers.h"
#include "app/widgets/in_app_banner_host.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tools/kit-gallery/gallery.h"

#include <QApplication>
#include <QBuffer>
#include <QLinearGradient>
#include <QPainter>
#include <QThreadPool>

namespace tovik::gallery {
namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik::test;
using namespace std::chrono_literals;

// Paints a small gradient with a pale disc and hands it back as encoded PNG, so the group sample's
// thumbnail has to be decoded like a received one and needs no file on disk.
QByteArray bannerThumbnailPng() {
    QImage image(80, 80, QImage::Format_ARGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 80, 80);
    gradient.setColorAt(0, QColor(0xF4, 0xA2, 0x61));
    gradient.setColorAt(1, QColor(0x2A, 0x9D, 0x8F));
    painter.fillRect(image.rect(), gradient);
    painter.setBrush(QColor(255, 255, 255, 200));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(52, 28), 12, 12);
    // Painting has to end before the image is read for encoding; otherwise the painter would stay
    // active on it until the function returns.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// One sample for each case a banner must cope with: a one-to-one chat, where title and chat name
// are the same, a group with a sender and a photo, and a text full of markup.
std::vector<InAppBannerContent> bannerSamples(bool chinese) {
    InAppBannerContent direct;
    direct.groupingKey = QStringLiteral("p2p");
    direct.title = chinese ? QStringLiteral("王小明") : QStringLiteral("Bob Miller");
    direct.chatName = direct.title;
    direct.body = chinese
                      ? QStringLiteral("今晚七点在老地方见，别忘了带上那本书，我们可以边吃边聊。")
                      : QStringLiteral("See you at seven at the usual place. Don't forget the "
                                       "book, we can talk it through over dinner.");
    direct.avatarUid = 2;

    InAppBannerContent group;
    group.groupingKey = QStringLiteral("G-1");
    group.chatName = chinese ? QStringLiteral("读书会") : QStringLiteral("Book Club");
    group.senderName = chinese ? QStringLiteral("李华") : QStringLiteral("Carol");
    // The sender was set on the line above, so the optional can be read here. In English this
    // gives "Book Club · Carol".
    group.title = group.chatName + QStringLiteral(" · ") + *group.senderName;
    group.body = chinese ? QStringLiteral("[图片]") : QStringLiteral("[Photo]");
    group.avatarUid = 1;
    group.senderUid = 3;
    group.thumbnail = std::make_shared<InlineImageProvider>(bannerThumbnailPng());

    // Tags and an entity as a user might type them. The picture shows whether the banner prints
    // them literally or interprets them.
    InAppBannerContent markup;
    markup.groupingKey = QStringLiteral("p2p-2");
    markup.title = QStringLiteral("<b>x</b>");
    markup.chatName = markup.title;
    markup.body = QStringLiteral("<i>plain text</i> &amp;");
    markup.avatarUid = 7;
    return {direct, group, markup};
}

// Each sample alone at the top of a window of `width`, the three stacked into one picture.
QImage bannerSheet(Gallery& gallery, int width, bool chinese) {
    const auto samples = bannerSamples(chinese);
    const int rowHeight = 96;
    // One row for each sample: three samples of 96 pixels make a sheet 288 high.
    QImage sheet(width, rowHeight * static_cast<int>(samples.size()), QImage::Format_ARGB32);
    sheet.fill(designColors().palette().scaffold);
    QPainter painter(&sheet);
    int row = 0;
    for (const auto& sample : samples) {
        QWidget window;
        window.resize(width, rowHeight);
        window.setAutoFillBackground(true);
        QPalette colours = window.palette();
        colours.setColor(QPalette::Window, designColors().palette().scaffold);
        window.setPalette(colours);
        InAppBannerController controller({}, {});
        // Locals go in reverse order, so the host is destroyed before the controller and the
        // window it was given. Keep the three declarations in this order.
        InAppBannerHost host(window, controller);
        showActive(window);
        // A fresh controller gets just this sample, so no banner of an earlier row can still be
        // queued or on screen.
        controller.enqueue(sample);
        runFrames(gallery.time(), 500ms);
        // The thumbnail decodes off the UI thread.
        QThreadPool::globalInstance()->waitForDone();
        // Once the pool is idle, the decoded picture may still have to reach this thread as a
        // posted event. The second pass runs what the first one posted.
        QApplication::processEvents();
        QApplication::processEvents();
        runFrames(gallery.time(), 100ms);
        // Rows sit 96 pixels apart, so the second sample lands at y 96 and the third at 192.
        painter.drawImage(0, row * rowHeight, grabImage(window));
        ++row;
        window.hide();
    }
    painter.end();
    return sheet;
}

} // namespace TOVIK_UNITY_ID
} // namespace

void writeInAppBanners(Gallery& gallery) {
    using namespace TOVIK_UNITY_ID;
    // Each look gives two pictures, one 400 and one 1200 wide, with the look's suffix keeping
    // their names apart.
    forEachLook([&](const PictureLook& look) {
        gallery.save(QStringLiteral("in-app-banner-narrow-%1").arg(look.suffix),
                     bannerSheet(gallery, 400, look.chinese));
        gallery.save(QStringLiteral("in-app-banner-wide-%1").arg(look.suffix),
                     bannerSheet(gallery, 1200, look.chinese));
    });
}

} // namespace tovik::gallery
