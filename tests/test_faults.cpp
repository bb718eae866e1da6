// Faults a real cable and a real controller produce: slow and broken-up
// replies, noise, lost replies, a hang-up and a flood. In each the window
// stays live, sends nothing it was not asked to, ends the pending command by
// its acknowledgment or by the time-out, and serves the next command.
#include <QRegularExpression>
#include <QTemporaryDir>
#include <ctime>

#include "harness.h"
#include "protocol/frame.h"
#include "model/commands.h"
#include "session/traffic_log.h"

using namespace harness;
using namespace stepper;
using stepper::ui::MainWindow;

namespace {

double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

long residentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Whether the window's event loop keeps turning while bytes arrive and
// while a command waits. Every arrival queues a call; the call queued at one
// arrival must have run by the one after next (the loop may take in the
// next arrival before a call queued as it came). A 20 ms timer counts its
// ticks while a command is on the line.
struct Liveness {
    QObject context;  // queued calls die with it
    QTimer timer;
    int arrivals = 0;
    qint64 bytes = 0;
    int queued = 0, ran = 0;
    int lateCalls = 0;  // arrivals that found the call queued two arrivals back not yet run
    int ticksWhilePending = 0;
    explicit Liveness(Tool& t) {
        QObject::connect(&t.desk().session(), &Session::bytesReceived, &context, [this](const QByteArray& b) {
            ++arrivals;
            bytes += b.size();
            if (ran < queued - 1) ++lateCalls;
            ++queued;
            QMetaObject::invokeMethod(&context, [this] { ++ran; }, Qt::QueuedConnection);
        });
        QObject::connect(&timer, &QTimer::timeout, &context, [this, &t] { ticksWhilePending += t.pending() ? 1 : 0; });
        timer.start(20);
    }
};

// A short command, a set command and a full read-back, each answered.
void threeCommandsComplete(Tool& t, Sim& sim) {
    const int before = sim.received().size();
    QVERIFY2(t.send(t.ui.runProjectButton), qPrintable(t.messages.join('|')));
    t.ui.segmentField->setText("2");
    t.ui.runDistanceField->setText("40000");
    QVERIFY2(t.send(t.ui.setRunDistanceButton), qPrintable(t.messages.join('|')));
    t.ui.projectField->setText("1");
    QVERIFY2(t.send(t.ui.readProjectButton), qPrintable(t.messages.join('|')));
    QCOMPARE(sim.received().size(), before + 3);
}

}  // namespace

class TestFaults : public QObject {
    Q_OBJECT
private slots:
    void repliesInPiecesCompleteEveryCommand_data() {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("paced at 9600 baud") << QStringList{"--paced", "1"};
        QTest::newRow("3-byte pieces, 2 ms apart") << QStringList{"--split", "3:2"};
        QTest::newRow("paced and in 100-byte pieces, 30 ms apart") << QStringList{"--paced", "1", "--split", "100:30"};
    }
    void repliesInPiecesCompleteEveryCommand() {
        QFETCH(QStringList, options);
        Bench b(options);
        QVERIFY(b.opened);
        Liveness live(*b.tool);
        threeCommandsComplete(*b.tool, *b.sim);
        // The read-back came whole: segment 2's run distance, 40 9C 00, is in it.
        const ParameterBlock& block = b.tool->window.shownBlock();
        QCOMPARE(QString::fromStdString(toHex(block.data() + 11 + 16 + 7, 3)), QString("40 9C 00"));
        QVERIFY(live.arrivals >= 3);
        QCOMPARE(live.lateCalls, 0);
    }

    // Pieces far apart: the first part of a reply is taken alone. It still
    // acknowledges, and what trails it can not answer the next command.
    void trailingPiecesDoNotBlockTheNextCommand() {
        Bench b({"--split", "8:30"});
        QVERIFY(b.opened);
        Tool& t = *b.tool;
        for (int i = 0; i < 3; ++i) QVERIFY2(t.send(t.ui.runProjectButton), qPrintable(t.messages.join('|')));
        QCOMPARE(b.sim->received().size(), 3);
    }

    // Stray bytes in front of a reply are dropped; the reply behind them
    // still ends its command, a set command and a read-back alike.
    void noiseBeforeTheReplyIsDropped() {
        Bench b({"--noise", "5"});
        QVERIFY(b.opened);
        threeCommandsComplete(*b.tool, *b.sim);
        QVERIFY(b.tool->messages.isEmpty());
    }

