// One owner for each controller, seen from the windows: the main window's
// open button closes its port and frees it for the next desk; a station
// channel and the records window's restore on the port the main window holds
// are told so by name (never as another program), the restore takes it over
// while the window is idle and waits while it is busy; the form pages what
// the desk's mirror holds; while a transfer runs, the form's sending buttons
// wait with the reason in their tooltips. The window on the in-process line
// and its virtual clock.
#include <QApplication>
#include <QtTest>

#include "model/project_file.h"
#include "records/record.h"
#include "station/channel.h"
#include "ui/language.h"
#include "ui/records_window.h"
#include "ui/station_window.h"

#include "harness.h"
#include "sample_project.h"

using namespace harness;
using namespace stepper;

namespace {

// The port as the line names it.
const QString kPort = QStringLiteral("sim1");

bool hasChinese(const QString& text) {
    static const QRegularExpression chinese(QStringLiteral("[\\x{3000}-\\x{303F}\\x{4E00}-\\x{9FFF}\\x{FF00}-\\x{FFEF}]"));
    return text.contains(chinese);
}

// A record whose content is a whole project, as a station keeps it.
records::Record recordOf(const Project& project) {
    records::Record r;
    r.id = records::newRecordId();
    r.serial = QStringLiteral("A9");
    r.port = kPort;
    r.content = projectToJson(project);
    return r;
}

// What the controller holds as project `number`.
Project heldBy(const sim::SimController& controller, int number) {
    ParameterBlock block{};
    const auto& held = controller.project(number);
    std::copy(held.begin(), held.end(), block.begin());
    return projectFromBlock(number, block);
}

// The records window of the main window, what it says and asks recorded.
struct RecordsSide {
    ui::RecordsWindow& window;
    QStringList said;
    QStringList asked;
    bool answer = false;
    explicit RecordsSide(ui::RecordsWindow& w) : window(w) {
        window.prompts().setMessageSink([this](const QString& m) { said << m; });
        window.prompts().setQuestionSink([this](const QString& q) {
            asked << q;
            return answer;
        });
        // Who restores, asked once a run: given.
        window.setOperatorQuestion([](const QString&) -> std::optional<QString> { return QStringLiteral("Technician"); });
    }
};

}  // namespace

