// The project sheet edited like a spreadsheet, by its keys: blocks of values
// copied out and pasted in, refused whole when they do not fit, one value
// only into an open cell; undo and redo of the user's steps, the unsaved
// marker following them, and what the controller holds marked, never put in.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTimer>
#include <QUndoStack>
#include <QtTest>

#include "model/limits.h"
#include "sample_project.h"
#include "ui/project_sheet.h"
#include "ui/sheet_commands.h"

using namespace stepper;
using harness::sampleProject;
using stepper::ui::cellText;
using stepper::ui::ProjectSheet;

namespace {

int columnOf(Param p) {
    const auto& ps = segmentParams();
    return static_cast<int>(std::find(ps.begin(), ps.end(), p) - ps.begin());
}

// Everything the sheet shows: the project-wide fields, then a line a segment.
QStringList shown(const ProjectSheet& sheet) {
    QStringList header{sheet.headerField(Param::ProjectNumber)->text()};
    for (Param p : headerParams()) header << sheet.headerField(p)->text();
    QStringList out{header.join(QLatin1Char('|'))};
    for (int n = 1; n <= sheet.segmentCount(); ++n) {
        QStringList row;
        for (Param p : segmentParams()) row << sheet.cell(n, p).text();
        out << row.join(QLatin1Char('|'));
    }
    return out;
}

// A segment's values as the sheet shows them, between each two `between`.
QString lineOf(const Segment& s, const QString& between) {
    QStringList values;
    for (Param p : segmentParams()) values << cellText(p, s.value(p));
    return values.join(between);
}

// Segments unlike those of sampleProject's first few.
std::vector<Segment> otherSegments(int count) {
    const Project p = sampleProject(9, 5 + count);
    return {p.segments.end() - count, p.segments.end()};
}

// The sheet shown and active, its table with the focus, as a user has it.
bool focusTable(ProjectSheet& sheet) {
    sheet.show();
    sheet.activateWindow();
    if (!QTest::qWaitForWindowActive(&sheet)) return false;
    sheet.table()->setFocus();
    return sheet.table()->hasFocus();
}

void pasteAt(ProjectSheet& sheet, int segment, int column, const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    sheet.table()->setCurrentIndex(sheet.table()->model()->index(segment - 1, column));
    QTest::keyClick(sheet.table(), Qt::Key_V, Qt::ControlModifier);
}

// Where the keyboard is in the sheet: a field or button by its name, a cell
// of the table as "segment,column".
QString focusIn(const ProjectSheet& sheet) {
    QWidget* w = QApplication::focusWidget();
    if (!w) return QStringLiteral("(nothing)");
    if (w == sheet.table() || sheet.table()->isAncestorOf(w)) {
        const QModelIndex i = sheet.table()->currentIndex();
        return QStringLiteral("%1,%2").arg(i.row() + 1).arg(i.column());
    }
    return w->objectName();
}

// The stops of the sheet's Tab order with `segments` segments: the
// project-wide fields as they stand, every cell a row after another, the
// buttons under the table.
QStringList tabStops(int segments) {
    QStringList stops;
    for (Param p : stepper::ui::SheetModel::headerOrder()) stops << QString::fromLatin1(limitOf(p).key);
    for (int n = 1; n <= segments; ++n)
        for (int c = 0; c < int(segmentParams().size()); ++c) stops << QStringLiteral("%1,%2").arg(n).arg(c);
    stops << QStringLiteral("addSegmentButton") << QStringLiteral("removeSegmentButton")
          << QStringLiteral("showInFormButton");
    return stops;
}

}  // namespace

