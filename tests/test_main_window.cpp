// The main window around the form, against the simulated controller in
// process: the language switched in place with everything the user has
// going (values typed, an edited sheet, the monitor's lines, the open port),
// finding the controller, the port field with a long device, the disabled
// stop button, one name for each action, and the file keys.
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>

#include "harness.h"
#include "model/limits.h"
#include "model/project_file.h"
#include "sample_project.h"
#include "ui/language.h"
#include "ui/project_sheet.h"
#include "ui/records_window.h"
#include "ui/station_window.h"
#include "ui/traffic_monitor.h"

using namespace harness;
using namespace stepper;

namespace {

// Chinese characters and the full-width punctuation that goes with them.
const QRegularExpression kChineseText(QStringLiteral("[\\x{3000}-\\x{303F}\\x{4E00}-\\x{9FFF}\\x{FF00}-\\x{FFEF}]"));

// Every word a window shows for itself (not the values in its fields): its
// title, labels, buttons, frames, placeholders, list items, table headings,
// and the menus' entries but the language names.
QStringList wordsOf(QWidget* window) {
    QStringList words{window->windowTitle()};
    for (auto* w : window->findChildren<QLabel*>()) words << w->text();
    for (auto* w : window->findChildren<QAbstractButton*>()) words << w->text();
    for (auto* w : window->findChildren<QGroupBox*>()) words << w->title();
    for (auto* w : window->findChildren<QLineEdit*>()) words << w->placeholderText();
    for (auto* w : window->findChildren<QComboBox*>())
        for (int i = 0; i < w->count(); ++i) words << w->itemText(i);
    for (auto* table : window->findChildren<QTableWidget*>()) {
        for (int c = 0; c < table->columnCount(); ++c)
            if (const QTableWidgetItem* item = table->horizontalHeaderItem(c)) words << item->text();
        for (int r = 0; r < table->rowCount(); ++r)
            if (const QTableWidgetItem* item = table->verticalHeaderItem(r)) words << item->text();
    }
    for (auto* header : window->findChildren<QHeaderView*>())
        for (int s = 0; s < header->count(); ++s)
            words << header->model()->headerData(s, header->orientation()).toString();
    for (auto* menu : window->findChildren<QMenu*>()) {
        words << menu->title();
        for (QAction* a : menu->actions())
            if (!a->actionGroup()) words << a->text();
    }
    words.removeAll(QString());
    return words;
}

QStringList chineseWordsOf(QWidget* window) { return wordsOf(window).filter(kChineseText); }

QAction* languageAction(ui::MainWindow& window, const QString& name) {
    for (QAction* a : window.menuBar()->findChildren<QAction*>())
        if (a->text() == name && a->actionGroup()) return a;
    return nullptr;
}

// Picks a language from 查看 → 语言 and lets every window take it.
void chooseFromMenu(ui::MainWindow& window, const QString& name) {
    QAction* a = languageAction(window, name);
    QVERIFY2(a, qPrintable(name));
    a->trigger();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

QString tickedLanguage(ui::MainWindow& window) {
    for (QAction* a : window.menuBar()->findChildren<QAction*>())
        if (a->actionGroup() && a->isChecked()) return a->text();
    return {};
}

// An entry's words without its key mark and dots: "R&un Project…" is "run project".
QString plainName(QString text) {
    static const QRegularExpression key(QStringLiteral("\\(&.\\)|&"));
    return text.remove(key).remove(QStringLiteral("…")).remove(QStringLiteral("...")).simplified().toLower();
}

QAction* menuEntry(ui::MainWindow& window, const char* source) {
    const QString text = QCoreApplication::translate("stepper::ui::MainWindow", source);
    for (QAction* a : window.menuBar()->findChildren<QAction*>())
        if (a->text() == text) return a;
    return nullptr;
}

// WCAG's contrast ratio of two colours.
double contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto linear = [](double s) { return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
        qputenv("STEPPER_RECORDS", dir_.filePath(QStringLiteral("records.sqlite")).toLocal8Bit());
    }
    void init() { ui::installLanguage(*QCoreApplication::instance(), QString::fromLatin1(ui::kChinese)); }

    // Switched with everything going and back: each window speaks the new
    // language, nothing the user had is lost, and the line still works.
    void languageSwitchKeepsEverything() {
        LineBench b;
        QVERIFY(b.opened);
        Tool& t = *b.tool;
        t.ui.projectField->setText("2");
        t.ui.segmentCountField->setText("3");
        QVERIFY(t.send(t.ui.setProjectButton));
        t.ui.startFrequencyField->setText("300");
        t.ui.directionList->setCurrentIndex(1);  // reverse
        t.ui.accelField->setText("777");         // typed, never sent
        // A sheet with unsaved changes, from a file.
        const QString file = dir_.filePath(QStringLiteral("p4.json"));
        QVERIFY(!writeFileAtomically(file, projectToJson(sampleProject(4, 3))));
        ui::ProjectSheet& sheet = t.wholeProject().sheet();
        QVERIFY(t.wholeProject().openFile(file));
        sheet.cell(2, Param::DelayMs).setText(QStringLiteral("2500"));
        QVERIFY(sheet.dirty());
        const std::optional<Project> edited = sheet.project();
        QVERIFY(edited);
        // The monitor with lines in it; the station and the records open.
        ui::TrafficMonitor& monitor = t.window.showMonitor();
        QVERIFY(t.send(t.ui.setStartFrequencyButton));
        QVERIFY(b.sim->waitFor([&] { return monitor.lineCount() >= 4; }, 2000));
        ui::StationWindow& station = t.window.showStation();
        station.prompts().setMessageSink([&](const QString& m) { t.messages << m; });
        ui::RecordsWindow& records = t.window.showRecords();
        records.prompts().setMessageSink([&](const QString& m) { t.messages << m; });
        QTRY_VERIFY(records.statusText() != QCoreApplication::translate("stepper::ui::RecordsWindow", "正在查询…"));
        QVERIFY(records.exportCsv(dir_.filePath(QStringLiteral("records.csv"))));  // its status line says so
        // A backup opened as a file, its window left open.
        const QString backup = dir_.filePath(QStringLiteral("backup.json"));
        QVERIFY(!writeFileAtomically(backup, backupToJson({sampleProject(1, 2), sampleProject(5, 4)})));
        QVERIFY(t.wholeProject().openFile(backup));
        QDialog* const backupWindow = t.wholeProject().backupDialog();
        QVERIFY(backupWindow);
        QWidget* const windows[] = {&t.window, &sheet, &monitor, &station, &records, backupWindow};
        for (QWidget* w : windows) QVERIFY2(!chineseWordsOf(w).isEmpty(), qPrintable(w->objectName()));

        // What the fields hold; the direction's words are the language's.
        const auto fieldTexts = [&] {
            QStringList texts;
            for (QLineEdit* e : t.window.findChildren<QLineEdit*>())
                if (e->parent() != t.ui.directionList) texts << e->text();
            return texts;
        };
        const QStringList fields = fieldTexts();
        const QString history = monitor.text();
        const int historyLines = monitor.lineCount();
        const int sent = b.sim->received().size();

        for (const QString& language : {QStringLiteral("English"), QStringLiteral("中文")}) {
            chooseFromMenu(t.window, language);
            QCOMPARE(tickedLanguage(t.window), language);
            const bool english = language == QLatin1String("English");
            QCOMPARE(ui::installedLanguage(), QString::fromLatin1(english ? ui::kEnglish : ui::kChinese));
            for (QWidget* w : windows) {
                const QStringList chinese = chineseWordsOf(w);
                if (english)
                    QVERIFY2(chinese.isEmpty(), qPrintable(w->objectName() + QStringLiteral(": ") + chinese.join('|')));
                else
                    QVERIFY2(!chinese.isEmpty(), qPrintable(w->objectName()));
            }
            // The form reads and is laid out as one built in the language.
            Tool fresh;
            for (QWidget* control : fresh.ui.parameterFrame->parentWidget()->findChildren<QWidget*>()) {
                if (control->objectName().isEmpty() || qobject_cast<QLineEdit*>(control)) continue;
                QWidget* same = t.window.findChild<QWidget*>(control->objectName());
                QVERIFY2(same, qPrintable(control->objectName()));
                QCOMPARE(same->geometry(), control->geometry());
                if (auto* label = qobject_cast<QLabel*>(control)) QCOMPARE(static_cast<QLabel*>(same)->text(), label->text());
                // The open button of the window with its port open closes it.
                if (auto* button = qobject_cast<QPushButton*>(control))
                    QCOMPARE(static_cast<QPushButton*>(same)->text(),
                             same == t.ui.openPortButton
                                 ? QCoreApplication::translate("stepper::ui::MainWindow", "关闭串口")
                                 : button->text());
            }
            QCOMPARE(t.window.windowTitle(), fresh.window.windowTitle());
            QCOMPARE(t.ui.runProjectButton->text(), QCoreApplication::translate("Form", "启动本工程运行"));
            QCOMPARE(t.window.portStatusText(), QCoreApplication::translate("stepper::ui::MainWindow", "串口 %1 已打开").arg("sim1"));
            QStringList statusLabels;
            for (QLabel* l : t.window.statusBar()->findChildren<QLabel*>()) statusLabels << l->text();
            QVERIFY2(statusLabels.contains(QCoreApplication::translate("stepper::ui::MainWindow", "正在设定工程 %1").arg(2)),
                     qPrintable(statusLabels.join('|')));

            // Nothing asked, nothing lost.
            QVERIFY2(t.questions.isEmpty(), qPrintable(t.questions.join('|')));
            QVERIFY2(t.messages.isEmpty(), qPrintable(t.messages.join('|')));
            QCOMPARE(fieldTexts(), fields);
            QCOMPARE(t.ui.directionList->currentText(), directionWord(1));
            QVERIFY(sheet.dirty());
            QCOMPARE(sheet.filePath(), QFileInfo(file).absoluteFilePath());
            QVERIFY2(sheet.firstProblem().isEmpty(), qPrintable(sheet.firstProblem()));
            QVERIFY(sheet.project() == edited);
            QCOMPARE(sheet.cell(1, Param::Direction).text(), directionWord(1));
            QVERIFY(sheet.isVisible());
            QVERIFY(monitor.isVisible());
            QCOMPARE(monitor.lineCount(), historyLines);
            // The same lines, said in the language chosen.
            if (english)
                QVERIFY2(!monitor.text().contains(QRegularExpression(QStringLiteral("[\\x{4E00}-\\x{9FFF}]"))), qPrintable(monitor.text()));
            else
                QCOMPARE(monitor.text(), history);
            QVERIFY(t.desk().isOpen());
            QCOMPARE(t.desk().location(), QStringLiteral("sim1"));
            QCOMPARE(b.sim->received().size(), sent);  // switching says nothing to the controller
            QVERIFY2(records.statusText().contains(QStringLiteral("records.csv")), qPrintable(records.statusText()));
        }

        // The line is still the window's, the direction still reverse.
        QVERIFY(t.send(t.ui.setStartFrequencyButton));
        QCOMPARE(b.sim->received().last(), QStringLiteral("FF AA 01 04 01 2C 01 00 00 01 DD"));
        QVERIFY(monitor.lineCount() > historyLines);
    }

    // A sheet as saved stays as saved: its directions in the new words are
    // not an edit.
    void savedSheetStaysSaved() {
        Tool t;
        const QString file = dir_.filePath(QStringLiteral("saved.json"));
        QVERIFY(!writeFileAtomically(file, projectToJson(sampleProject(6, 4))));
        QVERIFY(t.wholeProject().openFile(file));
        ui::ProjectSheet& sheet = t.wholeProject().sheet();
        for (const QString& language : {QStringLiteral("English"), QStringLiteral("中文")}) {
            chooseFromMenu(t.window, language);
            QVERIFY(!sheet.dirty());
            QVERIFY(!sheet.windowTitle().endsWith(QLatin1Char('*')));
            for (int n = 1; n <= 4; ++n) QCOMPARE(sheet.cell(n, Param::Direction).text(), directionWord(n % 2));
            QVERIFY(sheet.project() == sampleProject(6, 4));
        }
    }

    // The menu ticks the language in use, whichever entry was picked last,
    // and picking the language in use changes nothing.
    void menuTicksTheLanguageInUse() {
        Tool t;
        QCOMPARE(tickedLanguage(t.window), QStringLiteral("中文"));
        chooseFromMenu(t.window, QStringLiteral("中文"));
        QCOMPARE(tickedLanguage(t.window), QStringLiteral("中文"));
        QCOMPARE(ui::installedLanguage(), QString::fromLatin1(ui::kChinese));
        chooseFromMenu(t.window, QStringLiteral("English"));
        QCOMPARE(tickedLanguage(t.window), QStringLiteral("English"));
        QCOMPARE(ui::chosenLanguage(), QString::fromLatin1(ui::kEnglish));  // kept for the next start
        // A window built now starts in it.
        Tool second;
        QCOMPARE(tickedLanguage(second.window), QStringLiteral("English"));
        QVERIFY(chineseWordsOf(&second.window).isEmpty());
        chooseFromMenu(t.window, QStringLiteral("中文"));
        QCOMPARE(tickedLanguage(t.window), QStringLiteral("中文"));
        QCOMPARE(tickedLanguage(second.window), QStringLiteral("中文"));
        QVERIFY(t.questions.isEmpty() && second.questions.isEmpty());
    }

    // One controller found: the port field names it and the user is
    // offered to open it; yes opens it, no leaves it closed.
    void findingOneControllerOffersToOpenIt_data() {
        QTest::addColumn<bool>("answer");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void findingOneControllerOffersToOpenIt() {
        QFETCH(bool, answer);
        LineSim sim;
        Tool t(sim.line.wiring(), [&](const std::function<bool()>& done, int ms) { return sim.waitFor(done, ms); });
        t.answer = answer;
        t.ui.portField->setText(QStringLiteral("sim1"));
        t.window.findController();
        QVERIFY(sim.waitFor([&] { return !t.desk().finding(); }, 10000));
        QCoreApplication::processEvents();
        QCOMPARE(t.questions.size(), 1);
        QVERIFY2(t.questions.first().contains(QStringLiteral("sim1")), qPrintable(t.questions.first()));
        QVERIFY2(t.messages.isEmpty(), qPrintable(t.messages.join('|')));
        QCOMPARE(t.ui.portField->text(), QStringLiteral("sim1"));
        QCOMPARE(t.desk().isOpen(), answer);
        if (answer) {
            QCOMPARE(t.desk().location(), QStringLiteral("sim1"));
            QVERIFY(t.send(t.ui.readProjectButton));  // the window's own now
        }
    }

    // Enter answers a question with its default: yes for the offer to open
    // the controller found, no for any other.
    void enterTakesTheQuestionsDefault() {
        QWidget window;
        ui::Prompts prompts(&window);
        const auto enterOn = [&](ui::Prompts::Default byDefault) {
            QTimer::singleShot(0, [] {
                if (QWidget* box = QApplication::activeModalWidget()) QTest::keyClick(box, Qt::Key_Return);
            });
            return prompts.ask(QStringLiteral("?"), byDefault);
        };
        QVERIFY(enterOn(ui::Prompts::YesByDefault));
        QVERIFY(!enterOn(ui::Prompts::NoByDefault));
    }

    // A device that does not fit in the narrow port field shows its own
    // name, not a cut one ("…/0", "ts/22").
    void portFieldShowsTheDevicesName() {
        Tool t;
        const struct {
            const char* device;
            const char* shown;
        } cases[] = {{"/dev/pts/0", "pts/0"}, {"/dev/pts/22", "pts/22"}, {"/dev/ttyS2", "ttyS2"}, {"COM3", "COM3"}};
        for (const auto& c : cases) {
            t.ui.portField->setText(QString::fromLatin1(c.device));
            QCOMPARE(t.window.portFieldShownText(), QString::fromLatin1(c.shown));
            // Never smaller than a glance reads.
            QVERIFY(t.window.portFieldShownFont().pointSizeF() >= 8.0);
        }
    }

    // A long device shows its end in the narrow port field, its whole path
    // in the tooltip; the field still holds and takes the whole of it.
    void portFieldShowsTheEndOfALongDevice() {
        Tool t;
        const QString device = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
        t.ui.portField->setText(device);
        const QString shown = t.window.portFieldShownText();
        QVERIFY2(shown.startsWith(QStringLiteral("…")) && shown.size() > 1, qPrintable(shown));
        QVERIFY2(device.endsWith(shown.mid(1)), qPrintable(shown));
        QCOMPARE(t.ui.portField->text(), device);
        QCOMPARE(t.ui.portField->toolTip(), device);
        QVERIFY(!t.ui.portField->isReadOnly());
        QVERIFY(!t.ui.portField->grab().isNull());  // painted elided without trouble
        // A short one is shown as it is.
        t.ui.portField->setText(QStringLiteral("3"));
        QCOMPARE(t.window.portFieldShownText(), QStringLiteral("3"));
        QCOMPARE(t.ui.portField->toolTip(), QStringLiteral("/dev/ttyS2"));
    }

    // The status bar's texts, the port's on the right, keep off the window's edge.
    void statusBarKeepsOffTheEdge() {
        Tool t;
        t.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&t.window));
        QStatusBar* bar = t.window.statusBar();
        bar->showMessage(QStringLiteral("已发送：读取工程参数"));
        int right = 0;
        for (const QLabel* label : bar->findChildren<QLabel*>())
            if (label->isVisible() && !label->text().isEmpty()) right = std::max(right, label->geometry().right());
        QVERIFY(right > 0);
        const int margin = t.window.style()->pixelMetric(QStyle::PM_LayoutRightMargin);
        QVERIFY2(right + margin < bar->width(), qPrintable(QStringLiteral("%1 of %2").arg(right).arg(bar->width())));
    }

