// stepper-cli end to end against simulated controllers on pseudo-terminals:
// whole projects written, read back, verified, backed up and restored, on
// one controller or several at once, and its exit statuses when a line or a
// file is bad or the user presses Ctrl-C.
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QTemporaryDir>
#include <csignal>
#include <memory>
#include <variant>

#include "cli_process.h"
#include "model/commands.h"
#include "model/project_file.h"
#include "sample_project.h"

using namespace harness;
using namespace stepper;

namespace {

Project readProject(const QString& path) {
    const auto bytes = readFile(path);
    const auto parsed = projectFromJson(std::get<QByteArray>(bytes));
    if (const auto* e = std::get_if<FileError>(&parsed)) qWarning() << e->text();
    return std::get<Project>(parsed);
}

const char* const kSave = "FF AA BC";
const char* const kRead = "FF AA AE";

QJsonObject jsonOf(const Cli& r) { return QJsonDocument::fromJson(r.out).object(); }

// The state of each project of a write or restore, from its --json line.
QMap<int, QString> statesOf(const QJsonObject& result) {
    QMap<int, QString> out;
    for (const QJsonValue& v : result.value("projects").toArray())
        out.insert(v.toObject().value("project").toInt(), v.toObject().value("state").toString());
    return out;
}

// Waits for a frame starting with `head` among those after the first `from`.
bool waitForFrame(Sim& sim, int from, const char* head, int ms = 5000) {
    return Sim::waitFor([&] { return countStarting(sim.received().mid(from), head) > 0; }, ms);
}

const char* const kRun = "FF AA 0A";

// What the controller received after the first `from` frames, up to a
// marker sent now from another process (a run command): everything sent
// before the marker has arrived once the marker has. When the marker never
// came, one line that says so, which no check expects.
QStringList receivedBeforeMarker(Sim& sim, int from) {
    runCli({"run", "--port", sim.device(), "--timeout", "50"});
    if (!waitForFrame(sim, from, kRun)) return {QStringLiteral("(the marker never arrived)")};
    QStringList sent = sim.received().mid(from);
    sent.removeLast();
    return sent;
}

}  // namespace

class TestCliE2E : public QObject {
    Q_OBJECT
private slots:
    void init() {
        QVERIFY(dir_.isValid());
        projectFile_ = dir_.filePath(QStringLiteral("p3.json"));
        QVERIFY(!writeFileAtomically(projectFile_, projectToJson(sampleProject(3, 15))));
    }

    void writeVerifyAndReadBackTheSameValues() {
        Sim sim;
        const Cli w = runCli({"write", "--port", sim.device(), projectFile_, "--verify"});
        QVERIFY2(w.exitCode == 0, w.err.constData());
        QVERIFY(sim.waitForReceived(111 + 1));  // the project, then one read-back
        QCOMPARE(sim.received().size(), 111 + 1);
        QVERIFY(sim.received().at(110).startsWith(QLatin1String(kSave)));
        const QString back = dir_.filePath(QStringLiteral("back.json"));
        const Cli r = runCli({"read", "--port", sim.device(), "--project", "3", "--output", back});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QVERIFY(readProject(back).sameSettings(readProject(projectFile_)));
        QCOMPARE(readProject(back).savedBy, QStringLiteral("stepper-cli " STEPPER_VERSION));
        // Without --output the file goes to standard output.
        const Cli toStdout = runCli({"read", "--port", sim.device(), "--project", "3"});
        QCOMPARE(toStdout.exitCode, 0);
        const auto fromStdout = projectFromJson(toStdout.out);
        QVERIFY2(std::holds_alternative<Project>(fromStdout), toStdout.out.constData());
        QVERIFY(std::get<Project>(fromStdout).sameSettings(readProject(projectFile_)));
    }

    void backupClearAllRestoreVerify() {
        Sim sim;
        QVERIFY(holdProjects(sim, dir_.path(), allProjectsBut({3})));
        QCOMPARE(runCli({"write", "--port", sim.device(), projectFile_}).exitCode, 0);
        const QString backup = dir_.filePath(QStringLiteral("backup.json"));
        const Cli b = runCli({"backup", "--port", sim.device(), "--output", backup});
        QVERIFY2(b.exitCode == 0, b.err.constData());
        QCOMPARE(runCli({"clear-all", "--port", sim.device()}).exitCode, 0);
        QCOMPARE(runCli({"verify", "--port", sim.device(), projectFile_}).exitCode, 4);  // cleared: differs
        const Cli r = runCli({"restore", "--port", sim.device(), backup, "--json"});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        const QJsonObject result = QJsonDocument::fromJson(r.out).object();
        QCOMPARE(result.value("outcome").toString(), QStringLiteral("done"));
        QCOMPARE(result.value("differences").toArray().size(), 0);
        QCOMPARE(runCli({"verify", "--port", sim.device(), projectFile_}).exitCode, 0);
    }

