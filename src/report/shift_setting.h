#pragma once
// The shift pattern a line sets once, in the window's settings
// (QSettings "stepper"/"stepper-setup", key records/shifts), read by the
// window and by stepper-cli alike.
#include <QString>

namespace stepper::report {

// Three shifts of eight hours, until one is set.
inline constexpr const char* kDefaultShiftPattern = "08:00-16:00,16:00-24:00,00:00-08:00";

// The pattern set, else kDefaultShiftPattern.
QString shiftPatternSetting();
// Keeps a pattern (the caller has checked it with ShiftPattern::parse());
// an empty one goes back to the default.
void setShiftPatternSetting(const QString& pattern);

}  // namespace stepper::report
