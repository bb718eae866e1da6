// stepper-cli's command line and its outputs, on the real program: what it
// refuses (always before anything reaches a controller), what its --port
// texts name, that its outputs replace nothing but a regular file, that "-"
// is standard input or output, and that a failed write to standard output
// fails the run.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#include <variant>

#include "cli_process.h"
#include "model/limits.h"
#include "model/project_file.h"
#include "sample_project.h"

using namespace harness;
using namespace stepper;

namespace {

const char* const kRead = "FF AA AE";

struct FileKind {
    mode_t type = 0;
    ino_t inode = 0;
    dev_t device = 0;
    bool operator==(const FileKind& o) const { return type == o.type && inode == o.inode && device == o.device; }
};

// What a path is, without following a link.
FileKind kindOf(const QString& path) {
    struct stat s {};
    if (::lstat(QFile::encodeName(path).constData(), &s) != 0) return {};
    return {static_cast<mode_t>(s.st_mode & S_IFMT), s.st_ino, s.st_rdev};
}

bool makeSocket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    if (fd < 0 || name.size() >= int(sizeof address.sun_path)) return false;
    std::copy(name.begin(), name.end(), address.sun_path);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// The one JSON object a refused command line prints with --json.
QJsonObject onlyObject(const QByteArray& out) {
    const QList<QByteArray> lines = out.trimmed().split('\n');
    return lines.size() == 1 ? QJsonDocument::fromJson(lines.first()).object() : QJsonObject();
}

}  // namespace

class TestCliUsage : public QObject {
    Q_OBJECT

    // A harmless read after what was checked: when the simulator has
    // received it, everything sent before it has been received too, and it
    // must be the only frame after the first `from`.
    void onlyTheMarkerWasSent(Sim& sim, int from = 0) {
        const Cli marker = runCli({"read", "--port", sim.device(), "--project", "1", "--output",
                                   dir_.filePath(QStringLiteral("marker.json"))});
        QVERIFY2(marker.exitCode == 0, marker.err.constData());
        QVERIFY(sim.waitFor([&] { return !sim.received().mid(from).filter(QLatin1String(kRead)).isEmpty(); }, 3000));
        QCOMPARE(sim.received().mid(from).size(), 1);
        QVERIFY(sim.received().mid(from).first().startsWith(QLatin1String(kRead)));
    }

