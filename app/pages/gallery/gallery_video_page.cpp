#include "app/pages/gallery/gallery_video_page.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_motion.h"
#include "app/core/design/design_text.h"
#include "app/l10n/current_l10n.h"
#include "app/models/assets/asset_metrics.h"
#include "app/models/gallery/gallery_geometry.h"
#include "app/pages/gallery/gallery_shell.h"
#include "app/widgets/kit_accessibility.h"
#include "app/widgets/pressable.h"
#include "app/widgets/transitions.h"
#include "vexo/src/anim/named_curves.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/media/blur_image.h"
#include "vexo/src/media/reader_node.h"
#include "vexo/src/media/video_painters.h"
#include "vexo/src/ui/lifetime.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tovik {
namespace {

constexpr double kSideInset = 16;
constexpr double kRowTravel = 52;
constexpr double kIcon = 22;
constexpr double kRateGap = 4;
constexpr double kDiscMargin = 20;
constexpr double kBlurSigma = 8;
constexpr double kSheetRadius = 28;
constexpr std::chrono::milliseconds kSpinPeriod{1000};

std::chrono::milliseconds motionTime(std::chrono::milliseconds duration) {
    return motion().reducedMotion() ? std::chrono::milliseconds{0} : duration;
}

// The page never waits for a settings call, and a failed one changes nothing it shows.
QCoro::Task<void> quietly(QCoro::Task<void> task) {
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

// The glass of the gallery's panels: the blurred backdrop under `rect`, tinted.
void paintGlass(QPainter& painter, QWidget& owner, GalleryShell& shell, const QRectF& rect,
                double radius) {
    QPainterPath shape;
    shape.addRoundedRect(rect, radius, radius);
    painter.save();
    painter.setClipPath(shape, Qt::IntersectClip);
    const QRectF inShell(owner.mapTo(&shell.shellWidget(), rect.topLeft().toPoint()), rect.size());
    const QImage backdrop = shell.glassBackdrop(inShell);
    if (!backdrop.isNull()) {
        painter.drawImage(rect, backdrop);
    }
    painter.fillPath(shape, designColors().palette().mediaGlass);
    painter.restore();
}

// The speed glyph: a gauge's arc with its needle leaning right.
void paintSpeedGlyph(QPainter& painter, const QRectF& box, const QColor& color) {
    painter.save();
    QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QRectF dial = box.adjusted(2, 3, -2, -1);
    painter.drawArc(dial, 200 * 16, -220 * 16);
    const QPointF centre = dial.center();
    painter.drawLine(centre, centre + QPointF(dial.width() * 0.28, -dial.height() * 0.22));
    painter.setBrush(color);
    painter.drawEllipse(centre, 1.8, 1.8);
    painter.restore();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Status disc

VideoStatusDisc::VideoStatusDisc(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    resize(static_cast<int>(kSize + 2 * kDiscMargin), static_cast<int>(kSize + 2 * kDiscMargin));
    _fade.addListener([this] { update(); });
    _blur.addListener([this] { update(); });
}

VideoStatusDisc::~VideoStatusDisc() = default;

void VideoStatusDisc::setStatus(CenterStatusState state, std::optional<double> progress) {
    if (progress != _progress) {
        _progress = progress;
        update();
    }
    if (state == _state) {
        return;
    }
    _previous = _state;
    _state = state;
    const auto duration = motionTime(kFade);
    _fade.setValue(0);
    _fade.animateTo(1, duration, vexo::Curves::linear);
    _blur.animateTo(state == CenterStatusState::hidden ? 1.0 : 0.0, duration,
                    vexo::Curves::easeInOut);
    syncSpin();
    update();
}

void VideoStatusDisc::syncSpin() {
    const auto spins = [](CenterStatusState s) {
        return s == CenterStatusState::buffering || s == CenterStatusState::progress;
    };
    if (spins(_state) || spins(_previous)) {
        if (!_spinTicker) {
            _spinStart = vexo::clock().monotonic();
            _spinTicker = vexo::frameTicker().everyFrame([this](std::chrono::microseconds) {
                const auto elapsed = vexo::clock().monotonic() - _spinStart;
                const auto period =
                    std::chrono::duration_cast<std::chrono::microseconds>(kSpinPeriod);
                _spin = static_cast<double>(elapsed.count() % period.count()) /
                        static_cast<double>(period.count());
                update();
            });
        }
    } else {
        _spinTicker.reset();
    }
}

void VideoStatusDisc::paintState(QPainter& painter, CenterStatusState state) const {
    if (state == CenterStatusState::hidden) {
        return;
    }
    const QRectF disc(kDiscMargin, kDiscMargin, kSize, kSize);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 128));
    painter.drawEllipse(disc);
    const QColor glyph = designColors().palette().onMedia;
    painter.save();
    painter.translate(disc.topLeft());
    switch (state) {
    case CenterStatusState::play:
        vexo::PlayTrianglePainter{glyph}.paint(painter, disc.size());
        break;
    case CenterStatusState::pause:
        vexo::PauseBarsPainter{glyph}.paint(painter, disc.size());
        break;
    case CenterStatusState::buffering:
    case CenterStatusState::progress: {
        vexo::RadialRingPainter ring;
        ring.color = glyph;
        ring.spin = _spin * 2 * std::numbers::pi;
        if (state == CenterStatusState::progress) {
            ring.progress = _progress.value_or(0);
        }
        ring.paint(painter, disc.size());
        break;
    }
    case CenterStatusState::hidden:
        break;
    }
    painter.restore();
}

void VideoStatusDisc::paintEvent(QPaintEvent*) {
    const double fade = _fade.value();
    const double blur = _blur.value();
    if (fade >= 1 && _state == CenterStatusState::hidden) {
        return;
    }
    const qreal ratio = devicePixelRatioF();
    QImage layer(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        QPainter painter(&layer);
        painter.setRenderHint(QPainter::Antialiasing);
        if (fade < 1) {
            painter.setOpacity(1 - fade);
            paintState(painter, _previous);
        }
        painter.setOpacity(fade);
        paintState(painter, _state);
    }
    if (blur >= 0.01) {
        layer = vexo::blurImage(layer, kBlurSigma * blur * ratio);
        layer.setDevicePixelRatio(ratio);
    }
    QPainter painter(this);
    painter.setOpacity(opacity ? opacity() : 1.0);
    painter.drawImage(QPointF(0, 0), layer);
}

// ---------------------------------------------------------------------------------------------
// Scrubber panel

namespace {

double inSeconds(VideoMillis at) {
    return std::chrono::duration<double>(at).count();
}

// What assistive technology reads of the scrubber: a slider from 0 to the video's length in
// seconds, its value the time the bar shows, stepped as the arrow keys step it.
class ScrubberAccessible final : public KitSliderAccessible {
public:
    explicit ScrubberAccessible(VideoScrubberPanel* panel) : KitSliderAccessible(panel) {}

