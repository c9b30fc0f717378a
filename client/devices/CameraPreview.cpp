/*
 * Hosts the engine's camera preview object inside a plain widget. The constructor asks
 * TAVEngineHelper for it and embeds its picture widget, and the destructor releases it. Every
 * other method forwards to it and answers empty, 0 or false when creation failed.
 */
#include "CameraPreview.h"

#include "AVEngineHelper.h"
#include "CommonServices.h"

#include <QVBoxLayout>

TCameraPreview::TCameraPreview(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("vwVideo"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QString error;
    // On failure the reason is only logged, and the widget stays empty with m_preview null.
    m_preview = TAVEngineHelper::CreateCameraPreview(this, &error);
    if (m_preview)
        layout->addWidget(m_preview->PictureWidget());
    else
        DebugLine(QStringLiteral("camera preview: %1").arg(error));
}

TCameraPreview::~TCameraPreview()
{
    if (m_preview)
        m_preview->Release();
}

void TCameraPreview::Start(const QString &path)
{
    if (m_preview)
        m_preview->Start(reinterpret_cast<const char16_t *>(path.utf16()));
}

void TCameraPreview::Stop()
{
    if (m_preview)
        m_preview->Stop();
}

bool TCameraPreview::Running() const { return m_preview && m_preview->Running() != 0; }

int TCameraPreview::Pictures() const { return m_preview ? m_preview->Pictures() : 0; }

QImage TCameraPreview::LastPicture() const
{
    QImage picture;
    if (m_preview)
        m_preview->LastPicture(&picture);
    return picture;
}

QList<TCameraPreview::Adjustment> TCameraPreview::Adjustments() const
{
    QList<Adjustment> out;
    const int count = m_preview ? m_preview->AdjustmentCount() : 0;
    for (int i = 0; i < count; ++i) {
        // Each name is read into a zeroed buffer of 64 UTF-16 units. An adjustment for which the
        // component returns nonzero is left out, and the list goes on with the next one.
        char16_t name[64] = {};
        Adjustment a;
        if (m_preview->GetAdjustment(i, name, 64, &a.min, &a.max, &a.value) != 0)
            continue;
        a.name = QString::fromUtf16(name);
        out.append(a);
    }
    return out;
}

void TCameraPreview::SetAdjustment(const QString &name, int value)
{
    if (m_preview)
        m_preview->SetAdjustment(reinterpret_cast<const char16_t *>(name.utf16()), value);
}
