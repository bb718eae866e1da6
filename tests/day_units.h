#pragma once
// A station's units on one day, as the charts, the report and the 统计 view
// are tested with: each a record of station L1, operator wang and p.json,
// `minute` minutes after the day's start, twelve seconds long.
#include <QDateTime>
#include <QTimeZone>

#include "records/record.h"

namespace harness {

// The day's start: 08:00 in Asia/Shanghai, the time zone of those tests.
inline const QDateTime kDayStart(QDate(2026, 12, 15), QTime(0, 0), QTimeZone::utc());

inline stepper::records::Record dayUnit(const QString& serial, const QString& port, int minute,
                                        stepper::records::Outcome outcome,
                                        stepper::records::Failure failure = stepper::records::Failure::None,
                                        stepper::records::Action action = stepper::records::Action::Station) {
    constexpr int kSecondsPerMinute = 60;
    constexpr int kUnitSeconds = 12;
    stepper::records::Record r;
    r.id = stepper::records::newRecordId();
    r.action = action;
    r.station = QStringLiteral("L1");
    r.operatorName = QStringLiteral("wang");
    r.port = port;
    r.serial = serial;
    r.fileName = QStringLiteral("p.json");
    r.outcome = outcome;
    r.failure = failure;
    r.startedAt = kDayStart.addSecs(qint64(minute) * kSecondsPerMinute);
    r.endedAt = r.startedAt.addSecs(kUnitSeconds);
    return r;
}

}  // namespace harness
