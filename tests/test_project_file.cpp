/*
 * Checks that projects and backups survive the trip to JSON and back, that damaged JSON is refused
 * with a usable place and message, and that files are replaced whole or not at all. The cases
 * build projects with example() and full(), turn them into text, and read that text back or damage
 * it first. The file cases each work in a temporary folder of their own on the real file system.
 * Two of them touch more than that: one lowers a limit of the whole process and has to restore it,
 * the other starts this program a second time when run as root.
 */
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

#include "json_edit.h"

#ifdef Q_OS_UNIX
#include <QProcess>
#include <QStandardPaths>
#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "model/limits.h"
#include "model/project_file.h"

using namespace harness;
using namespace stepper;

namespace {

// The arguments follow the order of the keys in a segment of kExampleText. All nine have the same
// type, so two swapped arguments still compile and show up only as wrong values in the text.
Segment segment(std::int64_t run, std::int64_t dir, std::int64_t start, std::int64_t accel, std::int64_t rpm,
                std::int64_t out, std::int64_t delay, std::int64_t startPort, std::int64_t stopPort) {
    Segment s;
    s.runDistance = run;
    s.direction = dir;
    s.startFrequency = start;
    s.acceleration = accel;
    s.speedRpm = rpm;
    s.output = out;
    s.delayMs = delay;
    s.startPort = startPort;
    s.stopPort = stopPort;
    return s;
}

// Project 3 of the format's description.
Project example() {
    Project p;
    p.number = 3;
    p.microsteps = 16;
    // Held in hundredths: 180 here is the 1.8 of kExampleText.
    p.stepAngle = 180;
    p.distancePerRev = 1000;
    p.firstSegment = 1;
    p.lastSegment = 2;
    p.segmentLoops = 2;
    p.projectLoops = 3;
    p.segments = {segment(40000, 0, 300, 1000, 600, 0, 1500, 0, 0), segment(2000, 1, 200, 800, 300, 5, 0, 1, 2)};
    return p;
}

// The example with a third segment and the optional texts, one of them
// needing escapes.
Project full() {
    // The rows of badFiles_data address segments[2] and so need the third segment. The number
    // stays 3, as in example(), so a backup holding both has to renumber one of them.
    Project p = example();
    // 16777215 is the largest 24-bit number and 32767 the largest signed 16-bit one.
    // projectRoundTrip reads this segment back, so each value must also lie within the limits
    // table.
    p.segments.push_back(segment(16777215, 1, 32767, 1, 32767, 12, 16777215, 8, 8));
    // Quotes, a line break, a backslash and Chinese text: the first three must be escaped in JSON,
    // the last must survive as UTF-8.
    p.comment = QStringLiteral("送料 \"A\" 线\n第二行\\");
    p.savedBy = QStringLiteral("张工");
    p.savedAt = QStringLiteral("2024-05-01T09:30:00+08:00");
    return p;
}

// Compared in full with the writer's output, so key order, indentation, one line per segment and
// the final line break all count. The optional text keys are absent because example() leaves those
// fields empty.
const char* const kExampleText = R"({
  "format": "stepper-project",
  "version": 1,
  "project": 3,
  "microsteps": 16,
  "step_angle": 1.8,
  "distance_per_rev": 1000,
  "segment_loop": {"first": 1, "last": 2, "loops": 2},
  "project_loops": 3,
  "segments": [
    {"run_distance": 40000, "direction": "forward", "start_frequency": 300, "acceleration": 1000, "speed_rpm": 600, "output": 0, "delay_ms": 1500, "start_port": 0, "stop_port": 0},
    {"run_distance": 2000, "direction": "reverse", "start_frequency": 200, "acceleration": 800, "speed_rpm": 300, "output": 5, "delay_ms": 0, "start_port": 1, "stop_port": 2}
  ]
}
)";


