// What shows a period's figures: the HTML report read as XML, naming
// nothing outside itself, whatever the names in the records hold; the
// JSON's keys and codes, the same in either language; each chart's parts
// where they are drawn; and stepper-cli report's command line, on a real
// records file.
#include <QTimeZone>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include "cli_process.h"
#include "day_units.h"
#include "records/record_store.h"
#include "report/charts.h"
#include "report/figures_json.h"
#include "report/html_report.h"
#include "ui/language.h"

using namespace stepper;
using namespace stepper::records;
using namespace harness;
using stepper::report::Chart;
using stepper::report::Hit;

namespace {

constexpr int kHour = 3600;

// A shift's figures as a line could have them, with names that are markup
// in HTML and SVG.
Figures handMade() {
    // The totals agree with the lists, so a change to one needs the other changed too: 30 passed +
    // 7 failed + 2 cancelled + 1 unverified = 40 units; the failures add up to 7; the hours to 30,
    // 7 and 3 others, the others being cancelled plus unverified; the channels and the operators
    // each to 40 units.
    Figures f;
    f.units = 40;
    f.passed = 30;
    f.failed = 7;
    f.cancelled = 2;
    f.unverified = 1;
    f.serials = 35;
    f.firstPassSerials = 28;
    f.finalPassSerials = 33;
    f.failures = {{Failure::NoReply, 3}, {Failure::Differences, 2}, {Failure::EchoDiffers, 1}, {Failure::PortLost, 1}};
    f.hours = {{kDayStart, 10, 2, 1}, {kDayStart.addSecs(kHour), 12, 3, 0}, {kDayStart.addSecs(2 * kHour), 8, 2, 2}};
    const QString station = QStringLiteral("线 1 <A&B> \"东\"");
    // Both channels share one station, so only the port tells them apart. The second port holds
    // "]]>", which XML forbids as it stands in character data: a writer that escapes only "<" and
    // "&" gives a document the parser refuses.
    f.channels = {{station, QStringLiteral("/dev/ttyUSB0"), 20, 18.5, 220, 80, 900},
                  {station, QStringLiteral("/dev/ttyUSB1]]>"), 20, 17, 230, 260, 0}};
    f.stations = {{station, 40, 30, 35.5}};
    // Single quotes test what an attribute in single quotes would need; the empty name makes the
    // report and the JSON deal with an operator who has none.
    f.operators = {{QStringLiteral("王'五' & <co>"), 25, 20, 22}, {QString(), 15, 10, 13.5}};
    f.unitsPerHour = 13.3;
    f.cycleFloorSeconds = 9.6;
    return f;
}

// A week of hours, one unit in each, no failures and no channel.
Figures aWeek() {
    Figures f;
    // h runs from 0 to 167, so there are 168 rows where handMade has three; units and passed are
    // then taken from that count.
    for (int h = 0; h < 7 * 24; ++h) f.hours.push_back({kDayStart.addSecs(qint64(h) * kHour), 1, 0, 0});
    f.units = f.passed = qint64(f.hours.size());
    return f;
}

FigureFilter aFilter() {
    // The window is one day from kDayStart, which the JSON test spells as
    // 2026-12-15T00:00:00.000Z. The operator is left unset on purpose of the check there that an
    // unset filter field is written as null.
    FigureFilter filter;
    filter.since = kDayStart;
    filter.until = kDayStart.addDays(1);
    filter.station = QStringLiteral("线 1 <A&B> \"东\"");
    filter.fileName = QStringLiteral("a&b.json");
    return filter;
}

// Elements that fetch, run or embed something.
const QSet<QString> kFetching = {"script", "link", "img", "iframe", "object", "embed", "image", "use",
                                 "foreignObject", "audio", "video", "source", "base", "form", "meta-refresh"};

// Why a text is no self-contained XHTML document; empty when it is one.
QString notSelfContained(const QString& html) {
    // These are looked for in the raw text because style rules are plain characters to the XML
    // parser and would pass the element and attribute checks below. The match ignores case and
    // spares nothing, so even a reference within the document, such as url(#id), is refused. A
    // name escaped as "&lt;script" does not match.
    for (const char* banned : {"url(", "@import", "<script", "javascript:", "@font-face"})
        if (html.contains(QLatin1String(banned), Qt::CaseInsensitive)) return QStringLiteral("holds ") + banned;
    QXmlStreamReader xml(html);
    int elements = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        ++elements;
        if (kFetching.contains(xml.name().toString())) return QStringLiteral("has <%1>").arg(xml.name());
        // The reader gives local names, so xlink:href is caught as href, and a link to a place in
        // the same document is refused as well. Namespace declarations are not among these
        // attributes, so the "://" test does not trip over the xmlns an SVG must have.
        for (const QXmlStreamAttribute& a : xml.attributes()) {
            const QString name = a.name().toString();
            if (name == QLatin1String("src") || name == QLatin1String("href") || name == QLatin1String("srcset") ||
                name.startsWith(QLatin1String("on")))
                return QStringLiteral("has %1=").arg(name);
            if (a.value().contains(QLatin1String("://"))) return QStringLiteral("names %1").arg(a.value());
        }
    }
    // An error also makes atEnd() true and ends the loop early, so it has to be asked for here;
    // otherwise a document broken halfway would be judged by its first half alone.
    if (xml.hasError())
        return QStringLiteral("no XML at line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
    return elements > 0 ? QString() : QStringLiteral("empty");
}

// The texts of the document, as a reader sees them.
QString textOf(const QString& html) {
    // The reader resolves entities, so "&lt;A&amp;B&gt;" comes back as "<A&B>" and a caller can
    // search for a name just as the record holds it. Texts are joined with nothing between them,
    // and the content of a style element counts as text too.
    QXmlStreamReader xml(html);
    QString text;
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::Characters) text += xml.text();
    return text;
}

