#pragma once
// Who is at the machine in this run of the program: the operator named in
// the records of what the windows write and restore. Asked for once, at the
// first restore from the records window, offered the login name, and kept
// for the rest of the run; not written to the settings, so that the next
// person at the machine is asked again.
#include <QObject>
#include <QString>

namespace stepper::ui {

class SessionOperator : public QObject {
    Q_OBJECT
public:
    static SessionOperator& instance();

    // The name given; empty until one is.
    QString name() const { return name_; }
    void setName(const QString& name);

signals:
    void changed(const QString& name);

private:
    QString name_;
};

}  // namespace stepper::ui
