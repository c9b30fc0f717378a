#pragma once
// The camera dialog's side of the audio/video engine component (libAVEngine.so): the machine's cameras and
// a live picture of one of them, so that the client itself never opens a camera. The client's
// TAVEngineHelper (AVEngineHelper.h) loads the library and resolves the two exports below.
//
// Calling rules as for IAVEngine (AVEngineInf.h): the user-interface thread only; 0 when done, a negative
// number when the operation failed; wide texts are zero-terminated UTF-16.
#include <cstdint>

class QImage;
class QWidget;

class ICameraPreview
{
public:
    // Stops the camera and destroys the picture area. The pointer is invalid afterwards.
    virtual void Release() = 0;
    // The picture area: a widget of the component's, child of the parent given at creation, which draws the
    // running camera's picture scaled into itself.
    virtual QWidget *PictureWidget() = 0;
    // Starts showing the camera at `path` ("/dev/videoN", or "synthetic" for the engine's test picture); an
    // empty path shows nothing. A camera that cannot be opened leaves the picture empty (-1).
    virtual int32_t Start(const char16_t *path) = 0;
    virtual int32_t Stop() = 0;
    // 1 while a camera runs.
    virtual int32_t Running() = 0;
    // Pictures drawn since the last Start.
    virtual int32_t Pictures() = 0;
    // Copies the last picture drawn into `picture` (a null image when there is none).
    virtual int32_t LastPicture(QImage *picture) = 0;
    // The picture controls (brightness, contrast, ...) the running camera offers: their count, and one of
    // them by index (its name into `name`, at most `nameSize` units with the terminating zero).
    virtual int32_t AdjustmentCount() = 0;
    virtual int32_t GetAdjustment(int32_t index, char16_t *name, int32_t nameSize, int32_t *min, int32_t *max,
                                  int32_t *value) = 0;
    virtual int32_t SetAdjustment(const char16_t *name, int32_t value) = 0;

protected:
    ~ICameraPreview() = default;
};

// The library's exports:
// extern "C" ICameraPreview *CreateCameraPreview(QWidget *parent);
using CreateCameraPreviewFunc = ICameraPreview *(*)(QWidget *parent);
#define QV_CAMERA_PREVIEW_FACTORY "CreateCameraPreview"
// extern "C" int32_t ListCameras(char16_t *out, int32_t size): the machine's cameras in a stable order, one
// line "path\tname\n" each, into `out` (at most `size` units with the terminating zero); returns the number
// of units the whole list needs without the zero, so that a caller may ask again with room enough.
using ListCamerasFunc = int32_t (*)(char16_t *out, int32_t size);
#define QV_CAMERA_LIST "ListCameras"
