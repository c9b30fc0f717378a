#pragma once
// A live picture of one camera (or of the synthetic one), drawn scaled into the widget; the camera dialog's
// preview. Also offers the device's picture controls (brightness, contrast, ...) when it has them. A camera
// that cannot be opened leaves the picture empty.
#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

#include <atomic>

class TCameraPreview : public QWidget
{
    Q_OBJECT
public:
    explicit TCameraPreview(QWidget *parent = nullptr);
    ~TCameraPreview() override;

    // Starts showing the camera at `path` ("/dev/videoN" or the synthetic one); an empty path shows nothing.
    void Start(const QString &path);
    void Stop();
    bool Running() const { return m_pipeline != nullptr; }
    // Pictures drawn since the last Start.
    int Pictures() const { return m_pictures; }
    QImage LastPicture() const { return m_image; }

    struct Adjustment
    {
        QString name;
        int min = 0, max = 0, value = 0;
    };
    // The picture controls the running camera offers; empty when none.
    QList<Adjustment> Adjustments() const;
    void SetAdjustment(const QString &name, int value);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void onPicture(const QImage &image);

    void *m_pipeline = nullptr; // GstElement
    void *m_source = nullptr;   // the element with the picture controls, if any
    QImage m_image;
    int m_pictures = 0;
    std::atomic<bool> m_pending{false};
};
