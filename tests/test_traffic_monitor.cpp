// The traffic monitor and the history below it, against the simulated
// controller in process and, once, against stepper-sim keeping the pace of a
// real line: one line per frame sent and one per reply, however the reply's
// bytes come; the faults around them; what the history keeps while no
// monitor is shown; pausing, the 10,000-line limit, tooltips and saving;
// the lines listed again in the words of a new language.
#include <QFile>
#include <QHelpEvent>
#include <QMetaMethod>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QToolTip>
#include <QtTest>

#include "frame_oracle.h"
#include "harness.h"
#include "sample_project.h"
#include "model/parameter_block.h"
#include "session/desk.h"
#include "session/messages.h"
#include "session/session.h"
#include "session/traffic_log.h"
#include "ui/language.h"
#include "ui/traffic_monitor.h"

#include "sim_line.h"

using stepper::Desk;
using stepper::Session;
using stepper::TrafficLine;
using stepper::TrafficLog;
using stepper::ui::TrafficMonitor;

namespace {

QString hexOf(const stepper::CommandFrame& f) { return QString::fromStdString(stepper::toHex(f)); }

// "12:00:01.234 → <hex>   <meaning>" with any time, the hex column padded.
QRegularExpression lineOf(const QString& mark, const QString& hex, const QString& meaning) {
    return QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d ") + QRegularExpression::escape(mark) +
                              QLatin1Char(' ') + QRegularExpression::escape(hex) + QStringLiteral(" *  ") +
                              QRegularExpression::escape(meaning) + QLatin1Char('$'));
}

// A line's mark and meaning, without time and bytes: "← 应答：…".
QString markAndMeaning(const QString& line) {
    static const QRegularExpression columns(QStringLiteral("^\\S+ (\\S) .*?  (\\S.*)$"));
    const QRegularExpressionMatch m = columns.match(line);
    return m.hasMatch() ? m.captured(1) + QLatin1Char(' ') + m.captured(2) : QStringLiteral("(no columns) ") + line;
}

QStringList linesOf(const TrafficMonitor& monitor) {
    return monitor.lineCount() == 0 ? QStringList() : monitor.text().split(QLatin1Char('\n'));
}

QStringList meaningsOf(const TrafficMonitor& monitor) {
    QStringList out;
    for (const QString& l : linesOf(monitor)) out << markAndMeaning(l);
    return out;
}

constexpr int kSetDistance = 0, kRead = 1, kTransferRead = 2;

// A desk on the in-process controller, its port open, and how many times
// bytes arrived.
struct Line {
    harness::LineSim sim;
    Desk desk{sim.line.wiring()};
    const bool opened = desk.open(sim.device());
    int arrivals = 0;
    explicit Line(const QStringList& options = {}) : sim(options) {
        QObject::connect(&desk.session(), &Session::bytesReceived, [this](const QByteArray&) { ++arrivals; });
    }
    // Lets the line's time run until the desk is free again.
    bool waitIdle() {
        return sim.waitFor([&] { return desk.state() == Desk::State::Idle; }, 60000);
    }
    bool send(const stepper::CommandFrame& frame, int timeoutMs = Session::kReplyTimeoutMs) {
        return desk.send(frame, timeoutMs) && waitIdle();
    }
};

// Chinese characters and full-width punctuation.
bool hasChinese(const QString& text) {
    static const QRegularExpression chinese(QStringLiteral("[\\x{3000}-\\x{303F}\\x{4E00}-\\x{9FFF}\\x{FF00}-\\x{FFEF}]"));
    return text.contains(chinese);
}

// The time, the mark and the hex column of a listed line: what a switch of
// language leaves as it is.
QString columnsOf(const QString& listed) { return listed.left(listed.indexOf(QStringLiteral("  "), 15)); }

// A history that says whether anything follows it.
class WatchedLog : public TrafficLog {
public:
    using TrafficLog::TrafficLog;
    bool followed() const { return isSignalConnected(QMetaMethod::fromSignal(&TrafficLog::lineAdded)); }
};

}  // namespace

