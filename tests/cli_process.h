#pragma once
// stepper-cli as a child process, for end-to-end tests: one run, or several
// at once. A run is waited for in the event loop, so that the simulators'
// logs are read meanwhile and never fill their pipes.
// Also a controller made to hold projects, through the program itself.
#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "model/limits.h"
#include "model/project_file.h"
#include "sample_project.h"
#include "sim.h"

namespace harness {

struct Cli {
    bool exited = false;  // on its own, with an exit status (not killed, not timed out)
    int exitCode = -1;
    QByteArray out, err;
    QString errText() const { return QString::fromUtf8(err); }
};

struct Call {
    Call(QStringList a = {}, QByteArray in = {}, QString dir = {}, QString outFile = {}, std::function<void()> child = {})
        : args(std::move(a)), input(std::move(in)), folder(std::move(dir)), outputFile(std::move(outFile)),
          inChild(std::move(child)) {}
    QStringList args;
    QByteArray input;               // standard input, closed after it
    QString folder;                 // the working folder
    QString outputFile;             // standard output into this file
    std::function<void()> inChild;  // in the child, just before the program starts
    std::optional<QProcessEnvironment> environment;  // the program's, when not the test's
};

// The same call with its own environment.
inline Call withEnvironment(Call call, const QProcessEnvironment& environment) {
    call.environment = environment;
    return call;
}

// The test's environment in one locale: LC_ALL set to it, or no locale
// variable at all when it is empty.
inline QProcessEnvironment inLocale(const QByteArray& locale) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LC_MESSAGES", "LANG", "LANGUAGE"}) env.remove(QLatin1String(name));
    if (!locale.isEmpty()) env.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(locale));
    return env;
}

inline QString cliPath() {
    const QByteArray path = qgetenv("STEPPER_CLI");
    return path.isEmpty() ? QStringLiteral("stepper-cli") : QString::fromLocal8Bit(path);
}

// Started, its input written and closed; null when it could not start.
inline std::unique_ptr<QProcess> startCli(const Call& call) {
    auto p = std::make_unique<QProcess>();
    if (!call.folder.isEmpty()) p->setWorkingDirectory(call.folder);
    if (!call.outputFile.isEmpty()) p->setStandardOutputFile(call.outputFile);
    if (call.inChild) p->setChildProcessModifier(call.inChild);
    if (call.environment) p->setProcessEnvironment(*call.environment);
    p->start(cliPath(), call.args);
    if (!p->waitForStarted()) return nullptr;
    p->write(call.input);
    p->closeWriteChannel();
    return p;
}

// Waits for the run to end; one that has not ended within `ms` is killed
// and reported as not exited.
inline Cli finishCli(QProcess* p, int ms = 60000) {
    Cli r;
    if (!p) return r;
    if (!Sim::waitFor([p] { return p->state() == QProcess::NotRunning; }, ms)) {
        p->kill();
        p->waitForFinished();
        return r;
    }
    r.exited = p->exitStatus() == QProcess::NormalExit;
    r.exitCode = r.exited ? p->exitCode() : -1;
    r.out = p->readAllStandardOutput();
    r.err = p->readAllStandardError();
    return r;
}

inline Cli runCli(const Call& call) { return finishCli(startCli(call).get()); }
inline Cli runCli(const QStringList& args) { return runCli(Call(args)); }

// Runs that do not depend on each other, started a batch at a time, each
// batch whole before any of it is waited for; the results in the order of
// the calls.
inline std::vector<Cli> runAtOnce(const std::vector<Call>& calls) {
    constexpr std::size_t kBatch = 16;  // a few file descriptors each
    std::vector<Cli> out;
    for (std::size_t from = 0; from < calls.size(); from += kBatch) {
        std::vector<std::unique_ptr<QProcess>> running;
        for (std::size_t i = from; i < std::min(calls.size(), from + kBatch); ++i) running.push_back(startCli(calls[i]));
        for (auto& p : running) out.push_back(finishCli(p.get()));
    }
    return out;
}

// Makes the controller hold a project in each of `numbers`, written by a
// restore that is not read back. A controller that holds every project is
// restored without clears, each of which keeps the line quiet for 1.5 s.
inline bool holdProjects(Sim& sim, const QString& folder, const std::vector<int>& numbers) {
    std::vector<stepper::Project> projects;
    for (int n : numbers) projects.push_back(sampleProject(n, 1 + n % 4));
    const QString file = folder + QStringLiteral("/held.json");
    if (stepper::writeFileAtomically(file, stepper::backupToJson(projects))) return false;
    const Cli r = runCli({"restore", "--port", sim.device(), file, "--no-verify"});
    if (r.exitCode != 0) qWarning() << r.err;
    return r.exitCode == 0;
}

// Every project number but those.
inline std::vector<int> allProjectsBut(std::initializer_list<int> others) {
    std::vector<int> out;
    const auto numbers = stepper::limitOf(stepper::Param::ProjectNumber);
    for (int n = int(numbers.lo); n <= int(numbers.hi); ++n)
        if (std::find(others.begin(), others.end(), n) == others.end()) out.push_back(n);
    return out;
}

}  // namespace harness
