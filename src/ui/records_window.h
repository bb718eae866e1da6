#pragma once
// The production records: the units a station wrote, and what else was
// recorded, newest first; narrowed by serial number, dates, result and
// station; exported to CSV; and a record's content written back to a
// controller on a desk of the window's own, one of the program's controllers.
// Beside the list, the 统计 view: a period's figures as charts, whose parts
// show their records in the list.
#include <QAbstractTableModel>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "session/wording.h"
#include "link/wiring.h"
#include "records/record.h"
#include "records/record_store.h"
#include "session/controllers.h"
#include "report/charts.h"
#include "session/desk.h"
#include "station/record_keeper.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QBoxLayout;
class QLayout;
class QTabBar;

namespace stepper::ui {

class Prompts;
class StatsView;

// Records as table rows, one a record.
class RecordsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setRecords(std::vector<records::Record> records);
    const std::vector<records::Record>& records() const { return records_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // The headings and words shown again, in the language now installed.
    void retranslate();

private:
    std::vector<records::Record> records_;
};

class RecordsWindow : public QWidget {
    Q_OBJECT
public:
    // With controllers of its own, on serial ports and the system clock
    // unless wired otherwise; or as one window of a program's controllers.
    explicit RecordsWindow(const Wiring& wiring = Wiring::system(), QWidget* parent = nullptr);
    explicit RecordsWindow(Controllers& controllers, QWidget* parent = nullptr);

    Prompts& prompts() { return *prompts_; }
    Desk& desk() { return desk_; }
    // The records file or shared store shown; the records setting unless set.
    QString recordsPath() const { return recordsPath_; }
    void setRecordsPath(const QString& path);

    // The records the filters let through, read again, in a thread of their
    // own: a shared store's server may take its time to answer, or not
    // answer at all, and the window stays usable meanwhile. refreshed()
    // tells when they are shown; a newer refresh replaces an older one.
    void refresh();
    // The records behind a part of a chart of the 统计 view, in the list:
    // the units of the period and its filters in that hour, of that failure
    // kind or on that channel.
    void showChartRecords(const records::FigureFilter& period, const report::Hit& hit);
    bool querying() const { return querying_; }
    records::RecordFilter filter() const;
    const RecordsModel& model() const { return *model_; }

    // The records shown, as CSV, written whole or not at all; false, and
    // said, when the file cannot be written.
    bool exportCsv(const QString& path);
    void exportWithDialog();

    // Which port a record is to be restored to: the answer, or none when the
    // user cancels. A dialog prefilled with the suggestion, unless replaced.
    using PortQuestion = std::function<std::optional<QString>(const QString& suggested)>;
    void setPortQuestion(PortQuestion question) { portQuestion_ = std::move(question); }
    // Who restores: asked before the first restore of the program's run,
    // offered the login name; the answer, or none when the user cancels.
    // A dialog unless replaced.
    using OperatorQuestion = std::function<std::optional<QString>(const QString& suggested)>;
    void setOperatorQuestion(OperatorQuestion question) { operatorQuestion_ = std::move(question); }
    // The operator the window's records name, as its status row shows it.
    QString operatorText() const;
    // The selected record's content back onto a controller: the port asked
    // for, the content written and read back. False, and said, when it does
    // not start.
    bool restoreSelected();
    bool restore(const records::Record& record, const QString& port);
    void selectRow(int row);

    QLineEdit* serialField() const { return serial_; }
    QLineEdit* stationField() const { return station_; }
    QCheckBox* sinceBox() const { return sinceOn_; }
    QDateEdit* sinceEdit() const { return since_; }
    QCheckBox* untilBox() const { return untilOn_; }
    QDateEdit* untilEdit() const { return until_; }
    QComboBox* outcomeBox() const { return outcome_; }
    QPushButton* findButton() const { return find_; }
    QTableView* table() const { return table_; }
    // The list and the 统计 view, one shown at a time, as the tab bar above them chooses.
    enum class Page { List, Stats };
    void showPage(Page page);
    Page page() const { return page_; }
    StatsView* statsView() const { return stats_; }
    QString statusText() const;

signals:
    void refreshed();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The window's words in the language now installed; the filters, the
    // records listed and the selection stay.
    void retranslate();
    void onRestoreFinished(const TransferResult& result);
    // The records of the filter that `keep` keeps (all without it) read in a
    // thread of their own, and shown; `said` tells what they are.
    void query(const records::RecordFilter& filter, std::function<bool(const records::Record&)> keep, const Wording& said);
    void onFound(records::Found found, const Wording& said);
    // The line under the list, said again in the new words after a switch
    // of language.
    void showStatus(const Wording& text);
    void showButtons();

    // On `shared`, or else on `own`.
    RecordsWindow(Controllers* shared, std::unique_ptr<Controllers> own, QWidget* parent);

    std::unique_ptr<Controllers> ownControllers_;  // when not one of a program's windows
    std::unique_ptr<Desk> ownDesk_;
    Desk& desk_;
    RecordKeeper keeper_;  // a restore from a record is recorded too
    Prompts* prompts_ = nullptr;
    QString recordsPath_;
    PortQuestion portQuestion_;
    OperatorQuestion operatorQuestion_;
    // The run's operator, asked for once; false when the user cancels.
    bool knowOperator();
    void showOperator();

    QLabel* place_ = nullptr;
    QPushButton* changePlace_ = nullptr;
    // The query last asked for; an older one's answer is dropped.
    quint64 queries_ = 0;
    bool querying_ = false;
    QLineEdit* serial_ = nullptr;
    QLineEdit* station_ = nullptr;
    QLabel* serialLabel_ = nullptr;
    QLabel* stationLabel_ = nullptr;
    QLabel* outcomeLabel_ = nullptr;
    QCheckBox* sinceOn_ = nullptr;
    QDateEdit* since_ = nullptr;
    QCheckBox* untilOn_ = nullptr;
    QDateEdit* until_ = nullptr;
    QComboBox* outcome_ = nullptr;
    QPushButton* find_ = nullptr;
    QTableView* table_ = nullptr;
    RecordsModel* model_ = nullptr;
    QPushButton* export_ = nullptr;
    QPushButton* restore_ = nullptr;
    QLabel* status_ = nullptr;
    Wording statusWords_;
    // The last search, to run again when what it found (an error of the
    // store's own) is what the line says.
    std::function<void()> lastQuery_;
    bool statusOfQuery_ = false;
    QLabel* operator_ = nullptr;
    QTabBar* tabBar_ = nullptr;
    QBoxLayout* pageLayout_ = nullptr;
    QLayout* list_ = nullptr;  // the list's filters, table and buttons
    Page page_ = Page::List;
    StatsView* stats_ = nullptr;
    QString restoring_;  // the record being restored
};

}  // namespace stepper::ui
