// The published JSON Schemas of the project file and the backup file against
// the tool's own reader: every file of a table, good and bad, is read by
// projectFromJson/backupFromJson and validated by a real JSON Schema
// validator (Debian's python3-jsonschema, draft 2020-12). The two give the
// same verdict on every file, except for the few rules a schema cannot
// state; those files are listed as such, with the reader's message.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <variant>

#include "model/json_schema.h"
#include "model/project_file.h"
#include "json_edit.h"
#include "sample_project.h"

using namespace harness;
using namespace stepper;

namespace {

// Debian's interpreter, where python3-jsonschema is installed.
const char* const kPython = "/usr/bin/python3";

// Checks the two schemas against the draft's meta-schema, then validates
// every file listed on standard input ("project|backup PATH" a line) and
// prints one JSON line for each: {"valid": ..., "message": ...}.
const char* const kValidator = R"(
import json, sys
from jsonschema import Draft202012Validator
from jsonschema.exceptions import best_match

validators = {}
for kind, path in (("project", sys.argv[1]), ("backup", sys.argv[2])):
    with open(path, encoding="utf-8") as f:
        schema = json.load(f)
    Draft202012Validator.check_schema(schema)
    validators[kind] = Draft202012Validator(schema)

for line in sys.stdin.read().splitlines():
    kind, path = line.split(" ", 1)
    try:
        with open(path, encoding="utf-8") as f:
            instance = json.load(f)
    except ValueError as e:
        print(json.dumps({"valid": False, "message": "not JSON: %s" % e}))
        continue
    error = best_match(validators[kind].iter_errors(instance))
    if error is None:
        print(json.dumps({"valid": True, "message": ""}))
    else:
        where = "/".join(str(p) for p in error.absolute_path)
        print(json.dumps({"valid": False, "message": "%s: %s" % (where, error.message)}))
)";

// Selects both judges of a file: readWithTheTool picks the reader by it, and initTestCase writes
// it as the word in front of the path, by which the Python script picks the schema.
enum class Kind { Project, Backup };

// There is no value for a file the schema refuses and the reader accepts, so such a file fails its
// row under whichever verdict is written here.
enum class Verdict {
    Good,        // both accept
    Bad,         // both refuse
    ReaderOnly,  // the reader refuses by a rule the schema cannot state; the schema accepts
};

// One file of the table. The same bytes of text go to the reader in memory and to the validator
// through a temporary file, so both judge identical input.
struct Case {
    QString name;
    Kind kind;
    QByteArray text;
    Verdict verdict;
    // Looked for anywhere in the message, so a distinctive fragment is enough. Good and Bad rows
    // leave it empty, as their branches never look at it.
    QString readerSays;  // for ReaderOnly: a part of the reader's message
};

// ---- Building the files ----

QByteArray replaced(QByteArray text, const char* from, const char* to) {
    // Changes the first occurrence only, and from must occur, spaces included, just as the writer
    // lays the file out. Working on the bytes makes files that a parsed object could not hold:
    // microsteps written twice, or 16.0 where a JSON writer would print 16.
    const qsizetype at = text.indexOf(from);
    Q_ASSERT(at >= 0);
    return text.replace(at, qstrlen(from), to);
}

// The comment holds Chinese, quotation marks and a line break, so the Good rows also show that
// escaped and non-ASCII text passes both judges. p is a copy, so the caller's project stays
// without the texts.
Project withTexts(Project p) {
    p.comment = QStringLiteral("送料 \"A\" 线\n第二行");
    p.savedBy = QStringLiteral("stepper-cli 2.0.0");
    p.savedAt = QStringLiteral("2026-12-15T10:29:56Z");
    return p;
}

// Project 5 as a clear leaves it: no segments, every header value 0.
Project cleared(int number) {
    // Everything but the number stays as a new Project has it. The number is still needed: the row
    // that sets it to 16 on a cleared project expects a refusal.
    Project p;
    p.number = number;
    return p;
}

// Starts from a file the tool itself wrote and changes just the keys named in edits, so a refusal
// can be put down to the edit. Without edits the writer's bytes are returned untouched, which the
// patterns given to replaced() depend on.
QByteArray projectFile(const Edits& edits = {}) {
    const QByteArray text = projectToJson(withTexts(harness::sampleProject(3, 2)));
    return edits.empty() ? text : edit(text, edits);
}