#ifdef Q_OS_UNIX
// Runs one case of this test again as nobody, in a folder of nobody's own
// that holds a copy of this program (its build folder may be out of
// nobody's reach), and checks that it ran and passed there.
void passesAsNobody(const char* testFunction) {
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    // A failing QVERIFY returns from this helper only, not from the case that called it. The
    // caller returns straight after the call, so nothing more runs there as root.
    QVERIFY2(!setpriv.isEmpty(), "setpriv (util-linux) is needed to run this case without root");
    const passwd* nobody = ::getpwnam("nobody");
    QVERIFY2(nobody, "no user nobody");
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString program = home.filePath(QStringLiteral("test_project_file"));
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
    QVERIFY(::chown(QFile::encodeName(program).constData(), nobody->pw_uid, nobody->pw_gid) == 0);
    // The folder is handed over as well as the program: QTemporaryDir makes it accessible to its
    // owner only, and the child has to enter it and create its own folders inside.
    QVERIFY(::chown(QFile::encodeName(home.path()).constData(), nobody->pw_uid, nobody->pw_gid) == 0);

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), home.path());  // where its own temporary folders go
    env.insert(QStringLiteral("HOME"), home.path());
    child.setProcessEnvironment(env);
    // With both streams merged, the text shown on a failure also holds what the child wrote to
    // standard error.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Changing the user and group IDs alone would leave root's supplementary groups in place, so
    // these are cleared too. The function name passed to the program makes Qt Test run just that
    // case.
    child.start(setpriv, {QStringLiteral("--reuid=%1").arg(nobody->pw_uid), QStringLiteral("--regid=%1").arg(nobody->pw_gid),
                          QStringLiteral("--clear-groups"), program, QString::fromLatin1(testFunction)});
    // -1 waits without a time limit. The result is also false when setpriv could not be started,
    // and errorString() then tells why.
    QVERIFY2(child.waitForFinished(-1), qPrintable(child.errorString()));
    const QByteArray out = child.readAll();
    // A Qt Test program exits with 0 when a case is skipped, so this check alone does not show
    // that the case ran; the search for the PASS line does.
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, out.constData());
    // Passed, not skipped: as nobody the folder really refused the write.
    QVERIFY2(out.contains(QByteArray("PASS   : TestProjectFile::") + testFunction + "()"), out.constData());
}
#endif

// Can be called on a successful result too, where it gives an empty text; a bare
// std::get<FileError> would throw there.
template <typename T>
QString errorText(const std::variant<T, FileError>& result) {
    return std::holds_alternative<FileError>(result) ? std::get<FileError>(result).text() : QString();
}

}  // namespace

// Qt Test runs the private slots as cases, except badFiles_data, which supplies the rows for
// badFiles. The class has no members, so a case can run alone, as passesAsNobody needs. That
// helper also searches the output for this class name, so a rename has to be made there too.
class TestProjectFile : public QObject {
    Q_OBJECT
private slots:
    void writesTheDocumentedLayout() {
        // Compared as QString so that a mismatch prints readable text; Qt Test prints byte arrays
        // as hex.
        QCOMPARE(QString::fromUtf8(projectToJson(example())), QString::fromUtf8(kExampleText));
    }

    void projectRoundTrip() {
        for (const Project& p : {example(), full()}) {
            const QByteArray text = projectToJson(p);
            const auto read = projectFromJson(text);
            QVERIFY2(std::holds_alternative<Project>(read), qPrintable(errorText(read)));
            QVERIFY(std::get<Project>(read) == p);
            // Writing what was read must give the same bytes, so the reader may not drop or alter
            // anything the writer puts out.
            QCOMPARE(projectToJson(std::get<Project>(read)), text);
        }
        // Every step angle the table accepts comes back as the same hundredths.
        Project p = example();
        // Decimal fractions are mostly inexact in binary: 0.29 * 100 gives 28.999999999999996,
        // which cut to an integer would be 28. Running through the whole range, both ends
        // included, catches a reader that truncates instead of rounding.
        for (std::int64_t a = limitOf(Param::StepAngle).lo; a <= limitOf(Param::StepAngle).hi; ++a) {
            p.stepAngle = a;
            const auto read = projectFromJson(projectToJson(p));
            QVERIFY2(std::holds_alternative<Project>(read), qPrintable(errorText(read)));
            QCOMPARE(std::get<Project>(read).stepAngle, a);
        }
        // A cleared project keeps its empty list.
        p.segments.clear();
        // The list must be written out as empty, not left out. p still has the last step angle of
        // the loop, which does not matter as it is compared with itself.
        QVERIFY(projectToJson(p).contains("\"segments\": []"));
        QVERIFY(std::get<Project>(projectFromJson(projectToJson(p))) == p);
    }

    void backupRoundTrip() {
        Project cleared = example();
        cleared.number = 15;
        cleared.segments.clear();
        Project first = full();
        // full() takes number 3 from example(), and a backup with the same number twice is
        // refused, so the three projects get 1, 3 and 15.
        first.number = 1;
        for (const bool partial : {false, true})
            for (const std::vector<Project>& projects : {std::vector<Project>{first, example(), cleared}, {}}) {
                const QByteArray text = backupToJson(projects, partial);
                // Starts as the opposite of the expected value, so a reader that leaves it
                // untouched fails the comparison below.
                bool readPartial = !partial;
                const auto read = backupFromJson(text, &readPartial);
                QVERIFY2(std::holds_alternative<std::vector<Project>>(read), qPrintable(errorText(read)));
                QVERIFY(std::get<std::vector<Project>>(read) == projects);
                QCOMPARE(readPartial, partial);
                QCOMPARE(backupToJson(std::get<std::vector<Project>>(read), readPartial), text);
            }
        // A backup of before, with no mark, is read as whole.
        QVERIFY(!backupToJson({first}).contains(file_keys::kPartialKey));
    }

