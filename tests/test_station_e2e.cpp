// stepper-cli station end to end: simulated controllers on pseudo-terminals,
// plugged in and taken off by the test as on a production line, a unit
// written and verified once for each plugging, every unit recorded, and any
// unit brought back from its record.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <memory>
#include <sys/resource.h>

#include "model/project_file.h"
#include "sample_project.h"
#include "cli_process.h"
#include "station/recorder.h"
#include "sim.h"

using namespace harness;
using namespace stepper;

namespace {

const char* const kSave = "FF AA BC";
const char* const kSet = "FF AA 01";
const char* const kStop = "FF AA 0B";

// A station running as its own process, its output read as it comes;
// `inChild` runs in the child just before the program starts.
struct Station {
    QProcess process;
    QStringList out, err;

    explicit Station(const QStringList& args, const std::function<void()>& inChild = {}) {
        if (inChild) process.setChildProcessModifier(inChild);
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] {
            while (process.canReadLine()) out << QString::fromUtf8(process.readLine()).trimmed();
        });
        QObject::connect(&process, &QProcess::readyReadStandardError, [this] {
            err << QString::fromUtf8(process.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        });
        process.start(cliPath(), QStringList{QStringLiteral("station")} + args);
    }
    ~Station() {
        if (process.state() == QProcess::NotRunning) return;
        process.kill();
        process.waitForFinished();
    }
    // Lines on standard error that say `port` is in `state`.
    int says(const QString& port, const QString& state) const {
        int n = 0;
        for (const QString& l : err) n += l.startsWith(port + QStringLiteral(": ") + state);
        return n;
    }
    bool waitForUnits(int n, int ms = 20000) {
        return Sim::waitFor([&] { return out.size() >= n; }, ms);
    }
    bool waitForSay(const QString& port, const QString& state, int times, int ms = 10000) {
        if (Sim::waitFor([&] { return says(port, state) >= times; }, ms)) return true;
        qWarning().noquote() << err.join(QLatin1Char('\n'));
        return false;
    }
    bool finish(int ms = 20000) {
        return Sim::waitFor([&] { return process.state() == QProcess::NotRunning; }, ms);
    }
    bool waitForErr(const QString& text, int ms = 20000) {
        return Sim::waitFor([&] { return err.contains(text); }, ms);
    }
    // Standard error, lines that contain `text`.
    QStringList errWith(const QString& text) const { return err.filter(text); }
    QJsonObject unit(int i) const { return QJsonDocument::fromJson(out[i].toUtf8()).object(); }
};

// A controller at a fixed path, as a USB adapter's link in /dev/serial/by-id is.
struct Line {
    QString link;
    std::unique_ptr<Sim> sim;
    Line(const QTemporaryDir& dir, const QString& name, const QStringList& options = {})
        : link(dir.filePath(name)),
          sim(std::make_unique<Sim>(QStringList{QStringLiteral("--unplugged"), QStringLiteral("--link"), link} + options)) {}
    int saves() const { return countStarting(sim->received(), kSave); }
};

}  // namespace

