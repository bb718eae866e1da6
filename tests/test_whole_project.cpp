// Whole projects in the window, end to end against the simulated
// controller: the project sheet opened from a file, written, verified,
// written again with only what changed, cancelled half-way, backed up and
// restored; bad cells that block writing; the unsaved-changes marker. On the
// controller in process, but for one write and verify over a real port.
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <csignal>

#include "harness.h"
#include "sample_project.h"
#include "model/limits.h"
#include "model/project_file.h"
#include "records/record_store.h"
#include "frame_oracle.h"
#include "ui/project_sheet.h"
#include "ui/whole_project.h"

using namespace harness;
using namespace stepper;
using stepper::ui::ProjectSheet;
using stepper::ui::WholeProject;

namespace {

int countStarting(const QStringList& frames, const char* head) {
    int n = 0;
    for (const QString& f : frames) n += f.startsWith(QLatin1String(head));
    return n;
}

}  // namespace

class TestWholeProject : public QObject {
    Q_OBJECT
private slots:
    void init() {
        bench_ = std::make_unique<LineBench>();
        QVERIFY(bench_->opened);
        QVERIFY(dir_.isValid());
        file_ = dir_.filePath(QStringLiteral("p3.json"));
        QVERIFY(!writeFileAtomically(file_, projectToJson(sampleProject(3, 15))));
        // Each case keeps its records in a file of its own.
        records_ = dir_.filePath(QStringLiteral("%1.sqlite").arg(QLatin1String(QTest::currentTestFunction())));
        qputenv("STEPPER_RECORDS", records_.toLocal8Bit());
    }
    void cleanup() { bench_.reset(); }

    // Over a pseudo-terminal and Qt SerialPort, as on a real line.
    void openWriteVerifyOverAPort() {
        bench_.reset();
        Bench pty;
        QVERIFY(pty.opened);
        Tool& t = *pty.tool;
        WholeProject& w = t.wholeProject();
        QVERIFY(w.openFile(file_));
        QCOMPARE(w.sheet().segmentCount(), 15);
        QVERIFY(!w.sheet().dirty());
        QVERIFY(w.sheet().windowTitle().endsWith(QStringLiteral("p3.json")));
        w.writeWholeProject(false);
        QVERIFY(t.waitTransfer());
        QCOMPARE(t.desk().lastResult().status, TransferResult::Status::Done);
        QVERIFY(t.desk().lastResult().saveSent);
        // 111 commands, then the read-back that shows the controller holds them.
        QVERIFY(t.desk().lastResult().verified);
        QVERIFY2(t.desk().lastResult().summary.contains(QStringLiteral("完成，已校验")), qPrintable(t.desk().lastResult().summary));
        QCOMPARE(pty.sim->received().size(), 112);
        QVERIFY(pty.sim->received().last().startsWith(QLatin1String("FF AA AE 03")));
        QCOMPARE(t.desk().projectBeingSetUp().value_or(0), 3);
        w.verify();
        QVERIFY(t.waitTransfer());
        QCOMPARE(t.desk().lastResult().status, TransferResult::Status::Done);
        QVERIFY(t.messages.isEmpty());
    }

    void changedOnlySendsOnlyTheEditedGroup() {
        Tool& t = *bench_->tool;
        WholeProject& w = t.wholeProject();
        QVERIFY(w.openFile(file_));
        w.writeWholeProject(false);
        QVERIFY(t.waitTransfer());
        // One cell edited as a user types it.
        w.sheet().cell(4, Param::DelayMs)->setText(QStringLiteral("2500"));
        QVERIFY(w.sheet().dirty());
        QVERIFY(w.sheet().windowTitle().endsWith(QLatin1Char('*')));
        QVERIFY(bench_->sim->waitForReceived(112));
        const int before = bench_->sim->received().size();
        w.writeWholeProject(true);
        QVERIFY(t.waitTransfer());
        QCOMPARE(t.desk().lastResult().status, TransferResult::Status::Done);
        const QStringList sent = bench_->receivedBeforeMarker(before);
        QCOMPARE(sent.size(), 5);  // read, SetProject, the delay of segment 4, SaveProject, the verifying read
        QVERIFY(sent.at(0).startsWith(QLatin1String("FF AA AE 03")));
        QCOMPARE(sent.at(2), QString::fromStdString(toHex(frameSetDelay(2500, 4))));
        QVERIFY(sent.at(3).startsWith(QLatin1String("FF AA BC")));
        QVERIFY(sent.at(4).startsWith(QLatin1String("FF AA AE 03")));
        QVERIFY(t.messages.isEmpty());
    }