    void badFiles_data() {
        QTest::addColumn<bool>("backup");
        QTest::addColumn<QByteArray>("json");
        // Compared as a prefix of the error's place, so a row can name the line and leave the
        // column open.
        QTest::addColumn<QString>("where");
        QTest::addColumn<QStringList>("parts");  // each in the error's text

        const QByteArray good = projectToJson(full());
        Project one = example();
        one.number = 1;
        // Here projects[0] is the example as number 1 and projects[1] is full() with number 3; the
        // backup rows below rely on that order.
        const QByteArray goodBackup = backupToJson({one, full()});
        auto row = [](const char* name, bool backup, const QByteArray& json, const QString& where,
                      const QStringList& parts) { QTest::newRow(name) << backup << json << where << parts; };

        // Not JSON, or not an object.
        QByteArray doubled = good;
        doubled.replace("\"project\": 3,", "\"project\": 3,,");
        row("bad JSON", false, doubled, "第 4 行", {"不是有效的 JSON"});
        row("cut short", false, good.left(60), "第 4 行", {"不是有效的 JSON"});
        row("empty", false, "", "第 1 行第 1 列", {"不是有效的 JSON"});
        row("an array", false, "[1, 2]", "文件", {"JSON 对象"});
        QByteArray twice = good;
        // Done in the text itself, because a QJsonObject holds one value per key and could not
        // carry the second one.
        twice.replace("\"microsteps\": 16,", "\"microsteps\": 16, \"microsteps\": 8,");
        row("key twice", false, twice, "第 5 行", {"microsteps", "两次"});

        // Keys.
        row("unknown key at the top", false, edit(good, "colour", "red"), "colour", {"未知的键", "microsteps"});
        // This text has two faults, a missing delay_ms and an unknown delay. The unknown key must
        // be the one reported, since it points at the typing mistake.
        row("misspelt key in a segment", false,
            edit(good, {{"segments[1].delay_ms", kRemove}, {"segments[1].delay", 0}}), "segments[1].delay",
            {"第 2 段 delay：", "未知的键", "delay_ms"});
        row("unknown key in segment_loop", false, edit(good, "segment_loop.count", 1), "segment_loop.count",
            {"first, last, loops"});
        row("missing key", false, edit(good, "segments[0].acceleration", kRemove), "segments[0].acceleration",
            {"缺少此项"});
        row("missing loop value", false, edit(good, "segment_loop.first", kRemove), "segment_loop.first", {"缺少此项"});
        row("missing format", false, edit(good, "format", kRemove), "format", {"缺少此项"});

        // Values, refused in the limits table's words.
        // The place in the technician's words: segments counted from 1, the
        // window's field name with the file's key after it.
        row("speed out of range", false, edit(good, "segments[2].speed_rpm", 40000), "segments[2].speed_rpm",
            {"第 3 段 " + fieldName(Param::RunSpeedRpm) + "(speed_rpm) = 40000：" + rangeMessage(Param::RunSpeedRpm)});
        row("project 0", false, edit(good, "project", 0), "project",
            {fieldName(Param::ProjectNumber) + "(project) = 0：" + rangeMessage(Param::ProjectNumber)});
        row("first segment 16", false, edit(good, "segment_loop.first", 16), "segment_loop.first",
            {fieldName(Param::FirstSegment) + "(segment_loop.first) = 16：" + rangeMessage(Param::FirstSegment)});
        row("step angle 0", false, edit(good, "step_angle", 0), "step_angle", {rangeMessage(Param::StepAngle)});
        row("negative delay", false, edit(good, "segments[0].delay_ms", -1), "segments[0].delay_ms",
            {rangeMessage(Param::DelayMs)});
        // 1e300 fits no 64-bit integer, and converting it would be undefined in C++, so the range
        // has to be checked on the double. The answer expected is the usual range message.
        row("far too large", false, edit(good, "distance_per_rev", 1e300), "distance_per_rev",
            {rangeMessage(Param::DistancePerRev)});
        row("fraction", false, edit(good, "segments[0].run_distance", 1.5), "segments[0].run_distance",
            {"= 1.5：", "应为整数"});
        // 1.805 is 180.5 hundredths; it must be refused, not rounded to a neighbouring value.
        row("step angle in thousandths", false, edit(good, "step_angle", 1.805), "step_angle",
            {"= 1.805：", "0.01 的整数倍"});
        row("direction word", false, edit(good, "segments[1].direction", "sideways"), "segments[1].direction",
            {"\"sideways\"", "\"forward\"", "\"reverse\""});
        row("saved_at not a time", false, edit(good, "saved_at", "yesterday"), "saved_at", {"ISO 8601"});

        // Types.
        row("number as text", false, edit(good, "microsteps", "16"), "microsteps", {"应为数字，实际为字符串"});
        // The model holds the direction as 0 or 1, but the file accepts only the words.
        row("direction as number", false, edit(good, "segments[0].direction", 1), "segments[0].direction",
            {"应为字符串，实际为数字"});
        row("segments as object", false, edit(good, "segments", QJsonObject()), "segments", {"应为数组"});
        row("segment as number", false, edit(good, "segments[1]", 5), "segments[1]", {"第 2 段：", "应为对象"});
        row("comment as number", false, edit(good, "comment", 5), "comment", {"应为字符串"});
        row("version as text", false, edit(good, "version", "1"), "version", {"应为数字"});

        // Too many segments.
        QJsonArray sixteen;
        // Sixteen copies of a valid segment, so the count is the only fault.
        for (int i = 0; i < 16; ++i) sixteen.append(QJsonDocument::fromJson(good).object()["segments"].toArray()[0]);
        row("16 segments", false, edit(good, "segments", sixteen), "segments", {"最多 15 段", "16"});

        // Versions and formats.
        row("version 2", false, edit(good, "version", 2), "version", {"版本 2", "只读取版本 1"});
        // The version must be judged before the keys: a file of a later version may have keys
        // unknown here, and the error should name the version, not "units".
        row("version 2 with new keys", false, edit(good, {{"version", 2}, {"units", "mm"}}), "version", {"版本 2"});
        row("version 0", false, edit(good, "version", 0), "version", {"只读取版本 1"});
        row("backup read as a project", false, goodBackup, "format", {"stepper-backup", "stepper-project", "备份"});
        row("another format", false, edit(good, "format", "something-else"), "format",
            {"something-else", "stepper-project"});
        row("project read as a backup", true, good, "format", {"stepper-project", "stepper-backup", "工程文件"});

        // Backups.
        row("duplicate project", true, edit(goodBackup, "projects[1].project", 1), "projects[1].project",
            {"工程号 1", "projects[0]"});
        row("deep value", true, edit(goodBackup, "projects[1].segments[0].direction", "up"),
            "projects[1].segments[0].direction",
            {"备份中第 2 个工程 第 1 段 " + fieldName(Param::Direction) + "(direction) = \"up\""});
        // A format key is required in a project file but unknown in a project inside a backup,
        // where the backup carries the format.
        row("format inside a backup", true, edit(goodBackup, "projects[0].format", "stepper-project"),
            "projects[0].format", {"未知的键"});
        row("project as text", true, edit(goodBackup, "projects[0]", "p1"), "projects[0]", {"应为对象"});
        row("projects missing", true, edit(goodBackup, "projects", kRemove), "projects", {"缺少此项"});
        row("unknown key in a backup", true, edit(goodBackup, "extra", 1), "extra", {"未知的键"});
    }