class TestSheetEditing : public QObject {
    Q_OBJECT
private slots:
    // A block of 4 segments × every column onto a sheet of 2: from segment 2
    // on, segments added, every value where it belongs, one step.
    void pasteAddsSegments_data() {
        QTest::addColumn<QString>("between");
        QTest::addColumn<QString>("lineEnd");
        QTest::newRow("tabs") << QStringLiteral("\t") << QStringLiteral("\n");
        QTest::newRow("tabs, CR LF and a last line break") << QStringLiteral("\t") << QStringLiteral("\r\n");
        QTest::newRow("commas") << QStringLiteral(",") << QStringLiteral("\n");
        QTest::newRow("full-width commas") << QStringLiteral("，") << QStringLiteral("\n");
    }
    void pasteAddsSegments() {
        QFETCH(QString, between);
        QFETCH(QString, lineEnd);
        ProjectSheet sheet;
        sheet.setProject(sampleProject(3, 2));
        QVERIFY(focusTable(sheet));
        const std::vector<Segment> pasted = otherSegments(4);
        QString block;
        for (const Segment& s : pasted) block += lineOf(s, between) + lineEnd;
        if (lineEnd == QLatin1String("\n")) block.chop(1);  // as typed by hand, no break after the last line

        pasteAt(sheet, 2, 0, block);
        QCOMPARE(sheet.segmentCount(), 5);
        const auto project = sheet.project();
        QVERIFY2(project, qPrintable(sheet.firstProblem()));
        QVERIFY(project->segments[0] == sampleProject(3, 2).segments[0]);
        for (int i = 0; i < 4; ++i) QVERIFY2(project->segments[std::size_t(i + 1)] == pasted[std::size_t(i)], qPrintable(QString::number(i)));
        QVERIFY(sheet.dirty());
        QCOMPARE(sheet.undoStack()->count(), 1);
        // The pasted block is what is selected afterwards.
        QCOMPARE(sheet.table()->selectionModel()->selectedIndexes().size(), 4 * sheet.table()->model()->columnCount());
    }

    // Each value pasted is checked as if typed: shown as it will be sent,
    // the direction by number or by word in either language, bad ones marked.
    void pastedValuesCheckedAsTyped_data() {
        QTest::addColumn<int>("param");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("shown");  // empty: refused, marked bad
        const auto row = [](const char* name, Param p, const char* pasted, const char* shown) {
            QTest::newRow(name) << int(p) << QString::fromUtf8(pasted) << QString::fromUtf8(shown);
        };
        row("direction 0", Param::Direction, "0", "正向");
        row("direction 1", Param::Direction, "1", "反向");
        row("direction word", Param::Direction, "反向", "反向");
        row("direction English, short", Param::Direction, "Rev", "反向");
        row("direction English, long", Param::Direction, "forward", "正向");
        row("direction 2", Param::Direction, "2", "");
        row("full-width digits", Param::RunSpeedRpm, "１２３", "123");
        row("blanks around", Param::DelayMs, " 2500 ", "2500");
        row("fraction", Param::OutputSetting, "2.5", "");
        row("out of range", Param::RunSpeedRpm, "40000", "");
        row("not a number", Param::AccelFrequency, "fast", "");
    }
    void pastedValuesCheckedAsTyped() {
        QFETCH(int, param);
        QFETCH(QString, pasted);
        QFETCH(QString, shown);
        const auto p = Param(param);
        ProjectSheet sheet;
        sheet.setProject(sampleProject(3, 3));
        QVERIFY(focusTable(sheet));
        // Down the column, segments 2 and 3.
        pasteAt(sheet, 2, columnOf(p), pasted + QStringLiteral("\n") + pasted);
        for (int n : {2, 3}) {
            ui::SheetCell item = sheet.cell(n, p);
            if (shown.isEmpty()) {
                QCOMPARE(item.text(), pasted);
                QCOMPARE(item.background().color(), QColor(255, 200, 200));
                QVERIFY(!item.toolTip().isEmpty());
            } else {
                QCOMPARE(item.text(), shown);
                QVERIFY(item.toolTip().isEmpty());
            }
        }
        QCOMPARE(sheet.cell(1, p).text(), cellText(p, sampleProject(3, 1).segments[0].value(p)));
        if (shown.isEmpty()) {
            QVERIFY2(sheet.notice().contains(QStringLiteral("第 2 段")), qPrintable(sheet.notice()));
            QVERIFY(!sheet.project());
        } else {
            QVERIFY2(sheet.project(), qPrintable(sheet.firstProblem()));
        }
    }

