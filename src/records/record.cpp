/*
 * Turns a record's codes into stored words, into sentences for a person and into JSON and CSV, and
 * reads the words and times back. Constant tables serve both directions: an enum value indexes its
 * row, while a word is searched for. recordText() joins the failure, the stopping place, the
 * projects' states and the differences into one line. The JSON and CSV forms walk the same
 * columns() list, so a column added there reaches them without a change here. Nothing is kept
 * between calls, so they may come in any order.
 */
#include "records/record.h"

#include <QCoreApplication>
#include <QStringList>
#include <QUuid>
#include <cmath>
#include <array>
#include <vector>

#include "model/commands.h"
#include "model/limits.h"
#include "model/project.h"
#include "protocol/enum_table.h"
#include "records/columns.h"

namespace stepper::records {

namespace {

// The word is what records hold: once one is changed, actionFromWord() no longer knows the records
// written with the old one.
struct ActionRow {
    Action action;
    const char* word;
};
// actionWord() uses the enum's number as the index, so the rows must stand in the enum's order:
// Restore is 3 and takes the fourth row.
constexpr std::array<ActionRow, 6> kActions{{
    {Action::Station, "station"},
    {Action::Rework, "rework"},
    {Action::Write, "write"},
    {Action::Restore, "restore"},
    {Action::Clear, "clear"},
    {Action::ClearAll, "clear-all"},
}};
static_assert(rowsFollowEnum(kActions, &ActionRow::action));

struct OutcomeRow {
    Outcome outcome;
    const char* word;
};
constexpr std::array<OutcomeRow, 4> kOutcomes{{
    {Outcome::Pass, "pass"},
    {Outcome::Fail, "fail"},
    {Outcome::Cancelled, "cancelled"},
    {Outcome::Unverified, "unverified"},
}};
static_assert(rowsFollowEnum(kOutcomes, &OutcomeRow::outcome));

struct FailureRow {
    Failure failure;
    const char* word;
    const char* text;
};
// QT_TRANSLATE_NOOP only marks a text for translation. failureText() translates it at each call,
// in the same "Records" context, so the language in force then is the one used.
constexpr std::array<FailureRow, 8> kFailures{{
    {Failure::None, "none", QT_TRANSLATE_NOOP("Records", "无")},
    {Failure::Refused, "refused", QT_TRANSLATE_NOOP("Records", "文件超出限值，未发送")},
    {Failure::NoReply, "no-reply", QT_TRANSLATE_NOOP("Records", "无应答")},
    {Failure::Unrecognised, "unrecognised-reply", QT_TRANSLATE_NOOP("Records", "应答无法识别")},
    {Failure::EchoDiffers, "echo-differs", QT_TRANSLATE_NOOP("Records", "回显的数值与发送的不同")},
    {Failure::Differences, "differences", QT_TRANSLATE_NOOP("Records", "校验发现不同")},
    {Failure::PortLost, "port-lost", QT_TRANSLATE_NOOP("Records", "串口连接已断开")},
    {Failure::Cancelled, "cancelled", QT_TRANSLATE_NOOP("Records", "已取消")},
}};
static_assert(rowsFollowEnum(kFailures, &FailureRow::failure));

// A project's state in a record's states, and how it is said.
struct StateRow {
    const char* word;
    const char* text;
};
// No enum stands behind these rows. Their order is the order in which recordText() names the
// states, and a state word without a row adds nothing to its text.
constexpr std::array<StateRow, 6> kStates{{
    {"untouched", QT_TRANSLATE_NOOP("Records", "未写入")},
    {"stopped", QT_TRANSLATE_NOOP("Records", "停在")},
    {"saved", QT_TRANSLATE_NOOP("Records", "已保存")},
    {"verified", QT_TRANSLATE_NOOP("Records", "已校验")},
    {"different", QT_TRANSLATE_NOOP("Records", "有不同")},
    {"same", QT_TRANSLATE_NOOP("Records", "无需写入")},
}};

// A command as a record names it.
struct CommandRow {
    Command command;
    const char* word;
};
constexpr std::array<CommandRow, kCommandCount> kCommands{{
    {Command::SetStepAngle, "set-step-angle"},
    {Command::SetDistancePerRev, "set-distance-per-rev"},
    {Command::SetRunDistance, "set-run-distance"},
    {Command::SetStartFrequency, "set-start-frequency"},
    {Command::SetAccelAndSpeed, "set-accel-and-speed"},
    {Command::SetDelay, "set-delay"},
    {Command::SetStartPort, "set-start-port"},
    {Command::SetStopPort, "set-stop-port"},
    {Command::SetOutput, "set-output"},
    {Command::RunProject, "run-project"},
    {Command::StopProject, "stop-project"},
    {Command::ClearProject, "clear-project"},
    {Command::ReadProject, "read-project"},
    {Command::ClearAll, "clear-all"},
    {Command::SetSegmentLoop, "set-segment-loop"},
    {Command::SaveProject, "save-project"},
    {Command::SetProjectLoops, "set-project-loops"},
    {Command::SetProject, "set-project"},
}};
static_assert(rowsFollowEnum(kCommands, &CommandRow::command));

// A segment of 0 means the project as a whole, which is also what toInt() gives for an absent
// field: (3, 2) gives "工程 3 第 2 段", (3, 0) just "工程 3".
QString where(int project, int segment)
{
    QString at = QCoreApplication::translate("Records", "工程 %1").arg(project);
    if (segment > 0) at += QCoreApplication::translate("Records", " 第 %1 段").arg(segment);
    return at;
}

// What a command sets or does, in the reader's language.
QString commandText(const QString& word, int segment)
{
    for (const CommandRow& row : kCommands) {
        if (word != QLatin1String(row.word)) continue;
        // The record keeps the command's word but not its values. A frame with a zero for each
        // parameter is built only to get the wording from frameSubject().
        std::vector<std::int64_t> zeros(commandParams(row.command).size(), 0);
        if (const auto frame = buildFrame(row.command, zeros, segment, Bounds::Wire)) return frameSubject(*frame);
    }
    // A word without a row, or one whose frame cannot be built, is shown as it is stored.
    return word;
}

// Finds a limits-table entry by its key. No match tells differenceTexts() to fall back on the
// stored prose.
std::optional<Param> paramOfKey(const QString& key)
{
    for (std::size_t i = 0; i < kParamCount; ++i)
        if (key == QLatin1String(limitOf(Param(i)).key)) return Param(i);
    return std::nullopt;
}

// One CSV field: guarded against formulas, then quoted where needed.
QString csvField(QString text)
{
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    // This comes before the quoting, as afterwards the first character could be a quote and hide
    // the formula sign. "=1,2" becomes "'=1,2" and is then quoted for its comma. A negative number
    // such as -5 gets the mark too.
    if (!text.isEmpty() && formulaStarts.contains(text.front())) text.prepend(QLatin1Char('\''));
    if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\n')) ||
        text.contains(QLatin1Char('\r'))) {
        // Inner quotes are doubled before the outer pair is added, or that pair would be doubled
        // as well: a"b becomes "a""b".
        text.replace(QLatin1String("\""), QLatin1String("\"\""));
        text = QLatin1Char('"') + text + QLatin1Char('"');
    }
    return text;
}

// The line's CRLF is added after the fields are escaped, so it stays outside any quotes, while a
// line break within a field stays inside them.
QString csvLine(const QStringList& fields)
{
    QStringList out;
    for (const QString& f : fields) out << csvField(f);
    return out.join(QLatin1Char(',')) + QLatin1String("\r\n");
}

}  // namespace

