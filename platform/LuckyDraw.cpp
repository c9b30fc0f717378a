#include "LuckyDraw.h"

#include <QRandomGenerator>

#include <algorithm>
#include <iterator>
#include <limits>
#include <numeric>

namespace {

// The shape of a win: multiple and weight, per 1000 wins.
struct Step
{
    qint32 multiple;
    qint64 weight;
};
constexpr Step Ladder[] = {{1, 400}, {2, 250}, {5, 150}, {10, 100}, {50, 60}, {100, 30}, {LuckyDraw::TopMultiple, 10}};

} // namespace

LuckyDraw::LuckyDraw(int returnPercent, int chancePercent, int topMultiple)
{
    const qint64 p = qBound(0, returnPercent, 100);
    const qint32 top = qBound(1, topMultiple, TopMultiple);
    m_return = int(p);
    if (p == 0 || chancePercent <= 0)
        return;

    // The ladder under the top, then the top itself.
    QList<Step> steps;
    for (const Step &s : Ladder)
        if (s.multiple < top)
            steps.append(s);
    steps.append({top, Ladder[std::size(Ladder) - 1].weight});

    // The mean win is p / q; it must lie in (1, top], or be exactly 1 when nothing else is possible.
    qint64 q = qBound(1, chancePercent, 100);
    if (top == 1 || p == 1) {
        q = p; // every win pays 1x
    } else {
        q = std::min(q, p - 1);
        q = std::max(q, (p + top - 1) / top);
    }
    m_chance = int(q);

    qint64 s = 0, v = 0;
    for (const Step &st : steps) {
        s += st.weight;
        v += st.multiple * st.weight;
    }
    QList<qint64> w;
    if (p == q) {
        for (const Step &st : steps)
            w.append(st.multiple == 1 ? 1 : 0);
    } else if (p * s <= q * v) {
        // A smaller mean than the shape's: the shape scaled by (p - q), and 1x gets q*v - p*s more.
        // Mean: ((p-q)v + qv - ps) / ((p-q)s + qv - ps) = p(v - s) / q(v - s) = p / q.
        for (const Step &st : steps)
            w.append(st.weight * (p - q) + (st.multiple == 1 ? q * v - p * s : 0));
    } else {
        // A larger one: the shape scaled by (top*q - p), and the top gets p*s - q*v more.
        // Mean: ((tq-p)v + t(ps - qv)) / ((tq-p)s + ps - qv) = p(ts - v) / q(ts - v) = p / q.
        for (const Step &st : steps)
            w.append(st.weight * (top * q - p) + (st.multiple == top ? p * s - q * v : 0));
    }
    qint64 g = 0;
    for (qint64 x : w)
        g = std::gcd(g, x);
    qint64 total = 0;
    for (int i = 0; i < steps.size(); ++i) {
        if (w[i] == 0)
            continue;
        m_prizes.append({steps[i].multiple, quint32(w[i] / g)});
        total += w[i] / g;
    }
    Q_ASSERT(total > 0 && total <= std::numeric_limits<quint32>::max());
    m_total = quint32(total);
}

LuckyDraw::Ratio LuckyDraw::expectedReturn() const
{
    if (m_total == 0)
        return {0, 1};
    qint64 v = 0;
    for (const Prize &pr : m_prizes)
        v += qint64(pr.multiple) * pr.weight;
    return {v * m_chance, qint64(m_total) * 100};
}

LuckyDraw::Ratio LuckyDraw::chanceOf(qint32 multiple) const
{
    if (m_total == 0)
        return {multiple == 0 ? 1 : 0, 1};
    if (multiple == 0)
        return {100 - m_chance, 100};
    for (const Prize &pr : m_prizes)
        if (pr.multiple == multiple)
            return {qint64(pr.weight) * m_chance, qint64(m_total) * 100};
    return {0, 1};
}

qint32 LuckyDraw::draw(QRandomGenerator &random) const
{
    if (m_total == 0 || int(random.bounded(100)) >= m_chance)
        return 0;
    quint32 ticket = random.bounded(m_total);
    for (const Prize &pr : m_prizes) {
        if (ticket < pr.weight)
            return pr.multiple;
        ticket -= pr.weight;
    }
    return m_prizes.last().multiple;
}