    // A block that does not fit is refused whole, saying why: the sheet,
    // its history and its unsaved marker as they were.
    void blockThatDoesNotFitIsRefused_data() {
        QTest::addColumn<int>("segments");
        QTest::addColumn<int>("atSegment");
        QTest::addColumn<int>("atColumn");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("said");
        const int most = int(limitOf(Param::SegmentCount).hi);
        const int all = int(segmentParams().size());
        const QString mostSaid = QStringLiteral("最多 %1 段").arg(most);
        QTest::newRow("one segment past the last") << 3 << 3 << 0 << most - 1 << all << mostSaid;
        QTest::newRow("from the last segment of a full sheet") << most << most << 2 << 2 << 3 << mostSaid;
        QTest::newRow("one column past the last") << 3 << 1 << 5 << 2 << all - 4 << QStringLiteral("放得下 %1 列").arg(all - 5);
        QTest::newRow("every column from the second") << 3 << 2 << 1 << 1 << all << QStringLiteral("放得下 %1 列").arg(all - 1);
    }
    void blockThatDoesNotFitIsRefused() {
        QFETCH(int, segments);
        QFETCH(int, atSegment);
        QFETCH(int, atColumn);
        QFETCH(int, rows);
        QFETCH(int, columns);
        QFETCH(QString, said);
        ProjectSheet sheet;
        sheet.setProject(sampleProject(3, segments));
        QVERIFY(focusTable(sheet));
        QStringList lines;
        for (const Segment& s : otherSegments(rows)) lines << lineOf(s, QStringLiteral("\t")).section(QLatin1Char('\t'), 0, columns - 1);
        // Only the last line is too long: the block is still refused whole.
        if (columns > 1)
            for (int i = 0; i + 1 < lines.size(); ++i) lines[i] = lines[i].section(QLatin1Char('\t'), 0, 0);
        const QStringList before = shown(sheet);

        pasteAt(sheet, atSegment, atColumn, lines.join(QLatin1Char('\n')));
        QCOMPARE(shown(sheet), before);
        QCOMPARE(sheet.segmentCount(), segments);
        QVERIFY(!sheet.dirty());
        QCOMPARE(sheet.undoStack()->count(), 0);
        QVERIFY2(sheet.notice().contains(QStringLiteral("没有粘贴")), qPrintable(sheet.notice()));
        QVERIFY2(sheet.notice().contains(said), qPrintable(sheet.notice()));
        QCOMPARE(sheet.findChild<QLabel*>(QStringLiteral("problemLabel"))->text(), sheet.notice());
        QVERIFY(sheet.findChild<QLabel*>(QStringLiteral("problemLabel"))->isVisible());
    }

    // Ctrl+C gives the selected cells as lines of tab-separated values,
    // which Ctrl+V puts back as the same values: part of a table, and a
    // whole table into a sheet of one segment.
    void copiedCellsPasteBack() {
        ProjectSheet from;
        Project source = sampleProject(3, 6);
        source.segments[3].direction = 1 - source.segments[3].direction;
        from.setProject(source);
        QVERIFY(focusTable(from));
        from.table()->selectionModel()->select(
            QItemSelection(from.table()->model()->index(1, 1), from.table()->model()->index(3, 5)), QItemSelectionModel::Select);
        QTest::keyClick(from.table(), Qt::Key_C, Qt::ControlModifier);
        const QString copied = QGuiApplication::clipboard()->text();
        const QStringList lines = copied.split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 3);
        for (int r = 0; r < 3; ++r) {
            const QStringList values = lines[r].split(QLatin1Char('\t'));
            QCOMPARE(values.size(), 5);
            for (int c = 0; c < 5; ++c) QCOMPARE(values[c], from.table()->model()->index(1 + r, 1 + c).data().toString());
        }
        QCOMPARE(from.undoStack()->count(), 0);  // copying changes nothing

