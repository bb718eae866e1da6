#pragma once
// The checks a sending button applies to its fields before anything is sent.
// Only the first failing check counts; its message is the one shown.
#include <QString>

namespace stepper::ui {

class Check {
public:
    // Fails with `message` unless `ok`.
    void require(bool ok, const QString& message) {
        if (!ok && !failed()) message_ = message;
    }
    // Fails with a message naming the field and its range unless the value
    // lies in [lo, hi]. A value that a field can not carry is never wrapped.
    void within(double value, double lo, double hi, const QString& field) {
        require(value >= lo && value <= hi, rangeMessage(field, lo, hi));
    }
    bool failed() const { return !message_.isEmpty(); }
    const QString& message() const { return message_; }

    static QString rangeMessage(const QString& field, double lo, double hi) {
        return QStringLiteral("%1超出范围，请输入%2-%3！")
            .arg(field, QString::number(lo, 'g', 12), QString::number(hi, 'g', 12));
    }

private:
    QString message_;
};

}  // namespace stepper::ui