    // The stop button waits disabled and red until the port is open: its
    // caption still reads against the red, better than a dark grey at 3:1.
    void disabledStopButtonIsReadable() {
        constexpr double kDisabledReadable = 3.5;
        Tool t;
        QPushButton* stop = t.ui.stopProjectButton;
        QVERIFY(!stop->isEnabled());
        const QColor back = ui::fromBgr(ui::backColour(stop));
        const QImage image = stop->grab().toImage();
        double best = 1.0;
        // Inside the border, where only the face and the caption are.
        for (int y = 3; y < image.height() - 3; ++y)
            for (int x = 3; x < image.width() - 3; ++x) best = std::max(best, contrast(image.pixelColor(x, y), back));
        QVERIFY2(best >= kDisabledReadable, qPrintable(QString::number(best)));
        // The rule behind it, for every colour the form's buttons take: it
        // reads, and it is not the black of an enabled caption.
        for (const std::uint32_t colour : {0x0000FFu, 0x00FF00u, 0xFFFFC0u, 0xC0FFC0u, 0xC0C0FFu, 0xFF80FFu}) {
            const QColor caption = ui::disabledTextColour(colour);
            QVERIFY2(contrast(caption, ui::fromBgr(colour)) >= kDisabledReadable, qPrintable(QString::number(colour, 16)));
            QVERIFY(caption.lightness() > QColor(Qt::black).lightness());
        }
    }

