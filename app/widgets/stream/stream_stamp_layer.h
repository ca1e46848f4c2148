#pragma once

#include <QRectF>
#include <QWidget>

namespace tovik {

class StreamController;

// Paints the stream's day stamps above its sections: a pill with the day's words, natural stamps
// fully and pinned ones at the stream's stamp opacity, each faded by its day's presence. Takes
// no input.
class StreamStampLayer final : public QWidget {
public:
    StreamStampLayer(StreamController& stream, QWidget* parent);
    ~StreamStampLayer() override;

    static constexpr double kPillPaddingX = 8;
    static constexpr double kPillPaddingY = 2;

    // The pill around a text of `textSize` centred in a stamp box of `box`.
    static QRectF pillRect(const QRectF& box, QSizeF textSize);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    StreamController& _stream;
};

} // namespace tovik