    void badFiles() {
        QFETCH(bool, backup);
        QFETCH(QByteArray, json);
        QFETCH(QString, where);
        QFETCH(QStringList, parts);
        std::optional<FileError> error;
        if (backup) {
            const auto read = backupFromJson(json);
            // Copied out because e points into read, which ends with this branch.
            if (const auto* e = std::get_if<FileError>(&read)) error = *e;
        } else {
            const auto read = projectFromJson(json);
            if (const auto* e = std::get_if<FileError>(&read)) error = *e;
        }
        QVERIFY2(error, "the file was accepted");
        QVERIFY2(error->where.startsWith(where), qPrintable(error->text()));
        for (const QString& part : parts) QVERIFY2(error->text().contains(part), qPrintable(error->text()));
    }

    void files() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("p3.json"));
        const QByteArray first = projectToJson(example());
        const QByteArray second = projectToJson(full());

        // The result is an optional error, so an empty one means the write succeeded. The second
        // write goes over an existing file, the case that needs a replacement.
        QVERIFY(!writeFileAtomically(path, first));
        QVERIFY(!writeFileAtomically(path, second));
        const auto read = readFile(path);
        QVERIFY(std::holds_alternative<QByteArray>(read));
        QCOMPARE(std::get<QByteArray>(read), second);
        // No temporary file is left beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"p3.json"});

        const QString nowhere = dir.filePath(QStringLiteral("missing/p3.json"));
        // The parent folder does not exist, and the write must report that, not create it.
        const auto failed = writeFileAtomically(nowhere, first);
        QVERIFY(failed);
        QCOMPARE(failed->where, nowhere);
        QVERIFY(!failed->message.isEmpty());
        QVERIFY(!QFile::exists(nowhere));

        const auto missing = readFile(nowhere);
        QVERIFY(std::holds_alternative<FileError>(missing));
        QCOMPARE(std::get<FileError>(missing).where, nowhere);

        const QString big = dir.filePath(QStringLiteral("big.json"));
        // The size limit belongs to reading: the writer accepts one byte more. Exactly
        // kMaxFileBytes is still read, one more is refused. Spaces will do as content because
        // readFile does not parse.
        QVERIFY(!writeFileAtomically(big, QByteArray(kMaxFileBytes + 1, ' ')));
        const auto tooBig = readFile(big);
        QVERIFY(std::holds_alternative<FileError>(tooBig));
        QVERIFY(std::get<FileError>(tooBig).message.contains(QString::number(kMaxFileBytes)));
        QVERIFY(!writeFileAtomically(big, QByteArray(kMaxFileBytes, ' ')));
        QVERIFY(std::holds_alternative<QByteArray>(readFile(big)));
    }

