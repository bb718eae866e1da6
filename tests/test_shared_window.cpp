// The windows on a line's shared records, on a PostgreSQL server the test
// starts and stops itself: where the records go is chosen in a window and
// remembered without a password; while the server is away the station
// window counts the records waiting on this machine, and back to 0 once the
// server has them; the records window reads them from the server.
#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "model/project_file.h"
#include "pg_server.h"
#include "records/record_store.h"
#include "records/shared_place.h"
#include "sample_project.h"
#include "sim_line.h"
#include "ui/language.h"
#include "ui/prompts.h"
#include "ui/records_setting.h"
#include "ui/records_window.h"
#include "ui/station_window.h"

using namespace harness;
using namespace stepper;

class TestSharedWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QVERIFY2(server_.running(), qPrintable(server_.said()));
        qunsetenv("STEPPER_RECORDS");
        qputenv("XDG_DATA_HOME", dir_.filePath(QStringLiteral("data")).toLocal8Bit());
        QSettings().clear();
        // The tables, as the line's owner makes them.
        const auto setUp = records::initServer(std::get<records::SharedPlace>(records::sharedPlace(server_.uri())));
        const QString* failed = std::get_if<QString>(&setUp);
        QVERIFY2(!failed, qPrintable(failed ? *failed : QString()));
    }
    void cleanupTestCase() {
        QSettings().clear();
        QVERIFY(server_.stop());
    }
    void cleanup() { QVERIFY2(server_.start(), qPrintable(server_.said())); }

    // A URI that carries a password is refused, saying where a password
    // goes, and nothing of it reaches the settings; a plain one is taken,
    // remembered, and the windows show it; empty goes back to this
    // machine's file.
    void placeChosenInTheWindow() {
        ui::RecordsSetting& setting = ui::RecordsSetting::instance();
        const QString fallback = setting.place();
        QCOMPARE(fallback, records::localRecordsPath());
        ui::StationWindow station;
        QSignalSpy changed(&setting, &ui::RecordsSetting::changed);

        const QString secret = QStringLiteral("s3cret-of-line-4");
        const QString why = setting.choose(QStringLiteral("postgresql://line:%1@db.line4:5432/records").arg(secret));
        QVERIFY(why.contains(QLatin1String("PGPASSWORD")));
        QVERIFY(!why.contains(secret));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(setting.place(), fallback);

        const QString uri = QStringLiteral("postgresql://line@db.line4:5432/records?sslmode=require");
        QCOMPARE(setting.choose(uri), QString());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(setting.place(), uri);
        QCOMPARE(station.recordsPath(), uri);

        QSettings().sync();
        QFile file(QSettings().fileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray saved = file.readAll();
        QVERIFY(saved.contains("db.line4"));
        QVERIFY(!saved.contains(secret.toUtf8()));

        QCOMPARE(setting.choose(QString()), QString());
        QCOMPARE(setting.place(), fallback);
        QCOMPARE(station.recordsPath(), fallback);
    }

    // The server stopped while units finish: the station goes on, the
    // window says how many records wait, and once the server is back they
    // reach it by themselves, the count goes back to 0, and the records
    // window reads them from the server.
    void waitingRecordsCountedUntilTheServerHasThem() {
        SimLine line;
        SimPort& one = line.add(QStringLiteral("sim1"));
        SimPort& two = line.add(QStringLiteral("sim2"));
        const QString file = dir_.filePath(QStringLiteral("line-4.json"));
        QVERIFY(!writeFileAtomically(file, projectToJson(sampleProject(3, 4))));
        QVERIFY(server_.stop());

        ui::StationWindow window(line.wiring());
        QStringList said;
        window.prompts().setMessageSink([&](const QString& text) { said << text; });
        window.setRecordsPath(server_.uri());
        QVERIFY(window.pendingText().isEmpty());  // no store yet
        QVERIFY(window.chooseFile(file));
        for (const QString& port : {QStringLiteral("sim1"), QStringLiteral("sim2")}) {
            window.portField()->setText(port);
            QTest::mouseClick(window.addPortButton(), Qt::LeftButton);
        }
        QVERIFY(window.start());
        QVERIFY2(said.isEmpty(), qPrintable(said.join('\n')));  // the server is not needed to start
        const auto passed = [&](const QString& port) { return window.tileFor(port)->headline() == QStringLiteral("合格"); };
        QVERIFY(line.clock.advanceUntil([&] { return passed(QStringLiteral("sim1")) && passed(QStringLiteral("sim2")); }, 120000));
        QVERIFY(QTest::qWaitFor([&] { return window.pendingText() == QStringLiteral("记录待上传：2"); }, 20000));

        // Another unit on sim1 while the server is still away.
        one.unplugged = true;
        QVERIFY(line.clock.advanceUntil([&] { return !passed(QStringLiteral("sim1")); }, 60000));
        one.unplugged = false;
        QVERIFY(line.clock.advanceUntil([&] { return passed(QStringLiteral("sim1")); }, 120000));
        QVERIFY(QTest::qWaitFor([&] { return window.pendingText() == QStringLiteral("记录待上传：3"); }, 20000));
        two.unplugged = true;
        // Why the last upload failed is said again in the language switched to.
        const auto* pending = window.findChild<QLabel*>(QStringLiteral("pendingRecords"));
        QVERIFY(pending);
        QVERIFY(QTest::qWaitFor([&] { return !pending->toolTip().isEmpty(); }, 20000));
        const QString failed = QStringLiteral("上传未成功");
        QVERIFY2(pending->toolTip().startsWith(failed), qPrintable(pending->toolTip()));
        for (const char* language : {ui::kEnglish, ui::kChinese}) {
            ui::installLanguage(*QCoreApplication::instance(), QString::fromLatin1(language));
            QCoreApplication::sendPostedEvents();
            QCOMPARE(pending->toolTip().startsWith(failed), language == ui::kChinese);
        }

        QVERIFY2(server_.start(), qPrintable(server_.said()));
        // The shipper tries again within half a minute of the last failure.
        QVERIFY(QTest::qWaitFor([&] { return window.pendingText() == QStringLiteral("记录待上传：0"); }, 60000));
        QCOMPARE(server_.value(QStringLiteral("SELECT count(DISTINCT id) FROM stepper_records")).toInt(), 3);
        QCOMPARE(server_.value(QStringLiteral("SELECT count(*) FROM stepper_records")).toInt(), 3);

        ui::RecordsWindow records(line.wiring());
        records.setRecordsPath(server_.uri());
        records.refresh();
        QVERIFY(records.querying());
        QVERIFY(QTest::qWaitFor([&] { return !records.querying(); }, 20000));
        QCOMPARE(records.model().rowCount(), 3);
        window.stop();
        QVERIFY(line.clock.advanceUntil([&] { return !window.running(); }, 60000));
    }

    // A server that is away is said in the records window, not as an
    // error box, and the window answers meanwhile.
    void serverAwayInTheRecordsWindow() {
        QVERIFY(server_.stop());
        SimLine line;
        ui::RecordsWindow records(line.wiring());
        QStringList said;
        records.prompts().setMessageSink([&](const QString& text) { said << text; });
        records.setRecordsPath(server_.uri());
        records.refresh();
        QVERIFY(records.querying());
        QVERIFY(QTest::qWaitFor([&] { return !records.querying(); }, 20000));
        QCOMPARE(records.model().rowCount(), 0);
        QVERIFY(records.statusText().contains(QStringLiteral("127.0.0.1")));
        QVERIFY(said.isEmpty());
    }

private:
    QTemporaryDir dir_;
    PgServer server_;
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("stepper-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("test_shared_window"));
    TestSharedWindow t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_shared_window.moc"