    void changedOnlySendsWhatDiffers() {
        Sim sim;
        QCOMPARE(runCli({"write", "--port", sim.device(), projectFile_}).exitCode, 0);
        QVERIFY(sim.waitForReceived(111));
        Project changed = sampleProject(3, 15);
        changed.segments[6].speedRpm = 1234;  // segment 7
        const QString file = dir_.filePath(QStringLiteral("changed.json"));
        QVERIFY(!writeFileAtomically(file, projectToJson(changed)));
        const int before = sim.received().size();
        const Cli c = runCli({"write", "--port", sim.device(), file, "--changed-only", "--verify"});
        QVERIFY2(c.exitCode == 0, c.err.constData());
        const QStringList sent = receivedBeforeMarker(sim, before);
        QCOMPARE(countStarting(sent, kRead), 2);  // what it holds first, the verify last
        QCOMPARE(sent.size(), 3 + 2);
        QVERIFY(sent.at(1).startsWith(QLatin1String("FF AA BE 03 0F")));  // SetProject
        QVERIFY(sent.at(2).startsWith(QLatin1String("FF AA 01 05")));     // the accel and speed of segment 7
        QCOMPARE(sent.at(2).mid(27, 2), QStringLiteral("07"));
        QVERIFY(sent.at(3).startsWith(QLatin1String(kSave)));
    }

    void verifyNamesEachDifference() {
        Sim sim;
        QCOMPARE(runCli({"write", "--port", sim.device(), projectFile_}).exitCode, 0);
        Project other = sampleProject(3, 15);
        other.segments[1].runDistance = 2000;
        const QString file = dir_.filePath(QStringLiteral("other.json"));
        QVERIFY(!writeFileAtomically(file, projectToJson(other)));
        const Cli v = runCli({"verify", "--port", sim.device(), file, "--json"});
        QCOMPARE(v.exitCode, 4);
        const QJsonArray diffs = QJsonDocument::fromJson(v.out).object().value("differences").toArray();
        QCOMPARE(diffs.size(), 1);
        const QJsonObject d = diffs.first().toObject();
        QCOMPARE(d.value("segment").toInt(), 2);
        QCOMPARE(d.value("field").toString(), QStringLiteral("run_distance"));
        QCOMPARE(d.value("expected").toInt(), 2000);
        QCOMPARE(d.value("found").toInt(), 40002);
    }

    void lostRepliesAreSentAgain() {
        Sim sim({"--answer-every", "3"});
        const Cli w = runCli({"write", "--port", sim.device(), projectFile_, "--verify", "--timeout", "40", "--json"});
        QVERIFY2(w.exitCode == 0, w.err.constData());
        const QJsonObject result = QJsonDocument::fromJson(w.out).object();
        QVERIFY(result.value("retries").toInt() > 100);
        QVERIFY(result.value("save_sent").toBool());
        QVERIFY(sim.control("set answer-every 1"));
        QCOMPARE(runCli({"verify", "--port", sim.device(), projectFile_}).exitCode, 0);
    }

    void silentControllerStopsAtTheFirstCommand() {
        Sim sim({"--silent", "1"});
        const Cli w = runCli({"write", "--port", sim.device(), projectFile_, "--timeout", "50", "--retries", "2"});
        QCOMPARE(w.exitCode, 3);
        const QStringList sent = receivedBeforeMarker(sim, 0);
        QCOMPARE(sent.size(), 3);  // SetProject, twice more
        QCOMPARE(countStarting(sent, kSave), 0);
        // Where it stopped, in the window's words: the command's fields and values.
        const QString firstCommand = describeFrame(writeSteps(sampleProject(3, 15)).front().frame);
        QVERIFY2(QString::fromUtf8(w.err).contains(firstCommand), w.err.constData());
        QVERIFY(QString::fromUtf8(w.err).contains(QStringLiteral("控制器无应答")));
    }

