// The station's window and the records window on the in-process line and a
// virtual clock: a start refused for what is missing, tiles that follow
// their units in words and colour, serial numbers typed into the focused
// field, a close that stops the station; records narrowed, exported and
// written back onto a controller.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <sys/resource.h>

#include "session/transfer_text.h"
#include "frame_oracle.h"
#include "model/commands.h"
#include "model/project_file.h"
#include "records/record_store.h"
#include "sample_project.h"
#include "sim.h"
#include "sim_line.h"
#include "ui/language.h"
#include "ui/main_window.h"
#include "ui/prompts.h"
#include "ui/records_window.h"
#include "ui/session_operator.h"
#include "ui/station_window.h"

using namespace harness;
using namespace stepper;
using stepper::ui::StationTile;
using stepper::ui::StationWindow;

namespace {

const QString kSave = QString::fromStdString(toHex(*buildFrame(Command::SaveProject, {})));

bool hasChinese(const QString& text) {
    static const QRegularExpression chinese(QStringLiteral("[\\x{3000}-\\x{303F}\\x{4E00}-\\x{9FFF}\\x{FF00}-\\x{FFEF}]"));
    return text.contains(chinese);
}
// The language installed, and every widget told of it.
void switchTo(const char* language) {
    ui::installLanguage(*QCoreApplication::instance(), QString::fromLatin1(language));
    QCoreApplication::sendPostedEvents();
}

// A window smaller than a station of three tiles under a doubled font.
const QSize kSmallWindow(800, 600);
const int kTilesToScroll = 7;

bool isGrey(const QColor& c) { return c.red() == c.green() && c.green() == c.blue(); }
// The colour's strongest component is the one named.
bool mostlyRed(const QColor& c) { return c.red() > c.green() && c.red() > c.blue(); }
bool mostlyGreen(const QColor& c) { return c.green() > c.red() && c.green() > c.blue(); }
bool mostlyBlue(const QColor& c) { return c.blue() > c.red() && c.blue() > c.green(); }

// The station window over controllers at sim1 and sim2 (unplugged until a
// test plugs them), a project file, and a records file of its own.
struct Bench {
    QTemporaryDir dir;
    SimLine line;
    SimPort& one = line.add(QStringLiteral("sim1"));
    SimPort& two = line.add(QStringLiteral("sim2"));
    Project project = sampleProject(3, 6);
    QString file = dir.filePath(QStringLiteral("line-2.json"));
    QString recordsPath = dir.filePath(QStringLiteral("records.sqlite"));
    StationWindow window{line.wiring()};
    QStringList said;
    int asked = 0;
    bool answer = false;

    Bench() {
        one.unplugged = true;
        two.unplugged = true;
        writeFileAtomically(file, projectToJson(project));
        window.setRecordsPath(recordsPath);
        window.prompts().setMessageSink([this](const QString& text) { said << text; });
        window.prompts().setQuestionSink([this](const QString&) {
            ++asked;
            return answer;
        });
    }
    // Typed into the port field and added, as the user does.
    void addPort(const QString& port) {
        window.portField()->setText(port);
        QTest::mouseClick(window.addPortButton(), Qt::LeftButton);
    }
    bool startWith(const QStringList& ports) {
        if (!window.chooseFile(file)) return false;
        for (const QString& p : ports) addPort(p);
        QTest::mouseClick(window.startButton(), Qt::LeftButton);
        return window.running();
    }
    StationTile& tile(const QString& port) { return *window.tileFor(port); }
    bool until(const std::function<bool()>& done, std::int64_t ms = 60000) {
        return line.clock.advanceUntil(done, ms);
    }
    bool headlineIs(const QString& port, const QString& text, std::int64_t ms = 60000) {
        return until([&] { return tile(port).headline() == text; }, ms);
    }
    // The station started on `ports`: the first unit passes, the second
    // fails on an echo that carries other values, sim3 is another
    // program's; true once the tiles say so.
    bool passedFailedAndHeld(const QStringList& ports) {
        two.faults.alterEcho = true;
        if (!startWith(ports)) return false;
        one.unplugged = false;
        two.unplugged = false;
        return headlineIs(QStringLiteral("sim1"), QStringLiteral("合格")) &&
               headlineIs(QStringLiteral("sim2"), QStringLiteral("不合格")) &&
               headlineIs(QStringLiteral("sim3"), channelStateText(Channel::State::PortLost));
    }
    std::vector<records::Record> recorded() {
        records::RecordStore store;
        if (!store.open(recordsPath, records::RecordStore::Mode::Read)) return {};
        return store.find({}).records;
    }
};

}  // namespace

