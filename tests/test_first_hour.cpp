// A technician's first hour with the tool, end to end: the stop button, the
// question before a clear, where the keyboard focus goes when a button
// disables itself, the wheel over the direction list, the port field and
// what is said when a port will not open, message boxes that replace each
// other, and stepper-setup as a program: --help and --version without a
// display, and SIGTERM and SIGINT ending it as closing the window does.
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSerialPort>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <csignal>
#include <sys/types.h>

#include "harness.h"

using namespace harness;
using namespace stepper;
using stepper::ui::MainWindow;

namespace {

// Every field's text, by name, to see what a key press changed.
QStringList fieldTexts(const QWidget& window) {
    QStringList out;
    for (const QLineEdit* e : window.findChildren<QLineEdit*>()) out << e->objectName() + '=' + e->text();
    return out;
}

QList<QMessageBox*> visibleMessageBoxes() {
    QList<QMessageBox*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) out << box;
    return out;
}

// The text of the one message box on screen; how many there are otherwise.
QString shownMessage() {
    const QList<QMessageBox*> boxes = visibleMessageBoxes();
    return boxes.size() == 1 ? boxes.first()->text() : QStringLiteral("<%1 boxes>").arg(boxes.size());
}

void wheel(QWidget* w, int angle) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent event(at, w->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
}

QString setupProgram() { return QString::fromLocal8Bit(qgetenv("STEPPER_SETUP")); }

// Where Qt puts the lock file of a serial device: "LCK.." and the device's
// name below /dev with '/' made '_', in the first of the usual lock folders.
QStringList lockFileCandidates(const QString& device) {
    QString name = device;
    if (name.startsWith(QLatin1String("/dev/"))) name = name.mid(5);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    QStringList out;
    for (const char* folder : {"/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp", "/tmp", "/var/tmp",
                               "/var/lock/lockdev", "/run/lock"})
        out << QString::fromLatin1(folder) + QStringLiteral("/LCK..") + name;
    return out;
}

// A lock file on `device` that names process `pid` as its holder.
bool lockHeldBy(const QString& device, qint64 pid) {
    for (const QString& path : lockFileCandidates(device)) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly) && f.readLine().trimmed() == QByteArray::number(pid)) return true;
    }
    return false;
}

// The process has its own handlers for SIGINT and SIGTERM in place.
bool catchesIntAndTerm(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith("SigCgt:")) continue;
        const qulonglong caught = line.mid(7).trimmed().toULongLong(nullptr, 16);
        const qulonglong wanted = (1ULL << (SIGINT - 1)) | (1ULL << (SIGTERM - 1));
        return (caught & wanted) == wanted;
    }
    return false;
}

const QString kNoReply = QStringLiteral("控制器无应答，命令已取消，请检查连线后重试！");

}  // namespace

class TestFirstHour : public QObject {
    Q_OBJECT
private slots:
    // ---- Stop ----------------------------------------------------------------

    // Stop can be sent as soon as the port is open, before anything else:
    // the controller may be running from before the tool was started. It
    // waits only while another command is on the line.
    void stopWaitsOnlyForThePendingCommand_data() {
        QTest::addColumn<QString>("button");
        QTest::newRow("set project") << "setProjectButton";
        QTest::newRow("read") << "readProjectButton";
        QTest::newRow("save") << "saveProjectButton";
        QTest::newRow("clear all, through its quiet time") << "clearAllButton";
    }
    void stopWaitsOnlyForThePendingCommand() {
        QFETCH(QString, button);
        Bench bench;
        QVERIFY(bench.opened);
        Tool& t = *bench.tool;
        QVERIFY(t.ui.stopProjectButton->isEnabled());
        t.ui.segmentCountField->setText("3");
        t.window.findChild<QPushButton*>(button)->click();
        QVERIFY(t.pending());
        QVERIFY(!t.ui.stopProjectButton->isEnabled());
        QVERIFY(t.waitIdle());
        QVERIFY(t.ui.stopProjectButton->isEnabled());
        QVERIFY2(t.messages.isEmpty(), qPrintable(t.messages.join('|')));
    }

