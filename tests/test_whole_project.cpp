// Whole projects in the window, end to end against the simulated
// controller: the project sheet opened from a file, written, verified,
// written again with only what changed, cancelled half-way, backed up and
// restored; bad cells that block writing; the unsaved-changes marker; the
// sheet's own actions and its result line; a backup opened as a file. On the
// controller in process, but for one write and verify over a real port.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QUndoStack>
#include <QToolBar>
#include <csignal>

#include "harness.h"
#include "sample_project.h"
#include "model/limits.h"
#include "model/project_file.h"
#include "records/record_store.h"
#include "session/transfer_text.h"
#include "frame_oracle.h"
#include "ui/language.h"
#include "ui/project_sheet.h"
#include "ui/traffic_monitor.h"
#include "ui/whole_project.h"

using namespace harness;
using namespace stepper;
using stepper::ui::ProjectSheet;
using stepper::ui::Prompts;
using stepper::ui::WholeProject;

namespace {

// A field typed into and left, as by hand.
void typeInto(QLineEdit* field, const QString& text) {
    field->setText(text);
    emit field->textEdited(text);
    emit field->editingFinished();
}

// One of the sheet's own actions, from its tool bar.
QAction* sheetAction(WholeProject& w, const char* name) {
    for (QAction* a : w.sheet().toolBar()->actions())
        if (a->objectName() == QLatin1String(name)) return a;
    return nullptr;
}

// Counts the windows Qt blocks behind a modal one, the whole application's.
class BlockedWindows : public QObject {
public:
    BlockedWindows() { qApp->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowBlocked && watched->isWidgetType()) ++count;
        return false;
    }
};

// The action of the window's menus named `text`.
QAction* menuAction(QMainWindow& window, const QString& text) {
    for (QMenu* menu : window.menuBar()->findChildren<QMenu*>())
        for (QAction* a : menu->actions())
            if (a->text() == text) return a;
    return nullptr;
}