    QVariant currentValue() const override { return inSeconds(panel()->shownPosition()); }
    void setCurrentValue(const QVariant& value) override {
        panel()->seekTo(VideoMillis(std::llround(value.toDouble() * 1000)));
    }
    QVariant maximumValue() const override { return inSeconds(panel()->duration()); }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return inSeconds(VideoScrubberPanel::kKeyStep); }

protected:
    QString sliderName() const override { return l10n().galleryPlaybackPosition(); }
    QString valueText() const override {
        return formatMediaDuration(panel()->shownPosition()) + QStringLiteral(" / ") +
               formatMediaDuration(panel()->duration());
    }
    bool canStep(bool) const override { return panel()->duration() > VideoMillis(0); }
    void step(bool up) override {
        panel()->seekBy(up ? VideoScrubberPanel::kKeyStep : -VideoScrubberPanel::kKeyStep);
    }

private:
    VideoScrubberPanel* panel() const { return static_cast<VideoScrubberPanel*>(widget()); }
};

} // namespace

VideoScrubberPanel::VideoScrubberPanel(GalleryVideoController& video, GalleryShell& shell,
                                       std::function<double()> collapse, QWidget* parent)
    : QWidget(parent), _video(video), _shell(shell), _collapse(std::move(collapse)) {
    static const bool described = [] {
        registerAccessible(VideoScrubberPanel::staticMetaObject, [](QWidget* widget) {
            return new ScrubberAccessible(static_cast<VideoScrubberPanel*>(widget));
        });
        return true;
    }();
    (void)described;
    // Built while assistive technology listens, it may have been described already as the plain
    // widget it was until its own constructor ran: that description goes.
    if (QAccessible::isActive()) {
        QAccessibleInterface* earlier = QAccessible::queryAccessibleInterface(this);
        if (earlier && !dynamic_cast<ScrubberAccessible*>(earlier)) {
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(earlier));
        }
    }
    setAttribute(Qt::WA_NoSystemBackground);
    // Tab reaches it; a click leaves the focus where it was, so Space keeps playing and pausing.
    setFocusPolicy(Qt::TabFocus);
    _subscription = vexo::subscribe(_video, [this] { update(); });
}

