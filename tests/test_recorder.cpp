// One write recorded the three ways a controller is written: through the
// window's desk and its record keeper, by stepper-cli, and by a station; each
// on a simulator of its own on a pseudo-terminal, into a real SQLite file.
// The records agree on what became of the controller, and name the operator;
// a write the controller acknowledged but nobody read back is no pass.
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>

#include "cli_process.h"
#include "model/project_file.h"
#include "records/record_store.h"
#include "sample_project.h"
#include "sim.h"
#include "station/record_keeper.h"
#include "station/station.h"

using namespace harness;
using namespace stepper;

// Who writes the controller.
enum class By { Window, CommandLine, Station };
Q_DECLARE_METATYPE(By)

namespace {

// The login name every record is to name, none being given.
const char* const kLogin = "li-operator";

// What a record says of the controller and of the transfer: all of it but
// which program made it, on which port, when, as which action, on which
// station, and the message, which tells how long it took.
QJsonObject whatItSays(const records::Record& r) {
    QJsonObject o = records::recordToJson(r);
    for (const char* key : {"id", "started_at", "ended_at", "action", "port", "program", "station", "message"})
        o.remove(QLatin1String(key));
    return o;
}

std::optional<records::Record> newest(const QString& path) {
    records::RecordStore store;
    if (!store.open(path, records::RecordStore::Mode::Read)) return std::nullopt;
    const records::Found found = store.find({});
    if (found.records.empty()) return std::nullopt;
    return found.records.front();
}

}  // namespace

class TestRecorder : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir_;
    QString file_;
    QByteArray bytes_;
    int runs_ = 0;

    // The record of writing the file once, `by` one of the three, to a
    // simulator started with `simOptions`; `verify` false: not read back
    // (a station always reads back).
    std::optional<records::Record> recorded(By by, const QStringList& simOptions, bool verify = true) {
        const QString path = dir_.filePath(QStringLiteral("records-%1.sqlite").arg(++runs_));
        Sim sim(simOptions);
        if (sim.device().isEmpty()) return std::nullopt;
        switch (by) {
        case By::Window: {
            Desk desk;
            RecordKeeper keeper(desk, path);
            QSignalSpy kept(&keeper, &RecordKeeper::recorded);
            QSignalSpy failed(&keeper, &RecordKeeper::failed);
            if (!desk.open(sim.device())) return std::nullopt;
            keeper.setFile(file_, bytes_);
            if (!desk.write(sampleProject(3, 6), false, verify)) return std::nullopt;
            if (!QTest::qWaitFor([&] { return !kept.isEmpty() || !failed.isEmpty(); }, 60000) || kept.isEmpty())
                return std::nullopt;
            return kept.first().first().value<records::Record>();
        }
        case By::CommandLine: {
            QStringList args{QStringLiteral("write"), QStringLiteral("--port"), sim.device(), file_,
                             QStringLiteral("--records"), path};
            if (!verify) args << QStringLiteral("--no-verify");
            const Cli r = runCli(args);
            if (!r.exited) return std::nullopt;
            return newest(path);
        }
        case By::Station: {
            records::RecordStore store;
            if (!store.open(path, records::RecordStore::Mode::Write)) return std::nullopt;
            StationSettings settings;
            settings.ports = {sim.device()};
            settings.units = 1;
            settings.station = QStringLiteral("line 1");
            settings.program = thisProgram();
            const auto file = loadStationFile(file_);
            if (!std::holds_alternative<StationFile>(file)) return std::nullopt;
            Station station(settings, std::get<StationFile>(file), store);
            QSignalSpy units(&station, &Station::unitRecorded);
            QSignalSpy finished(&station, &Station::finished);
            station.start();
            if (!QTest::qWaitFor([&] { return !finished.isEmpty(); }, 60000) || units.isEmpty()) return std::nullopt;
            return units.first().at(1).value<records::Record>();
        }
        }
        return std::nullopt;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        qRegisterMetaType<records::Record>();
        // The operator of the window's and the command line's writes, and
        // of a station not given one: the login name, here this one.
        qputenv("LOGNAME", kLogin);
        file_ = dir_.filePath(QStringLiteral("p3.json"));
        bytes_ = projectToJson(sampleProject(3, 6));
        QVERIFY(!writeFileAtomically(file_, bytes_));
    }

    // The same write, passing or failing alike everywhere, recorded alike
    // by the window, the command line and a station.
    void sameWriteRecordedAlike_data() {
        QTest::addColumn<QStringList>("simOptions");
        QTest::addColumn<QStringList>("stationSimOptions");  // a station's first reply shows its controller arrived
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<int>("exitStatus");
        QTest::newRow("read back as written") << QStringList{} << QStringList{} << "pass" << int(ExitOk);
        QTest::newRow("no reply to the write")
            << QStringList{"--hold-after", "0"} << QStringList{"--hold-after", "1"} << "fail" << int(ExitNoReply);
    }

    void sameWriteRecordedAlike() {
        QFETCH(QStringList, simOptions);
        QFETCH(QStringList, stationSimOptions);
        QFETCH(QString, outcome);
        QFETCH(int, exitStatus);
        const auto window = recorded(By::Window, simOptions);
        const auto cli = recorded(By::CommandLine, simOptions);
        const auto station = recorded(By::Station, stationSimOptions);
        QVERIFY(window && cli && station);
        QCOMPARE(records::outcomeWord(window->outcome), outcome);
        QCOMPARE(window->exitStatus, exitStatus);
        QCOMPARE(window->operatorName, QLatin1String(kLogin));
        QCOMPARE(whatItSays(*cli), whatItSays(*window));
        QCOMPARE(whatItSays(*station), whatItSays(*window));
        QCOMPARE(cli->station, window->station);
        QVERIFY(!window->station.isEmpty());
        QCOMPARE(station->station, QStringLiteral("line 1"));
        QCOMPARE(window->action, records::Action::Write);
        QCOMPARE(cli->action, records::Action::Write);
        QCOMPARE(station->action, records::Action::Station);
    }

    // Acknowledged, saved, not read back: the controller took every
    // command, but nothing shows what it holds. Neither the window's record
    // nor the command line's calls that a pass, and no query for passes
    // finds it; the command line still ends well, as it was asked to.
    void unreadWriteIsNoPass_data() {
        QTest::addColumn<By>("by");
        QTest::newRow("window") << By::Window;
        QTest::newRow("command line") << By::CommandLine;
    }

    void unreadWriteIsNoPass() {
        QFETCH(By, by);
        const auto r = recorded(by, {}, false);
        QVERIFY(r);
        QCOMPARE(r->outcome, records::Outcome::Unverified);
        QVERIFY(r->saveSent);
        QVERIFY(!r->verified);
        QCOMPARE(r->exitStatus, int(ExitOk));
        QVERIFY(r->content.isEmpty());
        QCOMPARE(r->operatorName, QLatin1String(kLogin));
        records::RecordStore store;
        QVERIFY(store.open(dir_.filePath(QStringLiteral("records-%1.sqlite").arg(runs_)), records::RecordStore::Mode::Read));
        records::RecordFilter passes;
        passes.outcome = records::Outcome::Pass;
        QVERIFY(store.find(passes).records.empty());
        QCOMPARE(int(store.find({}).records.size()), 1);
    }
};

QTEST_MAIN(TestRecorder)
#include "test_recorder.moc"
