#pragma once

#include "native/vexo/native_plugin.h"
#include "vexo/src/channels/method_channel.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QMimeData;

namespace orvane {

// "vexo/clipboard": what a paste would find on the system clipboard, read afresh at each call.
// "readImage" answers the image as PNG (PNG data byte for byte, any other image re-encoded) or
// null; "readFiles" the clipboard's files as {"path", "name", "bookmark"?}, in clipboard order;
// "hasMedia" whether either would find something. Only file URLs of files and folders that exist
// count as files; web links and text never do.
class ClipboardPlugin final : public NativePlugin,
                              public std::enable_shared_from_this<ClipboardPlugin> {
public:
    // The access token of a file, or nothing when none can be made.
    using BookmarkMaker = std::function<std::optional<QByteArray>(const QString& path)>;

    explicit ClipboardPlugin(BookmarkMaker bookmark = {});

    void registerWith(PluginRegistrar& registrar) override;

    // The clipboard's image as PNG bytes, or nothing.
    static std::optional<QByteArray> imageAsPng(const QMimeData* data);
    // The paths of the clipboard's existing local files and folders, in order.
    static QStringList localFiles(const QMimeData* data);

private:
    void handle(const vexo::MethodCall& call, vexo::MethodResult result) const;
    vexo::Value readFiles(const QMimeData* data) const;

    BookmarkMaker _bookmark;
};

} // namespace orvane