VideoScrubberPanel::~VideoScrubberPanel() {
    if (_subscription) {
        _subscription();
    }
}

double VideoScrubberPanel::collapse() const {
    return std::clamp(_collapse ? _collapse() : 0.0, 0.0, 1.0);
}

VideoMillis VideoScrubberPanel::shownPosition() const {
    return _drag.position().value_or(_video.position());
}

VideoMillis VideoScrubberPanel::duration() const {
    return _video.duration();
}

void VideoScrubberPanel::seekTo(VideoMillis at) {
    if (_drag.seek && _video.duration() > VideoMillis(0)) {
        _drag.seek(std::clamp(at, VideoMillis(0), _video.duration()));
        update();
    }
}

void VideoScrubberPanel::seekBy(VideoMillis step) {
    seekTo(shownPosition() + step);
}

void VideoScrubberPanel::keyPressEvent(QKeyEvent* event) {
    // The arrows seek here instead of turning the gallery's pages.
    if (event->modifiers() == Qt::NoModifier &&
        (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
        seekBy(event->key() == Qt::Key_Right ? kKeyStep : -kKeyStep);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void VideoScrubberPanel::focusInEvent(QFocusEvent* event) {
    update();
    QWidget::focusInEvent(event);
}

void VideoScrubberPanel::focusOutEvent(QFocusEvent* event) {
    update();
    QWidget::focusOutEvent(event);
}

QRectF VideoScrubberPanel::barRect() const {
    const double label = (1 - collapse()) * kLabelWidth;
    return {kPadding + label, 0, std::max(0.0, width() - 2 * kPadding - 2 * label), kHeight};
}

void VideoScrubberPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(_shell.flightOpacity());
    const double t = collapse();
    const double opacity = std::clamp(1 - t, 0.0, 1.0);
    const Palette& palette = designColors().palette();
    if (opacity > 0) {
        painter.save();
        painter.setOpacity(painter.opacity() * opacity);
        paintGlass(painter, *this, _shell, rect(), kHeight / 2);
        painter.restore();
    }
    const VideoMillis shown = shownPosition();
    const QRectF bar = barRect();
    const double label = (1 - t) * kLabelWidth;
    if (opacity > 0 && label > 1) {
        painter.save();
        painter.setOpacity(painter.opacity() * opacity);
        painter.setPen(palette.onMedia);
        painter.setFont(designText().galleryTimestamp.font());
        painter.drawText(QRectF(kPadding, 0, label, kHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         formatMediaDuration(shown));
        painter.drawText(QRectF(bar.right(), 0, label, kHeight), Qt::AlignRight | Qt::AlignVCenter,
                         formatRemaining(shown, _video.duration()));
        painter.restore();
    }
    ScrubberInputs inputs;
    inputs.position = shown;
    inputs.duration = _video.duration();
    inputs.buffered = _video.buffered();
    inputs.dragging = _drag.dragging();
    inputs.collapse = t;
    inputs.track = palette.mediaTrack;
    inputs.bufferedColor = palette.mediaBuffered;
    inputs.played = palette.onMedia;
    const ScrubberShape shape = scrubberShape(bar.size(), inputs);
    painter.translate(bar.topLeft());
    painter.setPen(Qt::NoPen);
    QPainterPath track;
    track.addRoundedRect(shape.track, shape.radius, shape.radius);
    painter.fillPath(track, shape.trackColor);
    painter.save();
    painter.setClipPath(track);
    for (const QRectF& range : shape.buffered) {
        painter.fillRect(range, shape.bufferedColor);
    }
    if (shape.played) {
        painter.fillRect(*shape.played, shape.playedColor);
    }
    painter.restore();
    if (shape.knob) {
        painter.setBrush(shape.playedColor);
        painter.drawEllipse(*shape.knob, shape.knobRadius, shape.knobRadius);
    }
    if (hasFocus() && opacity > 0) {
        painter.resetTransform();
        vexo::paintFocusRing(painter, QRectF(rect()), (height() - 3.0) / 2);
    }
}

void VideoScrubberPanel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || collapse() >= 0.5) {
        event->ignore();
        return;
    }
    const QRectF bar = barRect();
    _drag.down(event->position().x() - bar.left(), bar.width(), _video.duration());
    update();
    event->accept();
}

void VideoScrubberPanel::mouseMoveEvent(QMouseEvent* event) {
    if (!_drag.dragging()) {
        event->ignore();
        return;
    }
    const QRectF bar = barRect();
    _drag.update(event->position().x() - bar.left(), bar.width(), _video.duration());
    update();
    event->accept();
}

void VideoScrubberPanel::mouseReleaseEvent(QMouseEvent* event) {
    if (!_drag.dragging()) {
        event->ignore();
        return;
    }
    _drag.end();
    update();
    event->accept();
}

// ---------------------------------------------------------------------------------------------
// Action row

namespace {

// A clickable place on the action row that reads as a button to accessibility; the row paints
// what shows there.
class RowButton final : public QAbstractButton {
public:
    RowButton(std::function<void()> onTap, QWidget* parent) : QAbstractButton(parent) {
        // Tab reaches it; a click leaves the focus where it was, so Space keeps playing and
        // pausing.
        setFocusPolicy(Qt::TabFocus);
        connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {}
};

} // namespace

VideoActionRow::VideoActionRow(GalleryVideoController& video, GalleryShell& shell, Hooks hooks,
                               QWidget* parent)
    : QWidget(parent), _video(video), _shell(shell), _hooks(std::move(hooks)) {
    setAttribute(Qt::WA_NoSystemBackground);
    const auto button = [this](const std::function<void()>& hook) {
        return hook ? new RowButton(hook, this) : nullptr;
    };
    _share = button(_hooks.share);
    _edit = button(_hooks.edit);
    _pictureInPicture = button(_hooks.pictureInPicture);
    _speed = button(_hooks.speed);
    _remove = button(_hooks.remove);
    nameButtons();
    _subscription = vexo::subscribe(_video, [this] {
        placeButtons();
        nameButtons();
        update();
    });
    vexo::disposeBy(vexo::subscribe(currentLanguage(), [this] { nameButtons(); }),
                    vexo::lifetimeOf(*this));
}

void VideoActionRow::nameButtons() {
    const AppLocalizations& texts = l10n();
    const double rate = _video.baseRate();
    const auto name = [](QWidget* button, const QString& text) {
        if (button && button->accessibleName() != text) {
            button->setAccessibleName(text);
        }
    };
    name(_share, texts.galleryShareAction());
    name(_edit, texts.galleryEditAction());
    name(_pictureInPicture, texts.galleryPictureInPicture());
    name(_speed, speedShowsRate(rate)
                     ? texts.galleryPlaybackSpeed() + QStringLiteral(", ") + formatRateLabel(rate)
                     : texts.galleryPlaybackSpeed());
    name(_remove, texts.galleryDeleteAction());
}

VideoActionRow::~VideoActionRow() {
    if (_subscription) {
        _subscription();
    }
}

void VideoActionRow::placeButtons() {
    const VideoActionRowLayout layout = rowLayout();
    const auto place = [](QWidget* button, const std::optional<QRectF>& rect) {
        if (button && rect) {
            button->setGeometry(rect->toAlignedRect());
        }
    };
    place(_share, layout.share);
    place(_edit, layout.edit);
    place(_pictureInPicture, layout.pictureInPicture);
    place(_speed, layout.speed);
    place(_remove, layout.remove);
}

void VideoActionRow::resizeEvent(QResizeEvent*) {
    placeButtons();
}

VideoActionRowLayout VideoActionRow::rowLayout() const {
    return layoutVideoActionRow(width(), bool(_hooks.share), bool(_hooks.edit), bool(_hooks.remove),
                                _video.baseRate());
}

void VideoActionRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(_shell.flightOpacity());
    const VideoActionRowLayout layout = rowLayout();
    const QColor glyph = designColors().palette().onMedia;
    const auto iconBox = [](const QRectF& button) {
        return QRectF(button.center() - QPointF(kIcon / 2, kIcon / 2), QSizeF(kIcon, kIcon));
    };
    const auto round = [&](const std::optional<QRectF>& button, IconGlyph icon) {
        if (button) {
            paintGlass(painter, *this, _shell, *button, button->height() / 2);
            icons().paint(painter, icon, iconBox(*button), glyph);
        }
    };
    round(layout.share, DesignIcons::share);
    round(layout.edit, DesignIcons::edit);
    round(layout.remove, DesignIcons::trash);
    paintGlass(painter, *this, _shell, layout.pill, layout.pill.height() / 2);
    icons().paint(painter, DesignIcons::pictureInPicture, iconBox(layout.pictureInPicture), glyph);
    const double rate = _video.baseRate();
    if (speedShowsRate(rate)) {
        const QFont font = designText().galleryRateInline.font();
        const QString text = formatRateLabel(rate);
        const double textWidth = QFontMetricsF(font).horizontalAdvance(text);
        const double total = textWidth + kRateGap + kIcon;
        const double x = layout.speed.center().x() - total / 2;
        painter.setFont(font);
        painter.setPen(glyph);
        painter.drawText(QRectF(x, 0, textWidth, layout.speed.height()), Qt::AlignVCenter, text);
        paintSpeedGlyph(
            painter,
            QRectF(x + textWidth + kRateGap, layout.speed.center().y() - kIcon / 2, kIcon, kIcon),
            glyph);
    } else {
        paintSpeedGlyph(painter, iconBox(layout.speed), glyph);
    }
}

void VideoActionRow::mousePressEvent(QMouseEvent* event) {
    // Between the buttons the row still keeps the click from the page beneath.
    event->accept();
}

// ---------------------------------------------------------------------------------------------
// Speed sheet

namespace {

class SpeedRow final : public Pressable {
public:
    SpeedRow(double rate, bool selected, std::function<void()> onTap, QWidget* parent)
        : Pressable(parent), _rate(rate), _selected(selected) {
        setFill(fills::surface);
        setRingInside(true);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(formatRateLabel(rate));
        setOnTap(std::move(onTap));
    }

    static constexpr double kHeight = 46;

protected:
    QSizeF visualSizeHint() const override { return {200, kHeight}; }

    void paintContent(QPainter& painter, const QRectF& visual) override {
        const Palette& palette = designColors().palette();
        const QRectF inner = visual.adjusted(16, 12, -16, -12);
        painter.setFont(designText().bodyStrong.font());
        painter.setPen(palette.textPrimary);
        painter.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, formatRateLabel(_rate));
        if (_selected) {
            icons().paint(painter, DesignIcons::check,
                          QRectF(inner.right() - 20, inner.center().y() - 10, 20, 20),
                          palette.brand);
        }
    }

private:
    double _rate;
    bool _selected;
};

class SpeedSheetContent final : public QWidget {
public:
    SpeedSheetContent(double current, std::function<void(double)> choose) {
        setAttribute(Qt::WA_NoSystemBackground);
        for (const double rate : VideoSpeedSheet::kRates) {
            rows.push_back(new SpeedRow(
                rate, rate == current, [choose, rate] { choose(rate); }, this));
        }
    }

    QSize sizeHint() const override {
        return {100'000, static_cast<int>(16 + rows.size() * SpeedRow::kHeight + 8)};
    }

    std::vector<QWidget*> rows;

protected:
    void resizeEvent(QResizeEvent*) override {
        double y = 16;
        for (QWidget* row : rows) {
            row->setGeometry(0, static_cast<int>(y), width(), static_cast<int>(SpeedRow::kHeight));
            y += SpeedRow::kHeight;
        }
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        const QRectF box = rect();
        shape.moveTo(box.bottomLeft());
        shape.lineTo(box.left(), box.top() + kSheetRadius);
        shape.arcTo(QRectF(box.left(), box.top(), 2 * kSheetRadius, 2 * kSheetRadius), 180, -90);
        shape.lineTo(box.right() - kSheetRadius, box.top());
        shape.arcTo(
            QRectF(box.right() - 2 * kSheetRadius, box.top(), 2 * kSheetRadius, 2 * kSheetRadius),
            90, -90);
        shape.lineTo(box.bottomRight());
        shape.closeSubpath();
        painter.fillPath(shape, designColors().palette().surface);
    }
};

} // namespace

VideoSpeedSheet::VideoSpeedSheet(double current) : _current(current) {}

VideoSpeedSheet::~VideoSpeedSheet() = default;

std::vector<QWidget*> VideoSpeedSheet::rows() const {
    if (auto* content = dynamic_cast<SpeedSheetContent*>(_content.data())) {
        return content->rows;
    }
    return {};
}

QWidget* VideoSpeedSheet::buildPresenter(QWidget* parent) {
    auto* content = new SpeedSheetContent(_current, [this](double rate) {
        if (!popped()) {
            pop(rate);
        }
    });
    _content = content;
    _sheet = new SheetTransition(content, {.onTapOutside = popAction(), .dim = true}, parent);
    return _sheet;
}

vexo::TransitionFrame VideoSpeedSheet::buildTransition(const vexo::ScreenSlot& slot) const {
    return TovikTransitions::sheet(slot, *_sheet);
}

std::chrono::milliseconds VideoSpeedSheet::transitionDuration() const {
    return motion().sheet.duration();
}

// ---------------------------------------------------------------------------------------------
// The page

GalleryVideoPage::GalleryVideoPage(const GalleryItem& item,
                                   std::shared_ptr<GalleryItemController> controller,
                                   GalleryShell& shell, QWidget* parent)
    : QWidget(parent)
    , _item(item)
    , _shell(shell)
    , _controller(std::move(controller))
    , _area(*this, vexo::GestureArea::Behavior::opaque) {
    setAttribute(Qt::WA_NoSystemBackground);
    if (_item.flightSource) {
        if (const auto source = _item.flightSource()) {
            _still = source->snapshot;
        }
    }
    if (_item.videoController) {
        _video = _item.videoController();
    }
    if (!_video) {
        // Nothing to fetch: the page stays on its picture with the spinner.
        _video = std::make_unique<VideoPlayerGalleryVideoController>(
            [](std::int64_t) { return GalleryVideoAttachment{}; });
    }
    _model = std::make_unique<GalleryVideoPageModel>(*_controller, *_video, _item.loop);
    _model->setChrome(&_shell.chrome());

    _disc = new VideoStatusDisc(this);
    _disc->opacity = [this] { return _shell.flightOpacity(); };
    _discSpot =
        new vexo::ReaderSpot({.role = QAccessible::Button,
                              .name =
                                  [this] {
                                      return _model->centerStatus() == CenterStatusState::pause
                                                 ? l10n().galleryPause()
                                                 : l10n().galleryPlay();
                                  },
                              .press = [this] { togglePlay(); }},
                             this);
    _discSpot->hide();
    _scrubber = new VideoScrubberPanel(
        *_video, _shell, [this] { return 1 - chromeSlide(_controlsMotion.layout()); }, this);
    _scrubber->drag().seek = [this](VideoMillis at) { vexo::detach(quietly(_video->seekTo(at))); };
    _scrubber->drag().onStart = [this] { _model->scrubStarted(); };
    _scrubber->drag().onEnd = [this] { _model->scrubEnded(); };
    VideoActionRow::Hooks hooks;
    hooks.share = _item.more.share;
    hooks.edit = _item.edit;
    hooks.remove = _item.more.remove;
    // Drawn as the chat supplies it: the desktop has no floating player to hand over to.
    hooks.pictureInPicture = [] {};
    hooks.speed = [this] { chooseSpeed(); };
    _row = new VideoActionRow(*_video, _shell, std::move(hooks), this);

    _tap.onTapUp = [this](QPointF position) { _tapUpAt = position; };
    _tap.onTap = [this] {
        const CenterStatusState status = _model->centerStatus();
        if ((status == CenterStatusState::play || status == CenterStatusState::pause) &&
            discRect().contains(_tapUpAt)) {
            _model->tapCenterPlayPause();
            return;
        }
        if (const auto edge = tapEdgeOf(_tapUpAt, size())) {
            const auto& turn =
                *edge == GalleryTapEdge::right ? _controller->goToNext : _controller->goToPrevious;
            if (turn) {
                turn();
            }
            return;
        }
        _model->tapVideoArea();
    };
    _area.add(_tap);

    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { followFocus(now); });

    const auto model = vexo::subscribe(*_model, [this] { sync(); });
    const auto motion = vexo::subscribe(_controlsMotion, [this] { placeFooter(); });
    const auto insets = vexo::subscribe(_shell.chrome(), [this] { placeFooter(); });
    _subscriptions = [model, motion, insets] {
        model();
        motion();
        insets();
    };
    sync();
}

