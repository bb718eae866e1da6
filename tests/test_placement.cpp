// Where the windows open and where their boxes go, on a screen of 1280 ×
// 900 (run a second time at QT_SCALE_FACTOR=2, where the same screen is
// 640 × 450 in the windows' units): every window of the program opens wholly
// on the screen, a remembered place off it is not used, and a box or file
// dialog opens over the window whose action it answers, that window in
// front with the keyboard afterwards.
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "harness.h"
#include "model/project_file.h"
#include "sample_project.h"
#include "ui/placement.h"
#include "ui/project_document.h"
#include "ui/project_sheet.h"
#include "ui/records_window.h"
#include "ui/station_window.h"
#include "ui/traffic_monitor.h"

using namespace harness;
using namespace stepper;
using stepper::ui::placedRect;
using stepper::ui::ProjectSheet;
using stepper::ui::WholeProject;

namespace {

// The screen the offscreen platform is given, in pixels.
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 900;

QRect area() { return QGuiApplication::primaryScreen()->availableGeometry(); }

bool isOnScreen(const QWidget* w) { return area().contains(w->frameGeometry()); }

// Answers the next modal window once it is up: `look` sees it, then it is
// rejected. Returns at once; the answer comes from the event loop.
void answerNextModal(std::function<void(QWidget*)> look) {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, look] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        look(modal);
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    });
    timer->start(0);
}

// The message box shown now, if any.
QMessageBox* shownBox() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
    return nullptr;
}

QAction* menuAction(QMainWindow& window, const QString& text) {
    for (QMenu* menu : window.menuBar()->findChildren<QMenu*>())
        for (QAction* a : menu->actions())
            if (a->text() == text) return a;
    return nullptr;
}

bool activeIs(QWidget* w) {
    return QTest::qWaitFor([w] { return QApplication::activeWindow() == w; });
}

void bringToFrontAndWait(QWidget* w) {
    stepper::ui::bringToFront(w);
    QVERIFY(activeIs(w));
}

}  // namespace

