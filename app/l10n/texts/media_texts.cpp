/*
 * Words the camera, photo picker and editors, both for visible text and for what a screen reader
 * announces. Each method passes an English and a Chinese literal to pick(), which chooses by the
 * catalogue's language on that call. The methods share no state and may be called in any order.
 * pick() takes bare pointers and reads up to the terminating zero, so the arguments must be
 * zero-terminated UTF-16, as u"" literals are.
 */
#include "app/l10n/texts/media_texts.h"

namespace tovik {

QString MediaTexts::mediaTakePhoto() const {
    return pick(u"Take photo", u"拍照");
}

QString MediaTexts::mediaRecordVideo() const {
    return pick(u"Record video", u"录像");
}

QString MediaTexts::mediaStopRecording() const {
    return pick(u"Stop recording", u"停止录制");
}

// Chinese says 摄像头 for the device itself, here and in the camera errors, but 相机 in
// mediaCameraItem() and the access rationale; keep the two words apart when editing.
QString MediaTexts::mediaFlipCamera() const {
    return pick(u"Switch camera", u"切换摄像头");
}

QString MediaTexts::mediaCancel() const {
    return pick(u"Cancel", u"取消");
}

QString MediaTexts::mediaDone() const {
    return pick(u"Done", u"完成");
}

QString MediaTexts::mediaUndo() const {
    return pick(u"Undo", u"撤销");
}

QString MediaTexts::mediaRotate() const {
    return pick(u"Rotate", u"旋转");
}

QString MediaTexts::mediaMirror() const {
    return pick(u"Mirror", u"镜像");
}

// The Chinese wording speaks of the cropping ratio, so it is narrower than the English and suits a
// crop control rather than a general size setting.
QString MediaTexts::mediaAspectRatio() const {
    return pick(u"Aspect ratio", u"裁剪比例");
}

QString MediaTexts::mediaBrushPen() const {
    return pick(u"Pen", u"钢笔");
}

QString MediaTexts::mediaBrushArrow() const {
    return pick(u"Arrow", u"箭头");
}

QString MediaTexts::mediaBrushMarker() const {
    return pick(u"Marker", u"马克笔");
}

// The Chinese is the usual word for a highlighter pen, not a literal rendering of neon;
// mediaBrushMarker() has its own word, so the two brushes stay distinct when read aloud.
QString MediaTexts::mediaBrushNeon() const {
    return pick(u"Neon", u"荧光笔");
}

QString MediaTexts::mediaBrushEraser() const {
    return pick(u"Eraser", u"橡皮擦");
}

QString MediaTexts::mediaColourRed() const {
    return pick(u"Red", u"红色");
}

QString MediaTexts::mediaColourOrange() const {
    return pick(u"Orange", u"橙色");
}

QString MediaTexts::mediaColourYellow() const {
    return pick(u"Yellow", u"黄色");
}

QString MediaTexts::mediaColourGreen() const {
    return pick(u"Green", u"绿色");
}

QString MediaTexts::mediaColourLightBlue() const {
    return pick(u"Light blue", u"浅蓝色");
}

QString MediaTexts::mediaColourBlue() const {
    return pick(u"Blue", u"蓝色");
}

QString MediaTexts::mediaColourPurple() const {
    return pick(u"Purple", u"紫色");
}

QString MediaTexts::mediaColourWhite() const {
    return pick(u"White", u"白色");
}

// Chinese uses 照片 here, while quoted and previewed photos in messages use 图片, so these texts are
// not interchangeable although the English is the same.
QString MediaTexts::mediaPhotoItem() const {
    return pick(u"Photo", u"照片");
}

QString MediaTexts::mediaVideoItem() const {
    return pick(u"Video", u"视频");
}

QString MediaTexts::mediaCameraItem() const {
    return pick(u"Camera", u"相机");
}

QString MediaTexts::cameraError() const {
    return pick(u"Camera error", u"摄像头错误");
}

QString MediaTexts::failedToAccessCamera() const {
    return pick(u"Failed to access camera", u"无法访问摄像头");
}

QString MediaTexts::noCameraFound() const {
    return pick(u"No camera found", u"未找到摄像头");
}

QString MediaTexts::cameraTapToEnableMic() const {
    return pick(u"Tap to enable microphone", u"轻触以启用麦克风");
}

QString MediaTexts::cameraBackground() const {
    return pick(u"Background", u"背景");
}

// A bare "Off" makes sense next to the title from cameraBackground(); read alone it does not say
// what is off.
QString MediaTexts::cameraBackgroundOff() const {
    return pick(u"Off", u"关闭");
}

QString MediaTexts::cameraBackgroundBlur() const {
    return pick(u"Blur", u"模糊");
}

QString MediaTexts::cameraBackgroundDim() const {
    return pick(u"Dim", u"调暗");
}

QString MediaTexts::cameraBackgroundStopped() const {
    return pick(u"Background effect stopped", u"背景效果已停止");
}

QString MediaTexts::cameraAccessRationale() const {
    // The comma makes these two separate arguments, one per language. Without it the compiler
    // would join the literals into one and the call would lack its second argument.
    return pick(u"Allow camera access to take photos and videos.",
                u"允许访问相机以拍摄照片和视频。");
}

QString MediaTexts::openSettings() const {
    return pick(u"Open Settings", u"打开设置");
}

QString MediaTexts::mediaAlbums() const {
    return pick(u"Albums", u"相册");
}

QString MediaTexts::photoAccessTitle() const {
    return pick(u"Allow access to your photos", u"允许访问你的照片");
}

QString MediaTexts::allowPhotoAccess() const {
    return pick(u"Allow Access", u"允许访问");
}

QString MediaTexts::limitedPhotosRationale() const {
    return pick(u"Only selected photos are accessible.", u"仅可访问所选照片。");
}

QString MediaTexts::manage() const {
    return pick(u"Manage", u"管理");
}

// Ends in three full stops, whereas shareCaptionHint() uses the single ellipsis character, so the
// two hints differ as strings.
QString MediaTexts::addACaption() const {
    return pick(u"Add a caption...", u"添加说明...");
}

} // namespace tovik
