/*
 * Tests the two steps from typed text to a bounded integer: readWholeNumber turns a string into an
 * optional double, and roundInRange turns a double into an optional integer between two limits.
 * Slots ending in _data fill tables that Qt Test feeds row by row to the slot of the same name;
 * the others check extreme values directly, some by chaining both functions.
 */
#include <QtTest>
#include <cmath>
#include <limits>

#include "protocol/number_text.h"

using namespace stepper;

class TestNumberText : public QObject {
    Q_OBJECT
private slots:
    // A field is one number, blanks aside, or nothing.
    void readsLikeTheFieldsDo_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<double>("value");
        QTest::newRow("plain") << "42" << true << 42.0;
        QTest::newRow("blank inside") << "1 2" << true << 12.0;
        QTest::newRow("tab and line feed") << "\t3\n4 " << true << 34.0;
        QTest::newRow("sign after blanks") << " - 7" << true << -7.0;
        QTest::newRow("plus") << "+8" << true << 8.0;
        QTest::newRow("fraction") << "1.8" << true << 1.8;
        QTest::newRow("leading point") << ".5" << true << 0.5;
        QTest::newRow("negative fraction") << "-0.4" << true << -0.4;
        // The prefix picks the base: &H1F is 1 * 16 + 15 = 31, and &O17 below is 1 * 8 + 7 = 15.
        QTest::newRow("hex") << "&H1F" << true << 31.0;
        QTest::newRow("hex lower case") << "&hff" << true << 255.0;
        QTest::newRow("octal") << "&O17" << true << 15.0;
        QTest::newRow("D exponent") << "1.5D1" << true << 15.0;
        QTest::newRow("E exponent") << "2E3" << true << 2000.0;
        QTest::newRow("negative exponent") << "25e-1" << true << 2.5;
        // One bad character rejects the entire text instead of ending the number early, so 12abc
        // does not read as 12. The 0.0 in such rows is filler and is not compared.
        QTest::newRow("hex with a non-digit") << "&H1G" << false << 0.0;
        QTest::newRow("exponent without digits") << "3e" << false << 0.0;
        QTest::newRow("trailing text") << "12abc" << false << 0.0;
        QTest::newRow("second point") << "1.2.3" << false << 0.0;
        QTest::newRow("no number") << "abc" << false << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("sign alone") << "-" << false << 0.0;
        QTest::newRow("point alone") << "." << false << 0.0;
        QTest::newRow("ampersand alone") << "&" << false << 0.0;
        QTest::newRow("comma is not a point") << "1,5" << false << 0.0;
        QTest::newRow("carriage return is no blank") << "1\r2" << false << 0.0;
    }
    void readsLikeTheFieldsDo() {
        QFETCH(QString, text);
        QFETCH(bool, whole);
        QFETCH(double, value);
        const std::optional<double> read = readWholeNumber(text.toStdString());
        // This comes first because QCOMPARE leaves the slot on a mismatch, so the dereference
        // below runs only when there is a number.
        QCOMPARE(read.has_value(), whole);
        if (whole) QCOMPARE(*read, value);
    }

    void hugeNumbersFitNoInteger() {
        // A refused text becomes -1, which is neither infinite nor 0, so the checks expecting
        // those values would fail on it.
        const auto read = [](const char* text) { return readWholeNumber(text).value_or(-1); };
        QVERIFY(std::isinf(read("1e400")));
        QVERIFY(!roundInRange(read("1e400"), INT32_MIN, INT32_MAX));
        QVERIFY(!roundInRange(read("-1e400"), 0, 255));
        QVERIFY(std::isinf(read("0.001e311")) == false);  // 1e308 still fits
        QCOMPARE(read("1e-400"), 0.0);
        // The result, 1e-325, is below the smallest positive double, about 4.9e-324, although
        // 1e-320 alone could still be held.
        QCOMPARE(read("0.00001e-320"), 0.0);
        QVERIFY(std::isinf(read("123456e305")));
    }

    void roundsHalvesToEvenAndNeverWraps_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<qint64>("lo");
        QTest::addColumn<qint64>("hi");
        QTest::addColumn<bool>("fits");
        QTest::addColumn<qint64>("rounded");
        QTest::newRow("3.5 up") << 3.5 << qint64(0) << qint64(255) << true << qint64(4);
        QTest::newRow("2.5 down") << 2.5 << qint64(0) << qint64(255) << true << qint64(2);
        // Rounding comes before the range check: -0.4 lies below 0 but rounds to it.
        QTest::newRow("-0.4 is 0") << -0.4 << qint64(0) << qint64(255) << true << qint64(0);
        QTest::newRow("-0.5 is 0") << -0.5 << qint64(0) << qint64(255) << true << qint64(0);
        QTest::newRow("-1.5 is -2") << -1.5 << qint64(-32768) << qint64(32767) << true << qint64(-2);
        QTest::newRow("255.4 fits a byte") << 255.4 << qint64(0) << qint64(255) << true << qint64(255);
        // The tie goes to the even neighbour, 256, which is past the limit, so there is no result.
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
        QCOMPARE(roundInRange(2147483647.0, INT32_MIN, INT32_MAX).value_or(0), 2147483647);
        QVERIFY(!roundInRange(2147483648.0, INT32_MIN, INT32_MAX));
        // NaN compares false with both limits, so testing only for "below" or "above" would let it
        // through.
        QVERIFY(!roundInRange(std::numeric_limits<double>::quiet_NaN(), -32768, 32767));
        // Bounds that no double holds exactly are compared as integers.
        QVERIFY(!roundInRange(readWholeNumber("9223372036854775807").value_or(0), INT64_MIN, INT64_MAX));
        // The value is 2^60, exact as a double, but the limit 2^60 - 1 would round up to 2^60 and
        // seem to admit it.
        QVERIFY(!roundInRange(readWholeNumber("1152921504606846976").value_or(0), 0, (std::int64_t(1) << 60) - 1));
    }
};

QTEST_APPLESS_MAIN(TestNumberText)
#include "test_number_text.moc"