    // A button and the menu entry that do the same carry the same name, and
    // so do the menu entries that open a window and its title, in each language.
    void oneNameForEachAction() {
        for (const char* language : {ui::kChinese, ui::kEnglish}) {
            ui::installLanguage(*QCoreApplication::instance(), QString::fromLatin1(language));
            Tool t;
            const auto nameOf = [&](const char* source) {
                QAction* a = menuEntry(t.window, source);
                return a ? plainName(a->text()) : QStringLiteral("(no entry %1)").arg(QString::fromUtf8(source));
            };
            QCOMPARE(nameOf("启动本工程运行(&S)"), plainName(t.ui.runProjectButton->text()));
            QCOMPARE(nameOf("停止本工程运行(&T)"), plainName(t.ui.stopProjectButton->text()));
            QCOMPARE(nameOf("通信监视(&M)"), plainName(t.window.showMonitor().windowTitle()));
            QCOMPARE(nameOf("生产工位(&P)…"), plainName(t.window.showStation().windowTitle()));
            t.window.showRecords().prompts().setMessageSink([](const QString&) {});
            QCOMPARE(nameOf("生产记录(&R)"), plainName(t.window.showRecords().windowTitle()));
            const QString sheetTitle = plainName(t.wholeProject().sheet().windowTitle());
            QVERIFY2(sheetTitle.startsWith(nameOf("工程表(&P)") + QStringLiteral(" - ")), qPrintable(sheetTitle));
            QCOMPARE(nameOf("查找控制器(&F)"), plainName(QCoreApplication::translate("stepper::ui::MainWindow", "查找控制器(&F)")));
        }
    }