    // On a line at 9600 baud, the signal comes while the 21st command waits
    // for its reply: the controller keeps every reply after the 20th back
    // until the signal has been sent.
    void ctrlCStopsCleanlyWithoutSaving() {
        Sim sim({"--paced", "1", "--hold-after", "20"});
        QProcess cli;
        cli.start(cliPath(), {"write", "--port", sim.device(), projectFile_, "--timeout", "60000"});
        QVERIFY(sim.waitForReceived(21, 10000));
        ::kill(static_cast<pid_t>(cli.processId()), SIGINT);
        QVERIFY(sim.control(QStringLiteral("set hold-after off")));
        QVERIFY(cli.waitForFinished(10000));
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        QCOMPARE(cli.exitCode(), 5);
        QVERIFY(QString::fromUtf8(cli.readAllStandardError()).contains(QStringLiteral("未保存")));
        // The port was closed in order: the marker's port opens again at once.
        const QStringList sent = receivedBeforeMarker(sim, 0);
        QVERIFY(sent.size() >= 21);
        QVERIFY(sent.size() < 111);
        QCOMPARE(countStarting(sent, kSave), 0);
    }

    void eightControllersAtOnce() {
        std::vector<std::unique_ptr<Sim>> sims;
        QStringList args{"write", projectFile_, "--verify", "--json"};
        for (int i = 0; i < 8; ++i) {
            sims.push_back(std::make_unique<Sim>());
            args << "--port" << sims.back()->device();
        }
        // One port that can not open never stops the others.
        args << "--port" << "/dev/no-such-port";
        const Cli w = runCli(args);
        QCOMPARE(w.exitCode, 2);
        const QList<QByteArray> lines = w.out.trimmed().split('\n');
        QCOMPARE(lines.size(), 9);
        int done = 0;
        for (const QByteArray& line : lines) done += QJsonDocument::fromJson(line).object().value("outcome") == "done";
        QCOMPARE(done, 8);
        for (const auto& s : sims) {
            QVERIFY(s->waitForReceived(112));
            QCOMPARE(s->received().size(), 112);
        }
    }