class TestStationE2e : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir_;
    QString file_;

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        file_ = dir_.filePath(QStringLiteral("line.json"));
        QFile f(file_);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(projectToJson(sampleProject(3, 6)));
    }

    // Three channels, nine units plugged one after another: each written
    // once, the serial numbers given in the order the units arrived, one
    // unit failing, a port lost and back; then every record, and a
    // cleared unit brought back from its record.
    void nineUnitsOnThreeChannels() {
        const QString records = dir_.filePath(QStringLiteral("nine.sqlite"));
        std::vector<std::unique_ptr<Line>> lines;
        // B's adapter is pulled out once; it comes back 300 ms later.
        lines.push_back(std::make_unique<Line>(dir_, QStringLiteral("ttyA")));
        lines.push_back(std::make_unique<Line>(dir_, QStringLiteral("ttyB"),
                                               QStringList{QStringLiteral("--return-after"), QStringLiteral("300")}));
        lines.push_back(std::make_unique<Line>(dir_, QStringLiteral("ttyC")));
        QStringList args{file_, QStringLiteral("--units"), QStringLiteral("9"), QStringLiteral("--serials"),
                         QStringLiteral("--json"), QStringLiteral("--records"), records, QStringLiteral("--station"),
                         QStringLiteral("line 1"), QStringLiteral("--operator"), QStringLiteral("Li")};
        for (const auto& l : lines) args << QStringLiteral("--port") << l->link;
        Station station(args);
        QStringList serials;
        for (int i = 1; i <= 9; ++i) serials << QStringLiteral("S%1").arg(i, 3, 10, QLatin1Char('0'));
        station.process.write((serials.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        for (const auto& l : lines) QVERIFY(station.waitForSay(l->link, QStringLiteral("等待控制器"), 1));

        int units = 0;
        std::vector<int> saves(lines.size(), 0);
        int failedStatus = 0;
        for (int round = 0; round < 3; ++round) {
            for (std::size_t i = 0; i < lines.size(); ++i) {
                Line& l = *lines[i];
                const bool failing = round == 1 && i == 2;
                QVERIFY(l.sim->control(QStringLiteral("set alter-echo %1").arg(failing ? 1 : 0)));
                QVERIFY(l.sim->control(QStringLiteral("reset")));
                QVERIFY(l.sim->control(QStringLiteral("plug")));
                QVERIFY(station.waitForUnits(++units));
                const QJsonObject u = station.unit(units - 1);
                QCOMPARE(u.value("serial").toString(), serials[units - 1]);
                QCOMPARE(u.value("port").toString(), l.link);
                QCOMPARE(u.value("outcome").toString(), failing ? QStringLiteral("fail") : QStringLiteral("pass"));
                // Written once for this plugging; a failed unit is never saved.
                saves[i] += failing ? 0 : 1;
                QCOMPARE(l.saves(), saves[i]);
                if (failing) failedStatus = u.value("exit_status").toInt();
                QVERIFY(l.sim->control(QStringLiteral("unplug")));
                // Taken off: two asks without a reply, and it waits again;
                // after the ninth the station has stopped.
                if (units < 9) QVERIFY(station.waitForSay(l.link, QStringLiteral("等待控制器"), round + 2));
            }
            if (round == 0) {
                // The adapter of B pulled out and put back.
                Line& b = *lines[1];
                QVERIFY(b.sim->control(QStringLiteral("hangup")));
                QVERIFY(station.waitForSay(b.link, QStringLiteral("串口不可用"), 1));
                QVERIFY(station.waitForSay(b.link, QStringLiteral("等待控制器"), 3));
            }
        }
        QVERIFY(station.finish());
        QVERIFY(failedStatus > 0);
        QCOMPARE(station.process.exitCode(), failedStatus);

        // The records, newest first, and their filters.
        const auto listed = [&](const QStringList& more) {
            const Cli r = runCli(QStringList{QStringLiteral("records"), QStringLiteral("--records"), records,
                                             QStringLiteral("--json")} + more);
            std::vector<QJsonObject> out;
            for (const QByteArray& line : r.out.split('\n'))
                if (!line.isEmpty()) out.push_back(QJsonDocument::fromJson(line).object());
            return out;
        };
        const auto all = listed({});
        QCOMPARE(int(all.size()), 9);
        for (int i = 0; i < 9; ++i) {
            QCOMPARE(all[std::size_t(i)].value("serial").toString(), serials[8 - i]);
            QCOMPARE(all[std::size_t(i)].value("station").toString(), QStringLiteral("line 1"));
            QCOMPARE(all[std::size_t(i)].value("operator").toString(), QStringLiteral("Li"));
            QCOMPARE(all[std::size_t(i)].value("action").toString(), QStringLiteral("station"));
        }
        const auto failed = listed({QStringLiteral("--outcome"), QStringLiteral("fail")});
        QCOMPARE(int(failed.size()), 1);
        QCOMPARE(failed[0].value("serial").toString(), serials[5]);
        QVERIFY(!failed[0].value("save_sent").toBool());
        const auto one = listed({QStringLiteral("--serial"), serials[0]});
        QCOMPARE(int(one.size()), 1);
        QVERIFY(one[0].value("verified").toBool());
        QCOMPARE(listed({QStringLiteral("--limit"), QStringLiteral("2")}).size(), std::size_t(2));

        // A unit cleared, then brought back as it left the line.
        Line& a = *lines[0];
        QVERIFY(a.sim->control(QStringLiteral("reset")));
        QVERIFY(a.sim->control(QStringLiteral("plug")));
        const Cli restored = runCli({QStringLiteral("restore"), QStringLiteral("--port"), a.link, QStringLiteral("--serial"),
                                     serials[0], QStringLiteral("--records"), records});
        QVERIFY2(restored.exitCode == 0, restored.err.constData());
        const QString held = dir_.filePath(QStringLiteral("held.json"));
        const Cli read = runCli({QStringLiteral("read"), QStringLiteral("--port"), a.link, QStringLiteral("--project"),
                                 QStringLiteral("3"), QStringLiteral("--output"), held});
        QCOMPARE(read.exitCode, 0);
        const QByteArray content = QJsonDocument(one[0].value("content").toObject()).toJson();
        const auto recorded = projectFromJson(content);
        const auto now = projectFromJson(std::get<QByteArray>(readFile(held)));
        QVERIFY(std::holds_alternative<Project>(recorded) && std::holds_alternative<Project>(now));
        // Byte for byte as the file format writes it; the read's own stamp
        // (who saved it, when) aside.
        Project holds = std::get<Project>(now);
        holds.savedBy.clear();
        holds.savedAt.clear();
        QCOMPARE(projectToJson(holds), projectToJson(std::get<Project>(recorded)));
    }

    // A controller swapped for a blank one while one ask went unanswered is
    // a unit of its own, written at once; a failed unit is printed with its
    // reason, as its channel's line on standard error says it.
    void quickSwapAndAFailure() {
        const QString records = dir_.filePath(QStringLiteral("swap.sqlite"));
        Line a(dir_, QStringLiteral("ttyE"));
        Line b(dir_, QStringLiteral("ttyF"));
        Station station({file_, QStringLiteral("--port"), a.link, QStringLiteral("--port"), b.link,
                         QStringLiteral("--units"), QStringLiteral("3"), QStringLiteral("--records"), records});
        QVERIFY(station.waitForSay(a.link, QStringLiteral("等待控制器"), 1));
        QVERIFY(station.waitForSay(b.link, QStringLiteral("等待控制器"), 1));

        QVERIFY(b.sim->control(QStringLiteral("set alter-echo 1")));
        QVERIFY(b.sim->control(QStringLiteral("plug")));
        QVERIFY(station.waitForUnits(1));
        const QRegularExpression failed(QStringLiteral("^%1: 第 1 台 不合格（[^）]*）：(.+)$")
                                            .arg(QRegularExpression::escape(b.link)));
        const QRegularExpressionMatch printed = failed.match(station.out[0]);
        QVERIFY2(printed.hasMatch(), qPrintable(station.out[0]));
        QVERIFY(station.waitForSay(b.link, QStringLiteral("请取下控制器：不合格：") + printed.captured(1), 1));

        QVERIFY(a.sim->control(QStringLiteral("plug")));
        QVERIFY(station.waitForUnits(2));
        QVERIFY2(station.out[1].startsWith(a.link + QStringLiteral(": 第 2 台 合格")), qPrintable(station.out[1]));
        // Off until one ask is lost, and a blank one put on.
        const int lost = a.sim->linesStarting(QStringLiteral("lost ")).size();
        QVERIFY(a.sim->control(QStringLiteral("unplug")));
        QVERIFY(Sim::waitFor([&] { return a.sim->linesStarting(QStringLiteral("lost ")).size() > lost; }, 5000));
        QVERIFY(a.sim->control(QStringLiteral("reset")));
        QVERIFY(a.sim->control(QStringLiteral("plug")));
        QVERIFY(station.waitForUnits(3));
        QVERIFY2(station.out[2].startsWith(a.link + QStringLiteral(": 第 3 台 合格")), qPrintable(station.out[2]));
        QCOMPARE(a.saves(), 2);
        QVERIFY(station.finish());
    }

    // Ctrl-C in the middle of a unit: it ends as a cancelled transfer,
    // recorded so, and SaveProject is never sent.
    void ctrlCMidUnit() {
        const QString records = dir_.filePath(QStringLiteral("cancel.sqlite"));
        Line line(dir_, QStringLiteral("ttyD"), {QStringLiteral("--paced"), QStringLiteral("1")});
        Station station({file_, QStringLiteral("--port"), line.link, QStringLiteral("--records"), records,
                         QStringLiteral("--json")});
        QVERIFY(station.waitForSay(line.link, QStringLiteral("等待控制器"), 1));
        QVERIFY(line.sim->control(QStringLiteral("plug")));
        QVERIFY(Sim::waitFor([&] { return countStarting(line.sim->received(), kSet) >= 5; }, 10000));
        ::kill(pid_t(station.process.processId()), SIGINT);
        QVERIFY(station.finish());
        QCOMPARE(station.process.exitCode(), 5);
        QCOMPARE(station.out.size(), 1);
        QCOMPARE(station.unit(0).value("outcome").toString(), QStringLiteral("cancelled"));
        QCOMPARE(station.unit(0).value("exit_status").toInt(), 5);
        // The marker: a stop sent after the station ended is the last frame,
        // and no SaveProject came before it.
        QVERIFY(runCli({QStringLiteral("stop"), QStringLiteral("--port"), line.link}).exitCode == 0);
        QVERIFY(Sim::waitFor([&] { return line.sim->received().last().startsWith(QLatin1String(kStop)); }, 5000));
        QCOMPARE(line.saves(), 0);
    }

    // A write, a restore and the clears from the command line are each one
    // record, with what the controller held when it was done with.
    void writesAndClearsAreRecorded() {
        const QString records = dir_.filePath(QStringLiteral("tool.sqlite"));
        Line line(dir_, QStringLiteral("ttyF"));
        QVERIFY(line.sim->control(QStringLiteral("plug")));
        const QString backup = dir_.filePath(QStringLiteral("all.json"));
        const QStringList on{QStringLiteral("--port"), line.link, QStringLiteral("--records"), records};
        QCOMPARE(runCli(QStringList{QStringLiteral("write"), file_} + on).exitCode, 0);
        QCOMPARE(runCli({QStringLiteral("backup"), QStringLiteral("--port"), line.link, QStringLiteral("--output"), backup}).exitCode, 0);
        {
            // Project 3 alone: the other fourteen would each be restored by a
            // clear and its quiet time.
            QFile f(backup);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QJsonObject all = QJsonDocument::fromJson(f.readAll()).object();
            QJsonArray three;
            for (const QJsonValue& p : all.value("projects").toArray())
                if (p.toObject().value("project").toInt() == 3) three.append(p);
            all.insert("projects", three);
            f.resize(0);
            f.write(QJsonDocument(all).toJson());
        }
        QCOMPARE(runCli(QStringList{QStringLiteral("clear"), QStringLiteral("--project"), QStringLiteral("3")} + on).exitCode, 0);
        QCOMPARE(runCli(QStringList{QStringLiteral("clear-all")} + on).exitCode, 0);
        QCOMPARE(runCli(QStringList{QStringLiteral("restore"), backup} + on).exitCode, 0);
        const Cli listed = runCli({QStringLiteral("records"), QStringLiteral("--records"), records, QStringLiteral("--json")});
        QCOMPARE(listed.exitCode, 0);
        QStringList actions;
        std::vector<QJsonObject> got;
        for (const QByteArray& l : listed.out.split('\n'))
            if (!l.isEmpty()) got.push_back(QJsonDocument::fromJson(l).object());
        QStringList outcomes;
        for (const QJsonObject& o : got) {
            actions << o.value("action").toString();
            outcomes << o.value("outcome").toString();
            QCOMPARE(o.value("port").toString(), line.link);
        }
        QCOMPARE(actions, (QStringList{"restore", "clear-all", "clear", "write"}));
        // The write and the restore were read back; the clears were taken, and nothing read back since.
        QCOMPARE(outcomes, (QStringList{"pass", "unverified", "unverified", "pass"}));
        const QJsonObject write = got[3];
        QCOMPARE(write.value("file_name").toString(), QStringLiteral("line.json"));
        QCOMPARE(write.value("file_sha256").toString().size(), 64);
        QVERIFY(write.value("verified").toBool());
        QCOMPARE(write.value("projects").toArray(), (QJsonArray{3}));
        QCOMPARE(got[2].value("projects").toArray(), (QJsonArray{3}));  // the clear names its project
        QVERIFY(got[0].value("content").isObject());  // the restore: what was read back
    }

    // Records that cannot be written: the station, and a write, say why and
    // nothing is sent to any controller.
    void recordsRefused_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("not a records file") << "text";
        QTest::newRow("folder not writable") << "readonly";
    }
    void recordsRefused() {
        QFETCH(QString, kind);
        QTemporaryDir place;
        QString records = place.filePath(QStringLiteral("r.sqlite"));
        if (kind == QLatin1String("text")) {
            QFile f(records);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("line 1 passed\n");
        } else {
            records = QStringLiteral("/proc/stepper-records.sqlite");  // a place no one may create a file
        }
        Line line(dir_, QStringLiteral("ttyE"));
        QVERIFY(line.sim->control(QStringLiteral("plug")));
        for (const QString& command : {QStringLiteral("station"), QStringLiteral("write")}) {
            const Cli r = runCli({command, file_, QStringLiteral("--port"), line.link, QStringLiteral("--records"), records});
            QCOMPARE(r.exitCode, 1);
            QVERIFY2(QString::fromUtf8(r.err).contains(QStringLiteral("生产记录")), r.err.constData());
        }
        QVERIFY(runCli({QStringLiteral("stop"), QStringLiteral("--port"), line.link}).exitCode == 0);
        QVERIFY(Sim::waitFor([&] { return !line.sim->received().isEmpty(); }, 5000));
        QCOMPARE(line.sim->received().size(), 1);
        QVERIFY(line.sim->received().first().startsWith(QLatin1String(kStop)));
    }

    // Serial numbers that are none: escapes, a bell, a NUL, a line of
    // 200,000 characters. Each is refused, said without a control character
    // and briefly, and the unit waits for the next, which it takes.
    void serialsThatAreNoneRefused() {
        const QString records = dir_.filePath(QStringLiteral("refused.sqlite"));
        Line line(dir_, QStringLiteral("ttyG"));
        Station station({file_, QStringLiteral("--port"), line.link, QStringLiteral("--records"), records,
                         QStringLiteral("--serials"), QStringLiteral("--units"), QStringLiteral("1")});
        QVERIFY(station.waitForSay(line.link, QStringLiteral("等待控制器"), 1));
        QVERIFY(line.sim->control(QStringLiteral("plug")));
        QVERIFY(station.waitForSay(line.link, QStringLiteral("序列号"), 1));
        const QList<QByteArray> none{QByteArray("\x1b[31mRED-1"), QByteArray("BELL\aB"), QByteArray("NUL\0B", 5),
                                     QByteArray(200000, '7')};
        for (const QByteArray& serial : none) station.process.write(serial + '\n');
        station.process.write("GOOD-1\n");
        QVERIFY(station.waitForUnits(1));
        QVERIFY(station.finish());
        QCOMPARE(station.process.exitCode(), 0);
        QVERIFY2(station.out[0].contains(QStringLiteral("序列号 GOOD-1")), qPrintable(station.out[0]));
        QCOMPARE(line.saves(), 1);
        const QStringList refused = station.errWith(QStringLiteral("不可用"));
        QCOMPARE(refused.size(), none.size());
        for (const QString& l : station.err) {
            for (const QChar c : l) QVERIFY2(c >= QLatin1Char(' '), qPrintable(l.toUtf8().toPercentEncoding()));
            QVERIFY2(l.size() < 400, qPrintable(l.left(400)));
        }
        // Shown printably: what the escape and the bell were.
        QVERIFY2(refused[0].contains(QStringLiteral("\\x1b[31mRED-1")), qPrintable(refused[0]));
        QVERIFY2(refused[1].contains(QStringLiteral("BELL\\x07B")), qPrintable(refused[1]));
        QVERIFY2(refused[2].contains(QStringLiteral("NUL\\x00B")), qPrintable(refused[2]));
        QVERIFY2(refused[3].contains(QStringLiteral("200000")), qPrintable(refused[3]));
    }

    // The end of standard input: a last line without its line break is a
    // serial number; once those given are used the station says the input
    // has ended, takes no new unit, and ends, by itself: 0 with the units
    // asked for, ExitFewerUnits with fewer.
    void endOfSerials_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QStringList>("serials");  // the units' serial numbers, in order
        QTest::addColumn<int>("status");
        QTest::newRow("last line without a line break") << QByteArray("L1\nL2") << QStringList{"L1", "L2"} << 0;
        QTest::newRow("fewer than --units") << QByteArray("E1\n") << QStringList{"E1"} << int(ExitFewerUnits);
    }
    void endOfSerials() {
        QFETCH(QByteArray, input);
        QFETCH(QStringList, serials);
        QFETCH(int, status);
        const QString records = dir_.filePath(QStringLiteral("end-%1.sqlite").arg(QTest::currentDataTag()));
        Line a(dir_, QStringLiteral("ttyH")), b(dir_, QStringLiteral("ttyI"));
        Station station({file_, QStringLiteral("--port"), a.link, QStringLiteral("--port"), b.link,
                         QStringLiteral("--records"), records, QStringLiteral("--serials"), QStringLiteral("--units"),
                         QStringLiteral("2"), QStringLiteral("--json")});
        QVERIFY(station.waitForSay(a.link, QStringLiteral("等待控制器"), 1));
        QVERIFY(station.waitForSay(b.link, QStringLiteral("等待控制器"), 1));
        station.process.write(input);
        station.process.closeWriteChannel();
        QVERIFY(station.waitForErr(QStringLiteral("序列号输入已结束")));
        QVERIFY(a.sim->control(QStringLiteral("plug")));
        QVERIFY(station.waitForUnits(1));
        QVERIFY(b.sim->control(QStringLiteral("plug")));
        QVERIFY(station.finish());
        QCOMPARE(station.process.exitCode(), status);
        QStringList got;
        for (int i = 0; i < station.out.size(); ++i) got << station.unit(i).value("serial").toString();
        QCOMPARE(got, serials);
        QCOMPARE(a.saves() + b.saves(), serials.size());
    }

    // A unit written and verified whose record cannot be kept: the records
    // file may not grow once the station is waiting (a file-size limit,
    // as a full disk). The station ends with ExitRecordLost and says which
    // unit it was and what its controller holds.
    void lostRecordEndsTheStation() {
        const QString records = dir_.filePath(QStringLiteral("lost.sqlite"));
        Line line(dir_, QStringLiteral("ttyJ"));
        // A write past the limit fails with EFBIG instead of killing the station.
        Station station({file_, QStringLiteral("--port"), line.link, QStringLiteral("--records"), records,
                         QStringLiteral("--serials")},
                        [] { ::signal(SIGXFSZ, SIG_IGN); });
        QVERIFY(station.waitForSay(line.link, QStringLiteral("等待控制器"), 1));
        const rlimit noGrowth{0, RLIM_INFINITY};
        QCOMPARE(::prlimit(pid_t(station.process.processId()), RLIMIT_FSIZE, &noGrowth, nullptr), 0);
        station.process.write("K-1\n");
        QVERIFY(line.sim->control(QStringLiteral("plug")));
        QVERIFY(station.finish());
        QCOMPARE(station.process.exitCode(), int(ExitRecordLost));
        QCOMPARE(line.saves(), 1);
        QVERIFY(station.out.isEmpty());  // no unit line: it was never recorded
        const QStringList said = station.errWith(QStringLiteral("生产记录未能保存"));
        QCOMPARE(said.size(), 1);
        for (const QString& part : {line.link, QStringLiteral("序列号 K-1"), QStringLiteral("已写入并校验 line.json")})
            QVERIFY2(said[0].contains(part), qPrintable(said[0]));
        QVERIFY2(said[0].contains(QRegularExpression(QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d"))),
                 qPrintable(said[0]));
    }
};

QTEST_GUILESS_MAIN(TestStationE2e)
#include "test_station_e2e.moc"
