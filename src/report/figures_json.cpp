/*
 * Turns a period's figures, and the filter they were taken with, into one JSON object.
 * figuresToJson() fills an array for each of the lists it walks itself, leaves the two lists of
 * the same shape to groups(), and then puts the results under fixed keys. Numbers go out
 * unrounded, as the figures give them.
 */
#include "report/figures_json.h"

#include <QJsonArray>
#include <QJsonValue>

namespace stepper::report {

using records::Figures;

namespace {

// A default QJsonValue is JSON null, so an empty filter field reads as null and not as "", which a
// reader could take for a name.
QJsonValue orNull(const QString& text) { return text.isEmpty() ? QJsonValue() : QJsonValue(text); }
// An invalid time is an open end of the period: with only until set, "since" is null and "until"
// holds a time text.
QJsonValue timeOrNull(const QDateTime& time) { return time.isValid() ? QJsonValue(records::timeText(time)) : QJsonValue(); }

// Keeps the order of the list. An empty list gives [], and a group with no name keeps its empty
// string, where the HTML report prints a dash.
QJsonArray groups(const std::vector<Figures::Group>& list) {
    QJsonArray out;
    for (const Figures::Group& g : list)
        out.append(QJsonObject{{QStringLiteral("name"), g.name},
                               {QStringLiteral("units"), g.units},
                               {QStringLiteral("passed"), g.passed},
                               {QStringLiteral("units_per_hour"), g.unitsPerHour}});
    return out;
}

}  // namespace

QJsonObject figuresToJson(const Figures& figures, const records::FigureFilter& filter) {
    QJsonArray failures;
    for (const auto& f : figures.failures)
        failures.append(QJsonObject{{QStringLiteral("failure"), records::failureWord(f.failure)},
                                    {QStringLiteral("units"), f.units}});
    QJsonArray hours;
    for (const auto& h : figures.hours)
        hours.append(QJsonObject{{QStringLiteral("start"), records::timeText(h.start)},
                                 {QStringLiteral("passed"), h.passed},
                                 {QStringLiteral("failed"), h.failed},
                                 {QStringLiteral("other"), h.other}});
    // The seconds are the channel's totals. The HTML report divides machine and waiting time by
    // the units, so 90 seconds over 4 units is 90 here and 22.5 there.
    QJsonArray channels;
    for (const auto& c : figures.channels)
        channels.append(QJsonObject{{QStringLiteral("station"), c.station},
                                    {QStringLiteral("port"), c.port},
                                    {QStringLiteral("units"), c.units},
                                    {QStringLiteral("units_per_hour"), c.unitsPerHour},
                                    {QStringLiteral("machine_seconds"), c.machineSeconds},
                                    {QStringLiteral("waiting_seconds"), c.waitingSeconds},
                                    {QStringLiteral("idle_seconds"), c.idleSeconds}});
    // QJsonObject keeps its keys sorted, so the order written here does not reach the output;
    // readers must go by key.
    return {
        {QStringLiteral("since"), timeOrNull(filter.since)},
        {QStringLiteral("until"), timeOrNull(filter.until)},
        {QStringLiteral("station"), orNull(filter.station)},
        {QStringLiteral("operator"), orNull(filter.operatorName)},
        {QStringLiteral("file_name"), orNull(filter.fileName)},
        {QStringLiteral("units"), figures.units},
        {QStringLiteral("passed"), figures.passed},
        {QStringLiteral("failed"), figures.failed},
        {QStringLiteral("cancelled"), figures.cancelled},
        {QStringLiteral("unverified"), figures.unverified},
        {QStringLiteral("serials"), figures.serials},
        {QStringLiteral("first_pass_serials"), figures.firstPassSerials},
        {QStringLiteral("final_pass_serials"), figures.finalPassSerials},
        {QStringLiteral("first_pass_yield"), figures.firstPassYield()},
        {QStringLiteral("final_yield"), figures.finalYield()},
        {QStringLiteral("units_per_hour"), figures.unitsPerHour},
        {QStringLiteral("cycle_floor_seconds"), figures.cycleFloorSeconds},
        {QStringLiteral("idle_gap_seconds"), records::kIdleGapSeconds},
        {QStringLiteral("failures"), failures},
        {QStringLiteral("hours"), hours},
        {QStringLiteral("channels"), channels},
        {QStringLiteral("stations"), groups(figures.stations)},
        {QStringLiteral("operators"), groups(figures.operators)},
    };
}

}  // namespace stepper::report