    QString projectFile() const { return dir_.filePath(QStringLiteral("p3.json")); }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        // One controller for the cases that send nothing to it but the marker.
        shared_ = std::make_unique<Sim>();
        QVERIFY(!shared_->device().isEmpty());
        QVERIFY(!writeFileAtomically(projectFile(), projectToJson(sampleProject(3, 15))));
        // The same key twice in segment 1, once through an escape.
        QByteArray twice = projectToJson(sampleProject(3, 2));
        twice.replace("\"run_distance\": 40001,", "\"run_distance\": 40001, \"run_\\u0064istance\": 7,");
        QVERIFY(twice.contains("\\u0064"));
        QVERIFY(!writeFileAtomically(dir_.filePath(QStringLiteral("twice.json")), twice));
    }

    // Each command line is refused with exit status 1 and its message (one
    // JSON object with --json), and nothing reaches the controller named.
    void refusedBeforeAnythingIsSent_data() {
        QTest::addColumn<QStringList>("args");  // DEV: the simulator's device, FILE: a good project file, DIR: a folder
        QTest::addColumn<QString>("says");
        const QString tooHigh = QString::number(limitOf(Param::ProjectNumber).hi + 1);
        const QString clearTooHigh = QString::number(limitOf(Param::ClearTarget).hi + 1);
        QTest::newRow("write takes no --project")
            << QStringList{"write", "--port", "DEV", "FILE", "--project", "9"} << "write 不接受 --project";
        QTest::newRow("write takes no --output")
            << QStringList{"write", "--port", "DEV", "FILE", "--output", "DIR/f.json"} << "write 不接受 --output";
        QTest::newRow("verify takes no --changed-only")
            << QStringList{"verify", "--port", "DEV", "FILE", "--changed-only"} << "verify 不接受 --changed-only";
        QTest::newRow("run is never sent twice")
            << QStringList{"run", "--port", "DEV", "--retries", "3"} << "run 不接受 --retries";
        QTest::newRow("ports takes no argument") << QStringList{"ports", "extra"} << "多余的参数：extra";
        QTest::newRow("ports --port without --probe") << QStringList{"ports", "--port", "DEV"} << "--probe";
        QTest::newRow("a fraction") << QStringList{"clear", "--port", "DEV", "--project", "2.5"}
                                    << "--project 应为十进制整数：2.5";
        QTest::newRow("two numbers") << QStringList{"clear", "--port", "DEV", "--project", "1 2"}
                                     << "--project 应为十进制整数：1 2";
        QTest::newRow("a sign") << QStringList{"read", "--port", "DEV", "--project", "+3"}
                                << "--project 应为十进制整数：+3";
        QTest::newRow("project twice") << QStringList{"clear", "--port", "DEV", "--project", "3", "--project", "2"}
                                       << "--project 只能给出一次";
        QTest::newRow("project above the limit")
            << QStringList{"read", "--port", "DEV", "--project", tooHigh} << "工程号出错";
        QTest::newRow("project 0 is no project")
            << QStringList{"read", "--port", "DEV", "--project", "0"} << "工程号出错";
        QTest::newRow("clear above what it carries")
            << QStringList{"clear", "--port", "DEV", "--project", clearTooHigh} << "工程号超出范围";
        QTest::newRow("timeout with an exponent")
            << QStringList{"read", "--port", "DEV", "--project", "3", "--timeout", "1e3"} << "--timeout";
        QTest::newRow("negative retries")
            << QStringList{"read", "--port", "DEV", "--project", "3", "--retries", "-1"} << "--retries";
        QTest::newRow("port number with a fraction") << QStringList{"run", "--port", "1.5"} << "串口号出错";
        QTest::newRow("one device twice") << QStringList{"write", "--port", "DEV", "--port", "DEV", "FILE"} << "两次";
        QTest::newRow("read takes one port")
            << QStringList{"read", "--port", "DEV", "--port", "DEV", "--project", "3"} << "--port 只能给出一次";
        QTest::newRow("verify and no-verify")
            << QStringList{"write", "--port", "DEV", "FILE", "--verify", "--no-verify"} << "--no-verify";
        QTest::newRow("unknown option") << QStringList{"read", "--port", "DEV", "--project", "3", "--bogus"}
                                        << "未知选项：--bogus";
        QTest::newRow("missing value") << QStringList{"read", "--port", "DEV", "--project", "3", "--output"}
                                       << "--output 需要一个值";
        QTest::newRow("a switch with a value") << QStringList{"run", "--port", "DEV", "--trace=1"} << "--trace 不带值";
        QTest::newRow("two files") << QStringList{"write", "--port", "DEV", "FILE", "FILE"} << "多余的参数";
        QTest::newRow("no file") << QStringList{"write", "--port", "DEV"} << "write 需要 FILE";
        QTest::newRow("no port") << QStringList{"verify", "FILE"} << "verify 需要 --port";
        QTest::newRow("output folder missing")
            << QStringList{"read", "--port", "DEV", "--project", "3", "--output", "DIR/none/p.json"} << "不存在";
        QTest::newRow("a key twice, once escaped")
            << QStringList{"write", "--port", "DEV", "DIR/twice.json"} << "run_distance\" 在同一对象中出现了两次";
        QTest::newRow("json read needs an output file")
            << QStringList{"read", "--port", "DEV", "--project", "3", "--json"} << "--output";
        QTest::newRow("json backup needs an output file")
            << QStringList{"backup", "--port", "DEV", "--output", "-", "--json"} << "--output";
        QTest::newRow("unknown command") << QStringList{"fly", "--port", "DEV"} << "未知命令：fly";
        QTest::newRow("unknown schema") << QStringList{"schema", "other"} << "other";
    }
    void refusedBeforeAnythingIsSent() {
        QFETCH(QStringList, args);
        QFETCH(QString, says);
        Sim& sim = *shared_;
        const int before = sim.received().size();
        for (QString& a : args) {
            if (a == QLatin1String("DEV")) a = sim.device();
            if (a == QLatin1String("FILE")) a = projectFile();
            a.replace(QLatin1String("DIR"), dir_.path());
        }
        // A line refused only because of --json is refused in text mode by nothing.
        if (!args.contains(QLatin1String("--json"))) {
            const Cli text = runCli(args);
            QVERIFY(text.exited);
            QCOMPARE(text.exitCode, 1);
            QVERIFY2(text.errText().contains(says), text.err.constData());
            QVERIFY2(text.out.isEmpty(), text.out.constData());
            args << "--json";
        }
        const Cli json = runCli(args);
        QCOMPARE(json.exitCode, 1);
        const QJsonObject o = onlyObject(json.out);
        QVERIFY2(!o.isEmpty(), json.out.constData());
        QCOMPARE(o.value("outcome").toString(), QStringLiteral("error"));
        QCOMPARE(o.value("exit_status").toInt(), 1);
        QVERIFY2(o.value("message").toString().contains(says), json.out.constData());
        QVERIFY2(json.err.isEmpty(), json.err.constData());

        onlyTheMarkerWasSent(sim, before);
    }

    // The help lists each command with the options it takes: every option
    // the Options section names is refused by name by exactly the commands
    // whose line does not list it.
    // In either language the help speaks.
    void helpMatchesWhatEachCommandTakes_data() {
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<QString>("commandsHeading");
        QTest::addColumn<QString>("optionsHeading");
        QTest::newRow("English") << QByteArray("en_US.UTF-8") << "Commands:" << "Options:";
        QTest::newRow("Chinese") << QByteArray("C.UTF-8") << QStringLiteral("命令：") << QStringLiteral("选项：");
    }
    void helpMatchesWhatEachCommandTakes() {
        QFETCH(QByteArray, locale);
        QFETCH(QString, commandsHeading);
        QFETCH(QString, optionsHeading);
        const Cli help = runCli(withEnvironment(Call({"--help"}), inLocale(locale)));
        QCOMPARE(help.exitCode, 0);
        const QString text = QString::fromUtf8(help.out);
        const qsizetype commandsAt = text.indexOf(QLatin1Char('\n') + commandsHeading + QLatin1Char('\n'));
        const qsizetype optionsAt = text.indexOf(QLatin1Char('\n') + optionsHeading + QLatin1Char('\n'));
        QVERIFY(commandsAt > 0 && optionsAt > commandsAt);

        // "  --port DEV" heads an option's paragraph.
        static const QRegularExpression optionHead(QStringLiteral("^  (--[a-z-]+)( [A-Z]+)?$"),
                                                   QRegularExpression::MultilineOption);
        QMap<QString, bool> takesValue;
        for (auto m = optionHead.globalMatch(text.mid(optionsAt)); m.hasNext();) {
            const auto match = m.next();
            takesValue[match.captured(1)] = !match.captured(2).isEmpty();
        }
        QVERIFY(takesValue.size() > 5);

        // A command's lines: its name at two blanks, its options up to the
        // indented sentence that says what it does.
        QMap<QString, QSet<QString>> listed;
        QString current;
        bool inSynopsis = false;
        for (const QString& line : text.mid(commandsAt, optionsAt - commandsAt).split(QLatin1Char('\n'))) {
            static const QRegularExpression head(QStringLiteral("^  ([a-z-]+)( |$)"));
            static const QRegularExpression option(QStringLiteral("--[a-z-]+"));
            // A synopsis wrapped goes on with an option or an argument's name.
            static const QRegularExpression continued(QStringLiteral("^ {6}(\\[|--|[A-Z]+( |$))"));
            const auto h = head.match(line);
            if (h.hasMatch()) {
                current = h.captured(1);
                inSynopsis = true;
            } else if (!continued.match(line).hasMatch()) {
                inSynopsis = false;  // the sentence that says what it does
            }
            if (!inSynopsis) continue;
            listed[current];
            for (auto m = option.globalMatch(line); m.hasNext();) listed[current].insert(m.next().captured());
        }
        QVERIFY(listed.size() > 5);

        std::vector<Call> calls;
        for (auto c = listed.cbegin(); c != listed.cend(); ++c) {
            for (auto o = takesValue.cbegin(); o != takesValue.cend(); ++o) {
                // Extra arguments make sure the command line is refused in the end.
                QStringList args{c.key(), o.key()};
                if (o.value()) args << "1";
                args << "extra-1"
                     << "extra-2"
                     << "extra-3";
                calls.push_back(Call(args));
            }
        }
        const std::vector<Cli> runs = runAtOnce(calls);
        for (std::size_t i = 0; i < calls.size(); ++i) {
            const QStringList& args = calls[i].args;
            const Cli& r = runs[i];
            const QString command = args.at(0), option = args.at(1);
            const QString refusal = QStringLiteral("%1 不接受 %2").arg(command, option);
            QVERIFY2(r.exitCode == 1, qPrintable(args.join(' ')));
            QVERIFY2(r.errText().contains(refusal) == !listed.value(command).contains(option),
                     qPrintable(args.join(' ') + QStringLiteral(" → ") + r.errText()));
        }
    }

    // A device node, a FIFO, a socket, a folder: never replaced by an
    // output, and refused before anything is sent; nor a link to one or a
    // link that leads nowhere.
    void outputReplacesNothingButARegularFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("says");
        for (const char* command : {"read", "backup"}) {
            QTest::addRow("%s onto a device node", command) << "device" << command << "字符设备";
            QTest::addRow("%s onto a FIFO", command) << "fifo" << command << "FIFO";
            QTest::addRow("%s onto a socket", command) << "socket" << command << "套接字";
            QTest::addRow("%s onto a folder", command) << "folder" << command << "文件夹";
            QTest::addRow("%s through a link to a device", command) << "link to device" << command << "字符设备";
            QTest::addRow("%s through a link to nothing", command) << "dangling link" << command << "符号链接";
        }
    }
    void outputReplacesNothingButARegularFile() {
        QFETCH(QString, kind);
        QFETCH(QString, command);
        QFETCH(QString, says);
        QTemporaryDir here;
        QVERIFY(here.isValid());
        const QString path = here.filePath(QStringLiteral("out"));
        const QByteArray target = QFile::encodeName(here.filePath(QStringLiteral("target")));
        const QByteArray name = QFile::encodeName(path);
        struct stat null {};
        QCOMPARE(::stat("/dev/null", &null), 0);
        if (kind.contains(QLatin1String("device")) && ::geteuid() != 0) QSKIP("making a device node takes root");
        if (kind == QLatin1String("device")) QCOMPARE(::mknod(name.constData(), S_IFCHR | 0666, null.st_rdev), 0);
        if (kind == QLatin1String("fifo")) QCOMPARE(::mkfifo(name.constData(), 0666), 0);
        if (kind == QLatin1String("socket")) QVERIFY(makeSocket(path));
        if (kind == QLatin1String("folder")) QVERIFY(QDir(here.path()).mkdir(QStringLiteral("out")));
        if (kind == QLatin1String("link to device")) {
            QCOMPARE(::mknod(target.constData(), S_IFCHR | 0666, null.st_rdev), 0);
            QCOMPARE(::symlink(target.constData(), name.constData()), 0);
        }
        if (kind == QLatin1String("dangling link")) QCOMPARE(::symlink(target.constData(), name.constData()), 0);
        const FileKind before = kindOf(path);
        const FileKind targetBefore = kindOf(QFile::decodeName(target));
        QVERIFY(before.type != 0);

        Sim& sim = *shared_;
        const int sentBefore = sim.received().size();
        QStringList args{command, "--port", sim.device(), "--output", path};
        if (command == QLatin1String("read"))
            args << "--project"
                 << "3";
        const Cli r = runCli(args);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.errText().contains(says), r.err.constData());
        QVERIFY(kindOf(path) == before);
        QVERIFY(kindOf(QFile::decodeName(target)) == targetBefore);
        // Nor when written from inside the program.
        const auto refused = writeFileAtomically(path, projectToJson(sampleProject(3, 1)));
        QVERIFY(refused);
        QVERIFY2(refused->text().contains(says), qPrintable(refused->text()));
        QVERIFY(kindOf(path) == before);
        QVERIFY(kindOf(QFile::decodeName(target)) == targetBefore);
        onlyTheMarkerWasSent(sim, sentBefore);
    }

    // Through a symbolic link to a regular file, the file is replaced in its
    // own folder and the link kept.
    void outputThroughALinkReplacesItsFile() {
        QTemporaryDir here;
        QVERIFY(here.isValid());
        QVERIFY(QDir(here.path()).mkdir(QStringLiteral("kept")));
        const QString file = here.filePath(QStringLiteral("kept/p.json"));
        const QString link = here.filePath(QStringLiteral("link.json"));
        QVERIFY(!writeFileAtomically(file, "old"));
        QVERIFY(QFile::link(file, link));
        Sim sim;
        QCOMPARE(runCli({"write", "--port", sim.device(), projectFile()}).exitCode, 0);
        const Cli r = runCli({"read", "--port", sim.device(), "--project", "3", "--output", link});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QVERIFY(QFileInfo(link).isSymLink());
        const auto read = projectFromJson(std::get<QByteArray>(readFile(file)));
        QVERIFY(std::holds_alternative<Project>(read));
        QVERIFY(std::get<Project>(read).sameSettings(sampleProject(3, 15)));
        // No file left beside either.
        QCOMPARE(QDir(here.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{"link.json"});
        QCOMPARE(QDir(here.filePath(QStringLiteral("kept"))).entryList(QDir::Files | QDir::NoDotAndDotDot),
                 QStringList{"p.json"});
    }

    // Standard output that cannot be written: full, closed, a pipe whose
    // reader has gone. The run fails with status 1 and says so; it is not
    // killed by SIGPIPE.
    void failedStandardOutputFailsTheRun_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("command");  // read: the project goes to standard output; run: its report does
        for (const char* how : {"full", "closed", "broken pipe"})
            for (const char* command : {"read", "run"}) QTest::addRow("%s, %s", command, how) << how << command;
    }
    void failedStandardOutputFailsTheRun() {
        QFETCH(QString, how);
        QFETCH(QString, command);
        Sim sim;
        Call call;
        call.args = QStringList{command, "--port", sim.device()};
        if (command == QLatin1String("read"))
            call.args << "--project"
                      << "3";
        int pipeEnds[2] = {-1, -1};
        if (how == QLatin1String("full")) {
            call.outputFile = QStringLiteral("/dev/full");
        } else if (how == QLatin1String("closed")) {
            call.inChild = [] { ::close(STDOUT_FILENO); };
        } else {
            QCOMPARE(::pipe(pipeEnds), 0);
            ::close(pipeEnds[0]);  // no reader
            const int writeEnd = pipeEnds[1];
            call.inChild = [writeEnd] {
                ::signal(SIGPIPE, SIG_DFL);  // as a shell leaves it
                ::dup2(writeEnd, STDOUT_FILENO);
            };
        }
        const Cli r = runCli(call);
        if (pipeEnds[1] >= 0) ::close(pipeEnds[1]);
        QVERIFY2(r.exited, "ended by a signal");
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.errText().contains(QStringLiteral("标准输出")), r.err.constData());
        QVERIFY(sim.waitForReceived(1));
    }

    // "-": a project from standard input, to standard output; a backup the
    // same way.
    void dashIsStandardInputAndOutput() {
        Sim sim;
        QVERIFY(holdProjects(sim, dir_.path(), allProjectsBut({3})));
        const QByteArray project = projectToJson(sampleProject(3, 15));
        const Cli w = runCli(Call{{"write", "--port", sim.device(), "-"}, project, {}, {}, {}});
        QVERIFY2(w.exitCode == 0, w.err.constData());
        const Cli v = runCli(Call{{"verify", "--port", sim.device(), "-"}, project, {}, {}, {}});
        QVERIFY2(v.exitCode == 0, v.err.constData());
        const Cli r = runCli({"read", "--port", sim.device(), "--project", "3", "--output", "-"});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        const auto back = projectFromJson(r.out);
        QVERIFY2(std::holds_alternative<Project>(back), r.out.constData());
        QVERIFY(std::get<Project>(back).sameSettings(sampleProject(3, 15)));

        const Cli b = runCli({"backup", "--port", sim.device(), "--output", "-"});
        QVERIFY2(b.exitCode == 0, b.err.constData());
        QVERIFY(std::holds_alternative<std::vector<Project>>(backupFromJson(b.out)));
        QCOMPARE(runCli({"clear-all", "--port", sim.device()}).exitCode, 0);
        const Cli restored = runCli(Call{{"restore", "--port", sim.device(), "-"}, b.out, {}, {}, {}});
        QVERIFY2(restored.exitCode == 0, restored.err.constData());
        QCOMPARE(runCli(Call{{"verify", "--port", sim.device(), "-"}, project, {}, {}, {}}).exitCode, 0);
    }

    // A text with a '/' or beginning with '.' is a path from the current
    // folder.
    void portByRelativePath_data() {
        QTest::addColumn<QString>("folder");  // under the test's folder
        QTest::addColumn<QString>("port");
        QTest::newRow("./") << ""
                            << "./rig/ttyX";
        QTest::newRow("a folder and a name") << ""
                                             << "rig/ttyX";
        QTest::newRow("../") << "rig"
                             << "../rig/ttyX";
        QTest::newRow("a hidden name") << "rig"
                                       << ".ttyHidden";
    }
    void portByRelativePath() {
        QFETCH(QString, folder);
        QFETCH(QString, port);
        QTemporaryDir here;
        QVERIFY(QDir(here.path()).mkdir(QStringLiteral("rig")));
        Sim sim({"--link", here.filePath(QStringLiteral("rig/ttyX"))});
        QVERIFY(sim.waitForLine(QStringLiteral("link ") + here.filePath(QStringLiteral("rig/ttyX"))));
        QVERIFY(QFile::link(sim.device(), here.filePath(QStringLiteral("rig/.ttyHidden"))));
        const Cli r = runCli(Call{{"run", "--port", port}, {}, here.filePath(folder), {}, {}});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QVERIFY(sim.waitForReceived(1));
        QVERIFY(sim.received().first().startsWith(QLatin1String("FF AA 0A")));
    }

    // A bare name is looked up under /dev; one that is only in the current
    // folder is refused with the path to write for it.
    void bareNameOnlyInTheCurrentFolder() {
        QTemporaryDir here;
        QVERIFY(!writeFileAtomically(here.filePath(QStringLiteral("aregular")), "x"));
        Sim sim;
        const Cli r = runCli(
            Call{{"write", "--port", sim.device(), "--port", "aregular", projectFile()}, {}, here.path(), {}, {}});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(
            r.errText().contains(QStringLiteral("/dev/aregular 不存在；当前文件夹中的 aregular 请写作 ./aregular")),
            r.err.constData());
        onlyTheMarkerWasSent(sim);
    }

    // One device named twice, through a link or another node of it, is
    // refused before anything is sent to either.
    void sameDeviceTwice_data() {
        QTest::addColumn<QString>("second");  // how the device is named the second time
        QTest::newRow("a link to it") << "link";
        QTest::newRow("the link from the current folder") << "./link";
        QTest::newRow("a second device node") << "node";
    }
    void sameDeviceTwice() {
        QFETCH(QString, second);
        if (second == QLatin1String("node") && ::geteuid() != 0) QSKIP("making a device node takes root");
        QTemporaryDir here;
        const QString link = here.filePath(QStringLiteral("link"));
        Sim sim({"--link", link});
        QVERIFY(sim.waitForLine(QStringLiteral("link ") + link));
        if (second == QLatin1String("node")) {
            struct stat pty {};
            QCOMPARE(::stat(QFile::encodeName(sim.device()).constData(), &pty), 0);
            QCOMPARE(::mknod(QFile::encodeName(here.filePath(second)).constData(), S_IFCHR | 0600, pty.st_rdev), 0);
        }
        const QString named = second.startsWith(QLatin1String("./")) ? second : here.filePath(second);
        const Cli r =
            runCli(Call{{"write", "--port", sim.device(), "--port", named, projectFile()}, {}, here.path(), {}, {}});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.errText().contains(QStringLiteral("是同一个设备")), r.err.constData());
        onlyTheMarkerWasSent(sim);
    }

    // A key written twice in one object is refused however it is written:
    // escapes are read as the parser reads them.
    void escapedDuplicateKeys_data() {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<QString>("key");
        QTest::newRow("\\u escape") << QByteArray("\"run_distance\": 40001,")
                                    << QByteArray("\"run_distance\": 40001, \"run_\\u0064istance\": 7,")
                                    << "run_distance";
        QTest::newRow("escapes only") << QByteArray("\"project_loops\": 3,")
                                      << QByteArray("\"project_loops\": 3, \"\\u0070\\u0072oject_loops\": 1,")
                                      << "project_loops";
        QTest::newRow("an escaped underscore")
            << QByteArray("\"saved_by\": \"t\"") << QByteArray("\"saved_by\": \"t\", \"saved\\u005fby\": \"u\"")
            << "saved_by";
        QTest::newRow("a surrogate pair and the character") << QByteArray("\"saved_by\": \"t\"")
                                                            << QByteArray(
                                                                   "\"saved_by\": \"t\", \"x\xF0\x9F\x98\x80\": 1, "
                                                                   "\"x\\ud83d\\ude00\": 2")
                                                            << QString::fromUtf8("x\xF0\x9F\x98\x80");
    }
    void escapedDuplicateKeys() {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(QString, key);
        Project p = sampleProject(3, 2);
        p.savedBy = QStringLiteral("t");
        QByteArray json = projectToJson(p);
        QVERIFY(json.contains(from));
        json.replace(from, to);
        const auto read = projectFromJson(json);
        QVERIFY2(std::holds_alternative<FileError>(read), json.constData());
        const QString message = std::get<FileError>(read).text();
        QVERIFY2(message.contains(QStringLiteral("\"%1\" 在同一对象中出现了两次").arg(key)), qPrintable(message));
    }

    // An escaped key written once is that key.
    void escapedKeyOnceIsTheKey() {
        QByteArray json = projectToJson(sampleProject(3, 2));
        json.replace("\"run_distance\": 40001,", "\"run_\\u0064istance\": 7,");
        const auto read = projectFromJson(json);
        if (const auto* e = std::get_if<FileError>(&read)) QFAIL(qPrintable(e->text()));
        QCOMPARE(std::get<Project>(read).segments.front().runDistance, 7);
    }

    // --json for the port list and the probe: one object a port.
    void portsInJson() {
        Sim sim;
        const Cli probe = runCli({"ports", "--probe", "--port", sim.device(), "--json"});
        QCOMPARE(probe.exitCode, 0);
        const QJsonObject o = onlyObject(probe.out);
        QCOMPARE(o.value("port").toString(), sim.device());
        QCOMPARE(o.value("outcome").toString(), QStringLiteral("controller"));
        const Cli list = runCli({"ports", "--json"});
        QCOMPARE(list.exitCode, 0);
        for (const QByteArray& line : list.out.split('\n'))
            if (!line.isEmpty()) QVERIFY2(QJsonDocument::fromJson(line).object().contains("port"), line.constData());
    }

    // A file that can not be written once the read is done: the run fails,
    // "完成" is not said, and with --json the outcome is not "done".
    void outputLostDuringTheRead_data() {
        QTest::addColumn<bool>("json");
        QTest::newRow("text") << false;
        QTest::newRow("json") << true;
    }
    void outputLostDuringTheRead() {
        QFETCH(bool, json);
        QTemporaryDir here;
        QVERIFY(QDir(here.path()).mkdir(QStringLiteral("gone")));
        // On a line at 9600 baud, the controller keeps the read-back back
        // until the folder is gone.
        Sim sim({"--paced", "1", "--hold-after", "0"});
        QProcess cli;
        QStringList args{"read",     "--port", sim.device(), "--project", "3", "--timeout", "60000", "--output",
                         here.filePath(QStringLiteral("gone/p.json"))};
        if (json) args << "--json";
        cli.start(cliPath(), args);
        QVERIFY(sim.waitForReceived(1));
        QVERIFY(QDir(here.path()).rmdir(QStringLiteral("gone")));
        QVERIFY(sim.control(QStringLiteral("set hold-after off")));
        QVERIFY(cli.waitForFinished(10000));
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        QCOMPARE(cli.exitCode(), 1);
        const QString out = QString::fromUtf8(cli.readAllStandardOutput());
        const QString err = QString::fromUtf8(cli.readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral("gone/p.json")), qPrintable(err));
        if (json) {
            const QJsonObject o = onlyObject(out.toUtf8());
            QVERIFY2(!o.isEmpty(), qPrintable(out));
            QVERIFY(o.value("outcome").toString() != QLatin1String("done"));
            QCOMPARE(o.value("exit_status").toInt(), 1);
        } else {
            QVERIFY2(!(out + err).contains(QStringLiteral("完成")), qPrintable(out + err));
        }
    }

private:
    QTemporaryDir dir_;
    std::unique_ptr<Sim> shared_;
};

QTEST_GUILESS_MAIN(TestCliUsage)
#include "test_cli_usage.moc"