class TestStationWindow : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { ui::installLanguage(*QCoreApplication::instance(), QString::fromLatin1(ui::kChinese)); }

    // Without a file, without a port, or with records that cannot be
    // written, nothing starts and nothing is sent; put right, it starts.
    void refusedStart_data() {
        QTest::addColumn<bool>("file");
        QTest::addColumn<bool>("port");
        QTest::addColumn<bool>("badRecords");
        QTest::newRow("no file") << false << true << false;
        QTest::newRow("no port") << true << false << false;
        QTest::newRow("records not writable") << true << true << true;
    }
    void refusedStart() {
        QFETCH(bool, file);
        QFETCH(bool, port);
        QFETCH(bool, badRecords);
        Bench b;
        b.one.unplugged = false;
        if (badRecords) {
            QFile junk(b.recordsPath);
            QVERIFY(junk.open(QIODevice::WriteOnly));
            junk.write("these are no records");
        }
        if (file) QVERIFY(b.window.chooseFile(b.file));
        if (port) b.addPort(QStringLiteral("sim1"));
        QTest::mouseClick(b.window.startButton(), Qt::LeftButton);
        QVERIFY(!b.window.running());
        QCOMPARE(b.said.size(), 1);
        if (badRecords) {
            records::RecordStore store;
            QVERIFY(!store.open(b.recordsPath, records::RecordStore::Mode::Write));
            QVERIFY(b.said.first().contains(store.error()));
        }
        QVERIFY(b.window.tiles().empty());
        QVERIFY(!b.until([&] { return !b.one.received().isEmpty(); }));

        // Put right: the same window starts and the controller is asked.
        if (badRecords) QVERIFY(QFile::remove(b.recordsPath));
        if (!file) QVERIFY(b.window.chooseFile(b.file));
        if (!port) b.addPort(QStringLiteral("sim1"));
        QTest::mouseClick(b.window.startButton(), Qt::LeftButton);
        QVERIFY(b.window.running());
        QVERIFY(b.until([&] { return !b.one.received().isEmpty(); }));
    }

    // A file that is no project file is said as it is, and not taken.
    void unreadableFile() {
        Bench b;
        const QString bad = b.dir.filePath(QStringLiteral("notes.json"));
        QVERIFY(writeFileAtomically(bad, "{\"hello\": 1}") == std::nullopt);
        QVERIFY(!b.window.chooseFile(bad));
        QCOMPARE(b.said.size(), 1);
        QVERIFY(b.said.first().contains(bad));
        QVERIFY(b.window.fileName().isEmpty());
        QVERIFY(b.window.chooseFile(b.file));
        QCOMPARE(b.window.fileName(), QStringLiteral("line-2.json"));
    }

    // Two channels: one unit passes, the other's controller echoes other
    // values and fails. Each tile goes grey, blue with its progress, then
    // green or red and asks for the controller to be taken off; the counts
    // and the records follow.
    void unitsPassAndFail() {
        Bench b;
        b.window.stationField()->setText(QStringLiteral("Line 2"));
        b.window.operatorField()->setText(QStringLiteral("Wang"));
        b.two.faults.alterEcho = true;
        QVERIFY(b.startWith({QStringLiteral("sim1"), QStringLiteral("sim2")}));
        QCOMPARE(int(b.window.tiles().size()), 2);
        const QString waiting = channelStateText(Channel::State::WaitingForController);
        QVERIFY(b.headlineIs(QStringLiteral("sim1"), waiting));
        const QColor grey = b.tile(QStringLiteral("sim1")).colour();
        QVERIFY(isGrey(grey));
        QVERIFY(!b.tile(QStringLiteral("sim1")).asksForTakeOff());

        b.one.unplugged = false;
        b.two.unplugged = false;
        QVERIFY(b.headlineIs(QStringLiteral("sim1"), channelStateText(Channel::State::Writing)));
        StationTile& one = b.tile(QStringLiteral("sim1"));
        const QColor blue = one.colour();
        QVERIFY(mostlyBlue(blue));
        QVERIFY(one.progressBar()->isVisibleTo(&one));
        QVERIFY(b.until([&] { return one.progressBar()->value() > 0; }));
        QVERIFY(one.progressBar()->value() < one.progressBar()->maximum());

        QVERIFY(b.headlineIs(QStringLiteral("sim1"), QStringLiteral("合格")));
        const QColor green = one.colour();
        QVERIFY(mostlyGreen(green));
        QVERIFY(one.asksForTakeOff());
        QVERIFY(one.reason().isEmpty());
        QVERIFY(!one.progressBar()->isVisibleTo(&one));

        StationTile& two = b.tile(QStringLiteral("sim2"));
        QVERIFY(b.headlineIs(QStringLiteral("sim2"), QStringLiteral("不合格")));
        const QColor red = two.colour();
        QVERIFY(mostlyRed(red));
        QVERIFY(two.asksForTakeOff());
        QVERIFY(!two.reason().isEmpty());

        QCOMPARE(QSet<QRgb>({grey.rgb(), blue.rgb(), green.rgb(), red.rgb()}).size(), 4);
        QVERIFY(b.window.countsText().contains(QStringLiteral("合格 1")));
        QVERIFY(b.window.countsText().contains(QStringLiteral("不合格 1")));
        QVERIFY(b.window.countsText().contains(QStringLiteral("合计 2")));
        // Two units say no units per hour yet.
        QVERIFY2(b.window.countsText().contains(QStringLiteral("每小时件数：满 %1 台后计算").arg(UnitRate::kPaceUnits)),
                 qPrintable(b.window.countsText()));
        QVERIFY(!one.lastUnitText().isEmpty());

        const auto records = b.recorded();
        QCOMPARE(int(records.size()), 2);
        for (const records::Record& r : records) {
            const bool fromOne = r.port == QStringLiteral("sim1");
            QCOMPARE(r.outcome, fromOne ? records::Outcome::Pass : records::Outcome::Fail);
            QCOMPARE(r.station, QStringLiteral("Line 2"));
            QCOMPARE(r.operatorName, QStringLiteral("Wang"));
            QCOMPARE(r.fileName, QStringLiteral("line-2.json"));
            // The failing tile shows its reason; the record keeps why as a code.
            if (!fromOne) {
                QVERIFY(!two.reason().isEmpty());
                QCOMPARE(r.failure, std::optional(records::Failure::EchoDiffers));
            }
        }
        QCOMPARE(b.one.received().count(kSave), 1);
        QCOMPARE(b.two.received().count(kSave), 0);

        // Taken off: the tile waits again, grey, and nothing more is written.
        b.one.unplugged = true;
        QVERIFY(b.headlineIs(QStringLiteral("sim1"), waiting));
        QCOMPARE(one.colour(), grey);
        QVERIFY(!one.asksForTakeOff());
        QVERIFY(!one.lastUnitText().isEmpty());  // the last unit stays in sight
    }

    // A failed unit's tile stays red with its reason while the controller
    // is attached; taken off, the tile waits again and its line of the last
    // unit keeps the reason, as the record does.
    void failureKeepsItsReason_data() {
        QTest::addColumn<bool>("pulled");
        QTest::newRow("an echo with other values") << false;
        QTest::newRow("pulled in the middle of the write") << true;
    }
    void failureKeepsItsReason() {
        QFETCH(bool, pulled);
        Bench b;
        b.one.faults.alterEcho = !pulled;
        QVERIFY(b.startWith({QStringLiteral("sim1")}));
        b.one.unplugged = false;
        StationTile& one = b.tile(QStringLiteral("sim1"));
        if (pulled) {
            QVERIFY(b.until([&] { return one.progressBar()->value() > 5; }));
            b.one.unplugged = true;
        }
        QVERIFY(b.headlineIs(QStringLiteral("sim1"), QStringLiteral("不合格")));
        QVERIFY(b.until([&] { return b.recorded().size() == 1; }));
        // The record keeps why as a code, the tile its words.
        QCOMPARE(records::failureWord(b.recorded().front().failure.value_or(records::Failure::None)),
                 records::failureWord(pulled ? records::Failure::NoReply : records::Failure::EchoDiffers));
        const QString reason = one.reason();
        QVERIFY(!reason.isEmpty());
        QVERIFY(mostlyRed(one.colour()));
        QVERIFY(one.asksForTakeOff());
        if (!pulled) {
            b.line.clock.advance(60000);
            QCOMPARE(one.headline(), QStringLiteral("不合格"));
            QCOMPARE(one.reason(), reason);
            QVERIFY(one.asksForTakeOff());
            b.one.unplugged = true;
        }
        QVERIFY(b.headlineIs(QStringLiteral("sim1"), channelStateText(Channel::State::WaitingForController)));
        QVERIFY(isGrey(one.colour()));
        QVERIFY2(one.lastUnitText().startsWith(QStringLiteral("上一台：不合格：") + reason), qPrintable(one.lastUnitText()));
    }

    // The language changed while a unit is written: the window and its
    // tiles speak the new one at once, the write goes on where it was, and
    // the unit ends in the new words.
    void languageChangedWhileWriting() {
        const QRegularExpression chinese(QStringLiteral("[\\x{3000}-\\x{303F}\\x{4E00}-\\x{9FFF}\\x{FF00}-\\x{FFEF}]"));
        const auto switchTo = [](const char* language) {
            ui::installLanguage(*QCoreApplication::instance(), QString::fromLatin1(language));
            QCoreApplication::sendPostedEvents();
        };
        Bench b;
        QVERIFY(b.startWith({QStringLiteral("sim1")}));
        b.one.unplugged = false;
        StationTile& one = b.tile(QStringLiteral("sim1"));
        QVERIFY(b.until([&] { return one.progressBar()->value() > 0; }));
        const int done = one.progressBar()->value();
        switchTo(ui::kEnglish);
        QCOMPARE(one.headline(), channelStateText(Channel::State::Writing));
        QVERIFY2(!one.headline().contains(chinese), qPrintable(one.headline()));
        QCOMPARE(one.progressBar()->value(), done);
        QVERIFY(b.window.running());
        for (const QString& text : {b.window.windowTitle(), b.window.countsText(), b.window.startButton()->text(),
                                    b.window.stopButton()->text(), b.window.serialsBox()->text()})
            QVERIFY2(!text.contains(chinese), qPrintable(text));
        QVERIFY(b.headlineIs(QStringLiteral("sim1"), QCoreApplication::translate("stepper::ui::StationTile", "合格")));
        QVERIFY2(!one.lastUnitText().contains(chinese), qPrintable(one.lastUnitText()));
        switchTo(ui::kChinese);
        QCOMPARE(one.headline(), QStringLiteral("合格"));
        QVERIFY2(one.lastUnitText().startsWith(QStringLiteral("上一台：合格")), qPrintable(one.lastUnitText()));
        QVERIFY(b.window.countsText().contains(QStringLiteral("合格 1")));
        QCOMPARE(b.one.received().count(kSave), 1);
    }

    // What a tile says of a unit that passed, of one that failed and of a
    // port that would not open reads in the language switched to, the
    // reason and the last unit's line too, without waiting for the next
    // state; switched back, as before.
    void tilesFollowTheLanguage() {
        Bench b;
        SimPort& three = b.line.add(QStringLiteral("sim3"));
        three.held = true;
        const QStringList ports{QStringLiteral("sim1"), QStringLiteral("sim2"), QStringLiteral("sim3")};
        QVERIFY(b.passedFailedAndHeld(ports));
        const auto shown = [&](const QString& port) {
            const StationTile& t = b.tile(port);
            return QStringList{t.headline(), t.reason(), t.lastUnitText()};
        };
        std::map<QString, QStringList> chinese;
        for (const QString& port : ports) chinese[port] = shown(port);
        QVERIFY(!chinese[QStringLiteral("sim2")][1].isEmpty());
        QVERIFY(!chinese[QStringLiteral("sim3")][1].isEmpty());

        switchTo(ui::kEnglish);
        for (const QString& port : ports)
            for (const QString& text : shown(port)) QVERIFY2(!hasChinese(text), qPrintable(port + QStringLiteral(": ") + text));
        const QString englishReason = b.tile(QStringLiteral("sim2")).reason();
        QVERIFY(!englishReason.isEmpty());
        QVERIFY(!b.tile(QStringLiteral("sim3")).reason().isEmpty());
        // Taken off in English: the failed unit's line keeps its reason, in English.
        b.two.unplugged = true;
        QVERIFY(b.headlineIs(QStringLiteral("sim2"), channelStateText(Channel::State::WaitingForController)));
        const QString failedLine = b.tile(QStringLiteral("sim2")).lastUnitText();
        QVERIFY2(failedLine.contains(englishReason), qPrintable(failedLine));
        QVERIFY2(!hasChinese(failedLine), qPrintable(failedLine));

        switchTo(ui::kChinese);
        for (const QString& port : {QStringLiteral("sim1"), QStringLiteral("sim3")}) QCOMPARE(shown(port), chinese[port]);
        QVERIFY2(b.tile(QStringLiteral("sim2")).lastUnitText().startsWith(QStringLiteral("上一台：不合格：") +
                                                                          chinese[QStringLiteral("sim2")][1]),
                 qPrintable(b.tile(QStringLiteral("sim2")).lastUnitText()));
    }

    // Switched to English, with its longer texts, the window keeps its
    // width: the texts wrap within it.
    void switchKeepsTheWidth() {
        Bench b;
        b.two.faults.alterEcho = true;
        b.window.serialsBox()->setChecked(false);
        QVERIFY(b.startWith({QStringLiteral("sim1"), QStringLiteral("sim2")}));
        b.one.unplugged = false;
        b.two.unplugged = false;
        QVERIFY(b.headlineIs(QStringLiteral("sim1"), QStringLiteral("合格")));
        QVERIFY(b.headlineIs(QStringLiteral("sim2"), QStringLiteral("不合格")));
        b.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&b.window));
        const int width = b.window.width();
        switchTo(ui::kEnglish);
        b.window.layout()->activate();
        QCoreApplication::sendPostedEvents();
        QVERIFY(!hasChinese(b.window.countsText()));
        QCOMPARE(b.window.width(), width);
        switchTo(ui::kChinese);
        b.window.layout()->activate();
        QCOMPARE(b.window.width(), width);
        b.window.hide();
    }

    // Under a font twice the size, each tile's texts have the height they
    // need, in a tile area that scrolls, and the records' place is not cut.
    void doubledFont() {
        const QFont normal = QApplication::font();
        QFont doubled = normal;
        doubled.setPointSizeF(normal.pointSizeF() * 2);
        QApplication::setFont(doubled);
        const auto restore = qScopeGuard([&] { QApplication::setFont(normal); });
        Bench b;
        b.window.setRecordsPath(b.dir.filePath(QStringLiteral("line two/the records of the second line/records.sqlite")));
        QStringList ports{QStringLiteral("sim1"), QStringLiteral("sim2")};
        // More tiles than the window has room for, under ports that cannot be opened.
        for (int i = 3; i <= kTilesToScroll; ++i) {
            ports << QStringLiteral("sim%1").arg(i);
            b.line.add(ports.last()).held = true;
        }
        QVERIFY(b.passedFailedAndHeld(ports));
        // As a window is on a screen of its own size: smaller than all it holds.
        b.window.resize(kSmallWindow);
        b.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&b.window));
        b.window.layout()->activate();
        QCoreApplication::sendPostedEvents();
        const auto needed = [](const QWidget* w) {
            return w->hasHeightForWidth() ? w->heightForWidth(w->width()) : w->sizeHint().height();
        };
        for (StationTile* tile : b.window.tiles()) {
            tile->layout()->activate();
            int shown = 0;
            for (const QWidget* w : tile->findChildren<QWidget*>()) {
                if (!w->isVisibleTo(tile)) continue;
                ++shown;
                QVERIFY2(w->height() >= needed(w), qPrintable(QStringLiteral("%1 %2: %3 < %4")
                                                                  .arg(tile->channel().location(), w->metaObject()->className())
                                                                  .arg(w->height())
                                                                  .arg(needed(w))));
            }
            QVERIFY(shown >= 3);
        }
        // The tiles the window has no room for are scrolled to.
        const auto* tileArea = b.window.findChild<QScrollArea*>();
        QVERIFY(tileArea && tileArea->verticalScrollBar()->maximum() > 0);
        const auto* records = b.window.findChild<QLabel*>(QStringLiteral("recordsPlace"));
        QVERIFY(records);
        QVERIFY2(records->height() >= records->heightForWidth(records->width()),
                 qPrintable(QStringLiteral("%1 < %2").arg(records->height()).arg(records->heightForWidth(records->width()))));
        b.window.hide();
    }

    // A port that cannot be opened is said on its tile, with why.
    void portUnavailable() {
        Bench b;
        b.two.held = true;
        QVERIFY(b.startWith({QStringLiteral("sim2")}));
        QVERIFY(b.headlineIs(QStringLiteral("sim2"), channelStateText(Channel::State::PortLost)));
        StationTile& t = b.tile(QStringLiteral("sim2"));
        QVERIFY(!t.reason().isEmpty());
        QVERIFY(!isGrey(t.colour()));
        b.two.held = false;
        b.two.unplugged = false;
        QVERIFY(b.headlineIs(QStringLiteral("sim2"), QStringLiteral("合格")));
    }

    // Serial numbers: the field of the unit that has waited longest has the
    // focus; a scanner's text and Enter go to that unit, and the focus moves
    // to the next one waiting.
    void serialNumbersFromTheFocusedField() {
        Bench b;
        b.window.serialsBox()->setChecked(true);
        b.window.show();
        b.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&b.window));
        QVERIFY(b.startWith({QStringLiteral("sim1"), QStringLiteral("sim2")}));
        StationTile& one = b.tile(QStringLiteral("sim1"));
        StationTile& two = b.tile(QStringLiteral("sim2"));
        const auto waitsForSerial = [](StationTile& t) {
            return t.channel().state() == Channel::State::WaitingForSerial;
        };
        QVERIFY(!one.serialField()->isVisibleTo(&one));

        b.one.unplugged = false;
        QVERIFY(b.until([&] { return waitsForSerial(one); }));
        QVERIFY(one.serialField()->isVisibleTo(&one));
        QCOMPARE(QApplication::focusWidget(), one.serialField());
        b.two.unplugged = false;
        QVERIFY(b.until([&] { return waitsForSerial(two); }));
        QCOMPARE(QApplication::focusWidget(), one.serialField());  // it still waits longest

        // Enter on an empty field gives no number.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(waitsForSerial(one));

        // The operator chooses the other unit's field: the number is that unit's.
        QTest::mouseClick(two.serialField(), Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), two.serialField());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("B5678"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(two.channel().state(), Channel::State::Writing);
        QVERIFY(waitsForSerial(one));
        // The focus is back on the one still waiting, for the scanner.
        QCOMPARE(QApplication::focusWidget(), one.serialField());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("A1234"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(one.channel().state(), Channel::State::Writing);

        QVERIFY(b.until([&] { return b.recorded().size() == 2; }));
        for (const records::Record& r : b.recorded())
            QCOMPARE(r.serial, r.port == QStringLiteral("sim1") ? QStringLiteral("A1234") : QStringLiteral("B5678"));
        QVERIFY(one.lastUnitText().contains(QStringLiteral("A1234")));
        b.window.hide();
    }

    // The rework box counts only with serial numbers. Without it a serial
    // number that passed before is refused on its tile, which says when and
    // where, and the unit waits with the number selected for the next scan;
    // with it the same number is taken and its unit recorded as a rework.
    void reworkBoxAndRefusedSerial() {
        Bench b;
        {
            records::RecordStore store;
            QVERIFY(store.open(b.recordsPath, records::RecordStore::Mode::Write));
            records::Record earlier;
            earlier.id = records::newRecordId();
            earlier.startedAt = QDateTime::currentDateTimeUtc().addSecs(-60);
            earlier.endedAt = earlier.startedAt.addSecs(3);
            earlier.station = QStringLiteral("line 1");
            earlier.action = records::Action::Station;
            earlier.serial = QStringLiteral("A1234");
            earlier.outcome = records::Outcome::Pass;
            QVERIFY(store.add(earlier));
        }
        QVERIFY(!b.window.reworkBox()->isEnabled());
        b.window.serialsBox()->setChecked(true);
        QVERIFY(b.window.reworkBox()->isEnabled());
        b.window.show();
        QVERIFY(b.startWith({QStringLiteral("sim1")}));
        QVERIFY(!b.window.reworkBox()->isEnabled());
        b.one.unplugged = false;
        const auto waitsForSerial = [&] {
            return b.tile(QStringLiteral("sim1")).channel().state() == Channel::State::WaitingForSerial;
        };
        const auto scan = [&](const QString& serial) {
            QLineEdit* field = b.tile(QStringLiteral("sim1")).serialField();
            field->clear();
            QTest::keyClicks(field, serial);
            QTest::keyClick(field, Qt::Key_Return);
        };
        QVERIFY(b.until(waitsForSerial));
        scan(QStringLiteral("A1234"));
        StationTile& first = b.tile(QStringLiteral("sim1"));
        QVERIFY2(first.reason().startsWith(QStringLiteral("序列号 A1234 已于 ")), qPrintable(first.reason()));
        QVERIFY2(first.reason().endsWith(QStringLiteral("在工位 line 1 合格")), qPrintable(first.reason()));
        QCOMPARE(first.serialField()->selectedText(), QStringLiteral("A1234"));
        // The refusal is said again in the language switched to.
        const QString refused = first.reason();
        switchTo(ui::kEnglish);
        QVERIFY2(!first.reason().isEmpty() && !hasChinese(first.reason()), qPrintable(first.reason()));
        switchTo(ui::kChinese);
        QCOMPARE(first.reason(), refused);
        b.line.clock.advance(10 * Channel::kAskEveryMs);
        QVERIFY(waitsForSerial());
        QCOMPARE(b.one.received().count(kSave), 0);
        b.window.stop();
        QVERIFY(b.until([&] { return !b.window.running(); }));

        // A rework station: the same number is taken.
        b.window.reworkBox()->setChecked(true);
        QTest::mouseClick(b.window.startButton(), Qt::LeftButton);
        QVERIFY(b.window.running());
        QVERIFY(b.until(waitsForSerial));
        scan(QStringLiteral("A1234"));
        QVERIFY(b.headlineIs(QStringLiteral("sim1"), QStringLiteral("合格")));
        const auto records = b.recorded();
        QCOMPARE(records.front().serial, QStringLiteral("A1234"));
        QCOMPARE(records.front().action, records::Action::Rework);
        b.window.hide();
    }

    // A unit whose record cannot be kept (the records file may not grow:
    // a file-size limit, as a full disk): its tile turns red and says which
    // unit it was and what its controller holds; the counts say it too, and
    // the station ends.
    void lostRecordOnTheTile() {
        Bench b;
        QVERIFY(b.startWith({QStringLiteral("sim1")}));
        QVERIFY(b.headlineIs(QStringLiteral("sim1"), channelStateText(Channel::State::WaitingForController)));
        // A write past the limit fails with EFBIG instead of ending the test.
        const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit was{};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &was), 0);
        const rlimit noGrowth{0, was.rlim_max};
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &noGrowth), 0);
        b.one.unplugged = false;
        const bool ended = b.until([&] { return !b.window.running(); });
        ::setrlimit(RLIMIT_FSIZE, &was);
        std::signal(SIGXFSZ, oldSignal);
        QVERIFY(ended);
        StationTile& tile = b.tile(QStringLiteral("sim1"));
        QCOMPARE(tile.headline(), QStringLiteral("记录未保存"));
        QVERIFY(mostlyRed(tile.colour()));
        for (const QString& part : {QStringLiteral("串口 sim1"), QStringLiteral("生产记录未能保存"),
                                    QStringLiteral("已写入并校验 line-2.json")})
            QVERIFY2(tile.reason().contains(part), qPrintable(tile.reason()));
        // Said again in English; the system's own words in it stay as the
        // system gave them, so only the tool's are looked at.
        const QString lost = tile.reason();
        switchTo(ui::kEnglish);
        QVERIFY2(!tile.reason().contains(QStringLiteral("生产记录未能保存")), qPrintable(tile.reason()));
        QVERIFY2(tile.reason().contains(QStringLiteral("line-2.json")), qPrintable(tile.reason()));
        switchTo(ui::kChinese);
        QCOMPARE(tile.reason(), lost);
        QVERIFY2(b.window.countsText().contains(QStringLiteral("记录未保存 1 台")), qPrintable(b.window.countsText()));
        QCOMPARE(b.one.received().count(kSave), 1);
        QVERIFY(b.recorded().empty());
    }

    // Closed while a unit is written: asked first; on No nothing changes,
    // on Yes the unit ends cancelled, is recorded so, never saved, and the
    // window closes once the station has stopped.
    void closeWhileRunning() {
        Bench b;
        b.window.show();
        QVERIFY(b.startWith({QStringLiteral("sim1")}));
        b.one.unplugged = false;
        QVERIFY(b.until([&] { return b.one.received().size() > 20; }));
        QCOMPARE(b.tile(QStringLiteral("sim1")).channel().state(), Channel::State::Writing);

        b.answer = false;
        QVERIFY(!b.window.close());
        QCOMPARE(b.asked, 1);
        QVERIFY(b.window.isVisible());
        QVERIFY(b.window.running());

        b.answer = true;
        b.window.close();
        QCOMPARE(b.asked, 2);
        QVERIFY(b.until([&] { return !b.window.isVisible(); }));
        QVERIFY(!b.window.running());
        const auto records = b.recorded();
        QCOMPARE(int(records.size()), 1);
        QCOMPARE(records[0].outcome, records::Outcome::Cancelled);
        QCOMPARE(b.one.received().count(kSave), 0);
        const int sent = b.one.received().size();
        QVERIFY(!b.until([&] { return b.one.received().size() > sent; }));
    }

    // The main window's menu opens one station window, and shows it again.
    void oneWindowFromTheMenu() {
        SimLine line;
        ui::MainWindow main(line.wiring());
        QAction* item = nullptr;
        for (QAction* a : main.findChildren<QAction*>())
            if (a->text().startsWith(QStringLiteral("生产工位"))) item = a;
        QVERIFY(item);
        item->trigger();
        const auto windows = main.findChildren<StationWindow*>();
        QCOMPARE(windows.size(), 1);
        QVERIFY(windows.first()->isVisible());
        QVERIFY(windows.first()->isWindow());
        windows.first()->close();
        item->trigger();
        QCOMPARE(main.findChildren<StationWindow*>(), windows);
        QVERIFY(windows.first()->isVisible());
    }
};