class TestPlacement : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        qputenv("STEPPER_RECORDS", dir_.filePath(QStringLiteral("records.sqlite")).toLocal8Bit());
        const qreal scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qgetenv("QT_SCALE_FACTOR").toDouble() : 1.0;
        QCOMPARE(QGuiApplication::primaryScreen()->geometry().size(), QSize(qRound(kScreenWidth / scale), qRound(kScreenHeight / scale)));
    }

    // Where a window goes, whatever its size and wherever the window it opens over.
    void placedWhollyInside_data() {
        QTest::addColumn<QRect>("over");
        QTest::addColumn<QSize>("wanted");
        QTest::addColumn<QSize>("least");
        QTest::addColumn<QSize>("size");
        QTest::newRow("fits, over a window in the middle") << QRect(400, 300, 400, 300) << QSize(600, 400) << QSize() << QSize(600, 400);
        QTest::newRow("over a window near the bottom right") << QRect(1000, 700, 400, 300) << QSize(600, 400) << QSize() << QSize(600, 400);
        QTest::newRow("taller than the screen") << QRect(180, 359, 400, 300) << QSize(1100, 1200) << QSize() << QSize(1100, 900 - 30 - 4);
        QTest::newRow("bigger every way") << QRect() << QSize(2000, 1800) << QSize() << QSize(1280 - 8, 900 - 30 - 4);
        QTest::newRow("its least size is more than wanted") << QRect() << QSize(100, 100) << QSize(300, 200) << QSize(300, 200);
        QTest::newRow("its least size is more than the screen") << QRect() << QSize(100, 100) << QSize(3000, 2000) << QSize(1280 - 8, 900 - 30 - 4);
    }
    void placedWhollyInside() {
        QFETCH(QRect, over);
        QFETCH(QSize, wanted);
        QFETCH(QSize, least);
        QFETCH(QSize, size);
        const QRect screen(0, 0, 1280, 900);
        const QMargins frame(4, 30, 4, 4);
        const QRect placed = placedRect(screen, over, wanted, least, frame);
        QCOMPARE(placed.size(), size);
        QVERIFY2(screen.contains(placed.marginsAdded(frame)), qPrintable(QStringLiteral("%1,%2 %3×%4")
                                                                             .arg(placed.x()).arg(placed.y())
                                                                             .arg(placed.width()).arg(placed.height())));
        // Centred over the window it opens over where the screen leaves room.
        if (!over.isEmpty() && screen.contains(over) && over.center().x() - size.width() / 2 >= frame.left() &&
            over.center().x() + size.width() / 2 <= screen.right() - frame.right())
            QVERIFY(qAbs(placed.center().x() - over.center().x()) <= 1);
    }

    // Every window the main window opens, opened wholly on its screen.
    void windowsOpenOnTheScreen() {
        Tool tool;
        tool.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tool.window));
        const std::vector<std::pair<const char*, std::function<QWidget*()>>> windows = {
            {"sheet", [&]() -> QWidget* { tool.wholeProject().showSheet(); return &tool.wholeProject().sheet(); }},
            {"monitor", [&]() -> QWidget* { return &tool.window.showMonitor(); }},
            {"station", [&]() -> QWidget* { return &tool.window.showStation(); }},
            {"records", [&]() -> QWidget* { return &tool.window.showRecords(); }},
        };
        for (const auto& [name, open] : windows) {
            QWidget* w = open();
            QVERIFY2(QTest::qWaitForWindowExposed(w), name);
            const QRect g = w->frameGeometry();
            QVERIFY2(isOnScreen(w), qPrintable(QStringLiteral("%1 at %2,%3 %4×%5")
                                                   .arg(QLatin1String(name)).arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height())));
        }
    }

    // A place remembered from a bigger screen puts the window where it fits.
    void rememberedPlaceOffTheScreenIsNotUsed() {
        Tool::forgetSettingsFirst();
        const QPoint remembered = area().bottomRight() - QPoint(20, 20);
        QSettings().setValue(QStringLiteral("windowPosition"), remembered);
        ui::MainWindow window(Wiring::system());
        QVERIFY(window.pos() != remembered);
        QVERIFY(area().contains(window.pos()));
        // One wholly on the screen is used.
        const QPoint inside = area().topLeft();
        if (!area().contains(QRect(inside, window.sizeHint()))) return;  // a form bigger than the screen
        QSettings().setValue(QStringLiteral("windowPosition"), inside);
        QCOMPARE(ui::MainWindow(Wiring::system()).pos(), inside);
    }

    // The sheet's boxes and file dialogs open over the sheet, and the sheet
    // is in front with the keyboard afterwards.
    void sheetsDialogsOverTheSheet() {
        LineBench bench;
        QVERIFY(bench.opened);
        Tool& tool = *bench.tool;
        WholeProject& w = tool.wholeProject();
        tool.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tool.window));
        const QString backup = dir_.filePath(QStringLiteral("backup.json"));
        QVERIFY(!writeFileAtomically(backup, backupToJson({sampleProject(1, 2), sampleProject(2, 3)})));
        w.showSheet();
        ProjectSheet& sheet = w.sheet();
        QVERIFY(activeIs(&sheet));
        tool.window.prompts().setMessageSink({});
        tool.window.prompts().setQuestionSink({});

        // The write refused for a bad cell: the box over the sheet, naming it.
        sheet.cell(1, Param::RunSpeedRpm).setText(QStringLiteral("40000"));
        w.controllerActions().at(1)->trigger();
        QMessageBox* box = shownBox();
        QVERIFY(box);
        QCOMPARE(box->parentWidget(), &sheet);
        QCOMPARE(box->text(), sheet.writeRefusal());
        box->accept();
        QVERIFY(activeIs(&sheet));

        // A verify's differences from a controller that holds another
        // project, said once it has ended, the main window in front by then.
        sheet.cell(1, Param::RunSpeedRpm).setText(QStringLiteral("600"));
        w.controllerActions().at(3)->trigger();
        tool.window.activateWindow();
        QVERIFY(activeIs(&tool.window));
        QVERIFY(tool.waitTransfer());
        box = shownBox();
        QVERIFY(box);
        QCOMPARE(box->parentWidget(), &sheet);
        box->accept();
        QVERIFY(activeIs(&sheet));

        // The modal ones: the unsaved-changes question, Save As, Open; over
        // the window the user acts in, the main window's own the same.
        const std::vector<std::pair<const char*, std::function<void()>>> modals = {
            {"unsaved changes", [&] { QVERIFY(!w.document().mayDiscard()); }},
            {"save as", [&] { w.document().saveAsWithDialog(); }},
            {"open", [&] { w.document().openWithDialog(); }},
        };
        for (QWidget* actingIn : {static_cast<QWidget*>(&sheet), static_cast<QWidget*>(&tool.window)})
            for (const auto& [name, run] : modals) {
                actingIn->activateWindow();
                QVERIFY2(activeIs(actingIn), name);
                QWidget* parent = nullptr;
                answerNextModal([&](QWidget* modal) { parent = modal->parentWidget(); });
                run();
                QVERIFY2(parent == actingIn, name);
                QVERIFY2(activeIs(actingIn), name);
            }
        sheet.activateWindow();
        QVERIFY(activeIs(&sheet));

        // A backup opened from the sheet: its dialog over the sheet.
        QVERIFY(w.openFile(backup));
        QVERIFY(w.backupDialog());
        QCOMPARE(w.backupDialog()->parentWidget(), &sheet);
        w.backupDialog()->close();
    }

    // The station's and the records window's refusals open over them, not
    // over the main window that opened them.
    void stationAndRecordsSayOverThemselves() {
        Tool tool;
        tool.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tool.window));
        const std::vector<std::pair<QWidget*, std::function<void()>>> refusals = {
            {&tool.window.showStation(), [&] { QVERIFY(!tool.window.showStation().start()); }},  // no file chosen
            {&tool.window.showRecords(), [&] { QVERIFY(!tool.window.showRecords().restoreSelected()); }},  // none selected
        };
        for (const auto& [window, refuse] : refusals) {
            bringToFrontAndWait(window);
            refuse();
            QMessageBox* box = shownBox();
            QVERIFY(box);
            QCOMPARE(box->parentWidget(), window);
            box->accept();
            QVERIFY(activeIs(window));
        }
    }

    // 查看 → 工程表 with the sheet open behind the main window: the sheet
    // comes to the front with the keyboard in it.
    void viewingTheSheetPutsTheKeyboardThere() {
        Tool tool;
        tool.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tool.window));
        QAction* view = menuAction(tool.window, QStringLiteral("工程表(&P)"));
        QVERIFY(view);
        view->trigger();
        ProjectSheet& sheet = tool.wholeProject().sheet();
        QVERIFY(activeIs(&sheet));
        tool.window.activateWindow();
        QVERIFY(activeIs(&tool.window));
        view->trigger();
        QVERIFY(activeIs(&sheet));
    }

    // A small sheet with nothing wrong: the table reaches down to the result
    // line, no empty line between.
    void smallSheetHasNoEmptyBand() {
        ProjectSheet sheet;
        sheet.resize(500, 311);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QVERIFY(sheet.notice().isEmpty());
        auto* result = sheet.findChild<QLabel*>(QStringLiteral("resultLine"));
        QVERIFY(result);
        const int gap = result->geometry().top() - sheet.table()->geometry().bottom() - 1;
        QVERIFY2(gap <= sheet.layout()->spacing(), qPrintable(QString::number(gap)));
        // A bad value is said there, and the line goes once it is put right.
        sheet.cell(1, Param::RunSpeedRpm).setText(QStringLiteral("40000"));
        auto* problem = sheet.findChild<QLabel*>(QStringLiteral("problemLabel"));
        QVERIFY(problem->isVisible());
        sheet.cell(1, Param::RunSpeedRpm).setText(QStringLiteral("600"));
        QVERIFY(!problem->isVisible());
    }

    // The main window keeps the form's size: no maximise button.
    void mainWindowCannotBeMaximised() {
        Tool tool;
        tool.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tool.window));
        const Qt::WindowFlags flags = tool.window.windowFlags();
        QVERIFY(flags & Qt::CustomizeWindowHint);
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QCOMPARE(tool.window.minimumSize(), tool.window.maximumSize());
    }

private:
    QTemporaryDir dir_;
};

// The platform is told the screen before the application starts.
int main(int argc, char** argv) {
    QTemporaryDir config;
    const QString file = config.filePath(QStringLiteral("screen.json"));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly)) return 1;
    out.write(QStringLiteral(R"({"windowFrameMargins": true, "screens": [{"name": "screen", "x": 0, "y": 0, )"
                             R"("width": %1, "height": %2, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                  .arg(kScreenWidth)
                  .arg(kScreenHeight)
                  .toUtf8());
    out.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + file).toLocal8Bit());
    QApplication app(argc, argv);
    TestPlacement test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_placement.moc"