// The period and the place hold characters that need escaping, as do the filter's station and file
// name. The time made is fixed, so the heading does not depend on when the test runs.
report::ReportHeading heading() {
    report::ReportHeading h;
    h.filter = aFilter();
    h.period = QStringLiteral("第 1 班 <08:00-16:00>");
    h.place = QStringLiteral("/tmp/records & co.sqlite");
    h.made = kDayStart;
    return h;
}

// Parsing fails if anything but white space follows the object, and a failed parse gives an empty
// object. Two objects in a row, or a stray line of text, therefore show up as missing keys in the
// caller's checks.
QJsonObject onlyObject(const QByteArray& out) {
    const QJsonDocument doc = QJsonDocument::fromJson(out.trimmed());
    return doc.object();
}

}  // namespace

// The records file is written once in initTestCase and then read by the command-line tests through
// runCli. The other tests work on figures made by hand and need no file. The language belongs to
// the application, not to a test, so a test that changes it sets Chinese again at its end.
class TestReport : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    QString recordsFile() const { return dir_.filePath(QStringLiteral("records.sqlite")); }

private slots:
    // Qt Test runs this before the tests and skips them if it fails. The store is local, so it is
    // gone before any command line opens the same file. S2 is recorded twice, a failure and then a
    // pass, which makes four units of three serials.
    void initTestCase() {
        QVERIFY(dir_.isValid());
        RecordStore store;
        QVERIFY2(store.open(recordsFile(), RecordStore::Mode::Write), qPrintable(store.error()));
        for (const Record& r : {dayUnit("S1", "/dev/ttyS0", 0, Outcome::Pass), dayUnit("S2", "/dev/ttyS1", 1, Outcome::Fail, Failure::NoReply),
                                dayUnit("S2", "/dev/ttyS1", 3, Outcome::Pass), dayUnit("S3", "/dev/ttyS0", 70, Outcome::Fail, Failure::Differences)})
            QVERIFY(store.add(r));
    }

    // Parsed as XML, the report holds no element that fetches or runs
    // anything, no reference to a place, no style from elsewhere; the
    // names in the records are its text as they are, whatever they hold.
    void reportIsSelfContained_data() {
        QTest::addColumn<bool>("english");
        // An index that the test turns into figures: 0 is handMade, 1 is empty figures, 2 is
        // aWeek. With two languages that makes six rows.
        QTest::addColumn<int>("figures");
        for (const bool english : {false, true}) {
            const char* language = english ? "English" : "Chinese";
            QTest::addRow("%s, a shift", language) << english << 0;
            QTest::addRow("%s, nothing recorded", language) << english << 1;
            QTest::addRow("%s, a week of hours", language) << english << 2;
        }
    }
    void reportIsSelfContained() {
        QFETCH(bool, english);
        QFETCH(int, figures);
        QVERIFY(ui::installLanguage(*QCoreApplication::instance(),
                                    QString::fromLatin1(english ? ui::kEnglish : ui::kChinese)));
        const Figures f = figures == 0 ? handMade() : figures == 1 ? Figures{} : aWeek();
        const QString html = report::htmlReport(f, heading());
        const QString why = notSelfContained(html);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QVERIFY(html.contains(QStringLiteral("@page")));
        // Only handMade has channels and operators; indexing these lists for the other two kinds
        // of figures would read past their end. failureText is called while the row's language is
        // still installed, so its words are compared with a report made in the same language.
        if (figures == 0) {
            const QString text = textOf(html);
            for (const QString& name : {f.channels[0].station, f.channels[1].port, f.operators[0].name, heading().place,
                                        aFilter().fileName, failureText(Failure::EchoDiffers)})
                QVERIFY2(text.contains(name), qPrintable(name));
        }
        QVERIFY(html.contains(QStringLiteral("lang=\"%1\"").arg(english ? "en" : "zh-CN")));
        ui::installLanguage(*QCoreApplication::instance(), QString::fromLatin1(ui::kChinese));
    }

    // The JSON has the same keys and codes in either language, failures by
    // their stored words and times as UTC texts.
    void jsonKeysAndCodes() {
        QVERIFY(ui::installLanguage(*QCoreApplication::instance(), QString::fromLatin1(ui::kChinese)));
        const QJsonObject chinese = report::figuresToJson(handMade(), aFilter());
        QVERIFY(ui::installLanguage(*QCoreApplication::instance(), QString::fromLatin1(ui::kEnglish)));
        const QJsonObject english = report::figuresToJson(handMade(), aFilter());
        ui::installLanguage(*QCoreApplication::instance(), QString::fromLatin1(ui::kChinese));
        // Any translated word among the values would make the two differ. Once they are equal,
        // checking the Chinese one below covers both.
        QCOMPARE(english, chinese);

        const QStringList keys = chinese.keys();
        // QJsonObject returns its keys sorted, so this list must be in alphabetical order, and a
        // new key has to be added at its sorted place.
        const QStringList expected = {"cancelled", "channels", "cycle_floor_seconds", "failed", "failures",
                                      "file_name", "final_pass_serials", "final_yield", "first_pass_serials",
                                      "first_pass_yield", "hours", "idle_gap_seconds", "operator", "operators",
                                      "passed", "serials", "since", "station", "stations", "units",
                                      "units_per_hour", "until", "unverified"};
        QCOMPARE(keys, expected);
        QCOMPARE(chinese["since"].toString(), QStringLiteral("2026-12-15T00:00:00.000Z"));
        // The key is present, as the list above demands, and its value is null: an unset filter
        // field is not left out.
        QVERIFY(chinese["operator"].isNull());
        // The yield counts serials, not units: 28 of 35 serials passed first time, which is 0.8,
        // while 30 of 40 units would be 0.75.
        QCOMPARE(chinese["first_pass_yield"].toDouble(), 28.0 / 35);
        const QJsonArray failures = chinese["failures"].toArray();
        QCOMPARE(failures.size(), 4);
        QCOMPARE(failures[0].toObject(), (QJsonObject{{"failure", "no-reply"}, {"units", 3}}));
        QCOMPARE(failures[2].toObject()["failure"].toString(), QStringLiteral("echo-differs"));
        QCOMPARE(chinese["hours"].toArray()[1].toObject().keys(), (QStringList{"failed", "other", "passed", "start"}));
        // The second hour starts 3600 seconds after kDayStart, hence 01:00.
        QCOMPARE(chinese["hours"].toArray()[1].toObject()["start"].toString(), QStringLiteral("2026-12-15T01:00:00.000Z"));
        QCOMPARE(chinese["channels"].toArray()[0].toObject().keys(),
                 (QStringList{"idle_seconds", "machine_seconds", "port", "station", "units", "units_per_hour",
                              "waiting_seconds"}));
        QCOMPARE(chinese["operators"].toArray()[0].toObject().keys(),
                 (QStringList{"name", "passed", "units", "units_per_hour"}));
    }

    // Every part of each chart is found where it is drawn and stands for its
    // hour, failure kind or channel, in the figures' order; the charts are
    // XML with nothing from outside.
    void chartPartsWhereTheyAreDrawn() {
        const Figures f = handMade();
        const Chart hours = report::hoursChart(f), failures = report::failuresChart(f), channels = report::channelsChart(f);
        // A failed comparison leaves the test, so the sizes are compared first to keep the
        // indexing in the loops below within range.
        QCOMPARE(hours.hits.size(), f.hours.size());
        QCOMPARE(failures.hits.size(), f.failures.size());
        QCOMPARE(channels.hits.size(), f.channels.size());
        for (size_t i = 0; i < f.hours.size(); ++i) QCOMPARE(hours.hits[i].hour, f.hours[i].start);
        for (size_t i = 0; i < f.failures.size(); ++i) QCOMPARE(failures.hits[i].failure, f.failures[i].failure);
        for (size_t i = 0; i < f.channels.size(); ++i) QCOMPARE(channels.hits[i].port, f.channels[i].port);
        // Pointers, not copies: the check below compares the address hitAt returns with that of
        // the part in this same chart.
        for (const Chart* chart : {&hours, &failures, &channels}) {
            QVERIFY(chart->size.width() > 0 && chart->size.height() > 0);
            for (const Hit& hit : chart->hits) {
                QVERIFY(QRectF(QPointF(0, 0), chart->size).contains(hit.rect));
                // The centre of a part must lead back to that very part, so this also fails if
                // another part covers the centre and is found first.
                const Hit* found = report::hitAt(*chart, hit.rect.center());
                QVERIFY(found == &hit);
            }
            QVERIFY(!report::hitAt(*chart, QPointF(-1, -1)));
            const QString why = notSelfContained(chart->svg);
            QVERIFY2(why.isEmpty(), qPrintable(why));
            QVERIFY(!chart->title.isEmpty() && !chart->numbers.isEmpty());
        }
    }

    // Each command line is refused with exit status 1 and its message, one
    // JSON object with --json, before any records are read.
    void reportCommandLineRefused_data() {
        QTest::addColumn<QStringList>("args");
        // A piece of the message, not the whole of it. DIR in the arguments becomes the temporary
        // folder's path when the row runs.
        QTest::addColumn<QString>("says");
        QTest::newRow("neither html nor json") << QStringList{"report"} << "report 需要 --html 文件或 --json";
        QTest::newRow("html and json") << QStringList{"report", "--html", "DIR/r.html", "--json"} << "--html 与 --json 不能同时给出";
        QTest::newRow("shift and since") << QStringList{"report", "--shift", "--since", "2026-12-15", "--json"}
                                         << "--shift 与 --since 不能同时给出";
        // The options come in the other order here, yet the message still names --shift first.
        QTest::newRow("until and shift") << QStringList{"report", "--until", "2026-12-15", "--shift", "2", "--json"}
                                         << "--shift 与 --until 不能同时给出";
        QTest::newRow("since after until") << QStringList{"report", "--since", "2026-12-16", "--until", "2026-12-15", "--json"}
                                           << "--since 应早于 --until";
        QTest::newRow("no date") << QStringList{"report", "--since", "yesterday", "--json"} << "--since 应为日期";
        QTest::newRow("no shift pattern") << QStringList{"report", "--shift", "25:00-26:00", "--json"} << "--shift：";
        QTest::newRow("too far back") << QStringList{"report", "--shift", "100000", "--json"} << "--shift 最多往前";
        QTest::newRow("no serial") << QStringList{"report", "--serial", "S1", "--json"} << "report 不接受 --serial";
        QTest::newRow("no outcome") << QStringList{"report", "--outcome", "pass", "--json"} << "report 不接受 --outcome";
        QTest::newRow("html to standard output") << QStringList{"report", "--html", "-"} << "--html 需要一个文件";
        // The test appends --records to each command line, so --html is followed by another option
        // here, and that option must not be taken as the file's name.
        QTest::newRow("html without its file") << QStringList{"report", "--html"} << "--html 需要一个值";
        QTest::newRow("html in a missing folder") << QStringList{"report", "--html", "DIR/missing/r.html"} << "missing";
        QTest::newRow("an argument") << QStringList{"report", "extra", "--json"} << "多余的参数：extra";
        QTest::newRow("records takes no html") << QStringList{"records", "--html", "DIR/r.html"} << "records 不接受 --html";
        QTest::newRow("station takes no shift") << QStringList{"station", "--shift", "--port", "x", "f"} << "station 不接受 --shift";
    }
    void reportCommandLineRefused() {
        QFETCH(QStringList, args);
        QFETCH(QString, says);
        for (QString& a : args) a.replace(QLatin1String("DIR"), dir_.path());
        args << "--records" << recordsFile();
        const Cli r = runCli(args);
        QCOMPARE(r.exitCode, 1);
        // With --json the message is expected in the object on standard output; without it, on
        // standard error, with standard output left empty.
        if (args.contains(QLatin1String("--json"))) {
            const QJsonObject o = onlyObject(r.out);
            QCOMPARE(o.value("outcome").toString(), QStringLiteral("error"));
            QVERIFY2(o.value("message").toString().contains(says), r.out.constData());
        } else {
            QVERIFY2(r.errText().contains(says), r.err.constData());
            QVERIFY2(r.out.isEmpty(), r.out.constData());
        }
        // The folder is shared by all rows, so a file left by any refused command fails this
        // check. The accepted run further down writes report.html, a different name.
        QVERIFY(!QFile::exists(dir_.filePath(QStringLiteral("r.html"))));
    }

    // --shift takes the shift running now with no value, the one N before
    // with a number, and a pattern of its own; the report goes whole to its
    // file, the figures of the records file's units.
    void reportOnARecordsFile() {
        // The arguments are taken by value, since the command and the records file are added to
        // them. The exit status is checked after each call because QVERIFY returns without a value
        // and cannot stand in a lambda that returns a Cli.
        const auto report = [this](QStringList args) {
            args.prepend(QStringLiteral("report"));
            args << "--records" << recordsFile();
            return runCli(args);
        };
        const Cli all = report({"--json"});
        QVERIFY2(all.exitCode == 0, all.err.constData());
        const QJsonObject figures = onlyObject(all.out);
        QCOMPARE(figures["units"].toInt(), 4);
        QVERIFY(figures["since"].isNull());

        const Cli now = report({"--shift", "--json"});
        QVERIFY2(now.exitCode == 0, now.err.constData());
        const QDateTime since = timeFromText(onlyObject(now.out)["since"].toString());
        const QDateTime until = timeFromText(onlyObject(now.out)["until"].toString());
        // secsTo is negative when the present lies before until: with an end at 16:00 and the time
        // 15:00 it gives -3600. The current shift must not be over yet.
        QVERIFY(since.isValid() && since < until && until.secsTo(QDateTime::currentDateTimeUtc()) <= 0);
        const Cli before = report({"--shift", "1", "--json"});
        QVERIFY2(before.exitCode == 0, before.err.constData());
        // Shifts follow each other without a gap: the one before ends exactly where the current
        // one starts.
        QCOMPARE(timeFromText(onlyObject(before.out)["until"].toString()), since);
        // This pattern runs over midnight, its end being earlier in the day than its start.
        const Cli night = report({"--shift", "22:00-06:00", "--json"});
        QVERIFY2(night.exitCode == 0, night.err.constData());

        const QString html = dir_.filePath(QStringLiteral("report.html"));
        const Cli written = report({"--html", html, "--since", "2026-12-15T00:00:00Z", "--until", "2026-12-15T01:00:00Z"});
        QVERIFY2(written.exitCode == 0, written.err.constData());
        QFile file(html);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        const QString why = notSelfContained(text);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        // The path is searched for in the parsed text, so it is found even if the page had to
        // escape some of its characters.
        QVERIFY(textOf(text).contains(recordsFile()));
    }
};

// Only a QCoreApplication is made, so the report and the charts have to be built without a GUI
// application or a display.
QTEST_GUILESS_MAIN(TestReport)
#include "test_report.moc"
