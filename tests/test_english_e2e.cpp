// The main paths of the window once more, in English, against the simulated
// controller in process: opening the port, setting up a project, a set command and a
// refused value, reading back and paging, the traffic monitor, a whole-project
// write, and the menu that switches the language.
#include <QAction>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStatusTipEvent>
#include <QTableWidget>
#include <QTemporaryDir>

#include "session/transfer_text.h"
#include "harness.h"
#include "model/project_file.h"
#include "sample_project.h"
#include "ui/language.h"
#include "ui/project_sheet.h"
#include "ui/traffic_monitor.h"
#include "ui/whole_project.h"

using namespace harness;
using namespace stepper;

namespace {

bool hasChinese(const QString& text) { return text.contains(QRegularExpression(QStringLiteral("[\\x{4E00}-\\x{9FFF}（）：，]"))); }

// Picks 查看 → 语言 → `name` and lets the switch reach every window.
void pickLanguage(QMainWindow& window, const QString& name) {
    for (QAction* a : window.menuBar()->findChildren<QAction*>())
        if (a->text() == name) a->trigger();
    QCoreApplication::sendPostedEvents();
}

}  // namespace

class TestEnglishE2E : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(ui::installLanguage(*QCoreApplication::instance(), QStringLiteral("en"))); }

    void mainPaths() {
        LineBench b;
        QVERIFY(b.opened);
        Tool& t = *b.tool;
        QCOMPARE(t.ui.directionList->itemText(1), QStringLiteral("Rev"));
        QVERIFY(t.window.portStatusText().startsWith(QStringLiteral("Port ")));
        // A project set up, one value set, one refused.
        t.ui.projectField->setText("2");
        t.ui.segmentCountField->setText("3");
        QVERIFY2(t.send(t.ui.setProjectButton), qPrintable(t.messages.join('|')));
        t.ui.runDistanceField->setText("40000");
        t.ui.directionList->setCurrentIndex(1);
        t.ui.startFrequencyField->setText("300");
        QVERIFY(t.send(t.ui.setRunDistanceButton));
        QVERIFY2(t.window.statusText().contains(QStringLiteral("40000")) && !t.window.statusText().contains(QStringLiteral("运行")),
                 qPrintable(t.window.statusText()));
        QVERIFY(t.send(t.ui.setStartFrequencyButton));
        QCOMPARE(b.sim->received().last(), QStringLiteral("FF AA 01 04 01 2C 01 00 00 01 DD"));  // reverse
        t.ui.outputField->setText("13");
        t.ui.setOutputButton->click();
        QCOMPARE(t.messages.size(), 1);
        QVERIFY2(!t.messages.first().contains(QRegularExpression(QStringLiteral("[\\x{4E00}-\\x{9FFF}]"))),
                 qPrintable(t.messages.first()));
        t.messages.clear();
        // Read back and page.
        QVERIFY(t.send(t.ui.readProjectButton));
        QCOMPARE(t.ui.runDistanceField->text(), QStringLiteral("40000"));
        QCOMPARE(t.ui.directionList->currentText(), QStringLiteral("Rev"));
        t.ui.nextSegmentButton->click();
        QCOMPARE(t.ui.segmentField->text(), QStringLiteral("2"));
        QCOMPARE(t.ui.directionList->currentText(), QStringLiteral("Fwd"));
        QVERIFY(t.messages.isEmpty());

        // The traffic monitor lists what goes by, in English.
        ui::TrafficMonitor& monitor = t.window.showMonitor();
        QVERIFY(t.send(t.ui.runProjectButton));
        QVERIFY(b.sim->waitFor([&] { return monitor.lineCount() >= 2; }, 2000));
        QVERIFY2(!monitor.text().contains(QStringLiteral("启动")), qPrintable(monitor.text()));

        // A whole project from a file, through the sheet.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("p4.json"));
        QVERIFY(!writeFileAtomically(file, projectToJson(sampleProject(4, 15))));
        ui::WholeProject& w = t.wholeProject();
        QVERIFY(w.openFile(file));
        w.writeWholeProject(false);
        QVERIFY(t.waitTransfer());
        QCOMPARE(t.desk().lastResult().status, TransferResult::Status::Done);
        QVERIFY2(!resultSummary(t.desk().lastResult()).contains(QStringLiteral("完成")), qPrintable(resultSummary(t.desk().lastResult())));
        QCOMPARE(w.sheet().cell(3, Param::Direction).text(), QStringLiteral("Rev"));
    }

    // 查看 → 语言 switches every window in place, and back.
    void languageMenu() {
        Tool t;
        const auto pick = [&](const QString& name) { pickLanguage(t.window, name); };
        QCOMPARE(t.ui.runProjectButton->text(), QStringLiteral("Run project"));
        pick(QStringLiteral("中文"));
        QCOMPARE(ui::installedLanguage(), QStringLiteral("zh_CN"));
        QCOMPARE(t.ui.runProjectButton->text(), QStringLiteral("启动本工程运行"));
        QCOMPARE(t.window.portStatusText(), QStringLiteral("串口未打开"));
        pick(QStringLiteral("English"));
        QCOMPARE(ui::installedLanguage(), QStringLiteral("en"));
        QCOMPARE(t.ui.runProjectButton->text(), QStringLiteral("Run project"));
        QCOMPARE(t.window.portStatusText(), QStringLiteral("Port not open"));
        QVERIFY(t.questions.isEmpty());
    }

    // What a transfer left on the sheet's result line and the status bar is
    // said again in the words of the language chosen after it, and a menu
    // passed over leaves the bar's note alone.
    void aSwitchRewordsWhatIsShown() {
        LineBench b;
        QVERIFY(b.opened);
        Tool& t = *b.tool;
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("p4.json"));
        QVERIFY(!writeFileAtomically(file, projectToJson(sampleProject(4, 3))));
        ui::WholeProject& w = t.wholeProject();
        QVERIFY(w.openFile(file));
        w.writeWholeProject(false);
        QVERIFY(t.waitTransfer());
        QCOMPARE(t.desk().lastResult().status, TransferResult::Status::Done);
        // A verify that finds one value otherwise marks its cell with what
        // the controller holds.
        w.sheet().cell(2, Param::RunSpeedRpm).setText(QStringLiteral("650"));
        w.verify();
        QVERIFY(t.waitTransfer());
        QCOMPARE(t.desk().lastResult().status, TransferResult::Status::Differences);
        const QString held = w.sheet().cell(2, Param::RunSpeedRpm).toolTip();
        QVERIFY2(held.startsWith(QStringLiteral("The controller has ")), qPrintable(held));
        const QString english = w.sheet().resultText();
        const QString status = t.window.statusText();
        QVERIFY2(english.startsWith(QStringLiteral("Project 4 differs from the controller in 1 place: ")) && !hasChinese(english), qPrintable(english));
        QVERIFY2(!status.isEmpty() && !hasChinese(status), qPrintable(status));

        QStatusTipEvent passedOver{QString()};
        QCoreApplication::sendEvent(&t.window, &passedOver);
        QCOMPARE(t.window.statusText(), status);

        pickLanguage(t.window, QStringLiteral("中文"));
        const QString chinese = w.sheet().resultText();
        QVERIFY2(chinese.startsWith(QStringLiteral("工程 4 与控制器有 1 处不同：工程 4 第 2 段")), qPrintable(chinese));
        QVERIFY2(t.window.statusText().startsWith(QStringLiteral("校验工程 4：发现 1 处不同（")), qPrintable(t.window.statusText()));
        QCOMPARE(w.sheet().cell(2, Param::RunSpeedRpm).toolTip(), QStringLiteral("控制器中为 ") + held.section(QLatin1Char(' '), -1));
        pickLanguage(t.window, QStringLiteral("English"));
        QCOMPARE(w.sheet().resultText(), english);
        QCOMPARE(w.sheet().cell(2, Param::RunSpeedRpm).toolTip(), held);
        QCOMPARE(t.window.statusText(), status);
    }
};

QTEST_MAIN(TestEnglishE2E)
#include "test_english_e2e.moc"