QString newRecordId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Reports the first problem found, in the order empty, too long, unprintable. Blanks at the ends
// are not removed here, so an untrimmed text has them counted.
QString serialProblem(const QString& trimmedSerial)
{
    if (trimmedSerial.isEmpty()) return QCoreApplication::translate("Records", "序列号为空");
    // Characters as a person counts them: one beyond the basic plane is
    // one, not its two halves; a half alone is no character and prints not.
    std::vector<char32_t> characters;
    for (qsizetype i = 0; i < trimmedSerial.size(); ++i) {
        const QChar c = trimmedSerial.at(i);
        // The bound is tested before the next unit is read, so a high half at the very end falls
        // to the else branch. It is stored there as a lone surrogate, which the last loop refuses.
        if (c.isHighSurrogate() && i + 1 < trimmedSerial.size() && trimmedSerial.at(i + 1).isLowSurrogate()) {
            characters.push_back(QChar::surrogateToUcs4(c, trimmedSerial.at(i + 1)));
            // Skips the low half just used: a letter followed by an emoji is three UTF-16 units
            // but two characters.
            ++i;
        } else {
            characters.push_back(c.unicode());
        }
    }
    // Exactly kMaxSerialLength characters still pass; with the limit at 64, 65 are refused and the
    // message gives that count.
    if (characters.size() > std::size_t(kMaxSerialLength))
        return QCoreApplication::translate("Records", "序列号超过 %1 个字符：%2")
            .arg(kMaxSerialLength)
            .arg(characters.size());
    // The first offending character is named by its code in at least four hex digits: a tab within
    // the serial number gives U+0009. A space inside is printable and passes.
    for (const char32_t c : characters)
        if (QChar::isSurrogate(c) || !QChar::isPrint(c))
            return QCoreApplication::translate("Records", "序列号含有不可打印的字符（U+%1）")
                .arg(QString::number(uint(c), 16).toUpper().rightJustified(4, QLatin1Char('0')));
    return {};
}