GalleryVideoPage::~GalleryVideoPage() {
    // The focus moves as the page's widgets go, after its model.
    disconnect(qApp, nullptr, this, nullptr);
    if (_subscriptions) {
        _subscriptions();
    }
    delete _view.data();
    _model.reset();
    _video.reset();
}

void GalleryVideoPage::setParallax(double parallax) {
    if (parallax != _parallax) {
        _parallax = parallax;
        sync();
    }
}

QRectF GalleryVideoPage::mediaRect() const {
    std::optional<QSizeF> size;
    if (_item.pixelSize) {
        size = QSizeF(*_item.pixelSize);
    } else if (_video->isInitialized()) {
        size = QSizeF(_video->aspectRatio(), 1.0);
    } else if (!_still.isNull()) {
        size = QSizeF(_still.size());
    }
    return fitRect(size, rect()).translated(_parallax, 0);
}

QRectF GalleryVideoPage::discRect() const {
    return {QPointF((width() - VideoStatusDisc::kSize) / 2 + _parallax,
                    (height() - VideoStatusDisc::kSize) / 2),
            QSizeF(VideoStatusDisc::kSize, VideoStatusDisc::kSize)};
}

void GalleryVideoPage::togglePlay() {
    _model->tapCenterPlayPause();
}

void GalleryVideoPage::chooseSpeed() {
    const QPointer<GalleryVideoPage> self(this);
    _shell.chooseSpeed(_video->baseRate(), [self](double rate) {
        if (self) {
            vexo::detach(quietly(self->_video->setBaseRate(rate)));
        }
    });
}