#ifdef Q_OS_UNIX
    // A write cut short (the disk full; here a file-size limit, which the
    // system enforces even for root) leaves the old file as it was, and
    // nothing beside it.
    void cutShortWriteKeepsTheOldFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p3.json"));
        const QByteArray old = projectToJson(example());
        QVERIFY(!writeFileAtomically(path, old));

        // Writing past the file-size limit raises SIGXFSZ, which by default ends the process.
        // Ignored, it lets the write call fail with an error that the writer can report.
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &limit) == 0);
        const rlimit saved = limit;
        // Only the soft limit is lowered; with the hard limit unchanged it can be raised again
        // without root. The new text, full() four times over, is longer than the old one and so
        // runs into the limit partway.
        limit.rlim_cur = static_cast<rlim_t>(old.size());
        QVERIFY(setrlimit(RLIMIT_FSIZE, &limit) == 0);
        const auto failed = writeFileAtomically(path, projectToJson(full()).repeated(4));
        // Restored before the checks below: a failing check returns at once and would leave the
        // limit in force for the cases that follow.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);

        QVERIFY(failed);
        QCOMPARE(failed->where, path);
        QCOMPARE(std::get<QByteArray>(readFile(path)), old);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"p3.json"});
    }
#endif

    // A folder that refuses the write leaves the old file as it was. Root
    // writes into any folder, so as root the case runs again as nobody.
    void readOnlyFolderKeepsTheOldFile() {
#ifdef Q_OS_UNIX
        if (::geteuid() == 0) {
            // The child gets the name of this same case. It is no longer root there, so it passes
            // over this branch and does the real test below.
            passesAsNobody(QTest::currentTestFunction());
            return;
        }
#endif
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p3.json"));
        const QByteArray old = projectToJson(example());
        QVERIFY(!writeFileAtomically(path, old));
        // Read and execute still allow files in the folder to be opened, but none to be created,
        // renamed or removed.
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
        QFile probe(dir.filePath(QStringLiteral("probe")));
        // Tries out whether the permissions hold for this process, since a user ID other than 0
        // does not prove it.
        const bool stillWritable = probe.open(QIODevice::WriteOnly);
        if (stillWritable) probe.remove();
        const auto failed = stillWritable ? std::nullopt : writeFileAtomically(path, projectToJson(full()));
        // Write permission comes back before the skip and the checks, each of which may return, so
        // that QTemporaryDir can delete the folder's contents.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (stillWritable) QSKIP("this user writes into read-only folders (it may override permissions)");
        QVERIFY(failed);
        QCOMPARE(failed->where, path);
        QCOMPARE(std::get<QByteArray>(readFile(path)), old);
    }
};

// Supplies main() with a QCoreApplication, enough for applicationFilePath() and needing no
// display. The moc output is included below because the Q_OBJECT class is defined in this source
// file, not in a header.
QTEST_GUILESS_MAIN(TestProjectFile)
#include "test_project_file.moc"