// at() throws for a number outside the table, so a bad cast does not read past its end.
QString actionWord(Action action) { return QString::fromLatin1(kActions.at(static_cast<std::size_t>(action)).word); }

// The match is exact, case included; any other word gives nullopt, which leaves the decision to
// the caller.
std::optional<Action> actionFromWord(const QString& word)
{
    for (const ActionRow& row : kActions)
        if (word == QLatin1String(row.word)) return row.action;
    return std::nullopt;
}

QString outcomeWord(Outcome outcome)
{
    return QString::fromLatin1(kOutcomes.at(static_cast<std::size_t>(outcome)).word);
}

QString outcomeText(Outcome outcome)
{
    // The switch has no default, so a compiler can warn when a new outcome has no text. The empty
    // return below is for a number outside the enum.
    switch (outcome) {
    case Outcome::Pass: return QCoreApplication::translate("Records", "合格");
    case Outcome::Fail: return QCoreApplication::translate("Records", "不合格");
    case Outcome::Cancelled: return QCoreApplication::translate("Records", "已取消");
    case Outcome::Unverified: return QCoreApplication::translate("Records", "未校验");
    }
    return {};
}

std::optional<Outcome> outcomeFromWord(const QString& word)
{
    for (const OutcomeRow& row : kOutcomes)
        if (word == QLatin1String(row.word)) return row.outcome;
    return std::nullopt;
}

// The index is not checked, so the value must be one of the enum's own.
QString failureWord(Failure failure) { return QLatin1String(kFailures[std::size_t(failure)].word); }

std::optional<Failure> failureFromWord(const QString& word)
{
    for (const FailureRow& row : kFailures)
        if (word == QLatin1String(row.word)) return row.failure;
    return std::nullopt;
}

QString failureText(Failure failure)
{
    return QCoreApplication::translate("Records", kFailures[std::size_t(failure)].text);
}

QString commandWord(Command command) { return QLatin1String(kCommands[std::size_t(command)].word); }

// Gives one text for each stored difference, in the stored order, so the count stays that of the
// record.
QStringList differenceTexts(const Record& r)
{
    QStringList out;
    for (const QJsonValue& v : r.differences) {
        const QJsonObject d = v.toObject();
        const auto param = paramOfKey(d.value(QLatin1String("field")).toString());
        // Without a failure code, or with a key the limits table lacks, the values cannot be
        // worded here, so the stored text is used; it is empty if the entry has none.
        if (!r.failure || !param) {
            out << d.value(QLatin1String("text")).toString();
            continue;
        }
        // The record holds values in the units shown, while differenceText() is given whole scaled
        // numbers. Rounding matters: at a scale of 100, 0.29 multiplies to just under 29, and
        // cutting the fraction off would give 28.
        const auto wire = [&](const char* key) {
            return std::llround(d.value(QLatin1String(key)).toDouble() * limitOf(*param).scale);
        };
        out << differenceText({d.value(QLatin1String("project")).toInt(), d.value(QLatin1String("segment")).toInt(),
                               *param, wire("file"), wire("controller")});
    }
    return out;
}