// ---- The records window ------------------------------------------------------------

namespace {

// Records of several units, serials, results, stations and days.
struct Archive {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("records.sqlite"));
    std::vector<records::Record> added;
    QDate today = QDate::currentDate();

    Archive() {
        records::RecordStore store;
        if (!store.open(path, records::RecordStore::Mode::Write)) qFatal("%s", qPrintable(store.error()));
        struct Row {
            const char* serial;
            records::Outcome outcome;
            const char* station;
            int daysAgo;
        };
        const Row rows[] = {
            {"A1", records::Outcome::Pass, "Line 1", 0},  {"A2", records::Outcome::Fail, "Line 1", 0},
            {"A3", records::Outcome::Pass, "Line 2", 1},  {"A1", records::Outcome::Cancelled, "Line 2", 3},
            {"A4", records::Outcome::Pass, "Line 1", 10},
        };
        int minute = 0;
        for (const Row& row : rows) {
            records::Record r;
            r.id = records::newRecordId();
            r.startedAt = today.addDays(-row.daysAgo).startOfDay().addSecs(3600 + 60 * ++minute).toUTC();
            r.endedAt = r.startedAt.addSecs(4);
            r.action = records::Action::Station;
            r.serial = QString::fromLatin1(row.serial);
            r.outcome = row.outcome;
            r.station = QString::fromLatin1(row.station);
            r.port = QStringLiteral("sim1");
            r.fileName = QStringLiteral("line.json");
            r.message = QStringLiteral("note, with a comma");
            if (!store.add(r)) qFatal("not added");
            added.push_back(r);
        }
    }
    QStringList serialsOf(const ui::RecordsWindow& w) const {
        QStringList out;
        for (const records::Record& r : w.model().records()) out << r.serial;
        return out;
    }
};

}  // namespace