void GalleryVideoPage::sync() {
    _controls.setVisible(_model->autoHide().visible());
    if (_video->isInitialized()) {
        if (!_view) {
            _view = _video->buildVideoWidget(this);
            if (_view) {
                _view->setAttribute(Qt::WA_TransparentForMouseEvents);
                _view->lower();
                _view->setVisible(!_flightCovers);
            }
        }
    } else if (_view) {
        delete _view.data();
    }
    if (_view) {
        _view->setGeometry(mediaRect().toAlignedRect());
    }
    _disc->setStatus(_model->centerStatus(), _video->loadingProgress());
    const QRectF disc = discRect();
    _disc->move(static_cast<int>(std::lround(disc.left() - (_disc->width() - disc.width()) / 2)),
                static_cast<int>(std::lround(disc.top() - (_disc->height() - disc.height()) / 2)));
    _disc->raise();
    // The disc is a control only while it offers Play or Pause.
    const CenterStatusState status = _model->centerStatus();
    const bool offers = status == CenterStatusState::play || status == CenterStatusState::pause;
    vexo::placeSpot(_discSpot, offers ? discRect() : QRectF());
    placeFooter();
    update();
}

void GalleryVideoPage::placeFooter() {
    const double slide = chromeSlide(_controlsMotion.layout());
    const double inset = _shell.chrome().insets().bottom();
    const int w = std::max(0, static_cast<int>(width() - 2 * kSideInset));
    const int x = static_cast<int>(std::lround(kSideInset + _parallax));
    const double rowBottom = -kRowTravel + (inset + kRowTravel) * slide;
    const double scrubberBottom = (inset + kRowTravel) * slide;
    const int h = static_cast<int>(VideoScrubberPanel::kHeight);
    _row->setGeometry(x, static_cast<int>(std::lround(height() - rowBottom - h)), w, h);
    _scrubber->setGeometry(x, static_cast<int>(std::lround(height() - scrubberBottom - h)), w, h);
    const double opacity = chromeOpacity(_controlsMotion.alpha(), _shell.dragOffset().value());
    _row->setVisible(opacity > 0.01);
    _row->setAttribute(Qt::WA_TransparentForMouseEvents, !chromeTakesTaps(opacity));
    _scrubber->setAttribute(Qt::WA_TransparentForMouseEvents, slide < 0.5);
    // The scrubber is there for the keyboard while the controls are shown or showing; on its
    // way to the line it collapses to, Tab no longer stops there.
    const bool scrubs = _controls.visible();
    if (!scrubs && _scrubber->hasFocus()) {
        vexo::handFocusUp(*_scrubber);
    }
    _scrubber->setFocusPolicy(scrubs ? Qt::TabFocus : Qt::NoFocus);
    _row->raise();
    _scrubber->raise();
    _row->update();
    _scrubber->update();
}