    // The message after looking for the controller, in English, uses the
    // colon English uses.
    void findControllerMessageInEnglish() {
        ui::installLanguage(*QCoreApplication::instance(), QString::fromLatin1(ui::kEnglish));
        LineSim sim({"--silent", "1"});
        Tool t(sim.line.wiring(), [&](const std::function<bool()>& done, int ms) { return sim.waitFor(done, ms); });
        t.ui.portField->setText(QStringLiteral("sim1"));
        t.window.findController();
        QVERIFY(sim.waitFor([&] { return !t.desk().finding(); }, 10000));
        QCoreApplication::processEvents();
        QCOMPARE(t.messages.size(), 1);
        QVERIFY2(t.messages.first().contains(QStringLiteral("sim1: ")), qPrintable(t.messages.first()));
        QVERIFY2(!t.messages.first().contains(kChineseText), qPrintable(t.messages.first()));
    }

    // In the main window Tab goes round the form's controls in the form's
    // own order and nowhere else, Shift+Tab back round the same way.
    void tabGoesRoundTheForm() {
        Tool t;
        t.window.show();
        t.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&t.window));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(t.ui.portField));
        // The form's order: its focus chain, what may take the focus now.
        QList<QWidget*> order;
        QWidget* w = t.ui.portField;
        do {
            if (!w->property(ui::kFormNameProperty).isNull() && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled())
                order << w;
            w = w->nextInFocusChain();
        } while (w && w != t.ui.portField);
        QVERIFY(order.size() > 1);
        // The combo box's editor stands for the list.
        const auto here = [] {
            QWidget* f = QApplication::focusWidget();
            return f && qobject_cast<QComboBox*>(f->parentWidget()) ? f->parentWidget() : f;
        };
        QList<QWidget*> forward{here()};
        for (int i = 0; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            forward << here();
        }
        QCOMPARE(forward, QList<QWidget*>(order) << order.front());
        QList<QWidget*> back{here()};
        for (int i = 0; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
            back.prepend(here());
        }
        QCOMPARE(back, QList<QWidget*>(order) << order.front());
    }

    // The entries of 控制器 and 查看 each have a key of their own, none the
    // same as another menu's; the sheet's tool bar says its keys when hovered,
    // and they work in the sheet.
    void menuEntriesHaveKeys() {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Ambiguous")));
        LineSim sim;
        Tool t(sim.line.wiring(), [&](const std::function<bool()>& done, int ms) { return sim.waitFor(done, ms); });
        QMap<QString, QString> keys;  // key -> entry
        for (QMenu* menu : t.window.menuBar()->findChildren<QMenu*>()) {
            const bool keyed = menu->title() == QCoreApplication::translate("stepper::ui::MainWindow", "控制器(&C)") ||
                               menu->title() == QCoreApplication::translate("stepper::ui::MainWindow", "查看(&V)");
            for (QAction* a : menu->actions()) {
                if (a->isSeparator() || a->menu() || a->actionGroup()) continue;
                if (keyed) QVERIFY2(!a->shortcut().isEmpty(), qPrintable(a->text()));
                for (const QKeySequence& key : a->shortcuts()) {
                    const QString name = key.toString();
                    QVERIFY2(!keys.contains(name) || keys[name] == a->text(),
                             qPrintable(name + QStringLiteral(": ") + keys.value(name) + QStringLiteral(", ") + a->text()));
                    keys[name] = a->text();
                }
            }
        }
        QVERIFY(keys.contains(QKeySequence(QKeySequence::Find).toString()));  // 查找控制器, the platform's Find

        t.window.show();
        t.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&t.window));
        QTest::keySequence(&t.window, menuEntry(t.window, "通信监视(&M)")->shortcut());
        QVERIFY(t.window.showMonitor().isVisible());
        t.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&t.window));
        QVERIFY(!t.window.findChild<ui::ProjectSheet*>());
        QTest::keySequence(&t.window, menuEntry(t.window, "工程表(&P)")->shortcut());
        auto* sheet = t.window.findChild<ui::ProjectSheet*>();
        QVERIFY(sheet && sheet->isVisible());

        sheet->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(sheet));
        for (QAction* a : sheet->toolBar()->actions()) {
            QVERIFY2(!a->shortcut().isEmpty(), qPrintable(a->iconText()));
            QVERIFY2(a->toolTip().contains(a->shortcut().toString(QKeySequence::NativeText)), qPrintable(a->toolTip()));
        }
        // Pressed in the sheet, the verify key verifies.
        QVERIFY(t.open(sim.device()));
        sheet->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(sheet));
        QAction* verify = t.wholeProject().controllerActions().back();
        QSignalSpy pressed(verify, &QAction::triggered);
        QTest::keySequence(sheet, verify->shortcut());
        QCOMPARE(pressed.count(), 1);
        QVERIFY(t.waitTransfer());
    }

    // A new sheet starts as the form is set up: its project number and
    // values, each the form's where it is good, the starting one where not.
    void sheetStartsFromTheForm() {
        Tool t;
        t.ui.projectField->setText(QStringLiteral("3"));
        t.ui.stepAngleField->setText(QStringLiteral("1.8"));
        t.ui.microstepsField->setText(QStringLiteral("16"));
        t.ui.distancePerRevField->setText(QStringLiteral("12,000"));  // not a number: the starting value
        t.ui.segmentCountField->setText(QStringLiteral("4"));
        t.ui.runDistanceField->setText(QStringLiteral("500"));
        t.ui.speedField->setText(QStringLiteral("40000"));  // out of range: the starting value
        t.ui.directionList->setCurrentIndex(1);
        const Project start = startingProject();
        ui::ProjectSheet& sheet = t.wholeProject().sheet();
        QCOMPARE(sheet.headerField(Param::ProjectNumber)->text(), QStringLiteral("3"));
        QCOMPARE(sheet.headerField(Param::StepAngle)->text(), QStringLiteral("1.8"));
        QCOMPARE(sheet.headerField(Param::Microsteps)->text(), QStringLiteral("16"));
        QCOMPARE(sheet.headerField(Param::DistancePerRev)->text(),
                 ui::cellText(Param::DistancePerRev, start.distancePerRev));
        QCOMPARE(sheet.segmentCount(), 4);
        for (int n = 1; n <= 4; ++n) {
            QCOMPARE(sheet.cell(n, Param::RunDistance).text(), QStringLiteral("500"));
            QCOMPARE(sheet.cell(n, Param::RunSpeedRpm).text(), ui::cellText(Param::RunSpeedRpm, start.segments[0].speedRpm));
            QCOMPARE(sheet.cell(n, Param::Direction).text(), ui::cellText(Param::Direction, 1));
        }
        QVERIFY(!sheet.dirty());
        // 新建工程 starts from the form as it is then; a count never set keeps one segment.
        t.ui.projectField->setText(QStringLiteral("7"));
        t.ui.segmentCountField->setText(QStringLiteral("0"));
        t.wholeProject().document().newProject();
        QCOMPARE(sheet.headerField(Param::ProjectNumber)->text(), QStringLiteral("7"));
        QCOMPARE(sheet.headerField(Param::StepAngle)->text(), QStringLiteral("1.8"));
        QCOMPARE(sheet.segmentCount(), 1);
        QVERIFY(t.messages.isEmpty());
    }

    // Ctrl+O, Ctrl+S and Ctrl+Shift+S in the main window, also while the
    // sheet is open; in the sheet they are the sheet's, never both.
    void fileKeysInBothWindows() {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Ambiguous")));
        Tool t;
        const QString file = dir_.filePath(QStringLiteral("keys.json"));
        QVERIFY(!writeFileAtomically(file, projectToJson(sampleProject(5, 2))));
        ui::WholeProject& w = t.wholeProject();
        QVERIFY(w.openFile(file));
        ui::ProjectSheet& sheet = w.sheet();
        t.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&t.window));

        // The file dialog a key brings up, closed at once: its title.
        QStringList dialogs;
        const auto press = [&](QWidget* window, const QKeySequence& keys) {
            window->activateWindow();
            if (!QTest::qWaitForWindowActive(window)) return false;
            QTimer::singleShot(0, [&] {
                if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                    dialogs << d->windowTitle();
                    d->reject();
                }
            });
            QTest::keySequence(window, keys);
            QCoreApplication::processEvents();  // the timer, had no dialog come
            return true;
        };
        const QString open = QCoreApplication::translate("WholeProject", "打开工程文件");
        const QString saveAs = QCoreApplication::translate("WholeProject", "另存为");
        int delay = 1234;
        for (QWidget* window : {static_cast<QWidget*>(&t.window), static_cast<QWidget*>(&sheet)}) {
            dialogs.clear();
            sheet.cell(1, Param::DelayMs).setText(QString::number(++delay));
            QVERIFY(sheet.dirty());
            QVERIFY(press(window, QKeySequence(Qt::CTRL | Qt::Key_S)));
            QVERIFY(!sheet.dirty());  // saved to its file, no dialog
            QVERIFY(dialogs.isEmpty());
            QVERIFY(press(window, QKeySequence(Qt::CTRL | Qt::Key_O)));
            QCOMPARE(dialogs, QStringList{open});
            if (window == &t.window) {
                QVERIFY(press(window, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)));
                QCOMPARE(dialogs, QStringList({open, saveAs}));
            }
        }
        QVERIFY2(t.messages.isEmpty(), qPrintable(t.messages.join('|')));
    }

private:
    QTemporaryDir dir_;
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
