#pragma once
// A period's figures as JSON, for a line's own systems: keys and codes as
// the records store them (failure words, UTC times as timeText() gives),
// never translated.
#include <QJsonObject>

#include "records/figures.h"

namespace stepper::report {

// since, until, station, operator, file_name (the filter; null where it
// does not filter), units, passed, failed, cancelled, unverified, serials,
// first_pass_serials, final_pass_serials, first_pass_yield, final_yield,
// units_per_hour, cycle_floor_seconds, idle_gap_seconds, failures
// [{failure, units}], hours [{start, passed, failed, other}], channels
// [{station, port, units, units_per_hour, machine_seconds, waiting_seconds,
// idle_seconds}], stations and operators [{name, units, passed, units_per_hour}].
QJsonObject figuresToJson(const records::Figures& figures, const records::FigureFilter& filter);

}  // namespace stepper::report
