#pragma once
// A mixer described in code: the devices, lines, sources and controls given, with values kept in memory
// (every value starts at 0). For tests, and as the empty mixer of a machine without a sound card.
#include "Mixer.h"

#include <QHash>

class TMemoryMixer : public IMixer
{
public:
    // The controls get their ids here, in order; the ids in the description are ignored.
    explicit TMemoryMixer(QList<QList<mixer::Line>> devices = {});

    QList<QList<mixer::Line>> Devices() const override { return m_devices; }
    QVector<quint32> Values(int controlId) const override { return m_values.value(controlId); }
    void SetValues(int controlId, const QVector<quint32> &values) override;

    // The control of a type on a destination (by name) or on one of its sources (by name); -1 when missing.
    int ControlId(const QString &destination, const QString &source, quint32 controlType) const;
    QVector<quint32> ValuesOf(const QString &destination, const QString &source, quint32 controlType) const
    {
        return Values(ControlId(destination, source, controlType));
    }
    // Every write, as "id:v,v,..." in order (for tests of what was written and in which order).
    QStringList Writes;

private:
    QList<QList<mixer::Line>> m_devices;
    QHash<int, QVector<quint32>> m_values;
};
