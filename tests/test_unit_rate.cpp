// Units per hour of a station: nothing said from too few units, the pace of
// the last units before an hour has passed, the last hour's units after.
#include <QtTest>

#include "station/unit_rate.h"

using stepper::UnitRate;
using Kind = UnitRate::Rate::Kind;

Q_DECLARE_METATYPE(Kind)

namespace {

constexpr qint64 kSecondMs = 1000;
constexpr qint64 kMinuteMs = 60 * kSecondMs;

// `count` units `gapMs` apart, the first at `firstMs`.
QList<qint64> evenly(qint64 firstMs, qint64 gapMs, int count) {
    QList<qint64> ends;
    for (int i = 0; i < count; ++i) ends << firstMs + i * gapMs;
    return ends;
}

}  // namespace

class TestUnitRate : public QObject {
    Q_OBJECT
private slots:
    void rate_data() {
        QTest::addColumn<QList<qint64>>("ends");  // since the start
        QTest::addColumn<qint64>("now");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<long>("perHour");
        // Counted from the start, these said 871 and then 6030.
        QTest::newRow("the first unit, 4 s in") << QList<qint64>{4133} << qint64(4133) << Kind::TooFew << 0L;
        QTest::newRow("the second, right behind") << QList<qint64>{4133, 4134} << qint64(4134)
                                                  << Kind::TooFew << 0L;
        const int pace = UnitRate::kPaceUnits;
        QTest::newRow("one short of the pace") << evenly(40 * kSecondMs, 40 * kSecondMs, pace - 1)
                                               << qint64(pace * 40 * kSecondMs) << Kind::TooFew << 0L;
        QTest::newRow("enough units, 40 s apart") << evenly(40 * kSecondMs, 40 * kSecondMs, pace)
                                                  << qint64(pace * 40 * kSecondMs) << Kind::LastUnits << 90L;
        // A first unit after a long set-up does not pull the pace down.
        QList<qint64> lateStart{20 * kMinuteMs};
        lateStart += evenly(21 * kMinuteMs, kMinuteMs, pace);
        QTest::newRow("a late first unit, then one a minute")
            << lateStart << qint64(lateStart.last()) << Kind::LastUnits << 60L;
        const QList<qint64> steady = evenly(30 * kSecondMs, 30 * kSecondMs, 120);
        QTest::newRow("an hour of one every 30 s") << steady << qint64(60 * kMinuteMs) << Kind::LastHour << 120L;
        QTest::newRow("then half an hour's pause") << steady << qint64(90 * kMinuteMs) << Kind::LastHour << 60L;
        QTest::newRow("an hour with no unit") << QList<qint64>{} << qint64(60 * kMinuteMs) << Kind::LastHour << 0L;
    }
    void rate() {
        QFETCH(QList<qint64>, ends);
        QFETCH(qint64, now);
        QFETCH(Kind, kind);
        QFETCH(long, perHour);
        const qint64 started = 5 * kMinuteMs;  // the station's clock does not start at 0
        UnitRate rate;
        rate.start(started);
        for (const qint64 end : ends) rate.add(started + end);
        const UnitRate::Rate r = rate.at(started + now);
        QCOMPARE(r.kind, kind);
        QCOMPARE(r.perHour, perHour);
    }

    // Started again, the rate forgets the units of before.
    void startForgets() {
        UnitRate rate;
        rate.start(0);
        for (const qint64 end : evenly(kSecondMs, kSecondMs, UnitRate::kPaceUnits)) rate.add(end);
        QCOMPARE(rate.at(UnitRate::kPaceUnits * kSecondMs).kind, Kind::LastUnits);
        rate.start(UnitRate::kPaceUnits * kSecondMs);
        QCOMPARE(rate.at(UnitRate::kPaceUnits * kSecondMs + kSecondMs).kind, Kind::TooFew);
    }
};

QTEST_GUILESS_MAIN(TestUnitRate)
#include "test_unit_rate.moc"