// The parts come in a fixed order: failure, stopping place, states, differences, then the command
// counts. The counts are added for every record with codes, so such a text is not empty even for a
// plain pass.
QString recordText(const Record& r)
{
    if (!r.failure) return r.message;
    QStringList parts;
    // None is left out, so that a pass does not open with the word for "no failure".
    if (*r.failure != Failure::None) parts << failureText(*r.failure);
    if (!r.stopped.isEmpty()) {
        const int segment = r.stopped.value(QLatin1String("segment")).toInt();
        // Both texts go in by one arg() call, so a stored word that holds something like %1 is not
        // taken for a place to fill.
        parts << QCoreApplication::translate("Records", "停在 %1：%2")
                     .arg(where(r.stopped.value(QLatin1String("project")).toInt(), segment),
                          commandText(r.stopped.value(QLatin1String("command")).toString(), segment));
    }
    // The projects by state, in the order of the states: "已保存：1, 2；停在：3".
    QStringList states;
    // The rows are the outer loop, which groups the projects by state. Projects 1 saved, 3 stopped
    // and 2 saved give "停在：3；已保存：1, 2": stopped stands before saved in kStates, and within a state
    // the record's order is kept.
    for (const StateRow& row : kStates) {
        QStringList projects;
        for (const QJsonValue& v : r.states) {
            const QJsonObject o = v.toObject();
            if (o.value(QLatin1String("state")).toString() == QLatin1String(row.word))
                projects << QString::number(o.value(QLatin1String("project")).toInt());
        }
        if (!projects.isEmpty())
            states << QCoreApplication::translate("Records", "%1：%2")
                          .arg(QCoreApplication::translate("Records", row.text), projects.join(QLatin1String(", ")));
    }
    if (!states.isEmpty()) parts << states.join(QCoreApplication::translate("Records", "；"));
    parts << differenceTexts(r);
    parts << QCoreApplication::translate("Records", "%1 条命令，重发 %2 次").arg(r.commands).arg(r.retries);
    return parts.join(QCoreApplication::translate("Records", "；"));
}

QString timeText(const QDateTime& time)
{
    if (!time.isValid()) return {};
    // The change to UTC gives every text the same ending, Z, without which texts from different
    // zones would not sort by time.
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QDateTime timeFromText(const QString& text)
{
    // An offset in the text is honoured and then converted: 02:20 at +08:00 becomes 18:20 UTC of
    // the day before. A text with no zone is taken as this machine's local time.
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    return time.isValid() ? time.toUTC() : QDateTime();
}

QString localTimeText(const QDateTime& time)
{
    if (!time.isValid()) return {};
    // As an offset from UTC, so that the text carries it.
    const QDateTime local = time.toLocalTime();
    // Qt writes no offset for a plain local time. The offset is the one in force at that instant,
    // not today's, which matters where clocks change for summer.
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

// Each column gives one entry. QJsonObject sorts its keys, so the order of columns() does not show
// in the output.
QJsonObject recordToJson(const Record& r)
{
    QJsonObject o;
    for (const Column& c : columns()) o.insert(QLatin1String(c.jsonKey), jsonValue(c, r));
    return o;
}

// A single U+FEFF, which becomes the mark's three bytes once encoded as UTF-8. It belongs once at
// the very start of a file, before csvHeader().
QString csvByteOrderMark() { return QString(QChar(QChar::ByteOrderMark)); }

QString csvHeader()
{
    // Columns without a CSV header are skipped here and in recordToCsv() by the same test. The two
    // must stay alike, or the values would shift under the wrong headers.
    QStringList headers;
    for (const Column& c : columns())
        if (c.csvHeader) headers << QLatin1String(c.csvHeader);
    return csvLine(headers);
}

QString recordToCsv(const Record& r)
{
    // The message column is recognised by its address, so messageColumn() has to refer to the
    // element within columns() and not to a copy. Its field holds recordText() in place of the
    // stored prose, which is empty for records with codes.
    QStringList fields;
    // What happened, in the reader's language: the record's codes worded.
    for (const Column& c : columns())
        if (c.csvHeader) fields << (&c == &messageColumn() ? recordText(r) : csvText(c, r));
    return csvLine(fields);
}

}  // namespace stepper::records
