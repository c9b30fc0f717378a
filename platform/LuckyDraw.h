#pragma once
// The draw of a lucky gift: with a chance, the service pays the sender a multiple of what he paid (price x
// count). The operator sets the return, what the service pays back on average per coin spent on lucky
// gifts (never more than it took), and the chance of a win; the multiples' weights are derived from both so
// that the expected payout is exactly the return, while the top multiple stays on the table.
//
// The multiples are a fixed ladder (1, 2, 5, 10, 50, 100 and the top, 500 unless lowered) with a fixed
// shape of weights, most wins small and the top rare. A return that asks for a smaller average win than
// the shape gives adds weight to 1x; a larger one adds weight to the top. All weights are integers and
// the expectation is an exact fraction, so a test can check it without rounding.
#include <QList>
#include <QtGlobal>

class QRandomGenerator;

class LuckyDraw
{
public:
    struct Prize
    {
        qint32 multiple = 0;
        quint32 weight = 0;
    };
    // An exact fraction.
    struct Ratio
    {
        qint64 numerator = 0;
        qint64 denominator = 1;
    };

    static constexpr int TopMultiple = 500;

    // returnPercent 0..100 and chancePercent of a win (either 0: lucky gifts never pay); topMultiple 1..500. The chance
    // is moved into what the return allows: a win must pay more than 1x on average (chance below the return)
    // and at most the top multiple.
    LuckyDraw(int returnPercent = 70, int chancePercent = 10, int topMultiple = TopMultiple);

    int returnPercent() const { return m_return; }
    // The chance of a win actually used, in percent.
    int chancePercent() const { return m_chance; }
    // The multiples a win pays, with their weights (empty when nothing is ever paid).
    const QList<Prize> &prizes() const { return m_prizes; }
    quint32 totalWeight() const { return m_total; }

    // The expected payout per coin spent, from the table: chance x the weighted mean multiple.
    Ratio expectedReturn() const;
    // The chance that one gift pays `multiple`, as a fraction.
    Ratio chanceOf(qint32 multiple) const;

    // One draw: the multiple won, 0 for none.
    qint32 draw(QRandomGenerator &random) const;

private:
    int m_return = 0;
    int m_chance = 0;
    QList<Prize> m_prizes;
    quint32 m_total = 0;
};
