#pragma once

#include <QRectF>
#include <QSizeF>

#include <functional>
#include <optional>

namespace tovik {

// The four corner radii of a bubble (circular radii).
struct BubbleCorners {
    double topLeft = 0;
    double topRight = 0;
    double bottomLeft = 0;
    double bottomRight = 0;

    // Every radius made smaller by `amount`, never below zero.
    BubbleCorners reducedBy(double amount) const;
    friend bool operator==(const BubbleCorners&, const BubbleCorners&) = default;
};

// A message's text as laid out at one wrap width.
struct BubbleTextMetrics {
    double lastLineWidth = 0;
    double longestLineWidth = 0;
    double height = 0;
};

// The size the text of a bubble takes with the stamp beside it: the stamp (with its reserve)
// shares the last line when both fit in `stampRoom`, else it gets a line of its own below.
QSizeF fitStampOnLastLine(const BubbleTextMetrics& text, QSizeF stampReserve, double stampRoom);

// What a bubble shows besides its text.
enum class BubbleAssetKind {
    none,
    file,  // a file card, inset like the text
    media, // a photo, video or sound, edge to edge
};

// Everything the geometry of a bubble depends on. Widths are logical pixels.
struct BubbleLayoutInput {
    bool own = false;
    bool runContinues = false;
    // The widest the bubble may be: the fixed width when one is set, else its slot's width.
    double available = 0;
    double textMaxWidth = 0;
    double mediaMaxWidth = 0;
    QSizeF stampSize;
    // The reply pill's height when the message answers another one.
    std::optional<double> replyHeight;
    BubbleAssetKind asset = BubbleAssetKind::none;
    // The asset's size within a maximum width.
    std::function<QSizeF(double maxWidth)> measureAsset;
    // The text laid out at a wrap width; empty when the message has no text.
    std::function<BubbleTextMetrics(double wrapWidth)> measureText;
};

// Where the parts of a bubble go. Rectangles are relative to the bubble's outer top-left corner,
// border included.
struct BubbleLayout {
    QSizeF size;           // outer size, border included
    double border = 0;     // 1 for incoming bubbles, 0 for own ones
    double innerWidth = 0; // W: the content's width inside the border
    bool mediaLaid = false;
    BubbleCorners corners;     // of the outline
    BubbleCorners clipCorners; // of the content inside the border
    std::optional<QRectF> reply;
    std::optional<QRectF> asset;
    BubbleCorners assetCorners;
    std::optional<QRectF> text;
    // The width the text breaks its lines at: the wrap width it was measured with.
    double textWrapWidth = 0;
    QRectF stamp;
    bool stampOverMedia = false;
};

// The geometry rules of a message bubble: its corners, width budget, column of parts and stamp
// placement. Pure arithmetic over measured sizes, so it is tested without pixels.
class MessageBubbleLayout {
public:
    static constexpr double kInsetX = 16;
    static constexpr double kInsetY = 12;
    static constexpr double kGap = 8;
    static constexpr double kCornerRadius = 20;
    static constexpr double kTightCornerRadius = 6;
    static constexpr double kInnerMediaRadius = 16;
    // Room kept between the text's last line and the stamp, and above a stamp on its own line.
    static constexpr QSizeF kStampReserve{8, 4};

    // Radius 20 everywhere but the sender's side: its top corner is 6, and its bottom corner
    // too while the run of messages continues below.
    static BubbleCorners cornersOf(bool runContinues, bool own);

    static BubbleLayout layOut(const BubbleLayoutInput& input);

    // The widths a chat stream of `streamWidth` gives its bubbles.
    struct StreamWidths {
        double textMax = 0;
        double mediaMax = 0;
        double outerCap = 0; // the room beside the sender column
    };
    static StreamWidths streamWidths(double streamWidth, bool wideLayout, double messageTextSize,
                                     double senderColumn);

private:
    static BubbleLayout layOutInset(const BubbleLayoutInput& input, double border);
    static BubbleLayout layOutMedia(const BubbleLayoutInput& input, double border);
};

} // namespace tovik
