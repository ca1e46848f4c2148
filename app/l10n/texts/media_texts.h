#pragma once

#include "app/l10n/texts/texts_language.h"

namespace tovik {

// The media screens (camera, photo picker and editors), which the media host words.
class MediaTexts : public virtual TextsLanguage {
public:
    // What a screen reader calls the media screens' painted controls (camera, editors, picker).
    QString mediaTakePhoto() const;
    QString mediaRecordVideo() const;
    QString mediaStopRecording() const;
    QString mediaFlipCamera() const;
    QString mediaCancel() const;
    QString mediaDone() const;
    QString mediaUndo() const;
    QString mediaRotate() const;
    QString mediaMirror() const;
    QString mediaAspectRatio() const;
    QString mediaBrushPen() const;
    QString mediaBrushArrow() const;
    QString mediaBrushMarker() const;
    QString mediaBrushNeon() const;
    QString mediaBrushEraser() const;
    QString mediaColourRed() const;
    QString mediaColourOrange() const;
    QString mediaColourYellow() const;
    QString mediaColourGreen() const;
    QString mediaColourLightBlue() const;
    QString mediaColourBlue() const;
    QString mediaColourPurple() const;
    QString mediaColourWhite() const;
    QString mediaPhotoItem() const;
    QString mediaVideoItem() const;
    QString mediaCameraItem() const;
    // The media screens (camera, photo picker, editors), through the media host.
    QString cameraError() const;
    QString failedToAccessCamera() const;
    QString noCameraFound() const;
    QString cameraTapToEnableMic() const;
    // The camera's background effect: its menu, the choices, and the notice when it stops.
    QString cameraBackground() const;
    QString cameraBackgroundOff() const;
    QString cameraBackgroundBlur() const;
    QString cameraBackgroundDim() const;
    QString cameraBackgroundStopped() const;
    QString cameraAccessRationale() const;
    QString openSettings() const;
    QString mediaAlbums() const;
    QString photoAccessTitle() const;
    QString allowPhotoAccess() const;
    QString limitedPhotosRationale() const;
    QString manage() const;
    QString addACaption() const;
};

} // namespace tovik