// Here the edits meet a project with no segments, where the header rules differ: microsteps 70000
// is expected to pass, while projectFile() with 32768 is expected to fail.
QByteArray clearedFile(const Edits& edits = {}) {
    const QByteArray text = projectToJson(cleared(5));
    return edits.empty() ? text : edit(text, edits);
}

// A backup of project 3 (two segments) and project 5 (cleared).
QByteArray backupFile(const Edits& edits = {}) {
    // The order fixes the paths used in the table: projects[0] is number 3 with two segments,
    // projects[1] is the cleared number 5. Setting projects[1].project to 3 therefore makes a
    // duplicate number.
    const QByteArray text = backupToJson({withTexts(harness::sampleProject(3, 2)), cleared(5)});
    return edits.empty() ? text : edit(text, edits);
}

// Takes the segments back out of the writer's own output, so they have the form of the file and
// can be put into another file by an edit.
QJsonArray segmentsOf(const Project& p) {
    return QJsonDocument::fromJson(projectToJson(p)).object().value(QStringLiteral("segments")).toArray();
}

// The position of a row is its identity: it names the temporary file, picks the validator's output
// line and is the index the test fetches. Rows may be added or moved freely, as everything is
// derived from the one list built here. A name may occur once per kind, as "step angle 2.56" does.
std::vector<Case> cases() {
    const auto P = Kind::Project;
    const auto B = Kind::Backup;
    const auto good = Verdict::Good;
    const auto bad = Verdict::Bad;
    const auto readerOnly = Verdict::ReaderOnly;
    // Fifteen is the most segments a file may list. The row with every upper limit uses them, and
    // so do the backup rows whose segment_count may or may not exceed the list.
    const QJsonArray fifteen = segmentsOf(harness::sampleProject(3, 15));
    QJsonArray sixteen = fifteen;
    // Appends a copy of a segment that is valid by itself, so the count is all that is wrong with
    // the list. The array named fifteen is not changed by this.
    sixteen.append(fifteen.first());

    // Limits are tested from both sides. In a project file microsteps 32767 passes and 32768
    // fails; in a backup 65535 passes and 65536 fails, since there only the field's width counts.
    // Likewise distance_per_rev 16777215, the largest three-byte number, passes in a project file
    // and 16777216 fails.
    return {
        // ---- Project files: what the window accepts ----
        {"project as written", P, projectFile(), good, {}},
        {"project without the optional texts", P, projectToJson(harness::sampleProject(3, 2)), good, {}},
        {"project at every upper limit, 15 segments", P,
         projectFile({{"project", 15}, {"microsteps", 32767}, {"step_angle", 2.55}, {"distance_per_rev", 16777215},
                      {"segment_loop.first", 15}, {"segment_loop.last", 15}, {"segment_loop.loops", 255},
                      {"project_loops", 255}, {"segments", fifteen},
                      {"segments[0].run_distance", 16777215}, {"segments[0].start_frequency", 32767},
                      {"segments[0].acceleration", 32767}, {"segments[0].speed_rpm", 32767},
                      {"segments[0].output", 12}, {"segments[0].delay_ms", 16777215},
                      {"segments[0].start_port", 8}, {"segments[0].stop_port", 8}}),
         good, {}},
        {"project at every lower limit", P,
         projectFile({{"project", 1}, {"microsteps", 1}, {"step_angle", 0.01}, {"distance_per_rev", 1},
                      {"segment_loop.first", 0}, {"segment_loop.last", 0}, {"segment_loop.loops", 0},
                      {"project_loops", 0}, {"segments[0].run_distance", 0}, {"segments[0].start_frequency", 1},
                      {"segments[0].acceleration", 1}, {"segments[0].speed_rpm", 1}, {"segments[0].output", 0},
                      {"segments[0].delay_ms", 0}, {"segments[0].start_port", 0}, {"segments[0].stop_port", 0}}),
         good, {}},
        {"whole numbers written with a zero fraction", P,
         replaced(replaced(projectFile(), "\"microsteps\": 16", "\"microsteps\": 16.0"), "\"version\": 1",
                  "\"version\": 1.0"),
         good, {}},
        {"cleared project as a clear leaves it", P, clearedFile(), good, {}},
        {"cleared project: its header is not held to the limits", P,
         clearedFile({{"microsteps", 70000}, {"step_angle", -3.5}, {"segment_loop.first", 99}}), good, {}},

        {"microsteps below the limit", P, projectFile({{"microsteps", 0}}), bad, {}},
        {"microsteps above the limit, within its two bytes", P, projectFile({{"microsteps", 32768}}), bad, {}},
        {"step angle 0", P, projectFile({{"step_angle", 0}}), bad, {}},
        {"step angle 2.56", P, projectFile({{"step_angle", 2.56}}), bad, {}},
        {"distance per revolution beyond three bytes", P, projectFile({{"distance_per_rev", 16777216}}), bad, {}},
        {"segment loop's first segment 16", P, projectFile({{"segment_loop.first", 16}}), bad, {}},
        {"project loops -1", P, projectFile({{"project_loops", -1}}), bad, {}},
        {"project number 0", P, projectFile({{"project", 0}}), bad, {}},
        {"project number 16", P, projectFile({{"project", 16}}), bad, {}},
        {"cleared project still needs a project number", P, clearedFile({{"project", 16}}), bad, {}},
        {"run distance -1", P, projectFile({{"segments[1].run_distance", -1}}), bad, {}},
        {"speed 32768", P, projectFile({{"segments[1].speed_rpm", 32768}}), bad, {}},
        {"start frequency 0", P, projectFile({{"segments[0].start_frequency", 0}}), bad, {}},
        {"output 13", P, projectFile({{"segments[0].output", 13}}), bad, {}},
        {"speed not a whole number", P, projectFile({{"segments[0].speed_rpm", 600.5}}), bad, {}},
        {"direction not a word the file knows", P, projectFile({{"segments[0].direction", "left"}}), bad, {}},
        {"direction as a number", P, projectFile({{"segments[0].direction", 1}}), bad, {}},
        {"microsteps as a string", P, projectFile({{"microsteps", "16"}}), bad, {}},
        {"comment not a string", P, projectFile({{"comment", 5}}), bad, {}},
        {"unknown key", P, projectFile({{"colour", "red"}}), bad, {}},
        {"unknown key in a segment", P, projectFile({{"segments[0].note", "x"}}), bad, {}},
        {"unknown key in the segment loop", P, projectFile({{"segment_loop.count", 2}}), bad, {}},
        {"a backup's segment count in a project file", P, projectFile({{"segment_count", 20}}), bad, {}},
        {"microsteps missing", P, projectFile({{"microsteps", kRemove}}), bad, {}},
        {"segment without its delay", P, projectFile({{"segments[1].delay_ms", kRemove}}), bad, {}},
        {"segment loop missing", P, projectFile({{"segment_loop", kRemove}}), bad, {}},
        {"16 segments", P, projectFile({{"segments", sixteen}}), bad, {}},
        {"segments not a list", P, projectFile({{"segments", QJsonObject{}}}), bad, {}},
        {"format missing", P, projectFile({{"format", kRemove}}), bad, {}},
        {"a backup read as a project file", P, backupFile(), bad, {}},
        {"another format", P, projectFile({{"format", "stepper-recipe"}}), bad, {}},
        {"a newer version", P, projectFile({{"version", 2}}), bad, {}},
        {"a list, not an object", P, "[]\n", bad, {}},
        {"not JSON", P, "{\"format\": \"stepper-project\",\n", bad, {}},

        {"step angle not whole hundredths", P, projectFile({{"step_angle", 1.805}}), readerOnly,
         QStringLiteral("应为 0.01 的整数倍")},
        {"a key written twice", P, replaced(projectFile(), "\"microsteps\": 16,", "\"microsteps\": 16, \"microsteps\": 8,"),
         readerOnly, QStringLiteral("出现了两次")},
        {"saved_at that is no time", P, projectFile({{"saved_at", "yesterday"}}), readerOnly,
         QStringLiteral("ISO 8601")},
        {"cleared project: a header number too large to convert", P, clearedFile({{"microsteps", 1e16}}), readerOnly,
         QStringLiteral("超出范围")},

        // ---- Backups: whatever a controller held, within its field's width ----
        {"backup as written", B, backupFile(), good, {}},
        {"backup of no projects", B, backupFile({{"projects", QJsonArray{}}}), good, {}},
        {"a partial backup, as written", B, backupToJson({harness::sampleProject(3, 2)}, true), good, {}},
        {"partial that is no boolean", B, backupFile({{"partial", "yes"}}), bad, {}},
        {"header beyond the window's limits, within the wire", B,
         backupFile({{"projects[0].microsteps", 65535}, {"projects[0].step_angle", 0},
                     {"projects[0].distance_per_rev", 0}, {"projects[0].segment_loop.first", 255},
                     {"projects[0].segment_loop.last", 200}}),
         good, {}},
        {"segment values beyond the window's limits, within the wire", B,
         backupFile({{"projects[0].segments[0].speed_rpm", 65535}, {"projects[0].segments[0].start_frequency", 0},
                     {"projects[0].segments[0].output", 255}, {"projects[0].segments[1].start_port", 255}}),
         good, {}},
        {"a direction byte other than 0 and 1, as held", B,
         backupFile({{"projects[0].segments[0].direction", 7}, {"projects[0].segments[1].direction", 0}}), good, {}},
        {"a segment count above the 15 segments listed", B,
         backupFile({{"projects[0].segments", fifteen}, {"projects[0].segment_count", 200}}), good, {}},
        {"cleared project holding header values", B,
         backupFile({{"projects[1].microsteps", 65535}, {"projects[1].step_angle", 2.55}}), good, {}},

        {"microsteps beyond two bytes", B, backupFile({{"projects[0].microsteps", 65536}}), bad, {}},
        {"cleared project: microsteps beyond two bytes", B, backupFile({{"projects[1].microsteps", 65536}}), bad, {}},
        {"step angle 2.56", B, backupFile({{"projects[0].step_angle", 2.56}}), bad, {}},
        {"step angle below 0", B, backupFile({{"projects[0].step_angle", -0.01}}), bad, {}},
        {"run distance beyond three bytes", B, backupFile({{"projects[0].segments[0].run_distance", 16777216}}), bad,
         {}},
        {"output -1", B, backupFile({{"projects[0].segments[0].output", -1}}), bad, {}},
        {"direction byte 256", B, backupFile({{"projects[0].segments[0].direction", 256}}), bad, {}},
        {"direction byte not whole", B, backupFile({{"projects[0].segments[0].direction", 0.5}}), bad, {}},
        {"direction not a word the file knows", B, backupFile({{"projects[0].segments[0].direction", "left"}}), bad,
         {}},
        {"project number 0", B, backupFile({{"projects[0].project", 0}}), bad, {}},
        {"project number 16", B, backupFile({{"projects[0].project", 16}}), bad, {}},
        {"16 segments", B, backupFile({{"projects[0].segments", sixteen}}), bad, {}},
        {"segment count equal to the segments listed", B,
         backupFile({{"projects[0].segments", fifteen}, {"projects[0].segment_count", 15}}), bad, {}},
        {"segment count above 15 with fewer segments listed", B, backupFile({{"projects[0].segment_count", 20}}),
         bad, {}},
        {"segment count beyond one byte", B,
         backupFile({{"projects[0].segments", fifteen}, {"projects[0].segment_count", 256}}), bad, {}},
        {"format inside a project", B, backupFile({{"projects[0].format", "stepper-project"}}), bad, {}},
        {"unknown key beside the projects", B, backupFile({{"machine", "line 2"}}), bad, {}},
        {"projects missing", B, backupFile({{"projects", kRemove}}), bad, {}},
        {"a project in the list that is no object", B, backupFile({{"projects[1]", 5}}), bad, {}},
        {"a project file read as a backup", B, projectFile(), bad, {}},

        {"a project number twice", B, backupFile({{"projects[1].project", 3}}), readerOnly,
         QStringLiteral("只能出现一次")},
        {"step angle not whole hundredths", B, backupFile({{"projects[0].step_angle", 1.805}}), readerOnly,
         QStringLiteral("应为 0.01 的整数倍")},
    };
}