    void lostReplyEndsByTimeOutAndRecovers() {
        const QString fault = QStringLiteral("set answer-every 2");
        const QString cure = QStringLiteral("set answer-every 1");
        Bench b;
        QVERIFY(b.opened);
        Tool& t = *b.tool;
        QVERIFY(b.sim->control(fault));
        Liveness live(t);
        t.ui.runProjectButton->click();
        // The click has returned to the event loop, which serves a queued
        // call and the timer while the command waits for its reply.
        bool ranWhilePending = false;
        QMetaObject::invokeMethod(&live.context, [&] { ranWhilePending = t.pending().has_value(); }, Qt::QueuedConnection);
        QVERIFY(t.waitIdle(Session::kReplyTimeoutMs + 2000));
        QCOMPARE(t.messages, QStringList{QStringLiteral("控制器无应答，命令已取消，请检查连线后重试！")});
        QVERIFY(ranWhilePending);
        QVERIFY(live.ticksWhilePending >= 2);  // a click that blocked until the time-out would let it tick once
        QVERIFY(b.sim->control(cure));
        t.messages.clear();
        threeCommandsComplete(t, *b.sim);
        QCOMPARE(b.sim->received().size(), 4);
    }

    void hangUpIsReportedOnceAndThePortReopens() {
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("controller"));
        Sim sim({"--hangup-after", "1", "--return-after", "1500", "--link", link});
        Tool t;
        QVERIFY(!sim.device().isEmpty());
        QVERIFY(t.open(link));
        t.ui.saveProjectButton->click();  // save: answered, then the line hangs up
        QVERIFY(sim.waitForLine(QStringLiteral("hangup")));
        QVERIFY(Sim::waitFor([&] { return !t.window.desk().isOpen(); }, 3000));
        QVERIFY(t.idle());
        QCOMPARE(t.messages.size(), 1);
        QVERIFY(t.messages.first().contains(QStringLiteral("串口连接已断开")));
        QVERIFY(!t.ui.readProjectButton->isEnabled());
        QVERIFY(t.ui.saveProjectButton->isEnabled());
        QCOMPARE(stepper::ui::backColour(t.ui.openPortButton), 0x00FF00u);
        // Closed, the port costs next to no CPU until the controller comes
        // back on the same link, 1.5 s after its hang-up.
        const double cpuBefore = processCpuSeconds();
        QVERIFY(Sim::waitFor([&] { return sim.linesStarting(QStringLiteral("device ")).size() == 2; }, 5000));
        const double cpuUsed = processCpuSeconds() - cpuBefore;
        qInfo("CPU while the port was closed: %.1f ms", cpuUsed * 1000);
        QVERIFY(cpuUsed < 0.1);
        QVERIFY(t.open(link));
        QVERIFY(t.send(t.ui.runProjectButton));
        // Nothing was raised after the hang-up's one message, closed or open again.
        QCOMPARE(t.messages.size(), 1);
    }

    void floodLeavesMemoryBoundedAndTheToolUsable() {
        Bench b;
        QVERIFY(b.opened);
        Tool& t = *b.tool;
        QVERIFY(t.send(t.ui.runProjectButton));
        const long rssBefore = residentKb();
        Liveness live(t);
        const qint64 flood = 1000000;
        QVERIFY(b.sim->control(QStringLiteral("flood %1").arg(flood)));
        QVERIFY(b.sim->waitForLine("flood done", 30000));
        // The window takes in all of it, the event loop turning between arrivals.
        QVERIFY(Sim::waitFor([&] { return live.bytes >= flood; }, 30000));
        const long grownKb = residentKb() - rssBefore;
        qInfo("resident memory grew by %ld kB over a 1 MB flood, taken in %d pieces", grownKb, live.arrivals);
#if !defined(__SANITIZE_ADDRESS__)
        // (Under AddressSanitizer freed blocks wait in its quarantine, so
        // resident memory there says nothing about what the tool keeps.)
        QVERIFY(grownKb < 8 * 1024);
#endif
        QVERIFY(live.arrivals > 1);
        // The traffic history lists the start of each burst and counts the
        // rest once the line is quiet: every byte accounted for, and the
        // history not pushed out.
        qint64 listed = 0, counted = 0;
        int strayLines = 0, countLines = 0;
        const auto account = [&] {
            listed = counted = 0;
            strayLines = countLines = 0;
            for (const stepper::TrafficLine& l : t.desk().traffic().lines()) {
                if (l.kind == stepper::TrafficLine::Kind::Stray) {
                    listed += l.bytes.size();
                    ++strayLines;
                } else if (l.meaning.text().contains(QStringLiteral("无法识别"))) {
                    counted += QRegularExpression(QStringLiteral("\\d+")).match(l.meaning.text()).captured().toLongLong();
                    ++countLines;
                }
            }
            return listed + counted;
        };
        QVERIFY(Sim::waitFor([&] { return account() == flood; }, 5000));
        QVERIFY(strayLines <= stepper::TrafficLog::kStrayLinesPerBurst * (countLines + 1));
        QVERIFY(std::any_of(t.desk().traffic().lines().begin(), t.desk().traffic().lines().end(),
                            [](const stepper::TrafficLine& l) { return l.meaning.text() == stepper::describeFrame(stepper::frameRunProject()); }));
        QCOMPARE(live.lateCalls, 0);
        threeCommandsComplete(t, *b.sim);
        QVERIFY(t.messages.isEmpty());
        QCOMPARE(b.sim->received().size(), 1 + 3);  // nothing sent that nobody asked for
    }
};

QTEST_MAIN(TestFaults)
#include "test_faults.moc"