// The station window on stepper-sim over a pseudo-terminal and Qt
// SerialPort, as on a real bench: a controller plugged in is written once,
// passes, is recorded, and the tile asks for it to be taken off.
class TestStationOverAPort : public QObject {
    Q_OBJECT
private slots:
    void unitOverARealPort() {
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("ttyStation"));
        Sim sim({QStringLiteral("--unplugged"), QStringLiteral("--link"), link});
        const QString file = dir.filePath(QStringLiteral("line-2.json"));
        QVERIFY(!writeFileAtomically(file, projectToJson(sampleProject(3, 6))));
        const QString records = dir.filePath(QStringLiteral("records.sqlite"));
        StationWindow window;
        window.setRecordsPath(records);
        QStringList said;
        window.prompts().setMessageSink([&](const QString& text) { said << text; });
        QVERIFY(window.chooseFile(file));
        window.portField()->setText(link);
        QTest::mouseClick(window.addPortButton(), Qt::LeftButton);
        QTest::mouseClick(window.startButton(), Qt::LeftButton);
        QVERIFY2(window.running(), qPrintable(said.join('|')));
        StationTile& tile = *window.tileFor(link);
        QVERIFY(Sim::waitFor([&] { return tile.headline() == QStringLiteral("等待控制器"); }, 5000));
        QVERIFY(sim.control(QStringLiteral("plug")));
        QVERIFY(Sim::waitFor([&] { return tile.headline() == QStringLiteral("合格"); }, 20000));
        QCOMPARE(sim.received().count(kSave), 1);
        records::RecordStore store;
        QVERIFY(store.open(records, records::RecordStore::Mode::Read));
        const auto found = store.find({}).records;
        QCOMPARE(int(found.size()), 1);
        QCOMPARE(found.front().outcome, records::Outcome::Pass);
        QCOMPARE(found.front().port, link);
    }
};

