#include "records/figures.h"

#include <QTimeZone>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QStringList>
#include <algorithm>
#include <map>
#include <tuple>

#include "model/project.h"
#include "model/project_file.h"
#include "protocol/frame.h"
#include "protocol/reception.h"
#include "records/columns.h"
#include "records/record_store.h"

namespace stepper::records {

namespace {

constexpr int kMinutesPerHour = 60;
constexpr int kMinutesPerDay = 24 * kMinutesPerHour;
constexpr int kSecondsPerMinute = 60;
constexpr int kSecondsPerHour = 3600;
// Units are counted per quarter hour in the database and gathered into local
// hours here: every zone's offset from UTC is a whole number of quarter
// hours, so each quarter lies in one local hour.
constexpr int kSlotSeconds = 900;

// The line's pace: 9600 baud, 8N1, ten bits a byte.
constexpr double kBaud = 9600;
constexpr double kBitsPerByte = 10;

// How the two stores say what the figures' queries need; the rest of each
// query is the same text on both.
struct Dialect {
    Store store;
    const char* time;   // a bound time text as the start column compares with it
    // A time column's seconds since 1970, with its fraction: %1 the column.
    // SQLite's julianday() counts days from noon of 4714 BC, in which
    // 1970-01-01 00:00 UTC is day 2440587.5.
    const char* epoch;
    const char* slot;   // the quarter hour a time column falls in, as a whole number: %1 the column, %2 the quarter's seconds
};
const Dialect kFile{Store::File, "?", "((julianday(%1) - 2440587.5) * 86400.0)",
                    "(CAST(strftime('%s', %1) AS INTEGER) / %2)"};
const Dialect kServer{Store::Server, "CAST(? AS timestamptz)", "CAST(EXTRACT(EPOCH FROM %1) AS double precision)",
                      "CAST(floor(EXTRACT(EPOCH FROM %1) / %2) AS bigint)"};

QString quoted(const QString& word) { return QLatin1Char('\'') + word + QLatin1Char('\''); }

QString epochOf(const Dialect& d, const char* column) { return QString::fromLatin1(d.epoch).arg(QLatin1String(column)); }

// Which filters a WHERE takes: the channels' waits are found among all
// units of the period and station, then kept for the operator and file.
enum class Filters { All, PeriodAndStation, OperatorAndFile };

// What a unit the filter takes meets ("a AND b"; empty: anything), its
// values appended to values.
QString unitsTerms(const FigureFilter& f, const Dialect& d, Filters which, QVariantList& values)
{
    QStringList terms;
    if (which != Filters::OperatorAndFile) {
        terms << QStringLiteral("action IN (%1, %2)").arg(quoted(actionWord(Action::Station)), quoted(actionWord(Action::Rework)));
        if (f.since.isValid()) {
            terms << QLatin1String("started_at >= ") + QLatin1String(d.time);
            values << timeText(f.since);
        }
        if (f.until.isValid()) {
            terms << QLatin1String("started_at < ") + QLatin1String(d.time);
            values << timeText(f.until);
        }
        if (!f.station.isEmpty()) {
            terms << QStringLiteral("station = ?");
            values << f.station;
        }
    }
    if (which != Filters::PeriodAndStation) {
        if (!f.operatorName.isEmpty()) {
            terms << QStringLiteral("operator = ?");
            values << f.operatorName;
        }
        if (!f.fileName.isEmpty()) {
            terms << QStringLiteral("file_name = ?");
            values << f.fileName;
        }
    }
    return terms.join(QLatin1String(" AND "));
}

// The WHERE of such terms.
QString whereOf(const QString& terms) { return terms.isEmpty() ? QString() : QLatin1String(" WHERE ") + terms; }

// No figures, only why not.
Figures failedWith(const QString& error)
{
    Figures none;
    none.error = error;
    return none;
}

// The pieces of the figures' one query, each row saying which it is of.
enum class Piece { Whole, Failure, Quarter, Channel, Station, Operator, File };

// 1 for a row whose outcome is that one, else 0, summed.
QString countOf(Outcome outcome)
{
    return QStringLiteral("sum(CASE WHEN outcome = %1 THEN 1 ELSE 0 END)").arg(quoted(outcomeWord(outcome)));
}

// Hours between two instants given in seconds; 0 when they are none apart.
double hoursBetween(double fromSeconds, double toSeconds)
{
    return toSeconds > fromSeconds ? (toSeconds - fromSeconds) / kSecondsPerHour : 0;
}

double perHour(qint64 units, double hours) { return hours > 0 ? units / hours : 0; }

// The start of the local hour an instant falls in.
QDateTime localHourOf(const QDateTime& instant)
{
    const QDateTime local = instant.toLocalTime();
    const QTime t = local.time();
    return instant.addSecs(-(t.minute() * kSecondsPerMinute + t.second())).addMSecs(-t.msec()).toUTC();
}

QString minutesText(int minutes)
{
    return QStringLiteral("%1:%2")
        .arg(minutes / kMinutesPerHour, 2, 10, QLatin1Char('0'))
        .arg(minutes % kMinutesPerHour, 2, 10, QLatin1Char('0'));
}

}  // namespace

double writeAndVerifySeconds(const std::vector<Project>& projects)
{
    // Each command's frame and its echo, then each project's read: its
    // frame and the reply that carries the project.
    double bytes = 0;
    for (const Project& p : projects)
        bytes += double(writeSteps(p, Bounds::Wire).size()) * (2 * kFrameSize) + kFrameSize + kReadBackReplySize;
    return bytes * kBitsPerByte / kBaud;
}

Figures RecordStore::figures(const FigureFilter& filter) const
{
    Figures fig;
    const QString connection = queryConnection(&fig.error);
    if (connection.isEmpty()) return fig;
    const Dialect& d = shared_ ? kServer : kFile;
    const QString table = tableName(d.store);
    const QString pass = quoted(outcomeWord(Outcome::Pass));

    // One pass over the records: the units of the period and station, the
    // columns the figures need, kept once (MATERIALIZED) for every piece
    // below; those of the operator and file are marked counted. A record's
    // row is read once, whatever the pieces: its content makes it wide.
    // The marks' values come first: they are bound before the WHERE's.
    QVariantList values, whereValues;
    const QString operatorAndFile = unitsTerms(filter, d, Filters::OperatorAndFile, values);
    const QString where = whereOf(unitsTerms(filter, d, Filters::PeriodAndStation, whereValues));
    values << whereValues;
    const QString counted = operatorAndFile.isEmpty() ? QStringLiteral("1") : QStringLiteral("CASE WHEN %1 THEN 1 ELSE 0 END").arg(operatorAndFile);
    // A file of before has no failure kinds.
    const QString failure = absent_.contains(QLatin1String(failureColumn().name)) ? QStringLiteral("''") : QStringLiteral("failure");
    QString sql =
        QStringLiteral("WITH units AS MATERIALIZED (SELECT station, port, operator, outcome, %1 AS failure, file_sha256,"
                       " COALESCE(NULLIF(serial, ''), id) AS unit_serial, started_at, ended_at, id, %2 AS s, %3 AS e,"
                       " %4 AS slot, %5 AS counted FROM %6%7),")
            .arg(failure, epochOf(d, "started_at"), epochOf(d, "ended_at"),
                 QString::fromLatin1(d.slot).arg(QStringLiteral("started_at")).arg(kSlotSeconds), counted, table, where);
    // A serial's first and last unit; the gap before each unit on its channel.
    sql += QStringLiteral(
        " ranked AS (SELECT outcome, s, e,"
        " row_number() OVER (PARTITION BY unit_serial ORDER BY started_at, ended_at, id) AS first_unit,"
        " row_number() OVER (PARTITION BY unit_serial ORDER BY started_at DESC, ended_at DESC, id DESC) AS last_unit"
        " FROM units WHERE counted = 1),"
        " gaps AS (SELECT station, port, counted, s, e,"
        " s - lag(e) OVER (PARTITION BY station, port ORDER BY started_at, ended_at, id) AS gap FROM units)");
    // Each piece a row or rows of the same columns: which piece, two keys, and numbers.
    constexpr int kNumbers = 10;
    const auto piece = [](Piece p, const QString& keys, QStringList numbers, const QString& rest) {
        while (numbers.size() < kNumbers) numbers << QStringLiteral("NULL");
        return QStringLiteral(" SELECT %1, %2, %3 %4").arg(int(p)).arg(keys, numbers.join(QLatin1String(", ")), rest);
    };
    const QString passes = countOf(Outcome::Pass);
    const QStringList pieces{
        piece(Piece::Whole, QStringLiteral("NULL, NULL"),
             {QStringLiteral("count(*)"), passes, countOf(Outcome::Fail), countOf(Outcome::Cancelled),
              countOf(Outcome::Unverified), QStringLiteral("sum(CASE WHEN first_unit = 1 THEN 1 ELSE 0 END)"),
              QStringLiteral("sum(CASE WHEN first_unit = 1 AND outcome = %1 THEN 1 ELSE 0 END)").arg(pass),
              QStringLiteral("sum(CASE WHEN last_unit = 1 AND outcome = %1 THEN 1 ELSE 0 END)").arg(pass),
              QStringLiteral("min(s)"), QStringLiteral("max(e)")},
             QStringLiteral("FROM ranked")),
        piece(Piece::Failure, QStringLiteral("failure, NULL"), {QStringLiteral("count(*)")},
             QStringLiteral("FROM units WHERE counted = 1 AND failure NOT IN ('', %1) GROUP BY failure")
                 .arg(quoted(failureWord(Failure::None)))),
        piece(Piece::Quarter, QStringLiteral("NULL, NULL"),
             {QStringLiteral("slot"), passes, countOf(Outcome::Fail), QStringLiteral("count(*)")},
             QStringLiteral("FROM units WHERE counted = 1 GROUP BY slot")),
        piece(Piece::Channel, QStringLiteral("station, port"),
             {QStringLiteral("count(*)"), QStringLiteral("sum(e - s)"),
              QStringLiteral("sum(CASE WHEN gap > %1 THEN 0 WHEN gap > 0 THEN gap ELSE 0 END)").arg(kIdleGapSeconds),
              QStringLiteral("sum(CASE WHEN gap > %1 THEN gap ELSE 0 END)").arg(kIdleGapSeconds), QStringLiteral("min(s)"),
              QStringLiteral("max(e)")},
             QStringLiteral("FROM gaps WHERE counted = 1 GROUP BY station, port")),
        piece(Piece::Station, QStringLiteral("station, NULL"),
             {QStringLiteral("count(*)"), passes, QStringLiteral("min(s)"), QStringLiteral("max(e)")},
             QStringLiteral("FROM units WHERE counted = 1 GROUP BY station")),
        piece(Piece::Operator, QStringLiteral("operator, NULL"),
             {QStringLiteral("count(*)"), passes, QStringLiteral("min(s)"), QStringLiteral("max(e)")},
             QStringLiteral("FROM units WHERE counted = 1 GROUP BY operator")),
        piece(Piece::File, QStringLiteral("file_sha256, NULL"), {QStringLiteral("count(*)")},
             QStringLiteral("FROM units WHERE counted = 1 GROUP BY file_sha256")),
    };
    sql += pieces.join(QLatin1String(" UNION ALL"));

    std::map<QDateTime, Figures::Hour> hours;
    std::vector<std::pair<QString, qint64>> files;  // each file's SHA-256 and its units
    fig.error = readRows(connection, sql, values, [&](const QSqlQuery& q) {
        const auto n = [&](int i) { return q.value(3 + i).toLongLong(); };
        const auto x = [&](int i) { return q.value(3 + i).toDouble(); };
        const QString key = q.value(1).toString(), second = q.value(2).toString();
        switch (Piece(q.value(0).toInt())) {
        case Piece::Whole:
            fig.units = n(0);
            fig.passed = n(1);
            fig.failed = n(2);
            fig.cancelled = n(3);
            fig.unverified = n(4);
            fig.serials = n(5);
            fig.firstPassSerials = n(6);
            fig.finalPassSerials = n(7);
            fig.unitsPerHour = perHour(fig.units, hoursBetween(x(8), x(9)));
            break;
        case Piece::Failure:
            if (const auto f = failureFromWord(key)) fig.failures.push_back({*f, n(0)});
            break;
        case Piece::Quarter: {
            const QDateTime start = localHourOf(QDateTime::fromSecsSinceEpoch(n(0) * kSlotSeconds, QTimeZone::utc()));
            Figures::Hour& h = hours[start];
            h.start = start;
            h.passed += n(1);
            h.failed += n(2);
            h.other += n(3) - n(1) - n(2);
            break;
        }
        case Piece::Channel: {
            Figures::Channel c;
            c.station = key;
            c.port = second;
            c.units = n(0);
            c.machineSeconds = x(1);
            c.waitingSeconds = x(2);
            c.idleSeconds = x(3);
            c.unitsPerHour = perHour(c.units, hoursBetween(x(4), x(5)));
            fig.channels.push_back(c);
            break;
        }
        case Piece::Station:
        case Piece::Operator:
            (Piece(q.value(0).toInt()) == Piece::Station ? fig.stations : fig.operators)
                .push_back({key, n(0), n(1), perHour(n(0), hoursBetween(x(2), x(3)))});
            break;
        case Piece::File: files.emplace_back(key, n(0)); break;
        }
    });
    if (!fig.error.isEmpty()) return failedWith(fig.error);

    // The Pareto, most first; the rest by name.
    std::stable_sort(fig.failures.begin(), fig.failures.end(), [](const auto& a, const auto& b) {
        return a.units != b.units ? a.units > b.units : a.failure < b.failure;
    });
    std::sort(fig.channels.begin(), fig.channels.end(), [](const auto& a, const auto& b) {
        return std::tie(a.station, a.port) < std::tie(b.station, b.port);
    });
    for (auto* groups : {&fig.stations, &fig.operators})
        std::sort(groups->begin(), groups->end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    // Every local hour from the first unit's to the last's.
    if (!hours.empty()) {
        const QDateTime last = hours.rbegin()->first;
        for (QDateTime t = hours.begin()->first; t <= last; t = localHourOf(t.addSecs(kSecondsPerHour + kSlotSeconds))) {
            const auto it = hours.find(t);
            Figures::Hour h;
            h.start = t;
            fig.hours.push_back(it == hours.end() ? h : it->second);
        }
    }

    // The cycle floor: each file's wire time, from the content one of its
    // units of the period read back, weighed by the units that wrote it.
    double seconds = 0;
    qint64 known = 0;
    for (const auto& [sha, units] : files) {
        QVariantList those;
        const QString one = whereOf(unitsTerms(filter, d, Filters::All, those) +
                                    QStringLiteral(" AND file_sha256 = ? AND content IS NOT NULL AND length(content) > 0"));
        those << sha;
        QByteArray content;
        fig.error = readRows(connection, QStringLiteral("SELECT content FROM %1%2 LIMIT 1").arg(table, one), those,
                             [&](const QSqlQuery& q) { content = q.value(0).toByteArray(); });
        if (!fig.error.isEmpty()) return failedWith(fig.error);
        const auto read = projectsFromJson(content);
        if (const FileProjects* p = std::get_if<FileProjects>(&read)) {
            seconds += writeAndVerifySeconds(p->projects) * double(units);
            known += units;
        }
    }
    if (known > 0) fig.cycleFloorSeconds = seconds / double(known);
    return fig;
}

std::optional<ShiftPattern> ShiftPattern::parse(const QString& text, QString* error)
{
    static const QRegularExpression shape(QStringLiteral("^(\\d{1,2}):(\\d{2})-(\\d{1,2}):(\\d{2})$"));
    ShiftPattern pattern;
    const QStringList shifts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    const auto refuse = [&](const QString& why) {
        if (error) *error = why;
        return std::nullopt;
    };
    if (shifts.isEmpty()) return refuse(QCoreApplication::translate("Figures", "没有班次：班次写作 08:00-16:00，多个班次以逗号分隔"));
    for (const QString& given : shifts) {
        const QString shift = given.trimmed();
        const QRegularExpressionMatch m = shape.match(shift);
        const auto minutes = [&](int at) {
            const int h = m.captured(at).toInt(), min = m.captured(at + 1).toInt();
            return h * kMinutesPerHour + min;
        };
        const bool inDay = m.hasMatch() && m.captured(2).toInt() < kMinutesPerHour && m.captured(4).toInt() < kMinutesPerHour;
        const int start = inDay ? minutes(1) : -1;
        int end = inDay ? minutes(3) : -1;
        if (!inDay || start >= kMinutesPerDay || end > kMinutesPerDay)
            return refuse(QCoreApplication::translate("Figures", "班次“%1”不是 时:分-时:分 的形式（如 08:00-16:00、22:00-06:00）").arg(shift));
        if (end == 0) end = kMinutesPerDay;
        if (start == end)
            return refuse(QCoreApplication::translate("Figures", "班次“%1”的开始与结束相同").arg(shift));
        pattern.minutes_.emplace_back(start, end);
    }
    // No two shifts share a minute of the day.
    std::vector<int> taken(kMinutesPerDay, -1);
    for (std::size_t i = 0; i < pattern.minutes_.size(); ++i) {
        const auto [start, end] = pattern.minutes_[i];
        const int length = end > start ? end - start : kMinutesPerDay - start + end;
        for (int k = 0; k < length; ++k) {
            int& at = taken[std::size_t((start + k) % kMinutesPerDay)];
            if (at >= 0)
                return refuse(QCoreApplication::translate("Figures", "班次“%1”与“%2”重叠")
                                  .arg(shifts[at].trimmed(), shifts[int(i)].trimmed()));
            at = int(i);
        }
    }
    if (error) error->clear();
    return pattern;
}

QString ShiftPattern::text() const
{
    QStringList out;
    for (const auto& [start, end] : minutes_) out << minutesText(start) + QLatin1Char('-') + minutesText(end);
    return out.join(QLatin1Char(','));
}

int ShiftPattern::count() const { return int(minutes_.size()); }

namespace {

// One shift on one day: its index in the pattern and its instants.
struct Run {
    int shift;
    QDateTime since, until;
};

QDateTime localAt(const QDate& day, int minutes)
{
    return QDateTime(day.addDays(minutes / kMinutesPerDay), QTime(0, 0).addSecs((minutes % kMinutesPerDay) * kSecondsPerMinute));
}

// The shifts that began on the days from `from` to `to`, earliest first.
std::vector<Run> runsBetween(const std::vector<std::pair<int, int>>& minutes, const QDate& from, const QDate& to)
{
    std::vector<Run> runs;
    for (QDate day = from; day <= to; day = day.addDays(1)) {
        for (std::size_t i = 0; i < minutes.size(); ++i) {
            const auto [start, end] = minutes[i];
            runs.push_back({int(i), localAt(day, start).toUTC(), localAt(day, end > start ? end : end + kMinutesPerDay).toUTC()});
        }
    }
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.since < b.since; });
    return runs;
}

// The run that holds the instant, else the last that ended before it; its
// place in runs, -1 when there is none.
int runAt(const std::vector<Run>& runs, const QDateTime& time)
{
    int last = -1;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (runs[i].since <= time && time < runs[i].until) return int(i);
        if (runs[i].until <= time) last = int(i);
    }
    return last;
}

}  // namespace

int ShiftPattern::shiftAt(const QDateTime& time) const
{
    if (minutes_.empty()) return -1;
    const QDate day = time.toLocalTime().date();
    const std::vector<Run> runs = runsBetween(minutes_, day.addDays(-1), day);
    for (const Run& r : runs)
        if (r.since <= time && time < r.until) return r.shift;
    return -1;
}

std::pair<QDateTime, QDateTime> ShiftPattern::period(const QDateTime& time, int back) const
{
    if (minutes_.empty()) return {};
    back = std::max(back, 0);
    const QDate day = time.toLocalTime().date();
    const std::vector<Run> runs = runsBetween(minutes_, day.addDays(-(back / count() + 2)), day);
    const int at = runAt(runs, time);
    if (at - back < 0) return {};
    const Run& r = runs[std::size_t(at - back)];
    return {r.since, r.until};
}

}  // namespace stepper::records
