#pragma once
// The camera dialog's preview: a live picture of one camera (or of the synthetic one), drawn by the audio/
// video engine component (interfaces/CameraPreviewInf.h) inside this widget. Also offers the device's
// picture controls (brightness, contrast, ...) when it has them. A camera that cannot be opened, or a
// missing component, leaves the picture empty.
#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

class ICameraPreview;

class TCameraPreview : public QWidget
{
    Q_OBJECT
public:
    explicit TCameraPreview(QWidget *parent = nullptr);
    ~TCameraPreview() override;

    // Starts showing the camera at `path` ("/dev/videoN" or the synthetic one); an empty path shows nothing.
    void Start(const QString &path);
    void Stop();
    bool Running() const;
    // Pictures drawn since the last Start.
    int Pictures() const;
    QImage LastPicture() const;

    struct Adjustment
    {
        QString name;
        int min = 0, max = 0, value = 0;
    };
    // The picture controls the running camera offers; empty when none.
    QList<Adjustment> Adjustments() const;
    void SetAdjustment(const QString &name, int value);

private:
    ICameraPreview *m_preview = nullptr; // the component's; null when it is missing
};