void GalleryVideoPage::paintMedia(QPainter& painter, QPointF offset) const {
    if (_view) {
        _view->render(&painter, (offset + _view->pos()).toPoint(), QRegion(),
                      QWidget::DrawChildren);
    } else if (!_still.isNull()) {
        vexo::drawCovering(painter, _still, mediaRect().translated(offset));
    }
}

void GalleryVideoPage::followFlight(bool selfPainted) {
    if (_flightCovers == !selfPainted) {
        return;
    }
    _flightCovers = !selfPainted;
    // The player's view is a widget of its own: while the flight draws the media it must not
    // show around the flying picture. Shown or hidden after this paint, not during it.
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<GalleryVideoPage>(this)] {
            if (self && self->_view) {
                self->_view->setVisible(!self->_flightCovers);
            }
        },
        Qt::QueuedConnection);
}

void GalleryVideoPage::followFocus(QWidget* now) {
    const bool holds = now && isAncestorOf(now);
    if (holds == _focusHolds) {
        return;
    }
    _focusHolds = holds;
    AutoHideController& autoHide = _model->autoHide();
    if (holds) {
        autoHide.suspend();
    } else {
        autoHide.resume();
        autoHide.poke();
    }
}

void GalleryVideoPage::resizeEvent(QResizeEvent*) {
    sync();
}

void GalleryVideoPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Whatever the video shows is its real content, so the flight lands on it at once.
    const vexo::SurfacePaint mode =
        _shell.surfacePaint(*this, _controller->isCentral(), mediaRect(), true,
                            [this](QPainter& into, QPointF at) { paintMedia(into, at); });
    followFlight(mode == vexo::SurfacePaint::self);
    if (mode == vexo::SurfacePaint::covered) {
        return;
    }
    if (mode == vexo::SurfacePaint::fading) {
        painter.setOpacity(_shell.flightProgress());
    }
    if (_view && !_view->isVisible()) {
        // The player's view shows from the next frame on.
        paintMedia(painter, QPointF());
    }
    const Palette& palette = designColors().palette();
    if (_video->state() == PlayerState::errored) {
        const QString text = galleryVideoErrorText(l10n(), _video->error());
        const QPointF centre = rect().center() + QPointF(_parallax, 0);
        icons().paint(painter, DesignIcons::error, QRectF(centre - QPointF(16, 28), QSizeF(32, 32)),
                      palette.onMedia);
        painter.setPen(palette.onMedia);
        painter.setFont(designText().galleryCaption.font());
        painter.drawText(QRectF(0, centre.y() + 12, width(), 40).translated(_parallax, 0),
                         Qt::AlignHCenter | Qt::AlignTop, text);
        return;
    }
    if (!_view && !_still.isNull()) {
        vexo::drawCovering(painter, _still, mediaRect());
    }
}

} // namespace tovik
