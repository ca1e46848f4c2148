#include "app/widgets/avatar.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_text.h"
#include "app/core/design/theme_controller.h"
#include "vexo/src/core/dispose.h"
#include "vexo/src/ui/lifetime.h"

#include <QPainter>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <cmath>

namespace tovik {
namespace {

constexpr double kCornerFactor = 0.32;
constexpr double kInitialsFactor = 0.36;
constexpr double kBrandMarkFactor = 0.5;
// Where the corner curves' control points sit, as a share of the corner radius measured from
// the corner: nearer the corner than a circular arc's, so the corner flows into the sides.
constexpr double kCornerPull = 0.2;

QString firstGrapheme(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    return end > 0 ? text.left(end) : text;
}

const QImage& brandMark() {
    static const QImage mark(QStringLiteral(":/assets/icon/brand_mark.png"));
    return mark;
}

} // namespace

TovikAvatar::TovikAvatar(Settings settings, QWidget* parent)
    : QWidget(parent), _settings(std::move(settings)), _slot([this] { update(); }) {
    const int side = static_cast<int>(std::ceil(_settings.side));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
    // The tile's colours follow the look; an avatar in its own window (a sheet, the peek, a
    // banner) would otherwise keep the old tile until something else repainted it.
    vexo::disposeBy(vexo::subscribe(theme(), [this] { update(); }), vexo::lifetimeOf(*this));
    requestImage();
}

TovikAvatar::~TovikAvatar() = default;

QString TovikAvatar::initials(const QString& name) {
    // Unicode rules, so that an ideographic space separates words too.
    static const QRegularExpression word(QStringLiteral("\\S+"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression han(QStringLiteral("^\\p{Han}"),
                                        QRegularExpression::UseUnicodePropertiesOption);
    QStringList firsts;
    for (auto words = word.globalMatch(name); words.hasNext() && firsts.size() < 2;) {
        firsts << firstGrapheme(words.next().captured());
    }
    if (firsts.isEmpty()) {
        return QStringLiteral("?");
    }
    if (han.match(firsts.front()).hasMatch()) {
        return firsts.front();
    }
    return firsts.join(QString()).toUpper();
}

QPainterPath TovikAvatar::shape(double side) {
    const double r = kCornerFactor * side;
    const double c = kCornerPull * r;
    QPainterPath path;
    path.moveTo(r, 0);
    path.lineTo(side - r, 0);
    path.cubicTo(side - c, 0, side, c, side, r);
    path.lineTo(side, side - r);
    path.cubicTo(side, side - c, side - c, side, side - r, side);
    path.lineTo(r, side);
    path.cubicTo(c, side, 0, side - c, 0, side - r);
    path.lineTo(0, r);
    path.cubicTo(0, c, c, 0, r, 0);
    path.closeSubpath();
    return path;
}

void TovikAvatar::setName(const QString& name) {
    _settings.name = name;
    update();
}

void TovikAvatar::setImage(ImageProviderPtr image) {
    _settings.image = std::move(image);
    requestImage();
}

void TovikAvatar::requestImage() {
    ImageProviderPtr provider = _settings.image;
    // A stored picture is decoded at the size it is shown, never larger.
    if (auto remote = std::dynamic_pointer_cast<const RemoteImageProvider>(provider)) {
        const int pixels = static_cast<int>(std::lround(_settings.side * devicePixelRatioF()));
        provider = std::make_shared<const CoverResizeImage>(std::move(remote), pixels, pixels);
    }
    _slot.setProvider(std::move(provider));
    update();
}

QSize TovikAvatar::sizeHint() const {
    const int side = static_cast<int>(std::ceil(_settings.side));
    return {side, side};
}

QPainterPath TovikAvatar::outline() const {
    const double side = _settings.side;
    if (_settings.circle) {
        QPainterPath circle;
        circle.addEllipse(QRectF(0, 0, side, side));
        return circle;
    }
    return shape(side);
}

void TovikAvatar::paintTile(QPainter& painter) const {
    const double side = _settings.side;
    const bool brand = _settings.brandMark || !_settings.uid;
    const auto [tile, ink] = designColors().avatar(_settings.uid, brand);
    painter.fillPath(outline(), tile);
    if (brand) {
        const double markSide = kBrandMarkFactor * side;
        const QRectF box((side - markSide) / 2, (side - markSide) / 2, markSide, markSide);
        QImage tinted = brandMark()
                            .scaled(QSize(static_cast<int>(std::ceil(markSide)),
                                          static_cast<int>(std::ceil(markSide))),
                                    Qt::KeepAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter tint(&tinted);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(tinted.rect(), ink);
        tint.end();
        painter.drawImage(box, tinted);
        return;
    }
    // Never scaled with the user's text size: the initials belong to the tile's geometry.
    QFont font = designText().rowTitle.withSize(kInitialsFactor * side).font();
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QRectF(0, 0, side, side), Qt::AlignCenter | Qt::TextSingleLine,
                     initials(_settings.name));
}

void TovikAvatar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!showsPicture()) {
        paintTile(painter);
        return;
    }
    painter.setClipPath(outline());
    paintCovering(painter, _slot.image(), QRectF(0, 0, _settings.side, _settings.side));
}

} // namespace tovik