    void badCellBlocksWriting() {
        Tool& t = *bench_->tool;
        WholeProject& w = t.wholeProject();
        QVERIFY(w.openFile(file_));
        QTableWidgetItem* speed = w.sheet().cell(2, Param::RunSpeedRpm);
        speed->setText(QStringLiteral("40000"));
        QCOMPARE(speed->toolTip(), QStringLiteral("电机运行速度（RPM）超出范围，请输入1-32767！"));
        w.sheet().cell(3, Param::Direction)->setText(QStringLiteral("左"));
        w.writeWholeProject(false);
        QCOMPARE(t.messages.size(), 1);
        QVERIFY2(t.messages.first().contains(QStringLiteral("第 2 段：电机运行速度（RPM）超出范围")), qPrintable(t.messages.first()));
        QVERIFY(!t.desk().transferRunning());
        QCOMPARE(bench_->receivedBeforeMarker(0).join(QLatin1Char('|')), QString());  // nothing went out before the marker
        // Mended, it writes.
        speed->setText(QStringLiteral("600"));
        w.sheet().cell(3, Param::Direction)->setText(QStringLiteral("反向"));
        QVERIFY(w.sheet().firstProblem().isEmpty());
        QVERIFY(speed->toolTip().isEmpty());
    }

    void cancelLeavesSaveUnsentAndSaysSo() {
        bench_ = std::make_unique<LineBench>(QStringList{"--paced", "1"});
        QVERIFY(bench_->opened);
        Tool& t = *bench_->tool;
        WholeProject& w = t.wholeProject();
        QVERIFY(w.openFile(file_));
        w.writeWholeProject(false);
        QVERIFY(bench_->sim->waitForReceived(10, 5000));
        t.desk().cancel();  // as the progress dialog's cancel button does
        QVERIFY(t.waitTransfer());
        QCOMPARE(t.desk().lastResult().status, TransferResult::Status::Cancelled);
        QVERIFY(!t.desk().lastResult().saveSent);
        QCOMPARE(t.messages.size(), 1);
        QVERIFY2(t.messages.first().contains(QStringLiteral("工程参数保存命令未发送")), qPrintable(t.messages.first()));
        // The window is free again: its marker goes out after all the write sent.
        const QStringList sent = bench_->receivedBeforeMarker(0);
        QVERIFY(!sent.isEmpty());
        QVERIFY(sent.size() < 111);
        QCOMPARE(countStarting(sent, "FF AA BC"), 0);
    }

    void backupClearAllRestoreVerify() {
        Tool& t = *bench_->tool;
        WholeProject& w = t.wholeProject();
        QVERIFY(w.openFile(file_));
        w.writeWholeProject(false);
        QVERIFY(t.waitTransfer());
        const QString backup = dir_.filePath(QStringLiteral("backup.json"));
        w.backupTo(backup);
        QVERIFY(t.waitTransfer());
        QCOMPARE(t.desk().lastResult().status, TransferResult::Status::Done);
        QVERIFY(QFile::exists(backup));
        QVERIFY(t.send(t.ui.clearAllButton));
        w.verify();
        QVERIFY(t.waitTransfer());
        QCOMPARE(t.desk().lastResult().status, TransferResult::Status::Differences);
        t.messages.clear();
        w.restoreFrom(backup);
        QCOMPARE(t.questions.size(), 2);  // the clear, then the restore
        QVERIFY(t.waitTransfer(40000));  // 14 empty projects, each cleared with 1.5 s to erase
        QCOMPARE(t.desk().lastResult().status, TransferResult::Status::Done);
        w.verify();
        QVERIFY(t.waitTransfer());
        QCOMPARE(t.desk().lastResult().status, TransferResult::Status::Done);
        QVERIFY2(t.messages.isEmpty(), qPrintable(t.messages.join('|')));

        // The write, the clear and the restore, each a record; the backup
        // and the verifies changed nothing and are not.
        records::RecordStore store;
        QVERIFY2(store.open(records_, records::RecordStore::Mode::Read), qPrintable(store.error()));
        const records::Found found = store.find({});
        QCOMPARE(int(found.records.size()), 3);
        const records::Record& restore = found.records[0];
        const records::Record& clearAll = found.records[1];
        const records::Record& write = found.records[2];
        QCOMPARE(restore.action, records::Action::Restore);
        QCOMPARE(clearAll.action, records::Action::ClearAll);
        QCOMPARE(write.action, records::Action::Write);
        for (const records::Record* r : {&restore, &clearAll, &write}) {
            QCOMPARE(r->outcome, records::Outcome::Pass);
            QCOMPARE(r->port, t.desk().location());
        }
        QCOMPARE(write.fileName, QStringLiteral("p3.json"));
        QCOMPARE(write.fileSha256.size(), 64);  // the sheet was the file as saved
        QVERIFY(write.verified);
        QCOMPARE(write.projects, QList<int>{3});
        QCOMPARE(restore.fileName, QStringLiteral("backup.json"));
        QVERIFY(!restore.content.isEmpty());
    }

