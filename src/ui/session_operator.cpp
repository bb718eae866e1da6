/*
 * Compares names after trimming, so listeners hear changed() only when the operator held really
 * becomes another one.
 */
#include "ui/session_operator.h"

namespace stepper::ui {

SessionOperator& SessionOperator::instance() {
    static SessionOperator one;
    return one;
}

void SessionOperator::setName(const QString& name) {
    const QString given = name.trimmed();
    if (given == name_) return;
    name_ = given;
    emit changed(name_);
}

}  // namespace stepper::ui
