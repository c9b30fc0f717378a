#pragma once
// "视频设备": the camera choice with a live preview. The list holds the machine's cameras in a stable order
// and "禁用" last (without a camera only the engine's test picture "测试图像", which it then sends); "确定" stores the chosen position in AVSet.ini of the user's data folder ([AVSet]
// VideoDrvIndex) and the same number in the per-user settings file; the engine uses that camera from the
// next room entry on. "画质调节" opens the picture controls the chosen camera offers.
#include "AVEngineHelper.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class TCameraPreview;

class TfrmVideoWizzard : public QDialog
{
    Q_OBJECT
public:
    // cameras: the list to offer (default: the machine's, as the audio/video engine sees them).
    explicit TfrmVideoWizzard(QWidget *parent = nullptr, QList<CameraDevice> cameras = TAVEngineHelper::Cameras());

    // The position the dialog would store: a camera's index, or the count of cameras for "禁用".
    int ChosenPosition() const;

    QComboBox *cmbDevice = nullptr;
    TCameraPreview *vwVideo = nullptr;
    QPushButton *btnAdjust = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    void btnOKClick();
    void btnAdjustClick();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void restartPreview();

    QList<CameraDevice> m_cameras;
    QDialog *m_adjust = nullptr;
};
