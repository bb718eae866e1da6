#pragma once
// One run of stepper-cli: the same transfer on every port named, all at once
// from one event loop, each port reported on its own line. A port that fails
// never stops the others.
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "model/project.h"
#include "session/session.h"
#include "session/transfer.h"
#include "station/recorder.h"

namespace stepper::cli {

struct RunOptions {
    TransferOptions transfer;
    bool json = false;
    bool trace = false;
    bool progress = false;  // a bar on standard error
    bool dataOnStdout = false;  // a file goes to standard output: reports go to standard error
};

class CliRun : public QObject {
    Q_OBJECT
public:
    // Starts `job` on a transfer of every port; done() once all have ended.
    using Job = std::function<void(Transfer&)>;
    // What to do with each port's result once it ended well (files to write).
    using OnResult = std::function<int(const QString& port, const TransferResult&)>;

    CliRun(const QStringList& ports, RunOptions options, QObject* parent = nullptr);
    ~CliRun() override;

    void start(const Job& job, const OnResult& onResult);
    // Each port's transfer, once it has ended, is recorded as `action` by
    // `recorder`, which outlives the run.
    void setRecorder(const Recorder* recorder, records::Action action) {
        recorder_ = recorder;
        action_ = action;
    }
    // Ctrl-C: every transfer stops after its command on the line.
    void cancel();

signals:
    void done(int exitStatus);

private:
    struct Port;
    void onFinished(Port& port, const TransferResult& result);
    void drawProgress();
    void report(const Port& port, const TransferResult& result, int status);

    RunOptions options_;
    std::vector<std::unique_ptr<Port>> ports_;
    OnResult onResult_;
    const Recorder* recorder_ = nullptr;
    records::Action action_ = records::Action::Write;
    int running_ = 0;
    int worst_ = ExitOk;
    bool cancelled_ = false;
};

}  // namespace stepper::cli