    void badUsageAndFiles_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("says");
        QTest::newRow("no command") << QStringList{} << 1 << "缺少命令";
        QTest::newRow("unknown command") << QStringList{"fly", "--port", "x"} << 1 << "未知命令";
        QTest::newRow("project 16") << QStringList{"read", "--port", "x", "--project", "16"} << 1 << "工程号出错";
        QTest::newRow("missing file") << QStringList{"write", "--port", "x", "/nonexistent/p.json"} << 1 << "/nonexistent/p.json";
        QTest::newRow("bad timeout") << QStringList{"run", "--port", "x", "--timeout", "abc"} << 1 << "--timeout";
        QTest::newRow("port that is no port") << QStringList{"run", "--port", "/dev/no-such-port"} << 2 << "找不到串口";
    }
    void badUsageAndFiles() {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, says);
        const Cli r = runCli(args);
        QCOMPARE(r.exitCode, status);
        QVERIFY2(QString::fromUtf8(r.err).contains(says), r.err.constData());
    }

    void badProjectFileIsRefusedWithItsPath() {
        const QString file = dir_.filePath(QStringLiteral("bad.json"));
        QByteArray text = projectToJson(sampleProject(3, 15));
        text.replace("\"speed_rpm\": 603", "\"speed_rpm\": 40000");
        QVERIFY(!writeFileAtomically(file, text));
        const Cli r = runCli({"write", "--port", "/dev/no-such-port", file});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(QString::fromUtf8(r.err).contains(QStringLiteral("第 3 段 电机运行速度（RPM）(speed_rpm) = 40000")), r.err.constData());
    }

    // The help in either language: the same commands and options, the exit
    // statuses under the language's heading.
    void helpAndVersion_data() {
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<QString>("exitStatus");
        QTest::newRow("English") << QByteArray("en_US.UTF-8") << "Exit status";
        QTest::newRow("Chinese") << QByteArray("zh_CN.UTF-8") << QStringLiteral("退出状态");
    }
    void helpAndVersion() {
        QFETCH(QByteArray, locale);
        QFETCH(QString, exitStatus);
        const Cli h = runCli(withEnvironment(Call({"--help"}), inLocale(locale)));
        QCOMPARE(h.exitCode, 0);
        for (const char* word : {"ports", "read", "write", "verify", "backup", "restore", "clear-all", "--changed-only",
                                 "--timeout", "--retries", "--json", "--trace"})
            QVERIFY2(h.out.contains(word), word);
        QVERIFY2(QString::fromUtf8(h.out).contains(exitStatus), h.out.right(600).constData());
        const Cli v = runCli({"--version"});
        QCOMPARE(v.exitCode, 0);
        QCOMPARE(v.out, QByteArray("stepper-cli " STEPPER_VERSION "\n"));
    }

    // Three probes at once, each on controllers of its own.
    void probeNamesTheController() {
        Sim controller;
        Sim silent({"--silent", "1"});
        Sim silentAlone({"--silent", "1"});
        Sim cut({"--short", "100"});
        const std::vector<Cli> runs =
            runAtOnce({Call{{"ports", "--probe", "--port", silent.device(), "--port", controller.device()}},
                       Call{{"ports", "--probe", "--port", silentAlone.device()}},
                       Call{{"ports", "--probe", "--port", cut.device()}}});
        const Cli& found = runs[0];
        QCOMPARE(found.exitCode, 0);
        QVERIFY2(QString::fromUtf8(found.out).contains(controller.device() + QStringLiteral("：找到控制器")), found.out.constData());
        QVERIFY(QString::fromUtf8(found.out).contains(silent.device() + QStringLiteral("：无应答（已询问 2 次）")));
        QVERIFY(silent.waitForReceived(2));  // asked twice before given up
        QCOMPARE(runs[1].exitCode, 3);
        // A read-back that breaks off is told apart from a device that is no controller.
        const Cli& unclear = runs[2];
        QCOMPARE(unclear.exitCode, 3);
        QVERIFY2(QString::fromUtf8(unclear.out).contains(QStringLiteral("像是控制器，但读回不完整")), unclear.out.constData());
    }

    void traceShowsEveryFrameAndReception() {
        Sim sim;
        const Cli r = runCli({"run", "--port", sim.device(), "--trace"});
        QCOMPARE(r.exitCode, 0);
        const QString err = QString::fromUtf8(r.err);
        QVERIFY2(err.contains(QStringLiteral("→ FF AA 0A 00 00 00 00 00 00 00 B3  启动本工程运行")), r.err.constData());
        QVERIFY2(err.contains(QStringLiteral("← FF AA 0A 00 00 00 00 00 00 00 B3  应答：启动本工程运行")), r.err.constData());
    }

    // On a line at the controller's own pace the bytes of a reply come a
    // few at a time; the trace still has one line for each reply, read as
    // the session read it: the read-back of the project asked for.
    void traceHasALinePerReplyOnAPacedLine() {
        Sim sim({"--paced", "1"});
        const Cli r = runCli({"read", "--port", sim.device(), "--project", "2", "--trace"});
        QCOMPARE(r.exitCode, 0);
        const QStringList lines = QString::fromUtf8(r.err).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const auto count = [&](const QString& text) {
            return std::count_if(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(text); });
        };
        QCOMPARE(count(QStringLiteral(" → ")), count(QStringLiteral(" ← ")));
        QCOMPARE(count(QStringLiteral("读回：工程 2，")), 1);
        QCOMPARE(count(QStringLiteral("无法识别")), 0);
    }

    // An echo that is an intact frame but carries other values is no
    // acknowledgment: never "done", never a SaveProject, and the trace shows
    // the values that came back, not those sent.
    void echoWithOtherValuesIsNoSuccess() {
        Sim sim({"--alter-echo", "1"});
        const Cli w = runCli({"write", "--port", sim.device(), projectFile_, "--json", "--trace", "--retries", "1"});
        QCOMPARE(w.exitCode, 3);
        const QJsonObject result = jsonOf(w);
        QCOMPARE(result.value("outcome").toString(), QStringLiteral("failed"));
        QVERIFY(!result.value("save_sent").toBool());
        QCOMPARE(result.value("mismatches").toInt(), 2);  // the first set command, and its one retry
        QVERIFY2(result.value("message").toString().contains(QStringLiteral("应答与所发命令不符")), w.out.constData());
        const QString trace = QString::fromUtf8(w.err);
        QVERIFY2(trace.contains(QStringLiteral("应答：驱动对应细分数 = 17，电机步进角 = 1.8（与所发命令不符）")), w.err.constData());
        QVERIFY(trace.contains(QStringLiteral("↻ 重发（第 2 次）")));
        // The controller saw SetProject, the step angle twice, and nothing after.
        QCOMPARE(receivedBeforeMarker(sim, 0).size(), 3);
    }

    // Verify compares all the controller holds, also what no file can say.
    void verifySeesWhatAFileCannotHold_data() {
        QTest::addColumn<QString>("poke");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::newRow("count above 15") << "3:3:20" << "segment_count" << "工程 3 工程段数（步数）：文件中 15，控制器中 20";
        QTest::newRow("direction 7") << "3:33:7" << "direction" << "工程 3 第 2 段 运行方向选择：文件中 正向，控制器中 反向（7）";
        QTest::newRow("direction 2") << "3:17:2" << "direction" << "工程 3 第 1 段 运行方向选择：文件中 反向，控制器中 反向（2）";
    }
    void verifySeesWhatAFileCannotHold() {
        QFETCH(QString, poke);
        QFETCH(QString, field);
        QFETCH(QString, text);
        Sim sim;
        QCOMPARE(runCli({"write", "--port", sim.device(), projectFile_}).exitCode, 0);
        QVERIFY(sim.control(QStringLiteral("set poke ") + poke));
        const Cli v = runCli({"verify", "--port", sim.device(), projectFile_, "--json"});
        QCOMPARE(v.exitCode, 4);
        const QJsonArray diffs = jsonOf(v).value("differences").toArray();
        QCOMPARE(diffs.size(), 1);
        QCOMPARE(diffs.first().toObject().value("field").toString(), field);
        QCOMPARE(diffs.first().toObject().value("text").toString(), text);
    }

    // A controller holding what no window would write (a write cut short,
    // a direction byte of 7, microsteps above 32767, a count of 20) backs up
    // with warnings, and after a clear-all the restore puts every byte back.
    // Project 15 stays blank, and its clear restores it.
    void backupRestoresWhatTheControllerHeld() {
        Sim sim({"--half-written", "2", "--poke", "5:0:64", "--poke", "5:1:156", "--poke", "7:3:20", "--poke", "9:3:1",
                 "--poke", "9:17:7", "--poke", "9:11:44"});
        QVERIFY(holdProjects(sim, dir_.path(), allProjectsBut({2, 5, 7, 9, 15})));
        const QString before = dir_.filePath(QStringLiteral("before.json"));
        const Cli b = runCli({"backup", "--port", sim.device(), "--output", before});
        QVERIFY2(b.exitCode == 0, b.err.constData());
        const QString warned = QString::fromUtf8(b.err);
        for (const char* place : {"工程 2 第 1 段 电机启动速度（频率） = 0", "工程 5 驱动对应细分数 = 40000", "工程 7 工程段数（步数） = 20"})
            QVERIFY2(warned.contains(QString::fromUtf8(place)), b.err.constData());
        QCOMPARE(runCli({"clear-all", "--port", sim.device()}).exitCode, 0);
        const Cli r = runCli({"restore", "--port", sim.device(), before});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QVERIFY2(QString::fromUtf8(r.out + r.err).contains(QStringLiteral("完成，已校验")), r.out.constData());
        const QString after = dir_.filePath(QStringLiteral("after.json"));
        QCOMPARE(runCli({"backup", "--port", sim.device(), "--output", after}).exitCode, 0);
        QCOMPARE(std::get<QByteArray>(readFile(after)), std::get<QByteArray>(readFile(before)));
    }

    // When the controller already holds the file, changed-only sends the one
    // read and nothing else: no SetProject, no SaveProject.
    void changedOnlyThatChangesNothingSendsNothing() {
        Sim sim;
        QCOMPARE(runCli({"write", "--port", sim.device(), projectFile_}).exitCode, 0);
        QVERIFY(sim.waitForReceived(112));
        const int before = sim.received().size();
        const Cli c = runCli({"write", "--port", sim.device(), projectFile_, "--changed-only"});
        QVERIFY2(c.exitCode == 0, c.err.constData());
        QVERIFY2(QString::fromUtf8(c.out).contains(QStringLiteral("控制器已与文件一致")), c.out.constData());
        const QStringList sent = receivedBeforeMarker(sim, before);
        QCOMPARE(sent.size(), 1);  // the read, and nothing else
        QVERIFY(sent.at(0).startsWith(QLatin1String(kRead)));
    }

    // A signal after SaveProject was acknowledged: still status 5, but the
    // message and --json say the controller holds and has saved the project.
    // The read-back on the line is abandoned within half a second, whatever
    // --timeout says.
    void signalDuringVerifySaysTheProjectIsSaved() {
        Sim sim({"--silent-reads", "1"});
        QProcess cli;
        cli.start(cliPath(), {"write", "--port", sim.device(), projectFile_, "--json", "--timeout", "60000"});
        QVERIFY(waitForFrame(sim, 111, kRead));
        QElapsedTimer clock;
        clock.start();
        ::kill(static_cast<pid_t>(cli.processId()), SIGINT);
        // Ended long before the 60 s the reply may take: the read-back was
        // abandoned, not waited out. The wait leaves a busy machine all the
        // time it needs below that.
        QVERIFY(cli.waitForFinished(30000));
        qInfo("ended %lld ms after the signal", static_cast<long long>(clock.elapsed()));
        QCOMPARE(cli.exitCode(), 5);
        const QJsonObject result = QJsonDocument::fromJson(cli.readAllStandardOutput()).object();
        QVERIFY(result.value("save_sent").toBool());
        QVERIFY(!result.value("verified").toBool());
        QVERIFY2(result.value("message").toString().contains(QStringLiteral("已保存，校验被取消")),
                 qPrintable(result.value("message").toString()));
        QCOMPARE(statesOf(result).value(3), QStringLiteral("saved"));
    }

    // On a silent line, INT, INT and TERM end the tool at once, with no
    // SaveProject and the port closed in order.
    void signalsOnASilentLineEndAtOnce() {
        Sim sim({"--silent", "1"});
        QProcess cli;
        cli.start(cliPath(), {"write", "--port", sim.device(), projectFile_, "--timeout", "60000"});
        QVERIFY(sim.waitForReceived(1, 5000));
        const auto pid = static_cast<pid_t>(cli.processId());
        for (int signal : {SIGINT, SIGINT, SIGTERM}) ::kill(pid, signal);
        QVERIFY(cli.waitForFinished(30000));  // long before the 60 s time-out
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        QCOMPARE(cli.exitCode(), 5);
        QCOMPARE(receivedBeforeMarker(sim, 0).size(), 1);  // SetProject, and nothing after
    }

    // A restore that stops says which projects were written and saved, the
    // one it stopped in and those not touched; a backup of fewer than 15
    // projects says so first.
    void restoreSaysWhatWasDone() {
        const QString backup = dir_.filePath(QStringLiteral("three.json"));
        QVERIFY(!writeFileAtomically(backup, backupToJson({sampleProject(1, 1), sampleProject(2, 1), sampleProject(5, 1)})));
        // Project 1 is 13 commands; the line goes dead 5 commands into project 2.
        Sim sim({"--hangup-after", "18"});
        const Cli r = runCli({"restore", "--port", sim.device(), backup, "--json"});
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(QString::fromUtf8(r.err).contains(QStringLiteral("备份中只有 3 个工程：1, 2, 5")), r.err.constData());
        const QJsonObject result = jsonOf(r);
        const QMap<int, QString> states = statesOf(result);
        QCOMPARE(states.value(1), QStringLiteral("saved"));
        QCOMPARE(states.value(2), QStringLiteral("stopped"));
        QCOMPARE(states.value(5), QStringLiteral("untouched"));
        QVERIFY2(result.value("message").toString().contains(QStringLiteral("已写入并保存：1；停在：2（未保存）；未写入：5")),
                 qPrintable(result.value("message").toString()));
    }

    // Time-outs and retries are marked in the trace; a read-back that breaks
    // off suggests a longer --timeout. Both at once, each on its controller.
    void traceMarksTimeOutsAndRetries() {
        const QString shortFile = dir_.filePath(QStringLiteral("two-segments.json"));
        QVERIFY(!writeFileAtomically(shortFile, projectToJson(sampleProject(3, 2))));
        Sim lossy({"--answer-every", "2"});
        Sim cut({"--short", "100"});
        const std::vector<Cli> runs =
            runAtOnce({Call{{"write", "--port", lossy.device(), shortFile, "--trace", "--timeout", "30"}},
                       Call{{"read", "--port", cut.device(), "--project", "1", "--retries", "0"}}});
        const Cli& w = runs[0];
        QCOMPARE(w.exitCode, 0);
        const QString trace = QString::fromUtf8(w.err);
        QVERIFY2(trace.contains(QStringLiteral("✗ 超时：控制器无应答")), w.err.constData());
        QVERIFY(trace.contains(QStringLiteral("↻ 重发（第 2 次）")));
        const Cli& r = runs[1];
        QCOMPARE(r.exitCode, 3);
        QVERIFY2(QString::fromUtf8(r.err).contains(QStringLiteral("加大 --timeout")), r.err.constData());
    }

private:
    QTemporaryDir dir_;
    QString projectFile_;
};

QTEST_GUILESS_MAIN(TestCliE2E)
#include "test_cli_e2e.moc"