// "1–15": every project number there is.
QString everyProject() {
    return QStringLiteral("%1–%2").arg(limitOf(Param::ProjectNumber).lo).arg(limitOf(Param::ProjectNumber).hi);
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
        QVERIFY2(resultSummary(t.desk().lastResult()).contains(QStringLiteral("完成，已校验")), qPrintable(resultSummary(t.desk().lastResult())));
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
        w.sheet().cell(4, Param::DelayMs).setText(QStringLiteral("2500"));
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
        ui::SheetCell speed = w.sheet().cell(2, Param::RunSpeedRpm);
        speed.setText(QStringLiteral("40000"));
        QCOMPARE(speed.toolTip(), QStringLiteral("电机运行速度（RPM）超出范围，请输入1-32767！"));
        w.sheet().cell(3, Param::Direction).setText(QStringLiteral("左"));
        w.writeWholeProject(false);
        QCOMPARE(t.messages.size(), 1);
        QVERIFY2(t.messages.first().contains(QStringLiteral("第 2 段：电机运行速度（RPM）超出范围")), qPrintable(t.messages.first()));
        QVERIFY(!t.desk().transferRunning());
        QCOMPARE(bench_->receivedBeforeMarker(0).join(QLatin1Char('|')), QString());  // nothing went out before the marker
        // Mended, it writes.
        speed.setText(QStringLiteral("600"));
        w.sheet().cell(3, Param::Direction).setText(QStringLiteral("反向"));
        QVERIFY(w.sheet().firstProblem().isEmpty());
        QVERIFY(speed.toolTip().isEmpty());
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

    // The progress says where a transfer is in the technician's words, on
    // the sheet's line and in the status bar alike: a write by project,
    // segment and what it sets; a backup by its count of projects; never a
    // command's name in the code.
    void progressInTheTechniciansWords() {
        Tool& t = *bench_->tool;
        WholeProject& w = t.wholeProject();
        QVERIFY(w.openFile(file_));
        QStringList labels;
        connect(&w, &WholeProject::progress, this, [&](int, int total, const QString& text) {
            if (total == 0) return;  // what was asked, before its first command
            QCOMPARE(w.sheet().resultText(), text);
            QCOMPARE(t.window.statusBar()->currentMessage(), text);
            labels << text;
        });
        w.writeWholeProject(false);
        QVERIFY(t.waitTransfer());
        const QString segmentOne = QStringLiteral("工程 3 第 1 段：");
        QVERIFY(std::any_of(labels.begin(), labels.end(), [&](const QString& l) {
            return l.startsWith(segmentOne) && l.contains(fieldName(Param::StartFrequency));
        }));
        QVERIFY2(labels.first().startsWith(QStringLiteral("工程 3：")), qPrintable(labels.first()));  // project-wide
        const QRegularExpression codeName(QStringLiteral("[A-Z][a-z]+[A-Z][a-z]+"));
        for (const QString& l : labels) QVERIFY2(!codeName.match(l).hasMatch(), qPrintable(l));

        labels.clear();
        w.backupTo(dir_.filePath(QStringLiteral("backup.json")));
        QVERIFY(t.waitTransfer());
        const int projects = limitOf(Param::ProjectNumber).hi;
        QCOMPARE(labels.size(), projects);
        for (int i = 0; i < labels.size(); ++i)
            QCOMPARE(labels[i], QStringLiteral("第 %1/%2 个工程：读取").arg(i + 1).arg(projects));
    }

    // Every progress text of a write of fifteen segments is read whole on
    // the status bar, left of its progress, in either language.
    void progressFitsTheStatusBar_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("Chinese") << QString::fromLatin1(ui::kChinese);
        QTest::newRow("English") << QString::fromLatin1(ui::kEnglish);
    }
    void progressFitsTheStatusBar() {
        QFETCH(QString, language);
        QVERIFY(ui::installLanguage(*QCoreApplication::instance(), language));
        QCoreApplication::sendPostedEvents();
        Tool& t = *bench_->tool;
        WholeProject& w = t.wholeProject();
        QVERIFY(w.openFile(file_));
        t.window.show();
        QStringList cut;
        int seen = 0;
        connect(&w, &WholeProject::progress, this, [&](int, int total, const QString& text) {
            if (total == 0) return;
            QStatusBar* bar = t.window.statusBar();
            QApplication::processEvents();  // the bar laid out with its progress shown
            const auto* progress = bar->findChild<QProgressBar*>(QStringLiteral("statusProgress"));
            QVERIFY(progress && progress->isVisible());
            if (bar->fontMetrics().horizontalAdvance(text) > progress->x()) cut << text;
            ++seen;
        });
        w.writeWholeProject(false);
        const bool ended = t.waitTransfer();
        QVERIFY(ui::installLanguage(*QCoreApplication::instance(), QString::fromLatin1(ui::kChinese)));
        QVERIFY(ended);
        QVERIFY(seen > 100);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join('|')));
    }

    void backupClearAllRestoreVerify() {
        Tool& t = *bench_->tool;
        WholeProject& w = t.wholeProject();
        const QString backup = writtenAndBackedUp(t, w);
        QVERIFY(!backup.isEmpty());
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
        for (const records::Record* r : {&restore, &clearAll, &write}) QCOMPARE(r->port, t.desk().location());
        QCOMPARE(write.outcome, records::Outcome::Pass);
        QCOMPARE(restore.outcome, records::Outcome::Pass);
        // The controller took the clear; nothing read back what it holds since.
        QCOMPARE(clearAll.outcome, records::Outcome::Unverified);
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
        w.sheet().cell(5, Param::RunDistance).setText(QStringLiteral("123"));
        w.verify();
        QVERIFY(t.waitTransfer());
        QCOMPARE(t.desk().lastResult().status, TransferResult::Status::Differences);
        QCOMPARE(w.sheet().cell(5, Param::RunDistance).toolTip(), QStringLiteral("控制器中为 40005"));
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
        w.sheet().cell(1, Param::OutputSetting).setText(QStringLiteral("7"));
        QVERIFY(w.sheet().windowTitle().endsWith(QLatin1Char('*')));
        const QString copy = dir_.filePath(QStringLiteral("copy.json"));
        QVERIFY(w.document().saveAs(copy));
        QVERIFY(!w.sheet().windowTitle().endsWith(QLatin1Char('*')));
        QCOMPARE(w.document().recentFiles().first(), QFileInfo(copy).absoluteFilePath());
    }

    // The form and the sheet agree: a whole-project read fills both, a value
    // set from the form marks the sheet's cell with what the controller now
    // holds, and a sheet segment goes to the form.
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
        // An edit of the user's, then a value set from the form, segment 2:
        // the sheet's cell stays as it was, marked with the controller's
        // value, and the undo is of the user's edit.
        const QString delay = w.sheet().cell(4, Param::DelayMs).text();
        w.sheet().cell(4, Param::DelayMs).setText(QStringLiteral("2500"));
        const QString title = w.sheet().windowTitle();
        t.ui.segmentField->setText(QStringLiteral("2"));
        t.ui.runDistanceField->setText(QStringLiteral("777"));
        QVERIFY(t.send(t.ui.setRunDistanceButton));
        QCOMPARE(w.sheet().cell(2, Param::RunDistance).text(), QStringLiteral("40002"));
        QCOMPARE(w.sheet().cell(2, Param::RunDistance).toolTip(), QStringLiteral("控制器中为 777"));
        QCOMPARE(w.sheet().windowTitle(), title);
        QCOMPARE(w.sheet().undoStack()->count(), 1);
        w.sheet().undoStack()->undo();
        QCOMPARE(w.sheet().cell(4, Param::DelayMs).text(), delay);
        QCOMPARE(w.sheet().cell(2, Param::RunDistance).text(), QStringLiteral("40002"));
        QCOMPARE(w.sheet().cell(2, Param::RunDistance).toolTip(), QStringLiteral("控制器中为 777"));
        QVERIFY(!w.sheet().dirty());
        // Segment 9 of the sheet into the form.
        w.sheet().table()->setCurrentIndex(w.sheet().table()->model()->index(8, 0));
        w.sheet().findChild<QPushButton*>(QStringLiteral("showInFormButton"))->click();
        QCOMPARE(t.ui.segmentField->text(), QStringLiteral("9"));
        QCOMPARE(t.ui.runDistanceField->text(), QStringLiteral("40009"));
        QCOMPARE(t.ui.directionList->currentText(), QStringLiteral("反向"));
    }

    // What a technician types into a cell, and what the cell shows once
    // the edit is done: the value as it will be sent, or a bad mark.
    void typedCellShowsTheValueSent_data() {
        QTest::addColumn<int>("param");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");  // empty: marked bad, the typed text kept
        auto row = [](const char* name, Param p, const char* typed, const char* shown) {
            QTest::newRow(name) << int(p) << QString::fromUtf8(typed) << QString::fromUtf8(shown);
        };
        row("full-width digits", Param::RunSpeedRpm, "１２３", "123");
        row("exponent", Param::RunDistance, "1e3", "1000");
        row("leading zero", Param::DelayMs, "03000", "3000");
        row("whole number with a point", Param::StartFrequency, "250.0", "250");
        row("blanks around", Param::StopPort, " 4 ", "4");
        row("fraction in the output", Param::OutputSetting, "2.5", "");
        row("fraction that would round up", Param::RunDistance, "1000.6", "");
        row("small fraction", Param::AccelFrequency, "800.01", "");
        row("fraction by exponent", Param::DelayMs, "15e-1", "");
        row("a ten-millionth over", Param::DelayMs, "2500.0000001", "");  // as the project file refuses it
        row("out of range", Param::StartPort, "9", "");
        row("not a number", Param::RunSpeedRpm, "12abc", "");
        row("empty", Param::DelayMs, "", "");
        row("direction 1", Param::Direction, "1", "反向");
        row("direction 0", Param::Direction, "0", "正向");
        row("direction full-width 1", Param::Direction, "１", "反向");
        row("direction word", Param::Direction, "反向", "反向");
        row("direction 2", Param::Direction, "2", "");
        row("direction half", Param::Direction, "0.5", "");
    }
    void typedCellShowsTheValueSent() {
        QFETCH(int, param);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        const auto p = Param(param);
        ProjectSheet sheet;
        sheet.setProject(sampleProject(3, 2));
        ui::SheetCell item = sheet.cell(2, p);
        item.setText(typed);
        if (shown.isEmpty()) {
            QCOMPARE(item.text(), typed);
            QCOMPARE(item.background().color(), QColor(255, 200, 200));
            QVERIFY(!item.toolTip().isEmpty());
            QVERIFY2(sheet.firstProblem().contains(QStringLiteral("第 2 段")), qPrintable(sheet.firstProblem()));
            QVERIFY(!sheet.project());  // nothing is written while it is bad
            if (p != Param::Direction && !typed.isEmpty())
                QVERIFY2(item.toolTip().contains(fieldName(p)), qPrintable(item.toolTip()));
            return;
        }
        QCOMPARE(item.text(), shown);
        QVERIFY(item.toolTip().isEmpty());
        QCOMPARE(item.background().style(), Qt::NoBrush);
        const auto project = sheet.project();
        QVERIFY2(project, qPrintable(sheet.firstProblem()));
        QCOMPARE(stepper::ui::cellText(p, project->segments[1].value(p)), shown);
    }

    // A fraction is refused in the tool's words, where the form would round it.
    void fractionIsSaidAsSuch() {
        ProjectSheet sheet;
        sheet.setProject(sampleProject(3, 1));
        sheet.cell(1, Param::OutputSetting).setText(QStringLiteral("2.5"));
        QCOMPARE(sheet.cell(1, Param::OutputSetting).toolTip(), QStringLiteral("输出设定只能填整数：2.5"));
        sheet.cell(1, Param::OutputSetting).setText(QStringLiteral("2"));
        QVERIFY(sheet.project());
        // The step angle carries hundredths of a degree, no finer.
        QLineEdit* angle = sheet.headerField(Param::StepAngle);
        for (const char* typed : {"1.805", "0.001"}) {
            angle->setText(QString::fromUtf8(typed));
            emit angle->textEdited(angle->text());
            QVERIFY2(angle->toolTip().contains(QStringLiteral("0.01")), qPrintable(angle->toolTip()));
            QVERIFY(!sheet.project());
        }
        // A header field shows the value as sent once the typing is done.
        angle->setText(QStringLiteral("１.80"));
        emit angle->textEdited(angle->text());
        emit angle->editingFinished();
        QCOMPARE(angle->text(), QStringLiteral("1.8"));
        QVERIFY(angle->toolTip().isEmpty());
        QVERIFY2(sheet.project(), qPrintable(sheet.firstProblem()));
        QCOMPARE(sheet.project()->stepAngle, std::int64_t(180));
    }

    // The direction is picked from a list, or typed into it as a word or 0/1.
    void directionByListAndByNumber() {
        ProjectSheet sheet;
        sheet.setProject(sampleProject(3, 2));  // segment 2 runs forward
        sheet.show();
        ui::SheetCell item = sheet.cell(2, Param::Direction);
        QCOMPARE(item.text(), QStringLiteral("正向"));
        const auto editDirection = [&](const std::function<void(QComboBox*)>& choose) {
            sheet.table()->setCurrentIndex(item.index());
            sheet.table()->edit(item.index());
            auto* list = qobject_cast<QComboBox*>(
                sheet.table()->indexWidget(sheet.table()->model()->index(item.row(), item.column())));
            if (!list) return false;
            if (list->count() != 2 || list->itemText(0) != directionWord(0) || list->itemText(1) != directionWord(1))
                return false;
            choose(list);
            QTest::keyClick(list, Qt::Key_Return);
            QCoreApplication::processEvents();  // the view commits the editor's text queued
            return true;
        };
        QVERIFY(editDirection([](QComboBox* list) { list->setCurrentIndex(1); }));
        QCOMPARE(item.text(), QStringLiteral("反向"));
        QCOMPARE(sheet.project()->segments[1].direction, std::int64_t(1));
        QVERIFY(sheet.dirty());
        QVERIFY(editDirection([](QComboBox* list) { list->setEditText(QStringLiteral("0")); }));
        QCOMPARE(item.text(), QStringLiteral("正向"));
        QCOMPARE(sheet.project()->segments[1].direction, std::int64_t(0));
        QVERIFY(editDirection([](QComboBox* list) { list->setEditText(QStringLiteral("7")); }));
        QCOMPARE(item.text(), QStringLiteral("7"));
        QVERIFY(!sheet.project());
        // Pasted into the cell as text: 1 is reverse.
        item.setText(QStringLiteral("1"));
        QCOMPARE(item.text(), QStringLiteral("反向"));
        QVERIFY(sheet.firstProblem().isEmpty());
    }

    // A verify's marks last until that cell is edited, or the controller is
    // read or written again.
    void verifyMarksClearedByEditAndByWrite_data() {
        QTest::addColumn<bool>("changedOnly");
        QTest::newRow("changed only") << true;
        QTest::newRow("full") << false;
    }
    void verifyMarksClearedByEditAndByWrite() {
        QFETCH(bool, changedOnly);
        Tool& t = *bench_->tool;
        WholeProject& w = t.wholeProject();
        QVERIFY(w.openFile(file_));
        w.writeWholeProject(false);
        QVERIFY(t.waitTransfer());
        ProjectSheet& sheet = w.sheet();
        sheet.cell(5, Param::RunDistance).setText(QStringLiteral("123"));
        sheet.cell(6, Param::DelayMs).setText(QStringLiteral("650"));
        typeInto(sheet.headerField(Param::Microsteps), QStringLiteral("32"));
        w.verify();
        QVERIFY(t.waitTransfer());
        QCOMPARE(t.desk().lastResult().status, TransferResult::Status::Differences);
        const auto marked = [](const ui::SheetCell& item) {
            return item.background().color() == QColor(255, 220, 140) &&
                   item.toolTip().startsWith(QStringLiteral("控制器中为 "));
        };
        QVERIFY(marked(sheet.cell(5, Param::RunDistance)));
        QCOMPARE(sheet.cell(6, Param::DelayMs).toolTip(), QStringLiteral("控制器中为 1506"));
        QCOMPARE(sheet.headerField(Param::Microsteps)->toolTip(), QStringLiteral("控制器中为 16"));
        // Edited to another value the controller still holds otherwise, the
        // cell stays marked; edited to the controller's value, that cell's
        // mark goes, and only that one.
        sheet.cell(5, Param::RunDistance).setText(QStringLiteral("124"));
        QCOMPARE(sheet.cell(5, Param::RunDistance).toolTip(), QStringLiteral("控制器中为 40005"));
        sheet.cell(5, Param::RunDistance).setText(QStringLiteral("40005"));
        QVERIFY(!marked(sheet.cell(5, Param::RunDistance)));
        QVERIFY(sheet.cell(5, Param::RunDistance).toolTip().isEmpty());
        QVERIFY(marked(sheet.cell(6, Param::DelayMs)));
        QVERIFY(!sheet.headerField(Param::Microsteps)->toolTip().isEmpty());
        // The write puts the sheet's values in the controller: no mark is left.
        t.messages.clear();
        w.writeWholeProject(changedOnly);
        QVERIFY(t.waitTransfer());
        QCOMPARE(t.desk().lastResult().status, TransferResult::Status::Done);
        QVERIFY2(t.messages.isEmpty(), qPrintable(t.messages.join('|')));
        for (int n = 1; n <= sheet.segmentCount(); ++n)
            for (Param p : segmentParams()) {
                QVERIFY2(!marked(sheet.cell(n, p)), qPrintable(QStringLiteral("segment %1").arg(n)));
                QVERIFY(sheet.cell(n, p).toolTip().isEmpty());
            }
        QVERIFY(sheet.headerField(Param::Microsteps)->toolTip().isEmpty());
        QVERIFY(sheet.headerField(Param::Microsteps)->styleSheet().isEmpty());
    }

    // Marks from a verify are gone after a read of the project too.
    void verifyMarksClearedByRead() {
        Tool& t = *bench_->tool;
        WholeProject& w = t.wholeProject();
        QVERIFY(w.openFile(file_));
        w.writeWholeProject(false);
        QVERIFY(t.waitTransfer());
        w.sheet().cell(6, Param::DelayMs).setText(QStringLiteral("650"));
        w.verify();
        QVERIFY(t.waitTransfer());
        QVERIFY(!w.sheet().cell(6, Param::DelayMs).toolTip().isEmpty());
        w.readWholeProject(3);  // asks before the edit is lost
        QVERIFY(t.waitTransfer());
        QCOMPARE(w.sheet().cell(6, Param::DelayMs).text(), QStringLiteral("1506"));
        QVERIFY(w.sheet().cell(6, Param::DelayMs).toolTip().isEmpty());
        QCOMPARE(w.sheet().cell(6, Param::DelayMs).background().style(), Qt::NoBrush);
    }

    // A refused file names the segment as the sheet counts it and the
    // field as the window labels it.
    void fileErrorInTheTechniciansWords() {
        Tool& t = *bench_->tool;
        WholeProject& w = t.wholeProject();
        QByteArray text = projectToJson(sampleProject(3, 15));
        QVERIFY(text.contains("\"speed_rpm\": 604"));  // segment 4
        text.replace("\"speed_rpm\": 604", "\"speed_rpm\": 40000");
        const QString bad = dir_.filePath(QStringLiteral("bad.json"));
        QVERIFY(!writeFileAtomically(bad, text));
        QVERIFY(!w.openFile(bad));
        QCOMPARE(t.messages.size(), 1);
        QVERIFY2(t.messages.first().contains(QStringLiteral("第 4 段 电机运行速度（RPM）(speed_rpm) = 40000：")),
                 qPrintable(t.messages.first()));
        QVERIFY2(!t.messages.first().contains(QStringLiteral("segments[")), qPrintable(t.messages.first()));
    }

    // Save As starts from "工程<number>.json" in the folder last used.
    void saveAsSuggestsTheProjectInTheLastFolder() {
        WholeProject& w = bench_->tool->wholeProject();
        QDir(dir_.path()).mkdir(QStringLiteral("line2"));
        const QString elsewhere = dir_.filePath(QStringLiteral("line2/first.json"));
        QVERIFY(w.openFile(file_));
        QVERIFY(w.document().saveAs(elsewhere));
        w.document().newProject();
        QCOMPARE(w.sheet().filePath(), QString());
        QLineEdit* number = w.sheet().headerField(Param::ProjectNumber);
        number->setText(QStringLiteral("3"));
        emit number->textEdited(number->text());
        QCOMPARE(w.document().suggestedSavePath(), QDir(dir_.filePath(QStringLiteral("line2"))).filePath(QStringLiteral("工程3.json")));
        // A sheet with a file of its own starts from that file.
        QVERIFY(w.document().saveAs(dir_.filePath(QStringLiteral("mine.json"))));
        QCOMPARE(w.document().suggestedSavePath(), QFileInfo(dir_.filePath(QStringLiteral("mine.json"))).absoluteFilePath());
    }

    // Ctrl+S and Ctrl+O work while the sheet, a window of its own, has the focus.
    void fileKeysWorkInTheSheet() {
        WholeProject& w = bench_->tool->wholeProject();
        QVERIFY(w.openFile(file_));
        ProjectSheet& sheet = w.sheet();
        sheet.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        sheet.table()->setFocus();
        sheet.cell(2, Param::OutputSetting).setText(QStringLiteral("11"));
        QVERIFY(sheet.dirty());
        QTest::keyClick(sheet.table(), Qt::Key_S, Qt::ControlModifier);
        QVERIFY(!sheet.dirty());
        const auto saved = readFile(file_);
        QVERIFY(std::holds_alternative<QByteArray>(saved));
        const auto read = projectFromJson(std::get<QByteArray>(saved));
        QVERIFY(std::holds_alternative<Project>(read));
        QCOMPARE(std::get<Project>(read).segments[1].output, std::int64_t(11));
        // Ctrl+O asks for a file: the dialog is there, and is cancelled.
        QString asked;
        QTimer::singleShot(0, [&asked] {
            if (QWidget* dialog = QApplication::activeModalWidget()) {
                asked = dialog->windowTitle();
                dialog->close();
            }
        });
        QTest::keyClick(sheet.table(), Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(asked, QStringLiteral("打开工程文件"));
    }

    // A new project passes the limits; "添加一段" copies the segment before it.
    void newProjectPassesAndAddedSegmentCopies() {
        WholeProject& w = bench_->tool->wholeProject();
        w.document().newProject();
        ProjectSheet& sheet = w.sheet();
        QCOMPARE(sheet.segmentCount(), 1);
        QVERIFY2(sheet.firstProblem().isEmpty(), qPrintable(sheet.firstProblem()));
        const auto fresh = sheet.project();
        QVERIFY(fresh);
        QVERIFY(problems(*fresh).empty());
        sheet.setProject(sampleProject(3, 2));
        sheet.cell(2, Param::DelayMs).setText(QStringLiteral("777"));
        sheet.cell(2, Param::OutputSetting).setText(QStringLiteral("2.5"));  // bad, copied as typed
        sheet.setDirty(false);
        sheet.findChild<QPushButton*>(QStringLiteral("addSegmentButton"))->click();
        QCOMPARE(sheet.segmentCount(), 3);
        QVERIFY(sheet.dirty());
        for (Param p : segmentParams()) QCOMPARE(sheet.cell(3, p).text(), sheet.cell(2, p).text());
        QVERIFY(!sheet.cell(3, Param::OutputSetting).toolTip().isEmpty());
        sheet.cell(2, Param::OutputSetting).setText(QStringLiteral("2"));
        sheet.cell(3, Param::OutputSetting).setText(QStringLiteral("2"));
        const auto p = sheet.project();
        QVERIFY2(p, qPrintable(sheet.firstProblem()));
        QVERIFY(p->segments[2] == p->segments[1]);
        QCOMPARE(p->segments[2].delayMs, std::int64_t(777));
        // At the most segments a project holds, the button adds none.
        sheet.setSegmentCount(int(limitOf(Param::SegmentCount).hi));
        QVERIFY(!sheet.addSegment());
        QCOMPARE(sheet.segmentCount(), int(limitOf(Param::SegmentCount).hi));
    }

    // The sheet's own actions: one set, on its tool bar and in the window's
    // menu, enabled only while the desk could start them; so are backup and
    // restore. Disabled, each says why in its tooltip.
    void oneSetOfActionsFollowingTheDesk() {
        Tool& t = *bench_->tool;
        WholeProject& w = t.wholeProject();
        QVERIFY(w.openFile(file_));
        const QList<QAction*> actions = w.sheet().toolBar()->actions();
        QCOMPARE(actions, w.controllerActions());
        QCOMPARE(actions.size(), 4);
        const QList<QMenu*> menus = t.window.menuBar()->findChildren<QMenu*>();
        for (QAction* a : actions) {
            QVERIFY2(std::any_of(menus.begin(), menus.end(), [a](QMenu* m) { return m->actions().contains(a); }),
                     qPrintable(a->text()));
            // The tool bar shows the menu's name without its key.
            QVERIFY2(!a->iconText().isEmpty() && !a->iconText().contains(QLatin1Char('&')), qPrintable(a->iconText()));
            QVERIFY2(a->text().startsWith(a->iconText()), qPrintable(a->text()));
            QVERIFY(a->isEnabled());
        }
        const QList<QAction*> all = QList<QAction*>(actions) << w.backupAction() << w.restoreAction();
        for (QAction* a : {w.backupAction(), w.restoreAction()})
            QVERIFY2(std::any_of(menus.begin(), menus.end(), [a](QMenu* m) { return m->actions().contains(a); }),
                     qPrintable(a->text()));
        const auto saying = [&](bool enabled, const QString& why) {
            for (QAction* a : all) {
                if (a->isEnabled() != enabled) return false;
                if (enabled == a->toolTip().contains(why)) return false;
            }
            return true;
        };
        QVERIFY(saying(true, Desk::portClosedMessage()));
        t.desk().close();
        QVERIFY(saying(false, Desk::portClosedMessage()));
        QVERIFY(t.open(bench_->sim->device()));
        QVERIFY(saying(true, Desk::portClosedMessage()));
        sheetAction(w, "writeToControllerAction")->trigger();
        QVERIFY(t.desk().transferRunning());
        QVERIFY(saying(false, Desk::busyMessage()));
        QVERIFY(t.waitTransfer());
        QVERIFY(saying(true, Desk::busyMessage()));
        QVERIFY2(t.messages.isEmpty(), qPrintable(t.messages.join('|')));
    }

    // Reading from the sheet reads the sheet's project, whatever the form
    // shows, and names it in the question about unsaved changes; the form
    // follows the sheet.
    void sheetReadsTheSheetsProject() {
        Tool& t = *bench_->tool;
        WholeProject& w = t.wholeProject();
        QVERIFY(w.openFile(file_));
        sheetAction(w, "writeToControllerAction")->trigger();
        QVERIFY(t.waitTransfer());
        t.ui.projectField->setText(QStringLiteral("1"));
        int offered = 0, lo = 0, hi = 0;
        t.window.prompts().setNumberSink([&](const QString&, int suggested, int l, int h) {
            offered = suggested;
            lo = l;
            hi = h;
            return std::optional<int>(suggested);
        });
        QStringList asked;
        t.window.prompts().setChoiceSink([&](const QString& q) {
            asked << q;
            return Prompts::Choice::Discard;
        });
        w.sheet().cell(2, Param::DelayMs).setText(QStringLiteral("999"));
        QVERIFY(bench_->sim->waitForReceived(112));
        const int before = bench_->sim->received().size();
        sheetAction(w, "readFromControllerAction")->trigger();
        QVERIFY(t.waitTransfer());
        QCOMPARE(offered, 3);
        QCOMPARE(lo, int(limitOf(Param::ProjectNumber).lo));
        QCOMPARE(hi, int(limitOf(Param::ProjectNumber).hi));
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked.first().contains(QStringLiteral("读取工程 3")), qPrintable(asked.first()));
        QCOMPARE(t.desk().lastResult().status, TransferResult::Status::Done);
        const QStringList sent = bench_->receivedBeforeMarker(before);
        QCOMPARE(sent.size(), 1);
        QVERIFY2(sent.first().startsWith(QLatin1String("FF AA AE 03")), qPrintable(sent.first()));
        QCOMPARE(t.ui.projectField->text(), QStringLiteral("3"));
        QCOMPARE(w.sheet().cell(2, Param::DelayMs).text(), QStringLiteral("1502"));
        QVERIFY(!w.sheet().dirty());
        QVERIFY2(w.sheet().resultText().startsWith(QStringLiteral("已读取工程 3（1 条命令，")), qPrintable(w.sheet().resultText()));
        // Declined, nothing is read.
        t.window.prompts().setNumberSink([](const QString&, int, int, int) { return std::nullopt; });
        const int after = bench_->sim->received().size();
        sheetAction(w, "readFromControllerAction")->trigger();
        QVERIFY(!t.desk().transferRunning());
        QCOMPARE(bench_->receivedBeforeMarker(after).join(QLatin1Char('|')), QString());
        QVERIFY2(t.messages.isEmpty(), qPrintable(t.messages.join('|')));
    }

    // The result line: what the write did, with the transfer's own figures,
    // and each difference a verify found, named as the sheet shows it.
    void resultLineNamesWhatHappened() {
        Tool& t = *bench_->tool;
        WholeProject& w = t.wholeProject();
        QVERIFY(w.openFile(file_));
        ProjectSheet& sheet = w.sheet();
        auto* line = sheet.findChild<QLabel*>(QStringLiteral("resultLine"));
        QVERIFY(line);
        t.ui.projectField->setText(QStringLiteral("1"));
        sheetAction(w, "writeToControllerAction")->trigger();
        QCOMPARE(t.ui.projectField->text(), QStringLiteral("3"));  // the form follows the sheet
        QVERIFY(t.waitTransfer());
        const TransferResult& written = t.desk().lastResult();
        QCOMPARE(written.status, TransferResult::Status::Done);
        QVERIFY(written.seconds > 0);
        QCOMPARE(sheet.resultText(), QStringLiteral("已写入工程 3 并校验") + figures(written));
        QVERIFY2(figures(written).startsWith(QStringLiteral("（112 条命令，重发 0 次，")), qPrintable(figures(written)));
        const QString doneStyle = line->styleSheet();

        // One difference: its segment and field, the sheet's value and the controller's.
        sheet.cell(3, Param::RunSpeedRpm).setText(QStringLiteral("650"));
        sheetAction(w, "verifyAction")->trigger();
        QCOMPARE(sheet.resultText(), QStringLiteral("校验工程 3"));  // the next action's progress in its place
        QVERIFY(t.waitTransfer());
        QCOMPARE(t.desk().lastResult().status, TransferResult::Status::Differences);
        const QString named = QStringLiteral("工程 3 第 3 段 电机运行速度（RPM）：文件中 650，控制器中 603");
        QCOMPARE(sheet.resultText(), QStringLiteral("工程 3 与控制器有 1 处不同：") + named);
        QVERIFY(line->styleSheet() != doneStyle);
        QCOMPARE(t.messages.size(), 1);
        QVERIFY2(t.messages.first().contains(named), qPrintable(t.messages.first()));

        // Many: the first few named, then how many more; the box names more.
        struct Edit {
            int segment;
            Param param;
            const char* typed;
            const char* held;
        };
        const Edit edits[] = {
            {0, Param::Microsteps, "32", "16"},       {3, Param::RunSpeedRpm, "650", "603"},
            {5, Param::DelayMs, "2000", "1505"},      {7, Param::Direction, "正向", "反向"},
            {9, Param::StartFrequency, "500", "309"},
        };
        for (const Edit& e : edits) {
            if (e.segment == 0) typeInto(sheet.headerField(e.param), QString::fromUtf8(e.typed));
            else sheet.cell(e.segment, e.param).setText(QString::fromUtf8(e.typed));
        }
        t.messages.clear();
        sheetAction(w, "verifyAction")->trigger();
        QVERIFY(t.waitTransfer());
        const auto namedAs = [](const Edit& e) {
            const QString where = e.segment == 0 ? QStringLiteral("工程 3") : QStringLiteral("工程 3 第 %1 段").arg(e.segment);
            return QStringLiteral("%1 %2：文件中 %3，控制器中 %4").arg(where, fieldName(e.param), QString::fromUtf8(e.typed), QString::fromUtf8(e.held));
        };
        const QString text = sheet.resultText();
        QVERIFY2(text.startsWith(QStringLiteral("工程 3 与控制器有 5 处不同：")), qPrintable(text));
        for (int i = 0; i < 3; ++i) QVERIFY2(text.contains(namedAs(edits[i])), qPrintable(text));
        for (int i = 3; i < 5; ++i) QVERIFY2(!text.contains(namedAs(edits[i])), qPrintable(text));
        QVERIFY2(text.endsWith(QStringLiteral("…另有 2 处")), qPrintable(text));
        QCOMPARE(t.messages.size(), 1);
        for (const Edit& e : edits) QVERIFY2(t.messages.first().contains(namedAs(e)), qPrintable(t.messages.first()));
    }

    // Before unsaved changes are lost: Save saves first (Save As for a sheet
    // of no file) and goes on only once saved; Don't Save goes on; Cancel stays.
    void discardQuestionSavesDropsOrStays_data() {
        QTest::addColumn<int>("choice");
        QTest::addColumn<bool>("ofAFile");
        QTest::addColumn<bool>("badValue");
        QTest::addColumn<bool>("goesOn");
        QTest::addColumn<bool>("saved");
        const int save = int(Prompts::Choice::Save);
        QTest::newRow("save") << save << true << false << true << true;
        QTest::newRow("don't save") << int(Prompts::Choice::Discard) << true << false << true << false;
        QTest::newRow("cancel") << int(Prompts::Choice::Cancel) << true << false << false << false;
        QTest::newRow("save, no file, save as cancelled") << save << false << false << false << false;
        QTest::newRow("save refused for a bad value") << save << true << true << false << false;
    }
    void discardQuestionSavesDropsOrStays() {
        QFETCH(int, choice);
        QFETCH(bool, ofAFile);
        QFETCH(bool, badValue);
        QFETCH(bool, goesOn);
        QFETCH(bool, saved);
        Tool& t = *bench_->tool;
        WholeProject& w = t.wholeProject();
        QVERIFY(w.openFile(file_));
        ProjectSheet& sheet = w.sheet();
        if (!ofAFile) sheet.setFilePath(QString());  // as read from a controller
        sheet.cell(2, Param::DelayMs).setText(QStringLiteral("999"));
        if (badValue) sheet.cell(4, Param::OutputSetting).setText(QStringLiteral("2.5"));
        QStringList asked;
        t.window.prompts().setChoiceSink([&](const QString& q) {
            asked << q;
            return Prompts::Choice(choice);
        });
        QString dialog;
        QObject thisCase;  // the timers below go with it
        if (!ofAFile) {
            QTimer::singleShot(0, &thisCase, [&dialog] {
                if (QWidget* d = QApplication::activeModalWidget()) {
                    dialog = d->windowTitle();
                    d->close();
                }
            });
        }
        w.document().newProject();
        QCOMPARE(asked.size(), 1);
        if (!ofAFile) QCOMPARE(dialog, QStringLiteral("另存为"));
        QCOMPARE(sheet.segmentCount(), goesOn ? 1 : 15);
        QCOMPARE(sheet.dirty(), !goesOn);
        if (!goesOn) QCOMPARE(sheet.cell(2, Param::DelayMs).text(), QStringLiteral("999"));
        const auto bytes = readFile(file_);
        QVERIFY(std::holds_alternative<QByteArray>(bytes));
        const auto onDisk = projectFromJson(std::get<QByteArray>(bytes));
        QVERIFY(std::holds_alternative<Project>(onDisk));
        QCOMPARE(std::get<Project>(onDisk).segments[1].delayMs, std::int64_t(saved ? 999 : 1502));
        // A save refused says why; nothing else is said.
        QCOMPARE(t.messages.size(), badValue ? 1 : 0);
        if (badValue) QVERIFY2(t.messages.first().contains(QStringLiteral("第 4 段")), qPrintable(t.messages.first()));
    }

    // The real question box: Save, Don't Save and Cancel in the tool's
    // words, Cancel the default.
    void discardQuestionBoxDefaultsToCancel() {
        Tool& t = *bench_->tool;
        WholeProject& w = t.wholeProject();
        QVERIFY(w.openFile(file_));
        w.sheet().cell(2, Param::DelayMs).setText(QStringLiteral("999"));
        t.window.prompts().setQuestionSink({});
        QStringList buttons;
        bool defaultIsCancel = false;
        QObject thisTest;
        QTimer::singleShot(0, &thisTest, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            for (auto b : {QMessageBox::Save, QMessageBox::Discard, QMessageBox::Cancel})
                buttons << (box->button(b) ? box->button(b)->text() : QString());
            defaultIsCancel = box->defaultButton() && box->defaultButton() == box->button(QMessageBox::Cancel);
            QTest::keyClick(box, Qt::Key_Return);
        });
        // Should Enter not close it, the test is not left waiting.
        QTimer::singleShot(3000, &thisTest, [] {
            if (QWidget* d = QApplication::activeModalWidget()) d->close();
        });
        w.document().newProject();
        QCOMPARE(buttons, (QStringList{QStringLiteral("保存"), QStringLiteral("不保存"), QStringLiteral("取消")}));
        QVERIFY(defaultIsCancel);
        QVERIFY(w.sheet().dirty());
        QCOMPARE(w.sheet().segmentCount(), 15);
    }

    // A backup chosen from the recent files, or dropped on the window, opens
    // as a backup: its projects listed, one opened in the sheet, or all
    // restored; the sheet's result line says how the restore ended.
    void backupOpensAsABackup() {
        Tool& t = *bench_->tool;
        WholeProject& w = t.wholeProject();
        QVERIFY(w.openFile(file_));
        w.writeWholeProject(false);
        QVERIFY(t.waitTransfer());
        const QString backup = QFileInfo(dir_.filePath(QStringLiteral("backup.json"))).absoluteFilePath();
        w.backupTo(backup);
        QVERIFY(t.waitTransfer());
        const std::vector<Project> projects = t.desk().lastResult().projects;
        QVERIFY2(w.sheet().resultText().startsWith(QStringLiteral("已备份 %1 个工程到 backup.json（").arg(projects.size())),
                 qPrintable(w.sheet().resultText()));
        w.sheet().cell(2, Param::DelayMs).setText(QStringLiteral("999"));
        QAction* recent = nullptr;
        for (QMenu* m : t.window.menuBar()->findChildren<QMenu*>())
            for (QAction* a : m->actions())
                if (a->toolTip() == backup) recent = a;
        QVERIFY(recent);
        recent->trigger();
        QDialog* dialog = w.backupDialog();
        QVERIFY(dialog && dialog->isVisible());
        QVERIFY(t.questions.isEmpty());  // the sheet is left as it is
        QVERIFY(w.sheet().dirty());
        auto* list = dialog->findChild<QTableWidget*>(QStringLiteral("backupProjects"));
        QVERIFY(list);
        QCOMPARE(list->rowCount(), int(projects.size()));
        int rowOf3 = -1;
        for (int row = 0; row < list->rowCount(); ++row) {
            const Project& p = projects[std::size_t(row)];
            QCOMPARE(list->item(row, 0)->text(), QString::number(p.number));
            QCOMPARE(list->item(row, 1)->text(), QString::number(p.segmentCount()));
            if (p.number == 3) rowOf3 = row;
        }
        QVERIFY(rowOf3 >= 0);
        QCOMPARE(list->item(rowOf3, 1)->text(), QStringLiteral("15"));
        list->selectRow(rowOf3);
        QStringList asked;
        t.window.prompts().setChoiceSink([&](const QString& q) {
            asked << q;
            return Prompts::Choice::Discard;
        });
        dialog->findChild<QPushButton*>(QStringLiteral("openBackupProjectButton"))->click();
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked.first().contains(QStringLiteral("工程 3")), qPrintable(asked.first()));
        QVERIFY(!w.backupDialog() || !w.backupDialog()->isVisible());
        QCOMPARE(w.sheet().segmentCount(), 15);
        QCOMPARE(w.sheet().cell(2, Param::DelayMs).text(), QStringLiteral("1502"));
        QCOMPARE(w.sheet().filePath(), QString());
        QVERIFY(!w.sheet().dirty());

        // Dropped on the window, and restored from there.
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(backup)});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&t.window, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&t.window, &drop);
        QVERIFY2(QTest::qWaitFor([&] { return w.backupDialog() && w.backupDialog()->isVisible(); }), qPrintable(t.messages.join('|')));
        t.questions.clear();
        w.backupDialog()->findChild<QPushButton*>(QStringLiteral("restoreBackupButton"))->click();
        QCOMPARE(t.questions.size(), 1);
        QVERIFY(t.desk().transferRunning());
        QVERIFY(t.waitTransfer(40000));
        QCOMPARE(t.desk().lastResult().status, TransferResult::Status::Done);
        QVERIFY2(w.sheet().resultText().startsWith(QStringLiteral("已恢复工程 %1 并校验（").arg(everyProject())),
                 qPrintable(w.sheet().resultText()));
        QVERIFY2(t.messages.isEmpty(), qPrintable(t.messages.join('|')));
    }

    // A segment count set from the form is what the controller holds, not
    // an edit of the sheet: the sheet of that project keeps its own count,
    // and its history stays the user's, undone as the user made it.
    void formSetLeavesTheSheetAndItsHistory() {
        Tool& t = *bench_->tool;
        WholeProject& w = t.wholeProject();
        QVERIFY(w.openFile(file_));
        ProjectSheet& sheet = w.sheet();
        QCOMPARE(sheet.segmentCount(), 15);
        const QString before = sheet.cell(1, Param::RunDistance).text();
        sheet.cell(1, Param::RunDistance).setText(QStringLiteral("12345"));
        QCOMPARE(sheet.undoStack()->count(), 1);
        t.ui.projectField->setText(QStringLiteral("3"));
        t.ui.segmentCountField->setText(QStringLiteral("4"));
        QVERIFY(t.send(t.ui.setProjectButton));
        QCOMPARE(sheet.segmentCount(), 15);
        QCOMPARE(sheet.undoStack()->count(), 1);
        sheet.undoStack()->undo();
        QCOMPARE(sheet.cell(1, Param::RunDistance).text(), before);
        QCOMPARE(sheet.segmentCount(), 15);
        QVERIFY(!sheet.dirty());
    }

    // A restore that stops says which projects it restored and where it stopped.
    void failedRestoreSaysWhereItStopped() {
        Tool& t = *bench_->tool;
        WholeProject& w = t.wholeProject();
        const QString backup = writtenAndBackedUp(t, w);
        QVERIFY(!backup.isEmpty());
        const int before = bench_->sim->received().size();
        w.restoreFrom(backup);
        // Projects 1 and 2 are cleared, then project 3 is written, segment by segment.
        QVERIFY(bench_->sim->waitForReceived(before + 40, 20000));
        QVERIFY(bench_->sim->set(QStringLiteral("silent"), QStringLiteral("1")));
        QVERIFY(t.waitTransfer());
        const TransferResult& r = t.desk().lastResult();
        QCOMPARE(r.status, TransferResult::Status::Failed);
        QCOMPARE(r.failedProject, 3);
        QVERIFY(r.failedSegment > 0);
        const QString text = w.sheet().resultText();
        const QString lo = QString::number(limitOf(Param::ProjectNumber).lo);
        QCOMPARE(text, resultSummary(r));  // the window says it as the command line and the records do
        QVERIFY2(text.contains(QStringLiteral("，工程 3：")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("（第%1段）").arg(r.failedSegment)), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("已写入并保存：%1, 2；停在：3（未保存）；未写入：4, ").arg(lo)), qPrintable(text));
    }

    // A restore runs while the window stays in use: no modal progress, the
    // traffic monitor opens from the menu, its 暂停 takes a click, and it
    // saves what it has, while the restore goes on to its end.
    void monitorUsableWhileARestoreRuns() {
        Tool& t = *bench_->tool;
        WholeProject& w = t.wholeProject();
        const QString backup = writtenAndBackedUp(t, w);
        QVERIFY(!backup.isEmpty());
        t.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&t.window));
        const BlockedWindows blocked;
        const int before = bench_->sim->received().size();
        w.restoreFrom(backup);
        QVERIFY(bench_->sim->waitForReceived(before + 20, 20000));
        QVERIFY(t.desk().transferRunning());
        QCOMPARE(blocked.count, 0);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);

        QAction* show = menuAction(t.window, QStringLiteral("通信监视(&M)"));
        QVERIFY(show && show->isEnabled());
        show->trigger();
        auto* monitor = t.window.findChild<ui::TrafficMonitor*>();
        QVERIFY(monitor && monitor->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(monitor));
        QVERIFY(monitor->lineCount() > 0);
        auto* pause = monitor->findChild<QPushButton*>(QStringLiteral("pauseButton"));
        QVERIFY(pause);
        QTest::mouseClick(pause, Qt::LeftButton);
        QVERIFY(monitor->paused());
        const int listed = monitor->lineCount();
        const int sent = bench_->sim->received().size();
        QVERIFY(bench_->sim->waitForReceived(sent + 1, 20000));
        QVERIFY(t.desk().transferRunning());
        QVERIFY(monitor->droppedCount() > 0);
        QCOMPARE(monitor->lineCount(), listed);

        const QString saved = dir_.filePath(QStringLiteral("traffic.txt"));
        QString error;
        QVERIFY2(monitor->saveTo(saved, &error), qPrintable(error));
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), (monitor->text() + QLatin1Char('\n')).toUtf8());
        QVERIFY(t.desk().transferRunning());

        QVERIFY(t.waitTransfer(40000));
        QCOMPARE(t.desk().lastResult().status, TransferResult::Status::Done);
        QVERIFY2(t.messages.isEmpty(), qPrintable(t.messages.join('|')));
        QCOMPARE(blocked.count, 0);
    }

    // A transfer is cancelled from the window that started it: the main
    // window's status bar, or the sheet's result line. The bar and its
    // 取消 show while it runs and go when it has ended.
    void cancelledWhereItShows_data() {
        QTest::addColumn<int>("job");
        QTest::addColumn<QString>("button");
        const QString statusBar = QStringLiteral("statusCancelButton");
        const QString sheet = QStringLiteral("sheetCancelButton");
        QTest::newRow("backup, status bar") << int(Desk::Job::Backup) << statusBar;
        QTest::newRow("restore, status bar") << int(Desk::Job::Restore) << statusBar;
        QTest::newRow("restore, sheet") << int(Desk::Job::Restore) << sheet;
        QTest::newRow("write, sheet") << int(Desk::Job::Write) << sheet;
    }
    void cancelledWhereItShows() {
        QFETCH(int, job);
        QFETCH(QString, button);
        Tool& t = *bench_->tool;
        WholeProject& w = t.wholeProject();
        const QString backup = writtenAndBackedUp(t, w);
        QVERIFY(!backup.isEmpty());
        const bool inSheet = button == QStringLiteral("sheetCancelButton");
        QWidget* host = inSheet ? static_cast<QWidget*>(&w.sheet()) : &t.window;
        const auto shown = [host](const QString& name) {
            QWidget* widget = host->findChild<QWidget*>(name);
            return widget && !widget->isHidden();
        };
        QVERIFY(!shown(button));
        t.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&t.window));
        const QSize windowSize = t.window.size();
        const int before = bench_->sim->received().size();
        switch (Desk::Job(job)) {
        case Desk::Job::Backup: w.backupTo(dir_.filePath(QStringLiteral("again.json"))); break;
        case Desk::Job::Restore: w.restoreFrom(backup); break;
        default: w.writeWholeProject(false); break;
        }
        QVERIFY(bench_->sim->waitForReceived(before + 3, 20000));
        QVERIFY(t.desk().transferRunning());
        auto* cancel = host->findChild<QPushButton*>(button);
        auto* bar = host->findChild<QProgressBar*>(inSheet ? QStringLiteral("sheetProgress") : QStringLiteral("statusProgress"));
        QVERIFY(cancel && bar);
        QVERIFY(!cancel->isHidden() && !bar->isHidden());
        QVERIFY2(bar->value() > 0 && bar->value() < bar->maximum(), qPrintable(QString::number(bar->value())));
        QCOMPARE(t.window.size(), windowSize);  // the bar fits beside the port: the form keeps its size
        cancel->click();
        QVERIFY(t.waitTransfer());
        QCOMPARE(t.desk().lastResult().status, TransferResult::Status::Cancelled);
        QVERIFY(cancel->isHidden() && bar->isHidden());
        QVERIFY2(w.sheet().resultText().contains(QStringLiteral("已取消")), qPrintable(w.sheet().resultText()));
        QVERIFY(!QFile::exists(dir_.filePath(QStringLiteral("again.json"))));
    }

    // A backup cancelled after five projects: kept, when the user agrees,
    // as a backup marked partial in its file and its name; its restore
    // says so and writes those projects only. Declined, nothing is kept.
    void interruptedBackupKeptAsPartial() {
        Tool& t = *bench_->tool;
        WholeProject& w = t.wholeProject();
        const QString backup = dir_.filePath(QStringLiteral("shift.json"));
        const QString partial = dir_.filePath(QStringLiteral("shift-partial.json"));
        for (const bool keep : {false, true}) {
            QFile::remove(partial);
            t.answer = keep;
            t.questions.clear();
            const int readBeforeCancel = 5;
            auto cancelling = connect(&w, &WholeProject::progress, this, [&](int done, int total, const QString&) {
                if (total > 0 && done == readBeforeCancel) w.cancel();
            });
            w.backupTo(backup);
            QVERIFY(t.waitTransfer());
            disconnect(cancelling);
            const TransferResult& result = t.desk().lastResult();
            QCOMPARE(result.status, TransferResult::Status::Cancelled);
            QVERIFY(!QFile::exists(backup));
            QCOMPARE(t.questions.size(), 1);
            QVERIFY2(t.questions.first().contains(QStringLiteral("shift-partial.json")), qPrintable(t.questions.first()));
            QCOMPARE(QFile::exists(partial), keep);
            if (!keep) continue;
            QFile file(partial);
            QVERIFY(file.open(QIODevice::ReadOnly));
            bool marked = false;
            const auto read = backupFromJson(file.readAll(), &marked);
            QVERIFY(std::holds_alternative<std::vector<Project>>(read));
            const std::vector<Project> kept = std::get<std::vector<Project>>(read);
            QVERIFY(marked);
            QVERIFY(kept == result.projects);
            QVERIFY(int(kept.size()) >= readBeforeCancel);
            QVERIFY(int(kept.size()) < limitOf(Param::ProjectNumber).hi);

            t.questions.clear();
            w.restoreFrom(partial);
            QCOMPARE(t.questions.size(), 1);
            QVERIFY2(t.questions.first().contains(QStringLiteral("部分")), qPrintable(t.questions.first()));
            QVERIFY(t.waitTransfer(40000));
            QCOMPARE(t.desk().lastResult().status, TransferResult::Status::Done);
            QCOMPARE(t.desk().lastResult().written.size(), kept.size());
        }
    }

private:
    std::unique_ptr<LineBench> bench_;
    // The sample project written, then the controller backed up: the backup's path.
    QString writtenAndBackedUp(Tool& t, WholeProject& w) {
        const QString backup = dir_.filePath(QStringLiteral("backup.json"));
        if (!w.openFile(file_)) return {};
        w.writeWholeProject(false);
        if (!t.waitTransfer()) return {};
        w.backupTo(backup);
        return t.waitTransfer() ? backup : QString();
    }
    QString records_;
    QTemporaryDir dir_;
    QString file_;
};

QTEST_MAIN(TestWholeProject)
#include "test_whole_project.moc"
