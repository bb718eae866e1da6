#include <QtTest>
#include <cmath>
#include <limits>

#include "protocol/number_text.h"

using namespace stepper;

class TestNumberText : public QObject {
    Q_OBJECT
private slots:
    void readsLikeTheFieldsDo_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("plain") << "42" << 42.0;
        QTest::newRow("blank inside") << "1 2" << 12.0;
        QTest::newRow("tab and line feed") << "\t3\n4 " << 34.0;
        QTest::newRow("sign after blanks") << " - 7" << -7.0;
        QTest::newRow("plus") << "+8" << 8.0;
        QTest::newRow("fraction") << "1.8" << 1.8;
        QTest::newRow("leading point") << ".5" << 0.5;
        QTest::newRow("negative fraction") << "-0.4" << -0.4;
        QTest::newRow("hex") << "&H1F" << 31.0;
        QTest::newRow("hex lower case") << "&hff" << 255.0;
        QTest::newRow("octal") << "&O17" << 15.0;
        QTest::newRow("hex stops at non-digit") << "&H1G" << 1.0;
        QTest::newRow("D exponent") << "1.5D1" << 15.0;
        QTest::newRow("E exponent") << "2E3" << 2000.0;
        QTest::newRow("negative exponent") << "25e-1" << 2.5;
        QTest::newRow("exponent without digits") << "3e" << 3.0;
        QTest::newRow("trailing text") << "12abc" << 12.0;
        QTest::newRow("second point ends it") << "1.2.3" << 1.2;
        QTest::newRow("no number") << "abc" << 0.0;
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("sign alone") << "-" << 0.0;
        QTest::newRow("point alone") << "." << 0.0;
        QTest::newRow("ampersand alone") << "&" << 0.0;
        QTest::newRow("comma is not a point") << "1,5" << 1.0;
        QTest::newRow("carriage return ends it") << "1\r2" << 1.0;
    }
    void readsLikeTheFieldsDo() {
        QFETCH(QString, text);
        QFETCH(double, value);
        QCOMPARE(readNumber(text.toStdString()), value);
    }

    void hugeNumbersFitNoInteger() {
        QVERIFY(std::isinf(readNumber("1e400")));
        QVERIFY(!roundToInt32(readNumber("1e400")));
        QVERIFY(!roundToByte(readNumber("-1e400")));
        QVERIFY(std::isinf(readNumber("0.001e311")) == false);  // 1e308 still fits
        QCOMPARE(readNumber("1e-400"), 0.0);
        QCOMPARE(readNumber("0.00001e-320"), 0.0);
        QVERIFY(std::isinf(readNumber("123456e305")));
    }

    void roundsHalvesToEvenAndNeverWraps_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<qint64>("lo");
        QTest::addColumn<qint64>("hi");
        QTest::addColumn<bool>("fits");
        QTest::addColumn<qint64>("rounded");
        QTest::newRow("3.5 up") << 3.5 << qint64(0) << qint64(255) << true << qint64(4);
        QTest::newRow("2.5 down") << 2.5 << qint64(0) << qint64(255) << true << qint64(2);
        QTest::newRow("-0.4 is 0") << -0.4 << qint64(0) << qint64(255) << true << qint64(0);
        QTest::newRow("-0.5 is 0") << -0.5 << qint64(0) << qint64(255) << true << qint64(0);
        QTest::newRow("-1.5 is -2") << -1.5 << qint64(-32768) << qint64(32767) << true << qint64(-2);
        QTest::newRow("255.4 fits a byte") << 255.4 << qint64(0) << qint64(255) << true << qint64(255);
        QTest::newRow("255.5 does not") << 255.5 << qint64(0) << qint64(255) << false << qint64(0);
        QTest::newRow("256 does not") << 256.0 << qint64(0) << qint64(255) << false << qint64(0);
        QTest::newRow("-1 does not") << -1.0 << qint64(0) << qint64(255) << false << qint64(0);
        QTest::newRow("32767 fits 16 bits") << 32767.0 << qint64(-32768) << qint64(32767) << true << qint64(32767);
        QTest::newRow("32768 does not") << 32768.0 << qint64(-32768) << qint64(32767) << false << qint64(0);
    }
    void roundsHalvesToEvenAndNeverWraps() {
        QFETCH(double, value);
        QFETCH(qint64, lo);
        QFETCH(qint64, hi);
        QFETCH(bool, fits);
        QFETCH(qint64, rounded);
        const auto r = roundInRange(value, lo, hi);
        QCOMPARE(r.has_value(), fits);
        if (fits) QCOMPARE(qint64(*r), rounded);
    }

    void widths() {
        QCOMPARE(roundToInt32(2147483647.0).value_or(0), 2147483647);
        QVERIFY(!roundToInt32(2147483648.0));
        QVERIFY(!roundToInt16(std::numeric_limits<double>::quiet_NaN()));
        // Bounds that no double holds exactly are compared as integers.
        QVERIFY(!roundInRange(readNumber("9223372036854775807"), INT64_MIN, INT64_MAX));
        QVERIFY(!roundInRange(readNumber("1152921504606846976"), 0, (std::int64_t(1) << 60) - 1));
    }
};

QTEST_APPLESS_MAIN(TestNumberText)
#include "test_number_text.moc"
