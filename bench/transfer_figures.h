#pragma once
// Whole-project transfers through Session and Transfer, with no window,
// against stepper-sim --paced 1: writing a 15-segment project, backing up
// all 15 projects, and the same write to eight controllers at once, each on
// its own simulator, all in this one event loop.
#include <QString>
#include <QStringList>

#include <vector>

namespace bench {

// Where one command's time goes, from this process's side of the line.
struct CommandParts {
    std::vector<double> sentToFirstByte;    // Session::frameSent to the first reply byte received
    std::vector<double> firstToLastByte;    // the reply arriving
    std::vector<double> lastByteToEnded;    // recognising it (commandEnded)
    std::vector<double> endedToNextSent;    // Transfer sending the next command
    std::vector<double> sentToSimRx;        // frameSent to the simulator's "rx" line read from its pipe
    std::vector<double> perCommand;         // frameSent to the next frameSent (or to the end)
    int commands = 0;
    // Commands that ended before their whole reply was in (an echo taken on
    // its first bytes after the line went quiet), and commands whose first
    // byte came before their own frame could have been through the line (the
    // rest of the reply before them, arriving after the next frame went out).
    int endedShort = 0;
    int earlyBytes = 0;
};

// CPU used over a set of runs, as a percentage of one core.
struct CpuShare {
    double benchPercent = 0;  // this process
    double simsPercent = 0;   // the simulators together
};

// A verified write through a USB adapter's latency timer (stepper-sim
// --latency): each reply held that long after its last byte.
struct AdapterWrite {
    int latencyMs = 0;
    std::vector<double> writeMs;  // per run
};

struct TransferFigures {
    int commandsPerWrite = 0;  // frames of the 15-segment project
    std::vector<double> writeMs;    // one controller, per run
    std::vector<double> backupMs;   // 15 read-backs, per run
    std::vector<double> eightMs;    // eight controllers at once: start to the last done, per run
    std::vector<double> eightEachMs;  // each of the eight, every run
    CommandParts writeParts, backupParts, eightParts;
    // Transfer::write() called to its first frame, and last command ended to finished().
    std::vector<double> startToFirstSent, lastEndedToFinished;
    CpuShare writeCpu, backupCpu, eightCpu;
    // Reply time-outs of kTimeoutProbeMs on a silent line: send to commandEnded.
    std::vector<double> timeoutMs;
    // The one write again through an adapter left at its default latency
    // and one set low.
    static constexpr int kAdapterLatenciesMs[] = {16, 1};
    std::vector<AdapterWrite> adapterWrites;
    static constexpr int kTimeoutProbeMs = 60;
    int retries = 0;        // commands sent again, all runs together
    QStringList failures;   // transfers that did not end Done, and broken checks
};

// `runs` rounds of: one write (verified: 111 commands and the read-back),
// one backup, eight writes at once; then `runs` time-outs on a silent line;
// then `runs` writes through each adapter latency; one unrecorded round of
// writes first. The simulators are started here.
TransferFigures measureTransfers(const QString& simPath, int runs);

}  // namespace bench