        ProjectSheet to;
        to.setProject(sampleProject(4, 1));
        QVERIFY(focusTable(to));
        to.table()->setCurrentIndex(to.table()->model()->index(0, 1));
        QTest::keyClick(to.table(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(to.segmentCount(), 3);
        for (int r = 0; r < 3; ++r)
            for (int c = 1; c <= 5; ++c) QCOMPARE(to.table()->model()->index(r, c).data().toString(), from.table()->model()->index(1 + r, c).data().toString());

        // The whole table.
        QVERIFY(focusTable(from));
        from.table()->selectAll();
        QTest::keyClick(from.table(), Qt::Key_C, Qt::ControlModifier);
        ProjectSheet whole;
        whole.setProject(startingProject());
        QVERIFY(focusTable(whole));
        whole.table()->setCurrentIndex(whole.table()->model()->index(0, 0));
        QTest::keyClick(whole.table(), Qt::Key_V, Qt::ControlModifier);
        const auto project = whole.project();
        QVERIFY2(project, qPrintable(whole.firstProblem()));
        QVERIFY(project->segments == source.segments);
    }

    // In an open cell, Ctrl+V is the cell's own paste of one value: of a
    // block, the first. No segment is added and the column keeps its width.
    void pasteIntoAnOpenCellTakesOneValue_data() {
        QTest::addColumn<int>("param");
        QTest::addColumn<QString>("block");
        QTest::addColumn<QString>("committed");
        QTest::addColumn<bool>("byMenu");  // the line's own context menu rather than Ctrl+V
        QTest::newRow("number") << int(Param::DelayMs) << QStringLiteral("2500\t3\t4\n7\t8\t9\n") << QStringLiteral("2500") << false;
        QTest::newRow("number, commas") << int(Param::DelayMs) << QStringLiteral("2600,3\n7,8") << QStringLiteral("2600") << false;
        QTest::newRow("number, by the menu") << int(Param::DelayMs) << QStringLiteral("2700\t3\n7\t8") << QStringLiteral("2700") << true;
        QTest::newRow("direction list") << int(Param::Direction) << QStringLiteral("1\t0\n0\t1") << QStringLiteral("反向") << false;
    }
    void pasteIntoAnOpenCellTakesOneValue() {
        QFETCH(int, param);
        QFETCH(QString, block);
        QFETCH(QString, committed);
        QFETCH(bool, byMenu);
        const auto p = Param(param);
        ProjectSheet sheet;
        sheet.setProject(sampleProject(3, 2));  // segment 2 runs forward
        QVERIFY(focusTable(sheet));
        const int column = columnOf(p);
        const int width = sheet.table()->columnWidth(column);
        ui::SheetCell item = sheet.cell(2, p);
        sheet.table()->setCurrentIndex(item.index());
        sheet.table()->edit(item.index());
        QWidget* editor = sheet.table()->indexWidget(sheet.table()->model()->index(item.row(), item.column()));
        QVERIFY(editor);
        auto* line = qobject_cast<QLineEdit*>(editor);
        if (!line) line = editor->findChild<QLineEdit*>();
        QVERIFY(line);
        QVERIFY(line->hasFocus());
        line->selectAll();
        QGuiApplication::clipboard()->setText(block);
        if (byMenu) {
            bool pasted = false;
            QTimer::singleShot(0, [&pasted] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                if (!menu) return;
                // Its "Paste": the action of the paste keys.
                for (QAction* action : menu->actions())
                    if (!pasted && action->text().endsWith(QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText))) {
                        action->trigger();
                        pasted = true;
                    }
                menu->close();
            });
            QContextMenuEvent asked(QContextMenuEvent::Mouse, QPoint(2, 2), line->mapToGlobal(QPoint(2, 2)));
            QCoreApplication::sendEvent(line, &asked);
            QVERIFY(pasted);
        } else {
            QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
        }
        QCOMPARE(line->text(), block.section(QRegularExpression(QStringLiteral("[\t,\n]")), 0, 0));
        // The menu's window takes the focus here (offscreen), and the view
        // closes the cell: what the menu pasted into it is what this row shows.
        if (byMenu) return;
        QCoreApplication::processEvents();
        QVERIFY2(sheet.table()->columnWidth(column) <= width, qPrintable(QString::number(sheet.table()->columnWidth(column))));
        QTest::keyClick(line, Qt::Key_Return);
        QCoreApplication::processEvents();  // the view commits the editor's text queued
        QCOMPARE(item.text(), committed);
        QCOMPARE(sheet.segmentCount(), 2);
        QCOMPARE(sheet.undoStack()->count(), 1);
        sheet.table()->horizontalHeader()->resizeSections(QHeaderView::ResizeToContents);
        QCOMPARE(sheet.table()->columnWidth(column), width);
    }

    // However long a bad value, its column is no wider than for the values
    // its parameter accepts; the value is there in full, and marked.
    void longBadValueKeepsTheColumnWidth() {
        ProjectSheet sheet;
        sheet.setProject(sampleProject(3, 2));
        QVERIFY(focusTable(sheet));
        QHeaderView* header = sheet.table()->horizontalHeader();
        for (Param p : segmentParams()) {
            const int column = columnOf(p);
            header->resizeSections(QHeaderView::ResizeToContents);
            const int width = sheet.table()->columnWidth(column);
            const QString junk = QStringLiteral("7").repeated(80);
            sheet.cell(1, p).setText(junk);
            header->resizeSections(QHeaderView::ResizeToContents);
            QVERIFY2(sheet.table()->columnWidth(column) == width, qPrintable(fieldName(p)));
            QCOMPARE(sheet.cell(1, p).text(), junk);
            QVERIFY(!sheet.cell(1, p).toolTip().isEmpty());
        }
    }

    // Undo and redo by their keys across a cell edit, a paste that adds a
    // segment, a removed segment and a project-wide field typed in: each
    // undo gives back the sheet as it was before that step, each redo as
    // after it, and the unsaved marker follows the saved point.
    void undoAndRedoStepByStep() {
        ProjectSheet sheet;
        sheet.setProject(sampleProject(3, 3));
        QVERIFY(focusTable(sheet));
        QVERIFY(!sheet.undoAction()->isEnabled());
        std::vector<QStringList> states{shown(sheet)};

        sheet.cell(2, Param::DelayMs).setText(QStringLiteral("2500"));
        states.push_back(shown(sheet));
        pasteAt(sheet, 3, 0, lineOf(otherSegments(2)[0], QStringLiteral("\t")) + QStringLiteral("\n") + lineOf(otherSegments(2)[1], QStringLiteral("\t")));
        QCOMPARE(sheet.segmentCount(), 4);
        states.push_back(shown(sheet));
        sheet.findChild<QPushButton*>(QStringLiteral("removeSegmentButton"))->click();
        QCOMPARE(sheet.segmentCount(), 3);
        states.push_back(shown(sheet));
        // Typed keystroke by keystroke, the field's value is one step.
        QLineEdit* microsteps = sheet.headerField(Param::Microsteps);
        for (const char* typed : {"3", "32"}) {
            microsteps->setText(QString::fromLatin1(typed));
            emit microsteps->textEdited(microsteps->text());
        }
        emit microsteps->editingFinished();
        states.push_back(shown(sheet));
        for (std::size_t i = 1; i < states.size(); ++i) QVERIFY(states[i] != states[i - 1]);
        QCOMPARE(sheet.undoStack()->count(), 4);
        QVERIFY(sheet.dirty());
        QVERIFY(sheet.windowTitle().endsWith(QLatin1Char('*')));

        QVERIFY(focusTable(sheet));
        for (std::size_t i = states.size() - 1; i > 0; --i) {
            QTest::keyClick(sheet.table(), Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(shown(sheet), states[i - 1]);
        }
        QVERIFY(!sheet.dirty());  // back as loaded
        QVERIFY(!sheet.windowTitle().endsWith(QLatin1Char('*')));
        QVERIFY(!sheet.undoAction()->isEnabled());
        QVERIFY(sheet.project() == sampleProject(3, 3));
        for (std::size_t i = 1; i < states.size(); ++i) {
            if (i % 2) QTest::keyClick(sheet.table(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            else QTest::keyClick(sheet.table(), Qt::Key_Y, Qt::ControlModifier);
            QCOMPARE(shown(sheet), states[i]);
        }
        QVERIFY(sheet.dirty());
        QVERIFY(!sheet.redoAction()->isEnabled());

        // Saved here: undone, the sheet differs from the file; redone, it is the file again.
        sheet.setDirty(false);
        QTest::keyClick(sheet.table(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(sheet.dirty());
        QTest::keyClick(sheet.table(), Qt::Key_Y, Qt::ControlModifier);
        QVERIFY(!sheet.dirty());
        QCOMPARE(shown(sheet), states.back());
        // A new edit after an undo drops what could have been redone.
        QTest::keyClick(sheet.table(), Qt::Key_Z, Qt::ControlModifier);
        sheet.cell(1, Param::OutputSetting).setText(QStringLiteral("7"));
        QVERIFY(!sheet.redoAction()->isEnabled());
        QTest::keyClick(sheet.table(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(shown(sheet), states[states.size() - 2]);
    }

    // A project put in whole starts a new history; what the controller
    // holds is no step: it marks a value held otherwise with the
    // controller's value, the sheet's value and its history unchanged, and
    // an undo afterwards undoes the user's own last step.
    void heldValuesMarkWithoutChanging() {
        ProjectSheet sheet;
        sheet.setProject(sampleProject(3, 3));
        sheet.cell(1, Param::DelayMs).setText(QStringLiteral("2500"));
        QVERIFY(sheet.undoStack()->canUndo());
        sheet.setProject(sampleProject(3, 3));
        QVERIFY(!sheet.undoStack()->canUndo());
        QVERIFY(!sheet.dirty());

        const QString speedBefore = sheet.cell(2, Param::RunSpeedRpm).text();
        const QString microstepsBefore = sheet.headerField(Param::Microsteps)->text();
        sheet.cell(1, Param::DelayMs).setText(QStringLiteral("2500"));
        sheet.setDirty(false);
        const QString title = sheet.windowTitle();
        sheet.setHeldValue(2, Param::RunSpeedRpm, 700);
        sheet.setHeldValue(0, Param::Microsteps, 64);
        // Held as the sheet has it: nothing to mark.
        sheet.setHeldValue(3, Param::StartPort, sampleProject(3, 3).segments[2].startPort);
        QCOMPARE(sheet.cell(2, Param::RunSpeedRpm).text(), speedBefore);
        QCOMPARE(sheet.headerField(Param::Microsteps)->text(), microstepsBefore);
        QCOMPARE(sheet.cell(2, Param::RunSpeedRpm).toolTip(), QStringLiteral("控制器中为 700"));
        QCOMPARE(sheet.cell(2, Param::RunSpeedRpm).index().data(ui::SheetModel::HeldRole).toLongLong(), 700);
        QCOMPARE(sheet.headerField(Param::Microsteps)->toolTip(), QStringLiteral("控制器中为 64"));
        QVERIFY(!sheet.headerField(Param::Microsteps)->styleSheet().isEmpty());
        QVERIFY(sheet.cell(3, Param::StartPort).toolTip().isEmpty());
        QCOMPARE(sheet.cell(3, Param::StartPort).background().style(), Qt::NoBrush);
        QCOMPARE(sheet.undoStack()->count(), 1);
        QVERIFY(!sheet.dirty());
        QCOMPARE(sheet.windowTitle(), title);
        QVERIFY(sheet.project() == [] {
            Project p = sampleProject(3, 3);
            p.segments[0].delayMs = 2500;
            return p;
        }());

        // The undo is of the user's edit; the marks stay where they were.
        sheet.undoStack()->undo();
        QCOMPARE(sheet.cell(1, Param::DelayMs).text(), cellText(Param::DelayMs, sampleProject(3, 1).segments[0].delayMs));
        QCOMPARE(sheet.cell(2, Param::RunSpeedRpm).text(), speedBefore);
        QCOMPARE(sheet.cell(2, Param::RunSpeedRpm).toolTip(), QStringLiteral("控制器中为 700"));
        QVERIFY(sheet.dirty());
        sheet.undoStack()->redo();
        QCOMPARE(sheet.cell(1, Param::DelayMs).text(), QStringLiteral("2500"));
        QVERIFY(!sheet.dirty());

        // Typed to what the controller holds, the value is no longer marked;
        // undone, it is again.
        sheet.cell(2, Param::RunSpeedRpm).setText(QStringLiteral("700"));
        QVERIFY(sheet.cell(2, Param::RunSpeedRpm).toolTip().isEmpty());
        sheet.undoStack()->undo();
        QCOMPARE(sheet.cell(2, Param::RunSpeedRpm).toolTip(), QStringLiteral("控制器中为 700"));
        // Forgotten, no mark; a project put in whole forgets them too.
        sheet.setHeldValue(2, Param::RunSpeedRpm, std::nullopt);
        QVERIFY(sheet.cell(2, Param::RunSpeedRpm).toolTip().isEmpty());
        sheet.setProject(sampleProject(3, 3));
        QVERIFY(sheet.headerField(Param::Microsteps)->toolTip().isEmpty());
        QVERIFY(sheet.headerField(Param::Microsteps)->styleSheet().isEmpty());
    }

    // Every bad value is named, the project-wide ones first, then segment
    // by segment: in the line under the table and in the refusal to write,
    // which names ten and counts the rest.
    void everyBadValueIsNamed() {
        ProjectSheet sheet;
        sheet.setProject(sampleProject(3, 15));
        QVERIFY(sheet.writeRefusal().isEmpty());
        sheet.cell(4, Param::OutputSetting).setText(QStringLiteral("2.5"));
        sheet.cell(2, Param::RunSpeedRpm).setText(QStringLiteral("40000"));
        QCOMPARE(sheet.problems(),
                 QStringList({QStringLiteral("第 2 段：电机运行速度（RPM）超出范围，请输入1-32767！"),
                              QStringLiteral("第 4 段：输出设定只能填整数：2.5")}));
        QCOMPARE(sheet.notice(), QStringLiteral("2 个参数不合理：") + sheet.problems().join(QStringLiteral("；")));
        QCOMPARE(sheet.writeRefusal(),
                 QStringLiteral("工程表中有不合理的参数，不能写入：") + sheet.problems().join(QStringLiteral("；")));
        QVERIFY(!sheet.project());

        // Twelve bad: ten named, two counted.
        QLineEdit* microsteps = sheet.headerField(Param::Microsteps);
        microsteps->setText(QStringLiteral("0"));
        emit microsteps->textEdited(microsteps->text());
        for (int n = 5; n <= 13; ++n) sheet.cell(n, Param::DelayMs).setText(QStringLiteral("x"));
        QCOMPARE(sheet.problems().size(), 12);
        QCOMPARE(sheet.problems().front(), QStringLiteral("设定参数存在不合理！"));
        const QString refusal = sheet.writeRefusal();
        for (int i = 0; i < 10; ++i) QVERIFY2(refusal.contains(sheet.problems()[i]), qPrintable(sheet.problems()[i]));
        QVERIFY2(!refusal.contains(sheet.problems()[10]), qPrintable(refusal));
        QVERIFY2(refusal.endsWith(QStringLiteral("另有 2 个不合理的参数")), qPrintable(refusal));
        QCOMPARE(sheet.notice(), QStringLiteral("12 个参数不合理：") + sheet.problems().join(QStringLiteral("；")));

        // Each put right, it leaves the list.
        sheet.cell(2, Param::RunSpeedRpm).setText(QStringLiteral("600"));
        QCOMPARE(sheet.problems().size(), 11);
        QVERIFY(!sheet.notice().contains(QStringLiteral("第 2 段")));
    }

    // A transfer's progress on the result line, with 取消 beside it while
    // it runs; the result in its place once it ends. The sheet stays
    // editable throughout.
    void progressOnTheResultLine() {
        ProjectSheet sheet;
        sheet.setProject(sampleProject(3, 2));
        sheet.show();
        auto* cancel = sheet.findChild<QPushButton*>(QStringLiteral("sheetCancelButton"));
        auto* bar = sheet.findChild<QProgressBar*>(QStringLiteral("sheetProgress"));
        QVERIFY(cancel && bar);
        QVERIFY(!cancel->isVisible());
        QSignalSpy cancelled(&sheet, &ProjectSheet::cancelRequested);
        sheet.showProgress(3, 112, QStringLiteral("工程 3 第 1 段：运行距离设定"));
        QCOMPARE(sheet.resultText(), QStringLiteral("工程 3 第 1 段：运行距离设定"));
        QVERIFY(cancel->isVisible() && bar->isVisible());
        QCOMPARE(bar->value(), 3);
        QCOMPARE(bar->maximum(), 112);
        sheet.cell(1, Param::DelayMs).setText(QStringLiteral("2500"));
        QCOMPARE(sheet.undoStack()->count(), 1);
        cancel->click();
        QCOMPARE(cancelled.count(), 1);
        sheet.showResult(Wording::fixed(QStringLiteral("已取消")), ProjectSheet::Result::Failed);
        QCOMPARE(sheet.resultText(), QStringLiteral("已取消"));
        QVERIFY(!cancel->isVisible() && !bar->isVisible());
        sheet.showProgress(0, 15, QStringLiteral("第 1/15 个工程：读取"));
        sheet.clearResult();
        QVERIFY(!cancel->isVisible() && sheet.resultText().isEmpty());
    }

    // Each kind of step on the model alone, undone and redone: what the
    // model holds after each is what it held before and after that step,
    // bad values as typed included.
    void eachKindOfStepUndoesExactly() {
        QUndoStack steps;
        ui::SheetModel model(&steps);
        model.setProject(sampleProject(3, 2));
        const auto state = [&model] {
            QStringList out;
            for (Param p : ui::SheetModel::headerOrder()) out << model.text({0, p});
            for (int n = 1; n <= model.segmentCount(); ++n)
                for (Param p : segmentParams()) out << model.text({n, p}) + model.problem({n, p});
            return out;
        };
        const auto typeAt = [&model](int segment, Param p, const char* text) {
            model.setData(model.indexOf({segment, p}), QString::fromUtf8(text));
        };
        std::vector<QStringList> states{state()};
        typeAt(2, Param::DelayMs, "2500");
        states.push_back(state());
        typeAt(1, Param::OutputSetting, "2.5");  // bad, kept as typed
        states.push_back(state());
        model.type({0, Param::StepAngle}, QStringLiteral("0.9"));
        states.push_back(state());
        steps.push(new ui::AddSegmentCommand(&model));  // copies segment 2
        QCOMPARE(model.text({3, Param::DelayMs}), QStringLiteral("2500"));
        states.push_back(state());
        steps.push(new ui::PasteCommand(&model, 3, 0, {{QStringLiteral("12"), QStringLiteral("1")}, {QStringLiteral("fast")}}));
        QCOMPARE(model.segmentCount(), 4);
        QCOMPARE(model.text({4, Param::RunDistance}), QStringLiteral("fast"));
        states.push_back(state());
        steps.push(new ui::RemoveSegmentCommand(&model));
        states.push_back(state());
        steps.push(new ui::RemoveSegmentCommand(&model));
        states.push_back(state());
        QCOMPARE(steps.count(), int(states.size()) - 1);
        for (std::size_t i = 1; i < states.size(); ++i) QVERIFY2(states[i] != states[i - 1], qPrintable(QString::number(i)));

        for (std::size_t i = states.size() - 1; i > 0; --i) {
            steps.undo();
            QCOMPARE(state(), states[i - 1]);
        }
        QVERIFY(model.project() == sampleProject(3, 2));
        for (std::size_t i = 1; i < states.size(); ++i) {
            steps.redo();
            QCOMPARE(state(), states[i]);
        }
        QVERIFY(!model.good());
        QCOMPARE(model.badPlaces().size(), std::size_t(1));
    }
    // Tab goes through the whole sheet and round again, Shift+Tab back the
    // same way: through the table cell by cell, out of it at its ends.
    void tabGoesThroughTheSheet() {
        ProjectSheet sheet;
        sheet.setProject(sampleProject(3, 2));
        sheet.show();
        sheet.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        const QStringList stops = tabStops(2);
        QLineEdit* first = sheet.headerField(Param::ProjectNumber);
        first->setFocus(Qt::TabFocusReason);
        QStringList forward{focusIn(sheet)};
        for (int i = 0; i < stops.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            forward << focusIn(sheet);
        }
        QCOMPARE(forward, QStringList(stops) << stops.front());
        QStringList back{focusIn(sheet)};
        for (int i = 0; i < stops.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
            back.prepend(focusIn(sheet));
        }
        QCOMPARE(back, QStringList(stops) << stops.front());
    }

    // Ctrl+Tab leaves the table from any cell, Ctrl+Shift+Tab back to the
    // fields; Tab in an open last cell keeps its value and leaves too.
    void keysLeaveTheTable() {
        ProjectSheet sheet;
        sheet.setProject(sampleProject(3, 2));
        QVERIFY(focusTable(sheet));
        const QString lastField = QString::fromLatin1(limitOf(stepper::ui::SheetModel::headerOrder().back()).key);
        sheet.table()->setCurrentIndex(sheet.table()->model()->index(0, 1));
        QTest::keyClick(sheet.table(), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(focusIn(sheet), QStringLiteral("addSegmentButton"));
        QVERIFY(focusTable(sheet));
        QTest::keyClick(sheet.table(), Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(focusIn(sheet), lastField);
        QVERIFY(focusTable(sheet));
        QTest::keyClick(sheet.table(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(focusIn(sheet), lastField);

        const Param last = segmentParams().back();
        const QModelIndex lastCell = sheet.table()->model()->index(1, columnOf(last));
        QVERIFY(focusTable(sheet));
        sheet.table()->setCurrentIndex(lastCell);
        sheet.table()->edit(lastCell);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("5"));
        QTest::keyClick(editor, Qt::Key_Tab);
        QCOMPARE(focusIn(sheet), QStringLiteral("addSegmentButton"));
        QCOMPARE(sheet.cell(2, last).text(), QStringLiteral("5"));
        for (const QLineEdit* open : sheet.table()->findChildren<QLineEdit*>())
            QVERIFY(!open->isVisible());  // no cell left open
    }
};

QTEST_MAIN(TestSheetEditing)
#include "test_sheet_editing.moc"