// The message is empty when the file was accepted; otherwise it is the reader's own text, which
// ReaderOnly rows search and failure reports print.
struct ReaderResult {
    bool accepted;
    QString message;
};

// Both readers return a variant that holds either the data or a FileError. Just the verdict is of
// interest here, so the data read is dropped; what it contains is not compared with anything.
ReaderResult readWithTheTool(Kind kind, const QByteArray& text) {
    if (kind == Kind::Project) {
        const auto r = projectFromJson(text);
        // get_if gives a null pointer when the variant holds the other alternative, so a non-null
        // e is the refusal. Its text goes into the result before r ends with the block.
        if (const auto* e = std::get_if<FileError>(&r)) return {false, e->text()};
        return {true, {}};
    }
    const auto r = backupFromJson(text);
    if (const auto* e = std::get_if<FileError>(&r)) return {false, e->text()};
    return {true, {}};
}

}  // namespace

// The validator runs once for the whole table, in initTestCase, since starting Python for every
// row would be slow. The rows afterwards compare the stored answers with the reader's. cases_ and
// schemaSays_ run in parallel: entry i of one belongs to entry i of the other.
class TestJsonSchema : public QObject {
    Q_OBJECT

    std::vector<Case> cases_;
    // The validator's verdict on each case: whether it accepts, and why not.
    std::vector<std::pair<bool, QString>> schemaSays_;

private slots:
    // Qt Test calls this before the data function and the rows. When a check in it fails, the rows
    // are not run, so they never meet a half-filled schemaSays_.
    void initTestCase() {
        // Must come first: the loops below and the data function all walk cases_.
        cases_ = cases();
        // Tested ahead of the start, so that a machine without the interpreter gets the install
        // hint and not a bare failure of waitForStarted.
        QVERIFY2(QFile::exists(QString::fromLatin1(kPython)),
                 "Debian's python3 is needed (apt-get install python3-jsonschema)");
        // The directory and its files go when this function returns. By then Python has ended and
        // its answers are in schemaSays_, so nothing needs the files any more.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Reports failure by an empty string, because QVERIFY contains a plain return and cannot
        // stand in a lambda that returns a QString. Leaving the lambda closes the file, which
        // flushes it before Python opens it.
        const auto write = [&](const QString& name, const QByteArray& data) {
            QFile f(dir.filePath(name));
            if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) return QString();
            return f.fileName();
        };
        // The schemas are taken from the functions that publish them, so the test judges what this
        // build would give out.
        const QString projectSchema = write(QStringLiteral("project.schema.json"), projectSchemaJson());
        const QString backupSchema = write(QStringLiteral("backup.schema.json"), backupSchemaJson());
        QVERIFY(!projectSchema.isEmpty() && !backupSchema.isEmpty());
        QByteArray list;
        // Files are named by index and not by case name, as the names contain spaces, colons and
        // apostrophes.
        for (std::size_t i = 0; i < cases_.size(); ++i) {
            const QString path = write(QStringLiteral("case-%1.json").arg(i), cases_[i].text);
            QVERIFY(!path.isEmpty());
            // The script splits a line at its first space only, so a temporary path with spaces in
            // it still arrives whole.
            list += (cases_[i].kind == Kind::Project ? "project " : "backup ") + path.toUtf8() + "\n";
        }

