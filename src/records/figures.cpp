#include "records/figures.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QStringList>
#include <QTimeZone>
#include <algorithm>
#include <map>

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
    const char* epoch;  // a time column's seconds since 1970, with its fraction: %1 the column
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

// The WHERE of the units the filter takes, its values appended to values.
QString unitsWhere(const FigureFilter& f, const Dialect& d, Filters which, QVariantList& values)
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
    return terms.isEmpty() ? QString() : QLatin1String(" WHERE ") + terms.join(QLatin1String(" AND "));
}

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
    const QString started = epochOf(d, "started_at"), ended = epochOf(d, "ended_at");
    const auto run = [&](const QString& sql, const QVariantList& values, const std::function<void(const QSqlQuery&)>& onRow) {
        if (!fig.error.isEmpty()) return;
        fig.error = readRows(connection, sql, values, onRow);
    };

    // The counts, and the serials' first and last units: a unit without a
    // serial number is a serial of its own.
    {
        QVariantList values;
        const QString sql =
            QStringLiteral("SELECT count(*), %1, %2, %3, %4,"
                           " sum(CASE WHEN first_unit = 1 THEN 1 ELSE 0 END),"
                           " sum(CASE WHEN first_unit = 1 AND outcome = %5 THEN 1 ELSE 0 END),"
                           " sum(CASE WHEN last_unit = 1 AND outcome = %5 THEN 1 ELSE 0 END),"
                           " min(s), max(e)"
                           " FROM (SELECT outcome, %6 AS s, %7 AS e,"
                           " row_number() OVER (PARTITION BY unit_serial ORDER BY started_at, ended_at, id) AS first_unit,"
                           " row_number() OVER (PARTITION BY unit_serial ORDER BY started_at DESC, ended_at DESC, id DESC) AS last_unit"
                           " FROM (SELECT outcome, started_at, ended_at, id, COALESCE(NULLIF(serial, ''), id) AS unit_serial FROM %8%9) AS units) AS ranked")
                .arg(countOf(Outcome::Pass), countOf(Outcome::Fail), countOf(Outcome::Cancelled), countOf(Outcome::Unverified),
                     quoted(outcomeWord(Outcome::Pass)), started, ended, table, unitsWhere(filter, d, Filters::All, values));
        run(sql, values, [&](const QSqlQuery& q) {
            fig.units = q.value(0).toLongLong();
            fig.passed = q.value(1).toLongLong();
            fig.failed = q.value(2).toLongLong();
            fig.cancelled = q.value(3).toLongLong();
            fig.unverified = q.value(4).toLongLong();
            fig.serials = q.value(5).toLongLong();
            fig.firstPassSerials = q.value(6).toLongLong();
            fig.finalPassSerials = q.value(7).toLongLong();
            fig.unitsPerHour = perHour(fig.units, hoursBetween(q.value(8).toDouble(), q.value(9).toDouble()));
        });
    }
    if (!fig.error.isEmpty() || fig.units == 0) return fig;

    // The failures by kind, most first; a file of before has no kinds.
    if (!absent_.contains(QLatin1String(failureColumn().name))) {
        QVariantList values;
        QString where = unitsWhere(filter, d, Filters::All, values);
        where += QStringLiteral(" AND failure NOT IN ('', %1)").arg(quoted(failureWord(Failure::None)));
        run(QStringLiteral("SELECT failure, count(*) FROM %1%2 GROUP BY failure").arg(table, where), values,
            [&](const QSqlQuery& q) {
                if (const auto f = failureFromWord(q.value(0).toString()))
                    fig.failures.push_back({*f, q.value(1).toLongLong()});
            });
        std::stable_sort(fig.failures.begin(), fig.failures.end(), [](const auto& a, const auto& b) {
            return a.units != b.units ? a.units > b.units : a.failure < b.failure;
        });
    }

    // The units of each quarter hour, gathered into local hours from the
    // first to the last, the hours between without units too.
    {
        QVariantList values;
        const QString slot = QString::fromLatin1(d.slot).arg(QStringLiteral("started_at")).arg(kSlotSeconds);
        std::map<QDateTime, Figures::Hour> hours;
        run(QStringLiteral("SELECT %1 AS slot, %2, %3, count(*) FROM %4%5 GROUP BY slot")
                .arg(slot, countOf(Outcome::Pass), countOf(Outcome::Fail), table, unitsWhere(filter, d, Filters::All, values)),
            values, [&](const QSqlQuery& q) {
                const QDateTime start = localHourOf(QDateTime::fromSecsSinceEpoch(q.value(0).toLongLong() * kSlotSeconds, Qt::UTC));
                Figures::Hour& h = hours[start];
                h.start = start;
                h.passed += q.value(1).toLongLong();
                h.failed += q.value(2).toLongLong();
                h.other += q.value(3).toLongLong() - q.value(1).toLongLong() - q.value(2).toLongLong();
            });
        if (!hours.empty()) {
            const QDateTime last = hours.rbegin()->first;
            for (QDateTime t = hours.begin()->first; t <= last; t = localHourOf(t.addSecs(kSecondsPerHour + kSlotSeconds))) {
                auto it = hours.find(t);
                Figures::Hour h;
                h.start = t;
                fig.hours.push_back(it == hours.end() ? h : it->second);
            }
        }
    }

    // Each channel: its units' machine time, and the gaps before them, found
    // among all units of the period on the channel whoever was at it.
    {
        QVariantList values;
        const QString inner = unitsWhere(filter, d, Filters::PeriodAndStation, values);
        const QString outer = unitsWhere(filter, d, Filters::OperatorAndFile, values);
        const QString sql =
            QStringLiteral("SELECT station, port, count(*), sum(e - s),"
                           " sum(CASE WHEN gap > %1 THEN 0 WHEN gap > 0 THEN gap ELSE 0 END),"
                           " sum(CASE WHEN gap > %1 THEN gap ELSE 0 END), min(s), max(e)"
                           " FROM (SELECT station, port, operator, file_name, %2 AS s, %3 AS e,"
                           " %2 - lag(%3) OVER (PARTITION BY station, port ORDER BY started_at, ended_at, id) AS gap"
                           " FROM %4%5) AS units%6 GROUP BY station, port ORDER BY station, port")
                .arg(QString::number(kIdleGapSeconds), started, ended, table, inner, outer);
        run(sql, values, [&](const QSqlQuery& q) {
            Figures::Channel c;
            c.station = q.value(0).toString();
            c.port = q.value(1).toString();
            c.units = q.value(2).toLongLong();
            c.machineSeconds = q.value(3).toDouble();
            c.waitingSeconds = q.value(4).toDouble();
            c.idleSeconds = q.value(5).toDouble();
            c.unitsPerHour = perHour(c.units, hoursBetween(q.value(6).toDouble(), q.value(7).toDouble()));
            fig.channels.push_back(c);
        });
    }

    // The stations and the operators.
    for (const auto& [column, groups] : {std::pair<const char*, std::vector<Figures::Group>*>{"station", &fig.stations},
                                         {"operator", &fig.operators}}) {
        QVariantList values;
        run(QStringLiteral("SELECT %1, count(*), %2, min(%3), max(%4) FROM %5%6 GROUP BY %1 ORDER BY %1")
                .arg(QLatin1String(column), countOf(Outcome::Pass), started, ended, table,
                     unitsWhere(filter, d, Filters::All, values)),
            values, [&](const QSqlQuery& q) {
                Figures::Group g;
                g.name = q.value(0).toString();
                g.units = q.value(1).toLongLong();
                g.passed = q.value(2).toLongLong();
                g.unitsPerHour = perHour(g.units, hoursBetween(q.value(3).toDouble(), q.value(4).toDouble()));
                groups->push_back(g);
            });
    }

    // The cycle floor: each file's wire time, from the content one of its
    // units read back, weighed by the units that wrote it.
    {
        QVariantList values;
        std::vector<std::pair<QString, qint64>> files;  // a record that holds the content, and the file's units
        qint64 unknown = 0;
        run(QStringLiteral("SELECT max(CASE WHEN content IS NOT NULL AND length(content) > 0 THEN id END), count(*)"
                           " FROM %1%2 GROUP BY file_sha256")
                .arg(table, unitsWhere(filter, d, Filters::All, values)),
            values, [&](const QSqlQuery& q) {
                if (q.value(0).isNull())
                    unknown += q.value(1).toLongLong();
                else
                    files.emplace_back(q.value(0).toString(), q.value(1).toLongLong());
            });
        double seconds = 0;
        qint64 known = 0;
        for (const auto& [id, units] : files) {
            QByteArray content;
            run(QStringLiteral("SELECT content FROM %1 WHERE id = ?").arg(table), {id},
                [&](const QSqlQuery& q) { content = q.value(0).toByteArray(); });
            const auto read = projectsFromJson(content);
            if (const FileProjects* p = std::get_if<FileProjects>(&read)) {
                seconds += writeAndVerifySeconds(p->projects) * double(units);
                known += units;
            }
        }
        if (known > 0) fig.cycleFloorSeconds = seconds / double(known);
    }
    if (!fig.error.isEmpty()) {
        const QString error = fig.error;
        fig = Figures();
        fig.error = error;
    }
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
    return QDateTime(day.addDays(minutes / kMinutesPerDay), QTime(0, 0).addSecs((minutes % kMinutesPerDay) * kSecondsPerMinute),
                     Qt::LocalTime);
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