    // Records that cannot be kept: the write is done, and the window says
    // the record was not.
    void unkeptRecordIsSaid() {
        qputenv("STEPPER_RECORDS", "/proc/stepper-records.sqlite");
        Tool& t = *bench_->tool;
        WholeProject& w = t.wholeProject();
        QVERIFY(w.openFile(file_));
        w.writeWholeProject(false);
        QVERIFY(t.waitTransfer());
        QCOMPARE(t.desk().lastResult().status, TransferResult::Status::Done);
        QVERIFY2(t.lastMessage().contains(QStringLiteral("生产记录")), qPrintable(t.messages.join('|')));
    }

    // A verify marks each value the controller holds otherwise, with the
    // controller's value as its tooltip.
    void verifyMarksDifferences() {
        Tool& t = *bench_->tool;
        WholeProject& w = t.wholeProject();
        QVERIFY(w.openFile(file_));
        w.writeWholeProject(false);
        QVERIFY(t.waitTransfer());
        w.sheet().cell(5, Param::RunDistance)->setText(QStringLiteral("123"));
        w.verify();
        QVERIFY(t.waitTransfer());
        QCOMPARE(t.desk().lastResult().status, TransferResult::Status::Differences);
        QCOMPARE(w.sheet().cell(5, Param::RunDistance)->toolTip(), QStringLiteral("控制器中为 40005"));
        QCOMPARE(t.messages.size(), 1);
    }

    void unsavedChangesAskBeforeTheyAreLost() {
        Tool& t = *bench_->tool;
        WholeProject& w = t.wholeProject();
        QVERIFY(w.openFile(file_));
        w.sheet().headerField(Param::Microsteps)->setText(QStringLiteral("32"));
        emit w.sheet().headerField(Param::Microsteps)->textEdited(QStringLiteral("32"));
        QVERIFY(w.sheet().dirty());
        t.answer = false;
        QVERIFY(!w.openFile(file_));  // kept
        QCOMPARE(t.questions.size(), 1);
        QCOMPARE(w.sheet().headerField(Param::Microsteps)->text(), QStringLiteral("32"));
        t.window.close();
        QVERIFY(t.window.desk().isOpen());  // the close was refused too
        t.answer = true;
        QVERIFY(w.openFile(file_));
        QCOMPARE(w.sheet().headerField(Param::Microsteps)->text(), QStringLiteral("16"));
        QVERIFY(!w.sheet().dirty());
        // Saving clears the marker.
        w.sheet().cell(1, Param::OutputSetting)->setText(QStringLiteral("7"));
        QVERIFY(w.sheet().windowTitle().endsWith(QLatin1Char('*')));
        const QString copy = dir_.filePath(QStringLiteral("copy.json"));
        QVERIFY(w.saveAs(copy));
        QVERIFY(!w.sheet().windowTitle().endsWith(QLatin1Char('*')));
        QCOMPARE(w.recentFiles().first(), QFileInfo(copy).absoluteFilePath());
    }

    // The form and the sheet agree: a whole-project read fills both, a value
    // set from the form lands in the sheet, and a sheet segment goes to the form.
    void formAndSheetAgree() {
        Tool& t = *bench_->tool;
        WholeProject& w = t.wholeProject();
        QVERIFY(w.openFile(file_));
        w.writeWholeProject(false);
        QVERIFY(t.waitTransfer());
        w.readWholeProject(3);
        QVERIFY(t.waitTransfer());
        QCOMPARE(t.ui.segmentField->text(), QStringLiteral("1"));
        QCOMPARE(t.ui.runDistanceField->text(), QStringLiteral("40001"));
        QCOMPARE(t.ui.segmentCountField->text(), QStringLiteral("15"));
        // Set from the form, segment 2.
        t.ui.segmentField->setText(QStringLiteral("2"));
        t.ui.runDistanceField->setText(QStringLiteral("777"));
        QVERIFY(t.send(t.ui.setRunDistanceButton));
        QCOMPARE(w.sheet().cell(2, Param::RunDistance)->text(), QStringLiteral("777"));
        // Segment 9 of the sheet into the form.
        w.sheet().table()->setCurrentCell(8, 0);
        w.sheet().findChild<QPushButton*>(QStringLiteral("showInFormButton"))->click();
        QCOMPARE(t.ui.segmentField->text(), QStringLiteral("9"));
        QCOMPARE(t.ui.runDistanceField->text(), QStringLiteral("40009"));
        QCOMPARE(t.ui.directionList->currentText(), QStringLiteral("反向"));
    }

private:
    std::unique_ptr<LineBench> bench_;
    QString records_;
    QTemporaryDir dir_;
    QString file_;
};

QTEST_MAIN(TestWholeProject)
#include "test_whole_project.moc"
