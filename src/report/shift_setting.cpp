#include "report/shift_setting.h"

#include <QCoreApplication>
#include <QSettings>

namespace stepper::report {

namespace {

const char* const kShiftsKey = "records/shifts";

// The window's settings: its own, where the program names an organisation
// (the window, a test of its own), else the window's by name (stepper-cli).
QSettings windowSettings() {
    if (!QCoreApplication::organizationName().isEmpty()) return QSettings();
    return QSettings(QStringLiteral("stepper"), QStringLiteral("stepper-setup"));
}

}  // namespace

QString shiftPatternSetting() {
    const QString set = windowSettings().value(QLatin1String(kShiftsKey)).toString();
    return set.isEmpty() ? QLatin1String(kDefaultShiftPattern) : set;
}

void setShiftPatternSetting(const QString& pattern) {
    QSettings settings = windowSettings();
    if (pattern.trimmed().isEmpty())
        settings.remove(QLatin1String(kShiftsKey));
    else
        settings.setValue(QLatin1String(kShiftsKey), pattern.trimmed());
}

}  // namespace stepper::report
