// What happened, kept as codes and worded when read: records written while
// the window spoke Chinese read in English in the records window and its
// CSV with no Chinese left; a record of before says its own prose.
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "records/record_store.h"
#include "session/transfer_text.h"
#include "station/recorder.h"
#include "ui/language.h"
#include "ui/records_window.h"

using namespace stepper;

namespace {

const QRegularExpression kChineseCharacter(QStringLiteral("[\\x{3000}-\\x{303F}\\x{4E00}-\\x{9FFF}\\x{FF00}-\\x{FFEF}]"));

// A write that ended each way the records count, as a transfer reports it.
struct Ending {
    const char* name;
    TransferResult::Status status;
    std::optional<Outcome> commandOutcome;  // of the command it stopped at
    bool withDifference;
    records::Failure failure;
};
const Ending kEndings[] = {
    {"echo with other values", TransferResult::Status::Failed, Outcome::Mismatch, false, records::Failure::EchoDiffers},
    {"no reply", TransferResult::Status::Failed, Outcome::NoReply, false, records::Failure::NoReply},
    {"unrecognised reply", TransferResult::Status::Failed, Outcome::Unrecognised, false, records::Failure::Unrecognised},
    {"verify differences", TransferResult::Status::Differences, std::nullopt, true, records::Failure::Differences},
    {"port lost", TransferResult::Status::PortLost, Outcome::PortLost, false, records::Failure::PortLost},
    {"cancelled", TransferResult::Status::Cancelled, std::nullopt, false, records::Failure::Cancelled},
};

TransferResult resultOf(const Ending& e)
{
    TransferResult r;
    r.status = e.status;
    r.what = Wording([] { return QCoreApplication::translate("Transfer", "写入工程 %1").arg(3); });
    r.commandsSent = 40;
    r.retries = 1;
    r.written = {{1, ProjectOutcome::State::Saved}, {3, ProjectOutcome::State::Stopped}, {4, ProjectOutcome::State::Untouched}};
    if (e.commandOutcome) {
        CommandEnd end;
        end.command = Command::SetRunDistance;
        end.outcome = *e.commandOutcome;
        r.failedCommand = end;
        r.failedProject = 3;
        r.failedSegment = 2;
    }
    if (e.withDifference) {
        r.verified = true;
        r.written = {{3, ProjectOutcome::State::Different}};
        r.differences = {{3, 2, Param::RunSpeedRpm, 650, 603}};
    }
    return r;
}

}  // namespace

class TestRecordWords : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        QVERIFY(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("records-%1.sqlite").arg(++n_));
        QVERIFY(ui::installLanguage(*QCoreApplication::instance(), QString::fromLatin1(ui::kChinese)));
    }
    void cleanupTestCase() { ui::installLanguage(*QCoreApplication::instance(), QString::fromLatin1(ui::kChinese)); }

    // Written from a Chinese window, each kind of failure is kept as its
    // code and read in English, in the window and in its CSV, with no
    // Chinese in either; the store counts them by kind.
    void writtenInChineseReadInEnglish()
    {
        {
            records::RecordStore store;
            QVERIFY2(store.open(path_, records::RecordStore::Mode::Write), qPrintable(store.error()));
            RecordContext context;
            context.station = QStringLiteral("Line 2");
            context.operatorName = QStringLiteral("Wang");
            context.program = QStringLiteral("stepper-cli 2.0.0");
            context.serial = QStringLiteral("SN-1");
            context.fileName = QStringLiteral("line-2.json");
            const Recorder recorder(store, context);
            const QDateTime start = QDateTime::currentDateTimeUtc();
            for (const Ending& e : kEndings) {
                const TransferResult result = resultOf(e);
                QVERIFY2(resultSummary(result).contains(kChineseCharacter), qPrintable(resultSummary(result)));  // what the Chinese window said
                const Kept kept = recorder.keep(records::Action::Write, QStringLiteral("sim1"), result, start, start);
                QVERIFY2(kept, qPrintable(kept.error));
                QCOMPARE(records::failureWord(kept.record.failure.value_or(records::Failure::None)),
                         records::failureWord(e.failure));
            }
            std::map<records::Failure, int> each;
            for (const Ending& e : kEndings) ++each[e.failure];
            QCOMPARE(store.failureCounts({}).counts, each);
        }

        QVERIFY(ui::installLanguage(*QCoreApplication::instance(), QString::fromLatin1(ui::kEnglish)));
        ui::RecordsWindow window;
        window.setRecordsPath(path_);
        window.refresh();
        QVERIFY(QTest::qWaitFor([&] { return !window.querying(); }, 20000));
        const auto& model = window.model();
        QCOMPARE(model.rowCount(), int(std::size(kEndings)));
        QStringList shown;
        for (int row = 0; row < model.rowCount(); ++row)
            for (int column = 0; column < model.columnCount(); ++column)
                shown << model.data(model.index(row, column)).toString();
        const QString all = shown.join(QLatin1Char('|'));
        QVERIFY2(!all.contains(kChineseCharacter), qPrintable(all));
        for (const char* words : {"No reply", "Project 3, segment 2", "file 650, controller 603"})
            QVERIFY2(all.contains(QLatin1String(words)), qPrintable(all));

        const QString csv = dir_.filePath(QStringLiteral("export-%1.csv").arg(n_));
        QVERIFY(window.exportCsv(csv));
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString exported = QString::fromUtf8(file.readAll());
        QVERIFY2(!exported.contains(kChineseCharacter), qPrintable(exported));
        QVERIFY2(exported.contains(QLatin1String("echo-differs")), qPrintable(exported));
    }

    // A record of before, its writer's prose kept and no codes, is shown
    // as its writer said it: there is nothing else to word it from.
    void recordOfBeforeSaysItsProse()
    {
        records::Record old;
        old.id = records::newRecordId();
        old.startedAt = old.endedAt = QDateTime::currentDateTimeUtc();
        old.message = QStringLiteral("写入工程 3：失败");
        {
            records::RecordStore store;
            QVERIFY(store.open(path_, records::RecordStore::Mode::Write));
            QVERIFY(store.add(old));
        }
        QVERIFY(ui::installLanguage(*QCoreApplication::instance(), QString::fromLatin1(ui::kEnglish)));
        ui::RecordsWindow window;
        window.setRecordsPath(path_);
        window.refresh();
        QVERIFY(QTest::qWaitFor([&] { return !window.querying(); }, 20000));
        QStringList shown;
        for (int column = 0; column < window.model().columnCount(); ++column)
            shown << window.model().data(window.model().index(0, column)).toString();
        QVERIFY2(shown.contains(old.message), qPrintable(shown.join(QLatin1Char('|'))));
    }

private:
    QTemporaryDir dir_;
    QString path_;
    int n_ = 0;
};

QTEST_MAIN(TestRecordWords)
#include "test_record_words.moc"