        QProcess python;
        // The arguments after the script become sys.argv[1] and sys.argv[2], so the project schema
        // must stand before the backup schema. No shell is involved, and the script needs no
        // quoting.
        python.start(QString::fromLatin1(kPython),
                     {QStringLiteral("-c"), QString::fromUtf8(kValidator), projectSchema, backupSchema});
        QVERIFY(python.waitForStarted());
        python.write(list);
        // The script reads its input to the end before it validates anything. Without this end of
        // file it would wait for more, and the unlimited wait below would never return.
        python.closeWriteChannel();
        // -1 means no time limit. While it waits, QProcess goes on sending the list and collecting
        // both outputs, so a full pipe cannot stall the script.
        QVERIFY(python.waitForFinished(-1));
        const QByteArray errors = python.readAllStandardError();
        // A schema that breaks the meta-schema makes check_schema raise, so it too ends in a
        // non-zero exit code, with Python's traceback as the message. A case file that is not JSON
        // does not: the script catches that and prints it as a refusal.
        QVERIFY2(python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0,
                 errors.contains("No module named 'jsonschema'")
                     ? "python3-jsonschema is needed (apt-get install python3-jsonschema)"
                     : errors.constData());
        // trimmed() drops the last line break, which would otherwise add an empty item. A message
        // cannot spread over two lines, as json.dumps escapes line breaks.
        const QList<QByteArray> lines = python.readAllStandardOutput().trimmed().split('\n');
        // Answers are matched to cases by position alone, so the counts must agree first; one line
        // lost or added would shift the verdicts after it.
        QCOMPARE(lines.size(), qsizetype(cases_.size()));
        for (std::size_t i = 0; i < cases_.size(); ++i) {
            // A line that is no JSON object gives an empty object here, which then counts as
            // refused with no message.
            const QJsonObject o = QJsonDocument::fromJson(lines[qsizetype(i)]).object();
            schemaSays_.push_back({o.value(QStringLiteral("valid")).toBool(),
                                           o.value(QStringLiteral("message")).toString()});
        }
    }

    // The row carries the index alone, and the test looks the case up in cases_; so Case need not
    // be made known to Qt's meta-type system. The prefix keeps names apart that occur for both
    // kinds, such as "project number 0".
    void readerAndSchemaAgree_data() {
        QTest::addColumn<int>("index");
        for (std::size_t i = 0; i < cases_.size(); ++i)
            QTest::newRow(qPrintable((cases_[i].kind == Kind::Project ? QStringLiteral("project: ")
                                                                      : QStringLiteral("backup: ")) +
                                     cases_[i].name))
                << int(i);
    }

    // The reader runs here, row by row, while the schema's answer is looked up. A failure
    // therefore concerns one file and leaves the other rows to run.
    void readerAndSchemaAgree() {
        QFETCH(int, index);
        const Case& c = cases_[std::size_t(index)];
        const ReaderResult reader = readWithTheTool(c.kind, c.text);
        const auto& [schemaAccepts, schemaMessage] = schemaSays_.at(std::size_t(index));
        // Built before the switch so that every branch can show both verdicts and the file. The
        // three texts go in through one call of arg(), which does not search inserted text for
        // further place markers, so a percent sign in a file does no harm.
        const QString both = QStringLiteral("reader: %1\nschema: %2\nfile:\n%3")
                                 .arg(reader.accepted ? QStringLiteral("accepts") : reader.message,
                                      schemaAccepts ? QStringLiteral("accepts") : schemaMessage,
                                      QString::fromUtf8(c.text));
        switch (c.verdict) {
        case Verdict::Good:
            QVERIFY2(reader.accepted && schemaAccepts, qPrintable(both));
            break;
        case Verdict::Bad:
            // Agreement on the refusal is enough; the two may give different reasons, and neither
            // message is checked.
            QVERIFY2(!reader.accepted && !schemaAccepts, qPrintable(both));
            break;
        // With microsteps written as 16 and then 8, Python's json.load keeps the last value, so
        // the schema sees a valid 8 and accepts. The script also builds its validators without a
        // format checker, so a saved_at of "yesterday" is judged as a plain string.
        case Verdict::ReaderOnly:
            // A rule the schema cannot state: it takes the file, the reader
            // refuses it with its own message.
            QVERIFY2(schemaAccepts && !reader.accepted && reader.message.contains(c.readerSays), qPrintable(both));
            // Printed for passing rows too, so the log of a good run lists the rules a user of the
            // schema has to know besides.
            qInfo("not in the schema, the reader says: %s", qPrintable(reader.message));
            break;
        }
    }
};

// No widgets are used, so a QCoreApplication will do and the test runs without a display. It is
// still required, as QProcess waits and reports through Qt's core.
QTEST_GUILESS_MAIN(TestJsonSchema)
#include "test_json_schema.moc"