class TestTrafficMonitor : public QObject {
    Q_OBJECT
    void useLanguage(const char* language) {
        QVERIFY(stepper::ui::installLanguage(*QCoreApplication::instance(), QString::fromLatin1(language)));
    }
private slots:
    void cleanup() { useLanguage(stepper::ui::kChinese); }

    // The lines of a real exchange, listed in Chinese, read in English after
    // a switch: the same lines, all their bytes, none of them Chinese; and
    // as before once switched back. Lines cleared or dropped while paused
    // stay away.
    void linesFollowTheLanguage() {
        Line line({"--answer-every", "2"});  // every other command unanswered
        QVERIFY(line.opened);
        TrafficMonitor monitor(line.desk.traffic());
        monitor.showMonitor();
        QVERIFY(line.send(stepper::frameSetRunDistance(40000, 3)));  // times out
        monitor.clear();
        monitor.setPaused(true);
        QVERIFY(line.send(stepper::frameRunProject()));  // dropped
        monitor.setPaused(false);
        line.desk.close();
        QVERIFY(line.desk.open(line.sim.device()));
        QVERIFY(line.desk.read(3));  // the first read times out and goes again
        QVERIFY(line.sim.waitFor([&] { return !line.desk.transferRunning(); }, 60000));
        QVERIFY(line.send(stepper::frameSetRunDistance(40000, 2)));  // times out
        QVERIFY(line.send(stepper::frameStopProject()));
        line.sim.port.hangUp();
        QVERIFY(QTest::qWaitFor([&] { return linesOf(monitor).last().contains(QStringLiteral("串口连接已断开")); }));

        const QStringList chinese = monitor.listedText().split(QLatin1Char('\n'));
        const QString chineseText = monitor.text();
        QStringList tips;
        for (int i = 0; i < monitor.lineCount(); ++i) tips << monitor.lineToolTip(i);
        QCOMPARE(meaningsOf(monitor),
                 (QStringList{QStringLiteral("· 已关闭串口"), QStringLiteral("· 已打开串口 sim1"),
                              QStringLiteral("→ 读取工程 3"), QStringLiteral("! 超时，未等到应答：读取工程 3"),
                              QStringLiteral("· 重发，第 2 次：读取工程 3"), QStringLiteral("→ 读取工程 3"),
                              QStringLiteral("← 读回：工程 3，共 0 段（256 字节）"),
                              QStringLiteral("→ 运行距离 = 40000（第2段）"), QStringLiteral("! 超时，未等到应答：运行距离 = 40000（第2段）"),
                              QStringLiteral("→ 停止本工程运行"), QStringLiteral("← 应答：停止本工程运行"),
                              QStringLiteral("! 串口连接已断开（The device hung up）")}));
        QCOMPARE(monitor.droppedCount(), 2);
        QVERIFY(!tips[6].isEmpty());  // the read-back's bytes

        useLanguage(stepper::ui::kEnglish);
        QTRY_VERIFY2(!hasChinese(monitor.listedText()), qPrintable(monitor.listedText()));
        const QStringList english = monitor.listedText().split(QLatin1Char('\n'));
        QCOMPARE(english.size(), chinese.size());
        QCOMPARE(monitor.lineCount(), chinese.size());
        for (int i = 0; i < english.size(); ++i) {
            QCOMPARE(columnsOf(english[i]), columnsOf(chinese[i]));  // the same line, its hex cut as before
            QCOMPARE(monitor.lineToolTip(i), tips[i]);
        }
        QVERIFY2(!hasChinese(monitor.text()), qPrintable(monitor.text()));
        QCOMPARE(monitor.text().split(QLatin1Char('\n')).size(), chinese.size());
        QCOMPARE(meaningsOf(monitor).mid(3, 2),
                 (QStringList{QStringLiteral("! Timed out, no reply to: Read project 3"),
                              QStringLiteral("· Sent again, try 2: Read project 3")}));
        QVERIFY2(monitor.text().endsWith(QStringLiteral("(The device hung up)")), qPrintable(monitor.text()));

        // Saved, the lines are in the words of the moment.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("traffic.txt"));
        QVERIFY(monitor.saveTo(path, nullptr));
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(saved.readAll()), monitor.text() + QLatin1Char('\n'));

