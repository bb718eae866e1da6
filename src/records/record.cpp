#include "records/record.h"

#include <QCoreApplication>
#include <QStringList>
#include <QUuid>
#include <array>
#include <vector>

#include "protocol/enum_table.h"
#include "records/columns.h"

namespace stepper::records {

namespace {

struct ActionRow {
    Action action;
    const char* word;
};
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

// One CSV field: guarded against formulas, then quoted where needed.
QString csvField(QString text)
{
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    if (!text.isEmpty() && formulaStarts.contains(text.front())) text.prepend(QLatin1Char('\''));
    if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\n')) ||
        text.contains(QLatin1Char('\r'))) {
        text.replace(QLatin1String("\""), QLatin1String("\"\""));
        text = QLatin1Char('"') + text + QLatin1Char('"');
    }
    return text;
}

QString csvLine(const QStringList& fields)
{
    QStringList out;
    for (const QString& f : fields) out << csvField(f);
    return out.join(QLatin1Char(',')) + QLatin1String("\r\n");
}

}  // namespace

QString newRecordId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QString serialProblem(const QString& trimmedSerial)
{
    if (trimmedSerial.isEmpty()) return QCoreApplication::translate("Records", "序列号为空");
    // Characters as a person counts them: one beyond the basic plane is
    // one, not its two halves; a half alone is no character and prints not.
    std::vector<char32_t> characters;
    for (qsizetype i = 0; i < trimmedSerial.size(); ++i) {
        const QChar c = trimmedSerial.at(i);
        if (c.isHighSurrogate() && i + 1 < trimmedSerial.size() && trimmedSerial.at(i + 1).isLowSurrogate()) {
            characters.push_back(QChar::surrogateToUcs4(c, trimmedSerial.at(i + 1)));
            ++i;
        } else {
            characters.push_back(c.unicode());
        }
    }
    if (characters.size() > std::size_t(kMaxSerialLength))
        return QCoreApplication::translate("Records", "序列号超过 %1 个字符：%2")
            .arg(kMaxSerialLength)
            .arg(characters.size());
    for (const char32_t c : characters)
        if (QChar::isSurrogate(c) || !QChar::isPrint(c))
            return QCoreApplication::translate("Records", "序列号含有不可打印的字符（U+%1）")
                .arg(QString::number(uint(c), 16).toUpper().rightJustified(4, QLatin1Char('0')));
    return {};
}

QString actionWord(Action action) { return QString::fromLatin1(kActions.at(static_cast<std::size_t>(action)).word); }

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

QString timeText(const QDateTime& time)
{
    if (!time.isValid()) return {};
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QDateTime timeFromText(const QString& text)
{
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    return time.isValid() ? time.toUTC() : QDateTime();
}

QString localTimeText(const QDateTime& time)
{
    if (!time.isValid()) return {};
    // As an offset from UTC, so that the text carries it.
    const QDateTime local = time.toLocalTime();
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QJsonObject recordToJson(const Record& r)
{
    QJsonObject o;
    for (const Column& c : columns()) o.insert(QLatin1String(c.jsonKey), jsonValue(c, r));
    return o;
}

QString csvHeader()
{
    QStringList headers;
    for (const Column& c : columns())
        if (c.csvHeader) headers << QLatin1String(c.csvHeader);
    return csvLine(headers);
}

QString recordToCsv(const Record& r)
{
    QStringList fields;
    for (const Column& c : columns())
        if (c.csvHeader) fields << csvText(c, r);
    return csvLine(fields);
}

}  // namespace stepper::records