// The records window queries in a thread of its own: true once its answer is shown.
bool answered(ui::RecordsWindow& w) { return QTest::qWaitFor([&] { return !w.querying(); }, 10000); }
bool refreshed(ui::RecordsWindow& w) {
    w.refresh();
    return w.querying() && answered(w);
}

class TestRecordsWindow : public QObject {
    Q_OBJECT
private slots:
    // Each filter narrows the table to the records it names, newest first.
    void filtersNarrowTheTable_data() {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("station");
        QTest::addColumn<int>("outcome");  // index in the outcome box; 0 is all
        QTest::addColumn<int>("sinceDaysAgo");  // -1: not set
        QTest::addColumn<int>("untilDaysAgo");
        QTest::addColumn<QStringList>("shown");
        const int none = -1;
        QTest::newRow("all") << "" << "" << 0 << none << none << QStringList{"A2", "A1", "A3", "A1", "A4"};
        QTest::newRow("serial") << "A1" << "" << 0 << none << none << QStringList{"A1", "A1"};
        QTest::newRow("station") << "" << "Line 2" << 0 << none << none << QStringList{"A3", "A1"};
        QTest::newRow("passed") << "" << "" << 1 << none << none << QStringList{"A1", "A3", "A4"};
        QTest::newRow("failed") << "" << "" << 2 << none << none << QStringList{"A2"};
        QTest::newRow("today") << "" << "" << 0 << 0 << 0 << QStringList{"A2", "A1"};
        QTest::newRow("up to yesterday") << "" << "" << 0 << none << 1 << QStringList{"A3", "A1", "A4"};
        QTest::newRow("the last three days, passed, line 1")
            << "" << "Line 1" << 1 << 3 << 0 << QStringList{"A1"};
    }
    void filtersNarrowTheTable() {
        QFETCH(QString, serial);
        QFETCH(QString, station);
        QFETCH(int, outcome);
        QFETCH(int, sinceDaysAgo);
        QFETCH(int, untilDaysAgo);
        QFETCH(QStringList, shown);
        Archive a;
        SimLine line;
        ui::RecordsWindow w(line.wiring());
        w.setRecordsPath(a.path);
        QVERIFY(refreshed(w));
        QCOMPARE(int(w.model().records().size()), int(a.added.size()));

        w.serialField()->setText(serial);
        w.stationField()->setText(station);
        w.outcomeBox()->setCurrentIndex(outcome);
        w.sinceBox()->setChecked(sinceDaysAgo >= 0);
        if (sinceDaysAgo >= 0) w.sinceEdit()->setDate(a.today.addDays(-sinceDaysAgo));
        w.untilBox()->setChecked(untilDaysAgo >= 0);
        if (untilDaysAgo >= 0) w.untilEdit()->setDate(a.today.addDays(-untilDaysAgo));
        QTest::mouseClick(w.findButton(), Qt::LeftButton);
        QVERIFY(answered(w));
        QCOMPARE(a.serialsOf(w), shown);
        QCOMPARE(w.model().rowCount(), int(shown.size()));
    }