class TestOneOwner : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { ui::installLanguage(*QCoreApplication::instance(), QString::fromLatin1(ui::kChinese)); }

    // Pressed on the port it has open, the button closes it; then another
    // desk of the program opens it, where before it was told who held it.
    void theOpenButtonClosesThePortForTheNextDesk() {
        LineBench b;
        QVERIFY(b.opened);
        Tool& t = *b.tool;
        QCOMPARE(t.ui.openPortButton->text(), QStringLiteral("关闭串口"));
        auto next = t.window.controllers().newDesk(QStringLiteral("生产记录"));
        QStringList nextSaid;
        QObject::connect(next.get(), &Desk::message, [&](const Wording& m) { nextSaid << m.text(); });
        QVERIFY(!next->open(kPort));
        QCOMPARE(nextSaid, QStringList{QStringLiteral("主窗口正在使用 sim1")});

        t.ui.openPortButton->click();
        QVERIFY(!t.desk().isOpen());
        QCOMPARE(t.window.portStatusText(), QStringLiteral("串口未打开"));
        QCOMPARE(t.ui.openPortButton->text(), QStringLiteral("确 定"));
        QVERIFY(next->open(kPort));
        QVERIFY(t.messages.isEmpty());
        // The window, pressed again, is told who has the port now.
        t.answer = false;
        t.ui.openPortButton->click();
        QCOMPARE(t.questions, QStringList{QStringLiteral("生产记录正在使用 sim1，它现在空闲。要接管这个串口吗？")});
        QVERIFY(!t.desk().isOpen());
        QVERIFY(next->isOpen());
    }

    // A station channel on the port the window holds waits, naming the
    // window, and opens the port at its next try once the window let it go.
    void aStationChannelWaitsForTheWindowsPort() {
        LineBench b;
        QVERIFY(b.opened);
        Tool& t = *b.tool;
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("p3.json"));
        QVERIFY(!writeFileAtomically(file, projectToJson(sampleProject(3, 2))));
        ui::StationWindow& station = t.window.showStation();
        station.setRecordsPath(dir.filePath(QStringLiteral("records.sqlite")));
        QVERIFY(station.chooseFile(file));
        station.portField()->setText(kPort);
        QTest::mouseClick(station.addPortButton(), Qt::LeftButton);
        QTest::mouseClick(station.startButton(), Qt::LeftButton);
        QVERIFY(station.running());
        ui::StationTile& tile = *station.tileFor(kPort);
        QVERIFY(b.sim->waitFor([&] { return !tile.reason().isEmpty(); }, 1000));
        QCOMPARE(tile.reason(), QStringLiteral("主窗口正在使用 sim1"));
        QVERIFY(t.desk().isOpen());
        // Both names follow a switch of language: the window's in the
        // tile's reason, the channel's as its desk is held.
        for (const char* language : {ui::kEnglish, ui::kChinese}) {
            ui::installLanguage(*QCoreApplication::instance(), QString::fromLatin1(language));
            QCoreApplication::sendPostedEvents();
            const bool english = language == ui::kEnglish;
            QCOMPARE(hasChinese(tile.reason()), !english);
            QCOMPARE(hasChinese(tile.channel().desk().holder()), !english);
        }
        QCOMPARE(tile.reason(), QStringLiteral("主窗口正在使用 sim1"));

        t.ui.openPortButton->click();
        QVERIFY(b.sim->waitFor([&] { return tile.channel().state() == Channel::State::WaitingForController; },
                               Channel::kReopenEveryMs + 1000));
        QVERIFY(tile.channel().desk().isOpen());
        QCOMPARE(tile.channel().desk().holder(), QStringLiteral("工位 通道 1"));
        station.stop();
        QVERIFY(b.sim->waitFor([&] { return !station.running(); }, 10000));
    }

    // The records window's restore on the window's port: refused while the
    // window is busy, asked about while it is idle; taken over, the restore
    // runs there and the window is told who has its port.
    void aRestoreTakesTheIdleWindowsPortOver() {
        LineBench b;
        QVERIFY(b.opened);
        Tool& t = *b.tool;
        QTemporaryDir dir;
        RecordsSide records(t.window.showRecords());
        records.window.setRecordsPath(dir.filePath(QStringLiteral("records.sqlite")));
        // Its records are read in a thread of their own: done before the file goes.
        QVERIFY(QTest::qWaitFor([&] { return !records.window.querying(); }));
        const Project project = sampleProject(4, 3);
        const records::Record record = recordOf(project);

        QVERIFY(b.sim->control(QStringLiteral("set silent 1")));
        t.ui.runProjectButton->click();
        QVERIFY(t.pending());
        QVERIFY(!records.window.restore(record, kPort));
        QCOMPARE(records.said, QStringList{QStringLiteral("主窗口正在使用 sim1，请等它完成后再试")});
        QVERIFY(records.asked.isEmpty());
        QVERIFY(t.waitIdle(Session::kReplyTimeoutMs + 1000));
        QVERIFY(b.sim->control(QStringLiteral("set silent 0")));
        records.said.clear();
        t.messages.clear();

        records.answer = false;
        const int before = b.sim->received().size();
        QVERIFY(!records.window.restore(record, kPort));
        QCOMPARE(records.asked, QStringList{QStringLiteral("主窗口正在使用 sim1，它现在空闲。要接管这个串口吗？")});
        QVERIFY(t.desk().isOpen());
        QCOMPARE(b.receivedBeforeMarker(before), QStringList());

        records.answer = true;
        QVERIFY(records.window.restore(record, kPort));
        QVERIFY(!t.desk().isOpen());
        QCOMPARE(t.window.statusText(), QStringLiteral("串口 sim1 已交给生产记录"));
        QVERIFY(b.sim->waitFor([&] { return !records.said.isEmpty(); }, 30000));
        QVERIFY(records.window.desk().lastResult().ok());
        QVERIFY(differences(project, heldBy(b.sim->port.controller, 4)).empty());
        for (const QString& m : records.said + t.messages) QVERIFY2(!m.contains(QStringLiteral("其他程序")), qPrintable(m));
    }

    // Finding the controller asks no port a desk of the program holds: the
    // typed port a station channel has open is left alone, not reported as
    // held by another program.
    void findingAsksNoPortOfTheProgram() {
        LineBench b;
        QVERIFY(b.opened);
        Tool& t = *b.tool;
        SimPort& other = b.sim->line.add(QStringLiteral("sim2"));
        auto channel = t.window.controllers().newDesk(QStringLiteral("工位 通道 1"));
        QVERIFY(channel->open(QStringLiteral("sim2")));
        t.ui.portField->setText(QStringLiteral("sim2"));
        t.window.findController();
        QVERIFY(b.sim->waitFor([&] { return !t.desk().finding(); }, 10000));
        QVERIFY2(!t.messages.isEmpty(), "the search ends with what it found");
        QVERIFY2(!t.messages.join('|').contains(QStringLiteral("sim2")), qPrintable(t.messages.join('|')));
        QCOMPARE(other.received(), QStringList());
    }

    // The form pages what the controller holds of the project it is set to:
    // set to another project and back, the values read before are still
    // known, where the form's own copy used to be cleared.
    void theFormPagesWhatTheMirrorHolds() {
        LineBench b;
        QVERIFY(b.opened);
        Tool& t = *b.tool;
        const Project project = sampleProject(2, 3);
        for (const WriteStep& step : writeSteps(project)) b.sim->port.controller.onFrame(step.frame);
        t.ui.projectField->setText(QStringLiteral("2"));
        QVERIFY(t.send(t.ui.readProjectButton));
        t.ui.projectField->setText(QStringLiteral("5"));
        t.ui.segmentCountField->setText(QStringLiteral("1"));
        QVERIFY(t.send(t.ui.setProjectButton));
        t.ui.projectField->setText(QStringLiteral("2"));
        t.ui.segmentCountField->setText(QStringLiteral("3"));
        QVERIFY(t.send(t.ui.setProjectButton));
        t.ui.nextSegmentButton->click();
        QCOMPARE(t.ui.segmentField->text(), QStringLiteral("2"));
        QCOMPARE(t.ui.runDistanceField->text(), QString::number(project.segments[1].runDistance));
        QCOMPARE(t.ui.speedField->text(), QString::number(project.segments[1].speedRpm));
    }

    // While a transfer runs on the port, nothing of the form's goes out:
    // each sending button is disabled and says why; once it has ended, the
    // buttons are back and say nothing.
    void theFormWaitsOutATransfer() {
        LineBench b;
        QVERIFY(b.opened);
        Tool& t = *b.tool;
        const std::vector<QPushButton*> sending = {t.ui.openPortButton, t.ui.setProjectButton, t.ui.readProjectButton,
                                                   t.ui.saveProjectButton, t.ui.runProjectButton, t.ui.stopProjectButton,
                                                   t.ui.clearAllButton, t.ui.setRunDistanceButton, t.ui.setStepAngleButton};
        QVERIFY(t.desk().write(sampleProject(3, 2)));
        for (QPushButton* button : sending) {
            QVERIFY2(!button->isEnabled(), qPrintable(button->objectName()));
            QCOMPARE(button->toolTip(), Desk::transferMessage());
        }
        QVERIFY(t.waitTransfer());
        for (QPushButton* button : sending) {
            QVERIFY2(button->isEnabled(), qPrintable(button->objectName()));
            QCOMPARE(button->toolTip(), QString());
        }
    }
};

QTEST_MAIN(TestOneOwner)
#include "test_one_owner.moc"