    // Stop goes with the port: the line hung up, a port that failed to open
    // in place of the open one; and comes back with the next port opened.
    void stopFollowsThePort() {
        Bench bench({"--return-after", "100"});
        QVERIFY(bench.opened);
        Tool& t = *bench.tool;
        Sim& sim = *bench.sim;
        QVERIFY(sim.control("hangup"));
        // The port is closed at once; the window hears of it from the event loop.
        QVERIFY(Sim::waitFor([&] { return !t.window.desk().isOpen() && !t.messages.isEmpty(); }, 3000));
        QVERIFY(!t.ui.stopProjectButton->isEnabled());
        QCOMPARE(t.messages.size(), 1);
        QVERIFY(Sim::waitFor([&] { return sim.linesStarting("device ").size() == 2; }, 3000));
        QVERIFY(t.open(sim.device()));
        QVERIFY(t.ui.stopProjectButton->isEnabled());
        QVERIFY(!t.open(QStringLiteral("/dev/ttyNOPE-first-hour")));
        QVERIFY(!t.ui.stopProjectButton->isEnabled());
    }

    // ---- The question before a clear -----------------------------------------

    void clearAsksFirst_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("project");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("wire");  // empty: nothing sent
        const QString one = QStringLiteral("确定将工程 3 的参数清零吗？");
        const QString all = QStringLiteral("确定将全部 15 个工程的参数清零吗？");
        QTest::newRow("project 3, no") << "clearProjectButton" << "3" << false << one << "";
        QTest::newRow("project 3, yes") << "clearProjectButton" << "3" << true << one << "FF AA AC 03 00 00 00 00 00 00 58";
        QTest::newRow("2.6 names the 3 it sends") << "clearProjectButton" << "2.6" << true << one << "FF AA AC 03 00 00 00 00 00 00 58";
        QTest::newRow("all, no") << "clearAllButton" << "7" << false << all << "";
        QTest::newRow("all, yes") << "clearAllButton" << "7" << true << all << "FF AA AF 07 00 00 00 00 00 00 5F";
    }
    void clearAsksFirst() {
        QFETCH(QString, button);
        QFETCH(QString, project);
        QFETCH(bool, answer);
        QFETCH(QString, question);
        QFETCH(QString, wire);
        Bench bench;
        QVERIFY(bench.opened);
        Tool& t = *bench.tool;
        t.answer = answer;
        t.ui.projectField->setText(project);
        t.window.findChild<QPushButton*>(button)->click();
        QCOMPARE(t.questions, QStringList{question});
        if (wire.isEmpty()) {
            QVERIFY(t.idle());
            QCOMPARE(bench.receivedBeforeMarker(0).join(QLatin1Char('|')), QString());
        } else {
            QVERIFY(bench.sim->waitForReceived(1));
            QVERIFY(t.waitIdle());
            QCOMPARE(bench.sim->received(), QStringList{wire});
        }
        QVERIFY2(t.messages.isEmpty(), qPrintable(t.messages.join('|')));
    }

    // The real question box: No is its default, so Enter clears nothing.
    void clearQuestionDefaultsToNo_data() {
        QTest::addColumn<QString>("button");
        QTest::newRow("project") << "clearProjectButton";
        QTest::newRow("all") << "clearAllButton";
    }
    void clearQuestionDefaultsToNo() {
        QFETCH(QString, button);
        Bench bench;
        QVERIFY(bench.opened);
        Tool& t = *bench.tool;
        t.window.prompts().setQuestionSink({});
        QString shown;
        bool defaultIsNo = false;
        QObject thisTest;  // the timers below go with it
        QTimer::singleShot(0, &thisTest, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            shown = box->text();
            defaultIsNo = box->defaultButton() && box->defaultButton() == box->button(QMessageBox::No);
            QTest::keyClick(box, Qt::Key_Return);
        });
        // Should Enter not close it, the test is not left waiting.
        QTimer::singleShot(3000, &thisTest, [] {
            if (QWidget* w = QApplication::activeModalWidget()) w->close();
        });
        t.window.findChild<QPushButton*>(button)->click();
        QVERIFY(shown.startsWith(QStringLiteral("确定将")));
        QVERIFY(defaultIsNo);
        QVERIFY(t.idle());
        QCOMPARE(bench.receivedBeforeMarker(0).join(QLatin1Char('|')), QString());
    }

    // ---- The keyboard focus --------------------------------------------------

    // A button that disables itself while it has the focus must not hand the
    // focus to the next field: the digit typed next would land in it ("7"
    // after a save made the first segment's "2" a "27").
    void keysAfterAButtonDisablesItselfChangeNoField_data() {
        QTest::addColumn<QString>("button");
        QTest::newRow("save") << "saveProjectButton";
        QTest::newRow("read") << "readProjectButton";
    }
    void keysAfterAButtonDisablesItselfChangeNoField() {
        QFETCH(QString, button);
        Bench bench({"--paced", "1"});  // the reply takes as long as on a real line
        QVERIFY(bench.opened);
        Tool& t = *bench.tool;
        auto* b = t.window.findChild<QPushButton*>(button);
        t.window.show();
        QVERIFY(QTest::qWaitForWindowActive(&t.window));
        // Typing does reach a field that has the focus.
        t.ui.firstSegmentField->setText("2");
        t.ui.firstSegmentField->setFocus();
        QTRY_VERIFY(t.ui.firstSegmentField->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_7);
        QCOMPARE(t.ui.firstSegmentField->text(), QString("27"));
        t.ui.firstSegmentField->setText("2");

        b->setFocus();
        QTRY_VERIFY(b->hasFocus());
        QTest::mouseClick(b, Qt::LeftButton);
        QVERIFY(t.pending());
        QVERIFY(!b->isEnabled());
        QStringList before = fieldTexts(t.window);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_7);
        QCOMPARE(fieldTexts(t.window), before);

        QVERIFY(t.waitIdle());
        QVERIFY(t.messages.isEmpty());
        QVERIFY(b->isEnabled());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(b));  // the focus is back where it was
        before = fieldTexts(t.window);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_7);
        QCOMPARE(fieldTexts(t.window), before);
    }

    // The wheel turns the direction only once the list has the focus: a page
    // scrolled past it leaves the direction alone.
    void wheelTurnsTheDirectionOnlyWithFocus() {
        Tool t;
        QComboBox* list = t.ui.directionList;
        t.window.show();
        QVERIFY(QTest::qWaitForWindowActive(&t.window));
        QVERIFY(!list->hasFocus());
        for (int angle : {-120, 120, -120}) {
            wheel(list, angle);
            QCOMPARE(list->currentText(), QStringLiteral("正向"));
        }
        list->setFocus();
        QTRY_VERIFY(list->hasFocus());
        wheel(list, -120);
        QCOMPARE(list->currentText(), QStringLiteral("反向"));
        wheel(list, 120);
        QCOMPARE(list->currentText(), QStringLiteral("正向"));
    }

    // ---- The port ---------------------------------------------------------------

    // The field is narrow; its tooltip has the whole device it names.
    void portFieldTooltipHasTheWholeDevice_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tooltip");
        const QString byId = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
        QTest::newRow("a port number") << "4" << "/dev/ttyS3";
        QTest::newRow("a long device path") << byId << byId;
        QTest::newRow("spaces around") << "  /dev/ttyUSB0 " << "/dev/ttyUSB0";
    }
    void portFieldTooltipHasTheWholeDevice() {
        QFETCH(QString, text);
        QFETCH(QString, tooltip);
        Tool t;
        t.ui.portField->setText(text);
        QCOMPARE(t.ui.portField->toolTip(), tooltip);
    }

    // The status bar names the open port, a long one shortened in the middle,
    // and its tooltip has all of it.
    void statusBarNamesTheOpenPort() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString link = dir.filePath(QStringLiteral("usb-Prolific_Technology_Inc._USB-Serial_Controller_D-if00-port0-") +
                                          QString(20, QLatin1Char('x')));
        Sim sim({"--link", link});
        QVERIFY(sim.waitForLine(QStringLiteral("link ") + link));
        Tool t;
        QCOMPARE(t.window.portStatusText(), QStringLiteral("串口未打开"));
        QVERIFY(t.open(sim.device()));
        QCOMPARE(t.window.portStatusText(), QStringLiteral("串口 %1 已打开").arg(sim.device()));

        QVERIFY(t.open(link));
        const QString text = t.window.portStatusText();
        QVERIFY2(text.startsWith(QStringLiteral("串口 ") + link.left(20)), qPrintable(text));
        QVERIFY2(text.endsWith(link.right(20) + QStringLiteral(" 已打开")), qPrintable(text));
        QVERIFY(text.contains(QChar(0x2026)));
        QVERIFY(text.size() < link.size());
        QLabel* label = nullptr;
        for (QLabel* l : t.window.statusBar()->findChildren<QLabel*>())
            if (l->text() == text) label = l;
        QVERIFY(label);
        QCOMPARE(label->toolTip(), link);
        QVERIFY(t.messages.isEmpty());
    }

    // A port that will not open is said in the tool's language, with the
    // system's own words in parentheses and a long name shortened.
    void portThatWillNotOpenIsExplained_data() {
        QTest::addColumn<QString>("device");  // empty: the simulator's, held by another program
        QTest::addColumn<QString>("sentence");
        QTest::newRow("no such device") << "/dev/ttyNOPE-first-hour" << "找不到串口 /dev/ttyNOPE-first-hour";
        QTest::newRow("held by another program") << "" << "已被其他程序占用";
        QTest::newRow("a 10000-character path") << QStringLiteral("/dev/") + QString(9995, QLatin1Char('a')) << "找不到串口 /dev/aaa";
    }
    void portThatWillNotOpenIsExplained() {
        QFETCH(QString, device);
        QFETCH(QString, sentence);
        std::unique_ptr<Sim> sim;
        QSerialPort other;
        if (device.isEmpty()) {
            sim = std::make_unique<Sim>();
            device = sim->device();
            QVERIFY(!device.isEmpty());
            other.setPortName(device);
            QVERIFY2(other.open(QIODevice::ReadWrite), qPrintable(other.errorString()));
        }
        Tool t;
        QVERIFY(!t.open(device));
        QCOMPARE(t.messages.size(), 1);
        const QString message = t.messages.first();
        QVERIFY2(message.contains(sentence), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("（")) && message.endsWith(QStringLiteral("）")), qPrintable(message));
        QVERIFY2(message.size() < 400, qPrintable(message.left(400)));
        if (device.size() > 100) QVERIFY(message.contains(QChar(0x2026)));
        QCOMPARE(t.window.portStatusText(), QStringLiteral("串口未打开"));
    }

    // ---- Message boxes ---------------------------------------------------------

    // One box at a time, showing the latest message, however many come.
    void messagesShareOneBox() {
        Sim sim;
        Tool t;
        t.window.prompts().setMessageSink({});
        t.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&t.window));
        t.ui.runProjectButton->click();
        t.ui.saveProjectButton->click();
        QTRY_COMPARE(shownMessage(), stepper::Desk::portClosedMessage());
        t.ui.portField->setText("/dev/ttyNOPE-first-hour");
        t.ui.openPortButton->click();
        QTRY_VERIFY2(shownMessage().startsWith(QStringLiteral("找不到串口")), qPrintable(shownMessage()));
        visibleMessageBoxes().first()->accept();
        QTRY_VERIFY(visibleMessageBoxes().isEmpty());

        // Busy: a command on the line, the same button pressed twice more.
        t.ui.portField->setText(sim.device());
        t.ui.openPortButton->click();
        QVERIFY(t.window.desk().isOpen());
        QVERIFY(sim.control(QStringLiteral("set silent 1")));
        t.ui.runProjectButton->click();
        t.ui.runProjectButton->click();
        t.ui.runProjectButton->click();
        QTRY_COMPARE(shownMessage(), stepper::Desk::busyMessage());
        // The time-out's message takes the busy one's place.
        QTRY_COMPARE_WITH_TIMEOUT(shownMessage(), kNoReply, Session::kReplyTimeoutMs + 2000);
    }

    // ---- stepper-setup as a program --------------------------------------------

    // Answered before the window system is touched: the help, the version,
    // and a command line that is refused, with the usage status.
    void optionsNeedNoDisplay_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("mentions");  // on standard output when 0, else on standard error
        QTest::newRow("--help") << QStringList{"--help"} << 0 << "--port";
        QTest::newRow("--version") << QStringList{"--version"} << 0 << QStringLiteral("stepper-setup " STEPPER_VERSION "\n");
        QTest::newRow("an unknown option") << QStringList{"--bogus"} << 2 << "bogus";
        QTest::newRow("a missing value") << QStringList{"--port"} << 2 << "--port";
        QTest::newRow("a bad option after Qt's own") << QStringList{"-platform", "offscreen", "--bogus"} << 2 << "bogus";
    }
    void optionsNeedNoDisplay() {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, mentions);
        QVERIFY(!setupProgram().isEmpty());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(QString::fromLatin1(name));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(setupProgram(), arguments);
        QVERIFY(p.waitForFinished(10000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY2(p.exitCode() == status, qPrintable(err));
        QVERIFY2((status == 0 ? out : err).contains(mentions), qPrintable(out + err));
    }

    // SIGTERM and SIGINT close the window: the tool ends normally and the
    // port's lock file goes with it, with or without a message on screen.
    void signalsEndTheToolAsClosingDoes_data() {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<bool>("portOpens");
        QTest::newRow("SIGTERM, port open") << int(SIGTERM) << true;
        QTest::newRow("SIGINT, port open") << int(SIGINT) << true;
        QTest::newRow("SIGTERM, a message on screen") << int(SIGTERM) << false;
        QTest::newRow("SIGINT, a message on screen") << int(SIGINT) << false;
    }
    void signalsEndTheToolAsClosingDoes() {
        QFETCH(int, signalNumber);
        QFETCH(bool, portOpens);
        QVERIFY(!setupProgram().isEmpty());
        Sim sim;
        QVERIFY(!sim.device().isEmpty());
        const QString device = portOpens ? sim.device() : QStringLiteral("/dev/ttyNOPE-first-hour");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(setupProgram(), {QStringLiteral("--port"), device, QStringLiteral("--open")});
        QVERIFY(p.waitForStarted(5000));
        const qint64 pid = p.processId();
        QVERIFY(Sim::waitFor([&] { return catchesIntAndTerm(pid); }, 10000));
        // With the port open, the window is built and shown by now. Either
        // way the signal is read from the event loop, which runs only once the
        // window is up, however soon after the handlers it comes.
        if (portOpens) QVERIFY(Sim::waitFor([&] { return lockHeldBy(device, pid); }, 10000));
        QCOMPARE(::kill(static_cast<pid_t>(pid), signalNumber), 0);
        QVERIFY(p.waitForFinished(5000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(!lockHeldBy(device, pid));
        if (portOpens) {
            Tool t;
            QVERIFY(t.open(device));  // nothing holds it any more
        }
    }

    // ---- The segment after a project is chosen -----------------------------------

    // The segment field turns to 1 once the controller has taken the project,
    // whatever it showed before; not before, and not for a project refused.
    void segmentTurnsToOneOnlyOnceAcknowledged_data() {
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("segment");
        QTest::addColumn<QString>("message");
        QTest::newRow("acknowledged, from segment 7") << false << "2" << "1" << "";
        QTest::newRow("no reply") << true << "2" << "7" << kNoReply;
        QTest::newRow("project 16 refused") << false << "16" << "7"
                                            << QStringLiteral("工程号出错，大于15或为0，请确定在1-15");
    }
    void segmentTurnsToOneOnlyOnceAcknowledged() {
        QFETCH(bool, silent);
        QFETCH(QString, project);
        QFETCH(QString, segment);
        QFETCH(QString, message);
        Bench bench({"--silent", silent ? "1" : "0"});
        QVERIFY(bench.opened);
        Tool& t = *bench.tool;
        t.ui.segmentField->setText("7");
        t.ui.projectField->setText(project);
        t.ui.segmentCountField->setText("9");
        t.ui.setProjectButton->click();
        QVERIFY(t.waitIdle(Session::kReplyTimeoutMs + 2000));
        QCOMPARE(t.ui.segmentField->text(), segment);
        QCOMPARE(t.messages, message.isEmpty() ? QStringList() : QStringList{message});
    }

    // 控制器 → 查找控制器: the port typed is asked along with the machine's
    // own; one controller found goes into the port field and is offered to
    // be opened, none is said so with what each port answered.
    void findControllerFillsThePortField() {
        Sim controller;
        Sim silent({"--silent", "1"});
        Tool t;
        t.ui.portField->setText(silent.device());
        t.window.findController();
        QVERIFY(Sim::waitFor([&] { return !t.window.desk().finding(); }, 5000));
        QCOMPARE(t.messages.size(), 1);
        QVERIFY2(t.messages.first().startsWith(QStringLiteral("没有找到控制器。")), qPrintable(t.messages.first()));
        QVERIFY(t.messages.first().contains(silent.device() + QStringLiteral("：无应答")));
        t.ui.portField->setText(controller.device());
        t.answer = false;  // not opened now
        t.window.findController();
        QVERIFY(Sim::waitFor([&] { return !t.window.desk().finding(); }, 5000));
        QCOMPARE(t.messages.size(), 1);
        QCOMPARE(t.questions.size(), 1);
        QVERIFY(t.questions.first().contains(controller.device()));
        QCOMPARE(t.ui.portField->text(), controller.device());
        QCOMPARE(t.window.statusText(), QStringLiteral("找到控制器：%1").arg(controller.device()));
        QVERIFY(!t.window.desk().isOpen());
        QVERIFY(t.open(controller.device()));  // left closed: it opens at once
    }
};

QTEST_MAIN(TestFirstHour)
#include "test_first_hour.moc"