    // Enter in the serial field applies the filters as the button does.
    void enterApplies() {
        Archive a;
        SimLine line;
        ui::RecordsWindow w(line.wiring());
        w.setRecordsPath(a.path);
        QVERIFY(refreshed(w));
        QTest::keyClicks(w.serialField(), QStringLiteral("A3"));
        QCOMPARE(int(w.model().records().size()), int(a.added.size()));  // not yet
        QTest::keyClick(w.serialField(), Qt::Key_Return);
        QVERIFY(answered(w));
        QCOMPARE(a.serialsOf(w), QStringList{QStringLiteral("A3")});
    }

    // The export is the byte-order mark, the header and the rows shown, whole; a place that
    // cannot be written is said and leaves nothing behind.
    void exportWritesTheRowsShown() {
        Archive a;
        SimLine line;
        ui::RecordsWindow w(line.wiring());
        QStringList said;
        w.prompts().setMessageSink([&](const QString& text) { said << text; });
        w.setRecordsPath(a.path);
        w.outcomeBox()->setCurrentIndex(1);  // passed
        QVERIFY(refreshed(w));
        const QString csvPath = a.dir.filePath(QStringLiteral("out.csv"));
        QVERIFY(w.exportCsv(csvPath));
        QFile csv(csvPath);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        // UTF-8 with its byte-order mark, for a spreadsheet on a Chinese Windows.
        const QByteArray bytes = csv.readAll();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QString text = QString::fromUtf8(bytes.mid(int(records::csvByteOrderMark().toUtf8().size())));
        QVERIFY(text.startsWith(records::csvHeader()));
        QString expected = records::csvHeader();
        for (const records::Record& r : w.model().records()) expected += records::recordToCsv(r);
        QCOMPARE(text, expected);
        QCOMPARE(int(text.count(QStringLiteral("\r\n"))), 1 + 3);
        QVERIFY(said.isEmpty());

        const QString nowhere = a.dir.filePath(QStringLiteral("missing/out.csv"));
        QVERIFY(!w.exportCsv(nowhere));
        QCOMPARE(said.size(), 1);
        QVERIFY(!QFile::exists(nowhere));
    }