        useLanguage(stepper::ui::kChinese);
        QTRY_COMPARE(monitor.listedText().split(QLatin1Char('\n')), chinese);
        QCOMPARE(monitor.text(), chineseText);
    }

    // Listed again, a full history keeps its place in the view: at the end
    // when it was there, else where it was.
    void relistKeepsThePlace() {
        Session session;
        TrafficLog log(session);
        for (int i = 0; i < TrafficLog::kMaxLines; ++i) log.portOpened(QStringLiteral("port%1").arg(i));
        TrafficMonitor monitor(log);
        monitor.showMonitor();
        auto* view = monitor.findChild<QPlainTextEdit*>(QStringLiteral("trafficLines"));
        QVERIFY(view);
        QScrollBar* down = view->verticalScrollBar();
        QVERIFY(down->maximum() > 0);
        QCOMPARE(down->value(), down->maximum());

        useLanguage(stepper::ui::kEnglish);
        QTRY_VERIFY(!hasChinese(monitor.listedText()));
        QCOMPARE(monitor.lineCount(), TrafficLog::kMaxLines);
        QCOMPARE(down->value(), down->maximum());

        const int middle = down->maximum() / 2;
        down->setValue(middle);
        useLanguage(stepper::ui::kChinese);
        QTRY_VERIFY(hasChinese(monitor.listedText()));
        QCOMPARE(down->value(), middle);
        QVERIFY2(linesOf(monitor).last().endsWith(QStringLiteral(" port%1").arg(TrafficLog::kMaxLines - 1)), qPrintable(linesOf(monitor).last()));
    }

    // However a reply's bytes come, it is one line, read as the session read it.
    void oneLinePerReply_data() {
        QTest::addColumn<int>("splitBytes");
        QTest::addColumn<int>("splitGapMs");
        QTest::newRow("whole") << 0 << 0;
        QTest::newRow("byte by byte") << 1 << 0;
        QTest::newRow("in 5-byte pieces, 15 ms apart") << 5 << 15;
    }
    void oneLinePerReply() {
        QFETCH(int, splitBytes);
        QFETCH(int, splitGapMs);
        Line line;
        QVERIFY(line.opened);
        line.sim.port.faults.splitBytes = splitBytes;
        line.sim.port.faults.splitGapMs = splitGapMs;
        TrafficMonitor monitor(line.desk.traffic());
        QCOMPARE(monitor.windowTitle(), QStringLiteral("通信监视"));
        monitor.showMonitor();
        QVERIFY(monitor.isVisible());
        QVERIFY(monitor.isWindow());

        const stepper::CommandFrame distance = stepper::frameSetRunDistance(40000, 3);
        QVERIFY(line.send(distance));
        const stepper::Project held = harness::sampleProject(3, 2);
        QVERIFY(line.desk.write(held, false, false));
        QVERIFY(line.sim.waitFor([&] { return !line.desk.transferRunning(); }, 60000));
        QVERIFY(line.desk.lastResult().ok());
        const int arrivalsBefore = line.arrivals;
        const int before = monitor.lineCount();
        QVERIFY(line.send(stepper::frameReadProject(3)));
        if (splitBytes > 0) QVERIFY(line.arrivals - arrivalsBefore > 256 / splitBytes - 1);

        const QStringList lines = linesOf(monitor);
        QVERIFY2(lines[0].contains(lineOf(QStringLiteral("·"), QString(), QStringLiteral("已打开串口 sim1"))), qPrintable(lines[0]));
        const QString hex = hexOf(distance);
        QVERIFY2(lines[1].contains(lineOf(QStringLiteral("→"), hex, QStringLiteral("运行距离 = 40000（第3段）"))), qPrintable(lines[1]));
        QVERIFY2(lines[2].contains(lineOf(QStringLiteral("←"), hex, QStringLiteral("应答：运行距离 = 40000（第3段）"))), qPrintable(lines[2]));
        // Every line after the opening one a frame sent or its reply, in turn.
        for (int i = 1; i < lines.size(); ++i)
            QVERIFY2(lines[i].mid(13, 1) == (i % 2 ? QStringLiteral("→") : QStringLiteral("←")), qPrintable(lines[i]));
        QCOMPARE(lines.size(), before + 2);
        QVERIFY(!monitor.text().contains(QStringLiteral("无法识别")));

        // The read-back: its project and segments; the list shows its first
        // bytes, the tooltip and the text all 256.
        const QString readBack = line.sim.port.sent().last();
        QCOMPARE(readBack.size(), 256 * 3 - 1);
        QVERIFY2(lines.last().contains(lineOf(QStringLiteral("←"), readBack, QStringLiteral("读回：工程 3，共 2 段（256 字节）"))),
                 qPrintable(lines.last()));
        const QString listed = monitor.listedText().split(QLatin1Char('\n')).last();
        QVERIFY2(listed.contains(lineOf(QStringLiteral("←"), readBack.left(stepper::kListedBytes * 3 - 1) + QStringLiteral(" …"),
                                        QStringLiteral("读回：工程 3，共 2 段（256 字节）"))),
                 qPrintable(listed));
        QCOMPARE(monitor.lineToolTip(lines.size() - 1).split(QLatin1Char('\n')).join(QLatin1Char(' ')), readBack);
        QCOMPARE(monitor.lineToolTip(1), QString());
    }

    // What goes wrong shows as what it is: bytes no reply, a reply that is
    // not the one awaited, a time-out, a command sent again.
    void faultsListed_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("how");  // what is sent: a distance, a read, or a read by a transfer
        QTest::addColumn<QStringList>("lines");
        const QString distance = QStringLiteral("→ 运行距离 = 40000（第3段）");
        const QString read = QStringLiteral("→ 读取工程 3");
        const QString readTimeOut = QStringLiteral("! 超时，未等到应答：读取工程 3");
        QTest::newRow("noise in front") << QStringList{"--noise", "3"} << kSetDistance
                                        << QStringList{distance, QStringLiteral("← 无法识别"), QStringLiteral("← 应答：运行距离 = 40000（第3段）")};
        QTest::newRow("silent") << QStringList{"--silent", "1"} << kSetDistance
                                << QStringList{distance, QStringLiteral("! 超时，未等到应答：运行距离 = 40000（第3段）")};
        QTest::newRow("another value echoed")
            << QStringList{"--alter-echo", "1"} << kSetDistance
            << QStringList{distance, QStringLiteral("← 应答：运行距离 = 40001（第3段）（与所发命令不符）")};
        QTest::newRow("read-back cut short")
            << QStringList{"--short", "100", "--split", "10:20"} << kRead
            << QStringList{read, QStringLiteral("← 读回不完整：工程 3（100 字节，应为 256 字节）"), readTimeOut};
        QTest::newRow("another project read back")
            << QStringList{"--wrong-project", "1"} << kRead
            << QStringList{read, QStringLiteral("← 读回：工程 4，共 0 段（256 字节）"), readTimeOut};
        // A transfer sends a read again when its reply is lost.
        QTest::newRow("a lost reply, sent again")
            << QStringList{"--answer-every", "2"} << kTransferRead
            << QStringList{read, readTimeOut, QStringLiteral("· 重发，第 2 次：读取工程 3"), read,
                           QStringLiteral("← 读回：工程 3，共 0 段（256 字节）")};
    }
    void faultsListed() {
        QFETCH(QStringList, options);
        QFETCH(int, how);
        QFETCH(QStringList, lines);
        Line line(options);
        QVERIFY(line.opened);
        TrafficMonitor monitor(line.desk.traffic());
        monitor.showMonitor();
        monitor.clear();  // the port's opening
        if (how == kTransferRead) {
            QVERIFY(line.desk.read(3));
            QVERIFY(line.sim.waitFor([&] { return !line.desk.transferRunning(); }, 60000));
        } else {
            QVERIFY(line.send(how == kRead ? stepper::frameReadProject(3) : stepper::frameSetRunDistance(40000, 3)));
        }
        QCOMPARE(meaningsOf(monitor), lines);
    }

    // Bytes that come when nothing is awaited (here an echo that came after
    // its command had timed out) are one line once the line is quiet.
    void strayBytesWithNothingAwaited() {
        Line line;
        QVERIFY(line.opened);
        line.sim.port.faults.splitBytes = 1;
        TrafficMonitor monitor(line.desk.traffic());
        monitor.showMonitor();
        monitor.clear();
        const stepper::CommandFrame run = stepper::frameRunProject();
        QVERIFY(line.send(run, 5));  // gives up before the echo can be back
        QVERIFY(line.sim.settle());
        QVERIFY(line.arrivals >= int(stepper::kFrameSize));
        QCOMPARE(meaningsOf(monitor), (QStringList{QStringLiteral("→ 启动本工程运行"),
                                                   QStringLiteral("! 超时，未等到应答：启动本工程运行"),
                                                   QStringLiteral("← 无法识别")}));
        QVERIFY2(linesOf(monitor).last().contains(lineOf(QStringLiteral("←"), hexOf(run), QStringLiteral("无法识别"))),
                 qPrintable(monitor.text()));
    }

    // A time-out with the monitor closed is in the history; the monitor
    // opened afterwards from the window shows it.
    void historyShowsAnEarlierFault() {
        harness::LineBench b({"--silent", "1"});
        QVERIFY(b.opened);
        harness::Tool& t = *b.tool;
        t.ui.segmentField->setText("2");
        t.ui.runDistanceField->setText("40000");
        t.ui.setRunDistanceButton->click();
        QVERIFY(t.waitIdle(60000));
        QCOMPARE(t.messages.size(), 1);  // the time-out, said in the window

        TrafficMonitor& monitor = t.window.showMonitor();
        const QStringList meanings = meaningsOf(monitor);
        QVERIFY2(meanings.size() >= 3, qPrintable(meanings.join('\n')));
        QVERIFY2(meanings.first().startsWith(QStringLiteral("· 已打开串口")), qPrintable(meanings.join('\n')));
        QVERIFY2(meanings[1].startsWith(QStringLiteral("→ 运行距离 = ")), qPrintable(meanings.join('\n')));
        QVERIFY2(meanings[2].startsWith(QStringLiteral("! 超时，未等到应答：运行距离 = ")), qPrintable(meanings.join('\n')));

        // Closed, it lists nothing more; shown again, it lists what came.
        monitor.close();
        b.sim->control(QStringLiteral("set silent 0"));
        QVERIFY(t.send(t.ui.runProjectButton));
        QCOMPARE(meaningsOf(monitor), meanings);
        t.window.showMonitor();
        QCOMPARE(meaningsOf(monitor).mid(meanings.size()),
                 (QStringList{QStringLiteral("→ 启动本工程运行"), QStringLiteral("← 应答：启动本工程运行")}));
    }

    // Shown, the monitor follows the history; hidden or closed, it does not
    // (a closed monitor costs nothing), and keeps what it listed.
    void followsOnlyWhileShown() {
        harness::LineSim sim;
        Session session(sim.line.wiring());
        QVERIFY(session.open(sim.device()));
        WatchedLog log(session);
        TrafficMonitor monitor(log);
        QVERIFY(!monitor.listening());
        QVERIFY(!log.followed());

        monitor.showMonitor();
        QVERIFY(monitor.listening());
        QVERIFY(log.followed());
        monitor.close();
        QVERIFY(!monitor.isVisible());
        QVERIFY(!monitor.listening());
        QVERIFY(!log.followed());
        monitor.showMonitor();
        QVERIFY(log.followed());
        monitor.hide();
        QVERIFY(!log.followed());
    }

    void pausedDropsLines() {
        Line line;
        QVERIFY(line.opened);
        TrafficMonitor monitor(line.desk.traffic());
        monitor.showMonitor();
        monitor.clear();

        auto* pause = monitor.findChild<QPushButton*>(QStringLiteral("pauseButton"));
        QVERIFY(pause);
        QCOMPARE(pause->text(), QStringLiteral("暂停"));
        pause->click();
        QVERIFY(monitor.paused());
        QCOMPARE(pause->text(), QStringLiteral("继续"));

        QVERIFY(line.send(stepper::frameRunProject()));
        QCOMPARE(monitor.lineCount(), 0);
        QCOMPARE(monitor.droppedCount(), 2);

        monitor.setPaused(false);
        QCOMPARE(pause->text(), QStringLiteral("暂停"));
        QVERIFY(line.send(stepper::frameStopProject()));
        QCOMPARE(monitor.lineCount(), 2);
        QVERIFY(monitor.text().contains(QStringLiteral("停止本工程运行")));
        QVERIFY(!monitor.text().contains(QStringLiteral("启动本工程运行")));

        // Cleared lines do not come back when the window is shown again.
        monitor.clear();
        QCOMPARE(monitor.lineCount(), 0);
        QCOMPARE(monitor.droppedCount(), 0);
        QCOMPARE(monitor.text(), QString());
        monitor.hide();
        monitor.showMonitor();
        QCOMPARE(monitor.lineCount(), 0);
    }

    // The history keeps its latest lines; a monitor opened lists them.
    void historyIsBounded() {
        harness::LineSim sim;
        Session session(sim.line.wiring());
        TrafficLog log(session);
        const int extra = 10;
        for (int i = 0; i < TrafficLog::kMaxLines + extra; ++i) log.portOpened(QStringLiteral("port%1").arg(i));
        QCOMPARE(int(log.lines().size()), TrafficLog::kMaxLines);
        QCOMPARE(log.lines().front().serial, quint64(extra));
        TrafficMonitor monitor(log);
        monitor.showMonitor();
        QCOMPARE(monitor.lineCount(), TrafficLog::kMaxLines);
        const QStringList lines = linesOf(monitor);
        QVERIFY2(lines.first().endsWith(QStringLiteral(" port%1").arg(extra)), qPrintable(lines.first()));
        QVERIFY2(lines.last().endsWith(QStringLiteral(" port%1").arg(TrafficLog::kMaxLines + extra - 1)), qPrintable(lines.last()));
    }

    // The longest thing the tool does, a verified restore of fifteen full
    // projects, fits in the history whole.
    void aWholeRestoreFitsInTheHistory() {
        Line line;
        QVERIFY(line.opened);
        std::vector<stepper::Project> projects;
        for (int n = 1; n <= 15; ++n) projects.push_back(harness::sampleProject(n, stepper::kMaxSegments));
        QVERIFY(line.desk.restore(projects, true));
        QVERIFY(line.sim.waitFor([&] { return !line.desk.transferRunning(); }, 600000));
        QVERIFY(line.desk.lastResult().ok());
        const TrafficLog& log = line.desk.traffic();
        QCOMPARE(log.lines().front().serial, quint64(0));  // the port's opening is still there
        QCOMPARE(int(log.lines().size()), 1 + 2 * line.desk.lastResult().commandsSent);
        QVERIFY(int(log.lines().size()) <= TrafficLog::kMaxLines);
    }

    // The window's own limit: the latest kMaxLines lines.
    void keepsTheLatestLines() {
        Session session;
        TrafficLog log(session);
        TrafficMonitor monitor(log);
        const int extra = 50;
        for (int i = 0; i < TrafficMonitor::kMaxLines + extra; ++i)
            monitor.appendLine(QStringLiteral("line %1").arg(i));
        QCOMPARE(monitor.lineCount(), TrafficMonitor::kMaxLines);
        const QStringList lines = monitor.text().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), TrafficMonitor::kMaxLines);
        QCOMPARE(lines.first(), QStringLiteral("line %1").arg(extra));
        QCOMPARE(lines.last(), QStringLiteral("line %1").arg(TrafficMonitor::kMaxLines + extra - 1));
    }

    // Hovering over a read-back shows all its bytes; over a frame, nothing.
    void toolTipOnHover() {
        Line line;
        QVERIFY(line.opened);
        TrafficMonitor monitor(line.desk.traffic());
        monitor.showMonitor();
        QVERIFY(line.send(stepper::frameReadProject(3)));
        auto* view = monitor.findChild<QPlainTextEdit*>(QStringLiteral("trafficLines"));
        QVERIFY(view);
        const auto hover = [&](int index) {
            const QTextBlock block = view->document()->findBlockByNumber(index);
            const QPoint at = view->cursorRect(QTextCursor(block)).center();
            QHelpEvent event(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
            QCoreApplication::sendEvent(view->viewport(), &event);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        const int readBack = monitor.lineCount() - 1;
        QVERIFY(!monitor.lineToolTip(readBack).isEmpty());
        QCOMPARE(hover(readBack - 1), QString());
        QCOMPARE(hover(readBack), monitor.lineToolTip(readBack));
    }

    void savesTheText() {
        Line line;
        QVERIFY(line.opened);
        TrafficMonitor monitor(line.desk.traffic());
        monitor.showMonitor();
        QVERIFY(line.send(stepper::frameReadProject(3)));
        monitor.appendLine(QStringLiteral("12:00:01.250 ← 13 57  无法识别"));

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("traffic.txt"));
        {
            QFile old(path);  // replaced as a whole
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(QByteArray(4096, 'x'));
        }
        QString error;
        QVERIFY2(monitor.saveTo(path, &error), qPrintable(error));
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray text = saved.readAll();
        QCOMPARE(text, (monitor.text() + QLatin1Char('\n')).toUtf8());
        // The read-back with every byte, not as listed.
        QVERIFY(text.contains(line.sim.port.sent().last().toUtf8()));
        QVERIFY(!text.contains("…"));
        QCOMPARE(text.count('\n'), monitor.lineCount());

        // A folder that is not there: false, with the reason, and no file.
        const QString nowhere = dir.filePath(QStringLiteral("missing/traffic.txt"));
        error.clear();
        QVERIFY(!monitor.saveTo(nowhere, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!QFile::exists(nowhere));

        // Nothing listed: an empty file.
        monitor.clear();
        QVERIFY(monitor.saveTo(path, nullptr));
        QCOMPARE(QFileInfo(path).size(), 0);
    }

    // stepper-sim keeping the pace of a 9600-baud line: a reply comes in
    // many arrivals, and is still one line.
    void pacedLineOneLinePerReply() {
        harness::Bench b({"--paced", "1"});
        QVERIFY(b.opened);
        harness::Tool& t = *b.tool;
        TrafficMonitor& monitor = t.window.showMonitor();
        int arrivals = 0;
        QObject::connect(&t.desk().session(), &Session::bytesReceived, &monitor, [&](const QByteArray&) { ++arrivals; });
        monitor.clear();
        t.ui.projectField->setText("1");
        t.ui.segmentField->setText("2");
        t.ui.runDistanceField->setText("40000");
        QVERIFY2(t.send(t.ui.setRunDistanceButton), qPrintable(t.lastMessage()));
        QVERIFY(t.send(t.ui.readProjectButton));
        QVERIFY2(arrivals > 2, qPrintable(QString::number(arrivals)));  // the pace cut the replies up

        const QStringList lines = linesOf(monitor);
        QCOMPARE(lines.size(), 4);
        // The sim tells of a reply on its standard output, which may reach
        // us after the reply itself.
        QVERIFY(harness::waitOnTheWallClock([&] { return b.sim->linesStarting(QStringLiteral("tx ")).size() >= 2; }, 3000));
        const QStringList replies = b.sim->linesStarting(QStringLiteral("tx "));
        QCOMPARE(replies.size(), 2);
        QVERIFY(markAndMeaning(lines[0]).startsWith(QStringLiteral("→ 运行距离 = ")));
        QVERIFY2(markAndMeaning(lines[1]).startsWith(QStringLiteral("← 应答：运行距离 = ")), qPrintable(lines[1]));
        QVERIFY2(lines[1].contains(replies[0]), qPrintable(lines[1]));
        QVERIFY(markAndMeaning(lines[2]).startsWith(QStringLiteral("→ 读取工程 ")));
        QVERIFY2(markAndMeaning(lines[3]).startsWith(QStringLiteral("← 读回：工程 ")), qPrintable(lines[3]));
        QVERIFY2(lines[3].contains(replies[1]), qPrintable(lines[3]));
    }
};

QTEST_MAIN(TestTrafficMonitor)
#include "test_traffic_monitor.moc"
