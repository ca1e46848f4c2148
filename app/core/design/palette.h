#pragma once

#include <QColor>

#include <array>
#include <cstdint>

namespace tovik {

// The ten colours of one red-envelope look.
struct EnvelopeLook {
    QColor face;
    QColor flap;
    QColor inside;
    QColor flapShade;
    QColor paper;
    QColor paperEdge;
    QColor ink;
    QColor titleText;
    QColor detailText;
    QColor captionText;

    static EnvelopeLook lerp(const EnvelopeLook& a, const EnvelopeLook& b, double t);
    QColor outsideFace(double lean) const;
    QColor insideFace(double lean) const;

    bool operator==(const EnvelopeLook&) const = default;
};

// Every colour the application paints, in one of two constant instances (light and dark) or
// an interpolation between them during a theme cross-fade.
struct Palette {
    QColor brand, brandPressed, onBrand, brandSoft, brandSoftPressed, onBrandSoft;
    QColor scaffold, surface, hover, fill, divider, border;
    QColor textPrimary, textSecondary, textMuted, textStrong, textTertiary;
    QColor danger, dangerPressed, dangerSoft, badge, success;
    QColor ownerTagFill, ownerTagText, matchHighlight;
    QColor noticeFill, noticeBorder, noticeText, chatSubtitle;
    QColor onInverse, inverseBrand, scrim, shadow, glassBorder;
    EnvelopeLook envelope, envelopeClaimed, envelopeShade, envelopeSheet, envelopeSending;
    QColor letterPaper, letterInk, letterPaperEmpty, letterInkEmpty;
    QColor segmentFill, segmentText;
    std::array<QColor, 8> avatarColors;
    QColor media, onMedia, mediaHint, mediaGlass, mediaTrack, mediaBuffered;
    QColor onMediaDestructive, mediaScrim, mediaBadge;
    // In the order of the connection dot's states: disconnected, connecting, live, sending, ready.
    QColor dotDisconnected, dotConnecting, dotLive, dotSending, dotReady;

    static const Palette& light();
    static const Palette& dark();
    static Palette lerp(const Palette& a, const Palette& b, double t);

    bool operator==(const Palette&) const = default;
};

// Linear interpolation of alpha, red, green and blue.
QColor lerpColor(const QColor& a, const QColor& b, double t);
// `color` with its alpha replaced.
QColor withAlpha(const QColor& color, double alpha);
// Source-over compositing of `top` onto `bottom`.
QColor blendOver(const QColor& top, const QColor& bottom);

} // namespace tovik
