/*
 * Keeps a described mixer in memory. The constructor numbers every control and gives each id a
 * zeroed value vector. SetValues writes into those vectors and records each write in Writes, and
 * ControlId finds an id by line names for tests.
 */
#include "MemoryMixer.h"

using namespace mixer;

TMemoryMixer::TMemoryMixer(QList<QList<Line>> devices)
    : m_devices(std::move(devices))
{
    // Ids run across all devices, with a destination's controls numbered before its sources': a
    // destination with two controls and one source with one control gives 0, 1, 2.
    int next = 0;
    const auto number = [&](QList<Control> &controls) {
        for (Control &c : controls) {
            c.id = next++;
            m_values.insert(c.id, QVector<quint32>(c.type == Mux ? int(c.items.size()) : qMax(1, c.channels), 0));
        }
    };
    for (QList<Line> &device : m_devices)
        for (Line &destination : device) {
            number(destination.controls);
            for (Line &source : destination.sources)
                number(source.controls);
        }
}

void TMemoryMixer::SetValues(int controlId, const QVector<quint32> &values)
{
    // An unknown id changes nothing and leaves no record.
    auto it = m_values.find(controlId);
    if (it == m_values.end())
        return;
    QStringList shown;
    // Only as many values as the control holds are written and logged; a two-value write to
    // one-channel control 3 stores the first and records "3:7".
    for (int i = 0; i < values.size() && i < it->size(); ++i) {
        (*it)[i] = values[i];
        shown << QString::number(values[i]);
    }
    Writes << QStringLiteral("%1:%2").arg(QString::number(controlId), shown.join(QLatin1Char(',')));
}

int TMemoryMixer::ControlId(const QString &destination, const QString &source, quint32 controlType) const
{
    for (const QList<Line> &device : m_devices)
        for (const Line &d : device) {
            if (d.name != destination)
                continue;
            if (source.isEmpty()) {
                const Control *c = d.control(controlType);
                return c ? c->id : -1;
            }
            for (const Line &s : d.sources)
                if (s.name == source) {
                    const Control *c = s.control(controlType);
                    return c ? c->id : -1;
                }
        }
    return -1;
}
