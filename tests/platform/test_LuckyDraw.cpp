// The lucky gift's draw: the expected payout its table gives is exactly the operator's return, the top
// multiple stays reachable, and draws follow the table.
#include "LuckyDraw.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

struct Case
{
    int returnPercent, chancePercent, top;
    int chanceUsed; // the chance the draw settles on
};

// Mean and standard deviation of one draw's payout (in multiples of what was paid), from the table.
std::pair<double, double> moments(const LuckyDraw &d)
{
    double m1 = 0, m2 = 0;
    for (const LuckyDraw::Prize &p : d.prizes()) {
        const LuckyDraw::Ratio c = d.chanceOf(p.multiple);
        const double pr = double(c.numerator) / double(c.denominator);
        m1 += pr * p.multiple;
        m2 += pr * double(p.multiple) * p.multiple;
    }
    return {m1, std::sqrt(m2 - m1 * m1)};
}

TEST(LuckyDraw, TheTablesExpectedPayoutIsExactlyTheReturnAndTheTopStaysReachable)
{
    const Case cases[] = {
        {70, 10, 500, 10},  // the defaults: a win pays 7x on average
        {100, 100, 500, 99}, // the chance is kept below the return, so that a win can pay more than 1x
        {70, 1, 500, 1},    // a rare win pays 70x on average: weight moves to the top
        {2, 50, 500, 1},
        {1, 10, 500, 1},    // 1 %: every win pays 1x, nothing else can average 1
        {70, 10, 2, 35},    // only 1x and 2x: the chance rises so that a win averages at most 2x
        {70, 10, 1, 70},
        {35, 7, 100, 7},
        {100, 1, 500, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.returnPercent << " % return, " << c.chancePercent << " % chance, top " << c.top);
        const LuckyDraw d(c.returnPercent, c.chancePercent, c.top);
        EXPECT_EQ(d.chancePercent(), c.chanceUsed);
        const LuckyDraw::Ratio e = d.expectedReturn();
        EXPECT_EQ(e.numerator * 100, qint64(c.returnPercent) * e.denominator) << e.numerator << "/" << e.denominator;
        // The sum of the chances of every outcome is 1, and the same fraction comes out of them.
        qint64 weights = 0;
        qint32 highest = 0;
        for (const LuckyDraw::Prize &p : d.prizes()) {
            EXPECT_GT(p.weight, 0u);
            weights += p.weight;
            highest = std::max(highest, p.multiple);
        }
        EXPECT_EQ(weights, qint64(d.totalWeight()));
        if (c.returnPercent > 1 && c.top > 1)
            EXPECT_EQ(highest, c.top) << "the top multiple can be won";
        else
            EXPECT_EQ(highest, 1);
    }
    // Nothing is paid with a return or a chance of 0, and the return never passes 100 %.
    for (const LuckyDraw &d : {LuckyDraw(0, 10), LuckyDraw(70, 0)}) {
        EXPECT_TRUE(d.prizes().isEmpty());
        EXPECT_EQ(d.expectedReturn().numerator, 0);
        QRandomGenerator g(1);
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ(d.draw(g), 0);
    }
    const LuckyDraw high(250, 10);
    EXPECT_EQ(high.returnPercent(), 100);
    EXPECT_EQ(high.expectedReturn().numerator * 100, high.expectedReturn().denominator * 100);
}

// Draws follow the table: each multiple comes up as often as its chance says, and the mean payout is the
// return. One lucky gift's payout varies widely (a win of 500x is rare and large), so the mean is held to
// four standard errors of the table's own spread; the defaults are also drawn as often as it takes for
// four standard errors to be 1 % of the return.
TEST(LuckyDraw, SeededDrawsFollowTheTable)
{
    for (const Case &c : {Case{70, 10, 500, 10}, Case{100, 1, 500, 1}, Case{70, 10, 2, 35}}) {
        SCOPED_TRACE(testing::Message() << c.returnPercent << " % return, " << c.chancePercent << " % chance");
        const LuckyDraw d(c.returnPercent, c.chancePercent, c.top);
        QRandomGenerator g(20261213);
        constexpr int Draws = 100000;
        std::map<qint32, qint64> seen;
        double paid = 0;
        for (int i = 0; i < Draws; ++i) {
            const qint32 m = d.draw(g);
            ++seen[m];
            paid += m;
        }
        for (const auto &[multiple, count] : seen)
            EXPECT_GT(d.chanceOf(multiple).numerator, 0) << multiple << "x is not on the table";
        seen[0] += 0;
        for (const auto &[multiple, count] : seen) {
            const LuckyDraw::Ratio r = d.chanceOf(multiple);
            const double pr = double(r.numerator) / double(r.denominator);
            const double expected = pr * Draws, sd = std::sqrt(Draws * pr * (1 - pr));
            EXPECT_NEAR(double(count), expected, 5 * sd + 1) << multiple << "x";
        }
        const auto [mean, sd] = moments(d);
        EXPECT_NEAR(mean, c.returnPercent / 100.0, 1e-12);
        EXPECT_NEAR(paid / Draws, mean, 4 * sd / std::sqrt(double(Draws)));
    }

    const LuckyDraw d(70, 10);
    const auto [mean, sd] = moments(d);
    const qint64 draws = qint64(std::ceil(std::pow(4 * sd / (0.01 * mean), 2)));
    QRandomGenerator g(7);
    double paid = 0;
    for (qint64 i = 0; i < draws; ++i)
        paid += d.draw(g);
    EXPECT_NEAR(paid / double(draws), 0.70, 0.007) << draws << " draws";
    testing::Test::RecordProperty("draws_for_one_percent", QString::number(draws).toStdString());
}

} // namespace