    // A records file that is not there is said in the window, not as an error box.
    void noRecordsYet() {
        QTemporaryDir dir;
        SimLine line;
        ui::RecordsWindow w(line.wiring());
        w.setRecordsPath(dir.filePath(QStringLiteral("none.sqlite")));
        QVERIFY(refreshed(w));
        QCOMPARE(w.model().rowCount(), 0);
        QVERIFY(!w.statusText().isEmpty());
    }

    // A unit written by the station, its controller cleared, then restored
    // from its record onto the port the record names: the controller holds
    // again what it held when the unit left.
    void restoreBringsBackTheContent() {
        Bench b;
        QVERIFY(b.startWith({QStringLiteral("sim1")}));
        b.one.unplugged = false;
        QVERIFY(b.headlineIs(QStringLiteral("sim1"), QStringLiteral("合格")));
        b.window.stop();
        QVERIFY(b.until([&] { return !b.window.running(); }));
        const auto held = b.one.controller.project(b.project.number);
        b.one.controller = sim::SimController{};
        QVERIFY(b.one.controller.project(b.project.number) != held);

        ui::RecordsWindow w(b.line.wiring());
        QStringList said;
        QString suggested;
        w.prompts().setMessageSink([&](const QString& text) { said << text; });
        w.setPortQuestion([&](const QString& s) -> std::optional<QString> {
            suggested = s;
            return s;
        });
        // A new run of the program: the operator is asked at its first restore only.
        ui::SessionOperator::instance().setName(QString());
        int operatorAsked = 0;
        w.setOperatorQuestion([&](const QString&) -> std::optional<QString> {
            ++operatorAsked;
            return QStringLiteral("Technician 7");
        });
        w.setRecordsPath(b.recordsPath);
        QVERIFY(refreshed(w));
        QCOMPARE(w.model().rowCount(), 1);
        w.selectRow(0);
        QVERIFY(w.restoreSelected());
        QCOMPARE(suggested, QStringLiteral("sim1"));
        QVERIFY(b.until([&] { return !said.isEmpty(); }));
        QCOMPARE(said.size(), 1);
        QVERIFY(said.first().contains(QStringLiteral("sim1")));
        QCOMPARE(b.one.controller.project(b.project.number), held);
        QVERIFY(w.desk().lastResult().ok());
        QVERIFY(w.desk().lastResult().verified);
        QVERIFY(!w.desk().isOpen());
        // The list shows the restore's own record, its operator the one given,
        // and then says how the restore ended.
        QVERIFY(w.querying());
        QVERIFY(answered(w));
        QCOMPARE(w.model().rowCount(), 2);
        const records::Record restored = w.model().records().front();
        QCOMPARE(restored.action, records::Action::Restore);
        QCOMPARE(restored.operatorName, QStringLiteral("Technician 7"));
        QCOMPARE(w.statusText(), said.first());
        QVERIFY(w.operatorText().contains(QStringLiteral("Technician 7")));
        QCOMPARE(operatorAsked, 1);
        // Its 文件, "record <id>", leaves 说明 in the window, and is whole in its tooltip.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QTableView& table = *w.table();
        const int fileColumn = 7, messageColumn = 8;
        QCOMPARE(table.model()->headerData(messageColumn, Qt::Horizontal).toString(), QStringLiteral("说明"));
        const int readableMessage = table.fontMetrics().averageCharWidth() * 30;  // characters of 说明 in sight
        QVERIFY2(table.columnViewportPosition(messageColumn) + readableMessage <= table.viewport()->width(),
                 qPrintable(QString::number(table.columnViewportPosition(messageColumn))));
        QCOMPARE(table.model()->index(0, fileColumn).data(Qt::ToolTipRole).toString(), restored.fileName);
        w.hide();
        w.selectRow(0);

        // A controller that answers with other values: said as it ended.
        b.one.controller = sim::SimController{};
        b.one.faults.alterEcho = true;
        QVERIFY(w.restoreSelected());
        QVERIFY(b.until([&] { return said.size() == 2; }));
        QVERIFY(!w.desk().lastResult().ok());
        QCOMPARE(operatorAsked, 1);
        QVERIFY(said.last().contains(resultSummary(w.desk().lastResult())));
        QVERIFY(said.last() != said.first());
        QVERIFY(!w.desk().isOpen());
    }

    // A record without content, or a cancelled port question, sends nothing.
    void restoreRefused() {
        Archive a;
        SimLine line;
        SimPort& port = line.add(QStringLiteral("sim1"));
        ui::RecordsWindow w(line.wiring());
        QStringList said;
        w.prompts().setMessageSink([&](const QString& text) { said << text; });
        w.setRecordsPath(a.path);
        QVERIFY(refreshed(w));
        w.setPortQuestion([](const QString&) { return std::nullopt; });
        w.selectRow(0);
        QVERIFY(!w.restoreSelected());
        QVERIFY(said.isEmpty());
        w.setPortQuestion([](const QString& s) -> std::optional<QString> { return s; });
        QVERIFY(!w.restoreSelected());  // the archive's records hold no content
        QCOMPARE(said.size(), 1);
        QVERIFY(!line.clock.advanceUntil([&] { return !port.received().isEmpty(); }, 10000));
        QVERIFY(!w.desk().isOpen());
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("stepper-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("test_station_window"));
    int status = 0;
    {
        TestStationWindow t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        TestRecordsWindow t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        TestStationOverAPort t;
        status |= QTest::qExec(&t, argc, argv);
    }
    return status;
}

#include "test_station_window.moc"
