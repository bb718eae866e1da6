#pragma once
// Finding the controller: every candidate port is asked at the same time for
// project 1 (a read-back, which changes nothing on the controller), and the
// ports whose answer is a whole read-back of project 1 are the controllers.
// A port that stays silent is asked once more before it is given up.
// Every port is closed again, whatever it answered.
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "link/wiring.h"

namespace stepper {

class Session;

struct ProbeResult {
    // Unclear: a reply that begins as a controller's read-back but breaks
    // off or names another project.
    enum class Verdict { Controller, Unclear, Busy, NoAnswer, NotController, OpenFailed };
    QString location;
    Verdict verdict = Verdict::NoAnswer;
    QString detail;  // the reason, in the tool's language
};

class Probe : public QObject {
    Q_OBJECT
public:
    static constexpr int kWaitMs = 1000;
    // A port is asked this often before it is said to give no answer.
    static constexpr int kAsks = 2;

    explicit Probe(const Wiring& wiring = Wiring::system(), QObject* parent = nullptr);
    ~Probe() override;

    // The machine's serial ports, as the system lists them.
    static QStringList systemPorts();
    // Asks every location at once; finished() once each has answered or
    // its wait is over.
    void start(const QStringList& locations, int waitMs = kWaitMs);
    bool running() const { return pending_ > 0; }

signals:
    void finished(const std::vector<stepper::ProbeResult>& results);

private:
    void settle(std::size_t index, ProbeResult::Verdict verdict, const QString& detail);

    Wiring wiring_;
    std::vector<std::unique_ptr<Session>> sessions_;
    std::vector<ProbeResult> results_;
    std::vector<int> asked_;
    int pending_ = 0;
};

// "/dev/ttyUSB0：找到控制器" and the like, one line a port.
QString probeLine(const ProbeResult& result);

}  // namespace stepper

Q_DECLARE_METATYPE(std::vector<stepper::ProbeResult>)
