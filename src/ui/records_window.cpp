/*
 * Shows production records in a table and lets the user narrow them, export them and write one
 * back to a controller. A search runs from the filter fields or a clicked chart part through
 * query(), which reads the store on a worker thread, to onFound(), which fills RecordsModel and
 * the status line back on the window's thread. A restore goes from restoreSelected() through
 * restore() to the window's desk, and onRestoreFinished() ends it by releasing the port and
 * searching again. The status line is kept as a Wording, a text that can be made again, so that
 * retranslate() can say it in a new language.
 */
#include "ui/records_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "session/port_names.h"
#include "session/transfer_text.h"
#include "model/project_file.h"
#include "ui/prompts.h"
#include "ui/records_setting.h"
#include "ui/session_operator.h"
#include "station/recorder.h"
#include "ui/stats_view.h"

namespace stepper::ui {

using records::Outcome;
using records::Record;

namespace {

constexpr int kSecondsPerHour = 3600;
// The widest the 文件 column gets, in characters: a longer name (a restore's
// "record <id>") is elided in the middle, so that 说明 stays in the window.
constexpr int kFileColumnCharacters = 24;

// The order here is the order on screen, and data() and headerData() switch on the same names.
// ColumnCount has to stay last, as it serves as the number of columns; the column before it is the
// one the table stretches.
enum Column { Started, Result, Serial, Port, Station, Operator, Action, File, Message, ColumnCount };

// A free function has no tr() of its own, so the words are looked up in RecordsModel's translation
// context. An action outside the enum falls through to an empty text.
QString actionText(records::Action action) {
    switch (action) {
    case records::Action::Station: return RecordsModel::tr("生产");
    case records::Action::Rework: return RecordsModel::tr("返工");
    case records::Action::Write: return RecordsModel::tr("写入");
    case records::Action::Restore: return RecordsModel::tr("恢复");
    case records::Action::Clear: return RecordsModel::tr("清除");
    case records::Action::ClearAll: return RecordsModel::tr("全部清除");
    }
    return {};
}

QColor outcomeColour(Outcome outcome) {
    switch (outcome) {
    case Outcome::Pass: return QColor(0xc8, 0xeb, 0xc8);
    case Outcome::Fail: return QColor(0xf8, 0xc8, 0xc8);
    case Outcome::Cancelled: return QColor(0xe8, 0xe8, 0xe8);
    case Outcome::Unverified: return QColor(0xf8, 0xec, 0xb8);
    }
    return {};
}

}  // namespace

// ---- The table ----------------------------------------------------------------

void RecordsModel::setRecords(std::vector<Record> records) {
    // The reset makes the view drop its selection along with the old rows, so no selected row
    // number outlives the records it stood for.
    beginResetModel();
    records_ = std::move(records);
    endResetModel();
}

int RecordsModel::rowCount(const QModelIndex& parent) const {
    // Rows have no children: Qt asks with a valid parent for those, and the answer must be 0 for a
    // flat table.
    return parent.isValid() ? 0 : static_cast<int>(records_.size());
}

int RecordsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant RecordsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Record& r = records_[static_cast<std::size_t>(index.row())];
    // The extra roles come first, each for its own column; whatever is left that is not the
    // display text gets an empty answer. The tooltips repeat the cell's text, which may be elided
    // in a narrow column.
    if (role == Qt::BackgroundRole && index.column() == Result) return outcomeColour(r.outcome);
    if (role == Qt::ToolTipRole && index.column() == Message) return records::recordText(r);
    if (role == Qt::ToolTipRole && index.column() == File && !r.fileName.isEmpty()) return r.fileName;
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
    case Started: return r.startedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case Result: return records::outcomeText(r.outcome);
    case Serial: return r.serial;
    case Port: return r.port;
    case Station: return r.station;
    case Operator: return r.operatorName;
    case Action: return actionText(r.action);
    case File: return r.fileName;
    case Message: return records::recordText(r);
    }
    return {};
}

QVariant RecordsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only the column headings are worded here; row headers and other roles, such as alignment,
    // keep Qt's defaults.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Started: return tr("开始时间");
    case Result: return tr("结果");
    case Serial: return tr("序列号");
    case Port: return tr("串口");
    case Station: return tr("工位");
    case Operator: return tr("操作员");
    case Action: return tr("操作");
    case File: return tr("文件");
    case Message: return tr("说明");
    }
    return {};
}

void RecordsModel::retranslate() {
    // Change signals instead of a reset, so that the selection survives a switch of language.
    // Sections are counted from 0, hence the last of 9 columns is 8.
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    // An empty table has no last row: index(-1, 8) would be invalid, so nothing is signalled then.
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

// ---- The window ---------------------------------------------------------------

RecordsWindow::RecordsWindow(const Wiring& wiring, QWidget* parent)
    : RecordsWindow(nullptr, std::make_unique<Controllers>(wiring), parent) {}

RecordsWindow::RecordsWindow(Controllers& controllers, QWidget* parent) : RecordsWindow(&controllers, nullptr, parent) {}

// Exactly one of `shared` and `own` is given. Members are initialised in the order the header
// declares them, which this relies on: ownControllers_ must be filled before a desk is made from
// it, and desk_ must be bound before the keeper takes it. Destruction runs the other way, so the
// keeper and the desk go before the controllers they came from.
RecordsWindow::RecordsWindow(Controllers* shared, std::unique_ptr<Controllers> own, QWidget* parent)
    : QWidget(parent),
      ownControllers_(std::move(own)),
      ownDesk_((shared ? *shared : *ownControllers_).newDesk(tr("生产记录"))),
      desk_(*ownDesk_),
      keeper_(desk_) {
    // Without this flag a parent would make it a child widget inside that parent instead of a
    // window of its own.
    setWindowFlag(Qt::Window);
    prompts_ = new Prompts(this);

    place_ = new QLabel(this);
    place_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    serial_ = new QLineEdit(this);
    station_ = new QLineEdit(this);
    sinceOn_ = new QCheckBox(this);
    since_ = new QDateEdit(QDate::currentDate(), this);
    untilOn_ = new QCheckBox(this);
    until_ = new QDateEdit(QDate::currentDate(), this);
    for (QDateEdit* d : {since_, until_}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setEnabled(false);
    }
    connect(sinceOn_, &QCheckBox::toggled, since_, &QWidget::setEnabled);
    connect(untilOn_, &QCheckBox::toggled, until_, &QWidget::setEnabled);
    outcome_ = new QComboBox(this);
    outcome_->addItem(QString());  // all
    // Each outcome travels as item data, while the words are left empty for retranslate(). The
    // first entry has no data, which filter() reads as no narrowing by result.
    for (Outcome o : {Outcome::Pass, Outcome::Fail, Outcome::Unverified, Outcome::Cancelled}) outcome_->addItem(QString(), static_cast<int>(o));
    find_ = new QPushButton(this);
    find_->setDefault(true);

    auto* filters = new QGridLayout;
    serialLabel_ = new QLabel(this);
    stationLabel_ = new QLabel(this);
    outcomeLabel_ = new QLabel(this);
    filters->addWidget(serialLabel_, 0, 0);
    filters->addWidget(serial_, 0, 1);
    filters->addWidget(stationLabel_, 0, 2);
    filters->addWidget(station_, 0, 3);
    filters->addWidget(outcomeLabel_, 0, 4);
    filters->addWidget(outcome_, 0, 5);
    filters->addWidget(sinceOn_, 1, 0);
    filters->addWidget(since_, 1, 1);
    filters->addWidget(untilOn_, 1, 2);
    filters->addWidget(until_, 1, 3);
    filters->addWidget(find_, 1, 5);
    filters->setColumnStretch(1, 1);
    filters->setColumnStretch(3, 1);

    model_ = new RecordsModel(this);
    table_ = new QTableView(this);
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setWordWrap(false);
    table_->setTextElideMode(Qt::ElideMiddle);

    export_ = new QPushButton(this);
    restore_ = new QPushButton(this);
    status_ = new QLabel(this);
    operator_ = new QLabel(this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(status_, 1);
    buttons->addWidget(operator_);
    buttons->addWidget(export_);
    buttons->addWidget(restore_);

    changePlace_ = new QPushButton(this);
    auto* placeRow = new QHBoxLayout;
    placeRow->addWidget(place_, 1);
    placeRow->addWidget(changePlace_);

    auto* list = new QVBoxLayout;
    list->addLayout(filters);
    list->addWidget(table_, 1);
    list->addLayout(buttons);
    // Kept so that showPage() can hide this layout's widgets and take its stretch away.
    list_ = list;
    stats_ = new StatsView(this);
    stats_->hide();
    // A tab bar over the list's widgets and the 统计 view, all in the
    // window's own layout, which places them while the window is hidden too.
    tabBar_ = new QTabBar(this);
    tabBar_->addTab(QString());
    tabBar_->addTab(QString());
    tabBar_->setExpanding(false);
    // Connected only after the tabs are added: adding the first one makes it current and emits
    // currentChanged, and showPage() needs pageLayout_, which is still null here.
    connect(tabBar_, &QTabBar::currentChanged, this, [this](int index) { showPage(Page(index)); });

    pageLayout_ = new QVBoxLayout(this);
    pageLayout_->addLayout(placeRow);
    pageLayout_->addWidget(tabBar_);
    pageLayout_->addLayout(list, 1);
    pageLayout_->addWidget(stats_, 1);
    connect(stats_, &StatsView::recordsAsked, this, &RecordsWindow::showChartRecords);

    connect(changePlace_, &QPushButton::clicked, this, [this] { RecordsSetting::instance().ask(this); });
    // The setting is shared by the program's windows, so a change made in another one arrives here
    // too. A hidden window only takes the place up; reading it can wait for showEvent().
    connect(&RecordsSetting::instance(), &RecordsSetting::changed, this, [this](const QString& place) {
        setRecordsPath(place);
        if (isVisible()) refresh();
    });
    connect(find_, &QPushButton::clicked, this, &RecordsWindow::refresh);
    connect(serial_, &QLineEdit::returnPressed, this, &RecordsWindow::refresh);
    connect(station_, &QLineEdit::returnPressed, this, &RecordsWindow::refresh);
    connect(export_, &QPushButton::clicked, this, &RecordsWindow::exportWithDialog);
    connect(restore_, &QPushButton::clicked, this, &RecordsWindow::restoreSelected);
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &RecordsWindow::showButtons);
    connect(&desk_, &Desk::message, prompts_, [this](const Wording& m) { prompts_->say(m.text()); });
    connect(&keeper_, &RecordKeeper::failed, prompts_, [this](const QString& m) { prompts_->say(m); });
    connect(&desk_, &Desk::transferFinished, this, &RecordsWindow::onRestoreFinished);
    // The wording captures its values, restoring_ included, because it may be run again later for
    // a new language, when the member has been cleared.
    connect(&desk_, &Desk::progress, this, [this](int done, int total) {
        showStatus(Wording([record = restoring_, done, total] {
            return tr("正在恢复记录 %1：%2 / %3").arg(record).arg(done).arg(total);
        }));
    });

    // A cancelled dialog gives nullopt, which stops the restore silently. An empty answer that was
    // confirmed is a different case: it goes on to restore(), which judges it as a port name.
    portQuestion_ = [this](const QString& suggested) -> std::optional<QString> {
        bool ok = false;
        const QString port = QInputDialog::getText(this, tr("恢复到控制器"), tr("控制器所在的串口："), QLineEdit::Normal,
                                                   suggested, &ok);
        if (!ok) return std::nullopt;
        return port;
    };
    operatorQuestion_ = [this](const QString& suggested) -> std::optional<QString> {
        bool ok = false;
        const QString name = QInputDialog::getText(this, tr("操作员"), tr("本次运行中写入和恢复的记录所记的操作员："),
                                                   QLineEdit::Normal, suggested, &ok);
        if (!ok) return std::nullopt;
        return name;
    };
    connect(&SessionOperator::instance(), &SessionOperator::changed, this, &RecordsWindow::showOperator);
    // The place comes before retranslate(), which sets recordsPath_ once more to word its label.
    setRecordsPath(RecordsSetting::instance().place());
    // Fills in the labels, buttons, tabs and items created without text above.
    retranslate();
    resize(fontMetrics().averageCharWidth() * 150, fontMetrics().height() * 30);
    showButtons();
}

void RecordsWindow::retranslate() {
    setWindowTitle(tr("生产记录"));
    desk_.setHolder(tr("生产记录"));
    tabBar_->setTabText(int(Page::List), tr("记录"));
    tabBar_->setTabText(int(Page::Stats), tr("统计"));
    serialLabel_->setText(tr("序列号："));
    stationLabel_->setText(tr("工位："));
    outcomeLabel_->setText(tr("结果："));
    sinceOn_->setText(tr("从"));
    untilOn_->setText(tr("到"));
    outcome_->setItemText(0, tr("全部"));
    // Starts at 1 because entry 0 is the one for no narrowing and has no outcome in its data.
    for (int i = 1; i < outcome_->count(); ++i)
        outcome_->setItemText(i, records::outcomeText(static_cast<Outcome>(outcome_->itemData(i).toInt())));
    find_->setText(tr("查询"));
    changePlace_->setText(tr("更改…"));
    export_->setText(tr("导出 CSV…"));
    restore_->setText(tr("恢复到控制器…"));
    // The same place again, only to have its label built from the new language's words.
    setRecordsPath(recordsPath_);
    showOperator();
    model_->retranslate();
    // What a search found is found again, so that the store says its own
    // words anew; anything else is said again.
    if (statusOfQuery_ && lastQuery_ && !desk_.transferRunning())
        lastQuery_();
    else
        status_->setText(statusWords_.text());
}

void RecordsWindow::showStatus(const Wording& text) {
    statusWords_ = text;
    // Any line said through here counts as not being a search's result; onFound() sets the flag
    // again after its own call.
    statusOfQuery_ = false;
    status_->setText(text.text());
}

void RecordsWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

namespace {

// Shows or hides every widget a layout holds, in its own layouts too.
void showAll(QLayout* layout, bool shown) {
    // A layout cannot be hidden itself, only its widgets. An item is a widget, a nested layout or
    // a spacer; for a spacer both tests below give null and it is passed over.
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* w = item->widget()) w->setVisible(shown);
        if (QLayout* inner = item->layout()) showAll(inner, shown);
    }
}

}  // namespace

// May be entered twice. Called from showChartRecords() while 统计 is current, setCurrentIndex(0)
// emits currentChanged, which calls showPage(List) again; there the index is already 0, nothing is
// emitted and the recursion ends. A click on a tab has changed the index beforehand, so it passes
// once.
void RecordsWindow::showPage(Page page) {
    page_ = page;
    tabBar_->setCurrentIndex(int(page));
    showAll(list_, page == Page::List);
    stats_->setVisible(page == Page::Stats);
    // The page hidden takes no room.
    pageLayout_->setStretchFactor(list_, page == Page::List ? 1 : 0);
}

// Takes the place up for the list, the keeper and the charts together, so that they cannot drift
// apart. It reads nothing: the rows shown stay those of the old place until a refresh.
void RecordsWindow::setRecordsPath(const QString& path) {
    recordsPath_ = path;
    keeper_.setPlace(path);  // a restore from a record is recorded where the record was found
    stats_->setPlace(path);
    place_->setText(recordsPlaceLine(path));
}

void RecordsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The constructor does not search, so the first list is read when the window is shown.
    if (page_ == Page::List) refresh();
}

records::RecordFilter RecordsWindow::filter() const {
    records::RecordFilter f;
    f.serial = serial_->text().trimmed();
    f.station = station_->text().trimmed();
    if (outcome_->currentData().isValid()) f.outcome = static_cast<Outcome>(outcome_->currentData().toInt());
    // Whole days as the user's clock has them: from the start of one up to
    // the end of the other.
    if (sinceOn_->isChecked()) f.since = since_->date().startOfDay().toUTC();
    // The added day makes the last day count whole. With both dates on the 5th at UTC+8, since is
    // 16:00 UTC on the 4th and until is 16:00 UTC on the 5th, 24 hours apart; without it both
    // would be the same instant.
    if (untilOn_->isChecked()) f.until = until_->date().addDays(1).startOfDay().toUTC();
    return f;
}

// With no `keep` and a null wording, the status line gives the bare count.
void RecordsWindow::refresh() { query(filter(), {}, Wording()); }

// Turns a chart part into a search: what RecordFilter can express goes to the store, the rest into
// `keep`. The window's own filter fields are neither read nor changed.
void RecordsWindow::showChartRecords(const records::FigureFilter& period, const report::Hit& hit) {
    records::RecordFilter f;
    f.since = period.since;
    f.until = period.until;
    f.station = period.station;
    Wording said;
    switch (hit.kind) {
    case report::Hit::Kind::Hour:
        // The hour is clipped to the period. For a period starting at 08:30 and a hit on the hour
        // from 08:00, the search covers 08:30 to 09:00.
        f.since = std::max(f.since, hit.hour);
        f.until = std::min(f.until, hit.hour.addSecs(kSecondsPerHour));
        said = Wording([hour = hit.hour] {
            return tr("%1 起的一小时").arg(hour.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        });
        break;
    case report::Hit::Kind::Failure: said = Wording([failure = hit.failure] { return records::failureText(failure); }); break;
    case report::Hit::Kind::Channel:
        // A channel is a station and a port. The station replaces the period's in the store's
        // filter; the port is compared in `keep`.
        f.station = hit.station;
        said = Wording::fixed(hit.station + QLatin1Char(' ') + hit.port);
        break;
    }
    // A station's units of the period's filters; the store narrows by the
    // period and station, the rest is kept here.
    const auto keep = [period, hit](const Record& r) {
        // Writes, restores and clears are recorded as well, but are not units of a station.
        if (r.action != records::Action::Station && r.action != records::Action::Rework) return false;
        if (!period.operatorName.isEmpty() && r.operatorName != period.operatorName) return false;
        if (!period.fileName.isEmpty() && r.fileName != period.fileName) return false;
        // A record without a failure counts as Failure::None, so it matches only when that is the
        // kind asked for.
        if (hit.kind == report::Hit::Kind::Failure) return r.failure.value_or(records::Failure::None) == hit.failure;
        if (hit.kind == report::Hit::Kind::Channel) return r.port == hit.port;
        return true;
    };
    showPage(Page::List);
    query(f, keep, said);
}

void RecordsWindow::query(const records::RecordFilter& filter, std::function<bool(const Record&)> keep, const Wording& said) {
    lastQuery_ = [this, filter, keep, said] { this->query(filter, keep, said); };
    // Numbers the searches so that late answers can be told apart. If a second search starts while
    // the first still runs, queries_ is 2; the first worker then finishes with its 1, does not
    // match and is dropped. That worker is not stopped, it runs to its end unheeded.
    const quint64 query = ++queries_;
    querying_ = true;
    showStatus(Wording([] { return tr("正在查询…"); }));
    // The thread has its own store and connections; what it found comes
    // back to this window, if it is still there, through the queued finish.
    auto found = std::make_shared<records::Found>();
    // The worker gets copies of the place, the filter and `keep`, and touches no member of the
    // window. `found` needs no lock: the worker alone writes it, and the window reads it only
    // after the thread has finished.
    QThread* worker = QThread::create([found, place = recordsPath_, filter, keep = std::move(keep)] {
        records::RecordStore store;
        if (store.open(place, records::RecordStore::Mode::Read))
            *found = store.find(filter);
        else
            found->error = store.error();
        if (keep)
            found->records.erase(std::remove_if(found->records.begin(), found->records.end(),
                                                [&keep](const Record& r) { return !keep(r); }),
                                 found->records.end());
    });
    // The thread has no parent, so closing the window does not destroy it while it still runs; it
    // deletes itself when done.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    connect(worker, &QThread::finished, this, [this, found, query, said] {
        if (query == queries_) onFound(std::move(*found), said);
    });
    worker->start();
}

void RecordsWindow::onFound(records::Found found, const Wording& said) {
    querying_ = false;
    // Counted now because the records are moved into the model below, while the wordings may need
    // the number again later.
    const auto count = found.records.size();
    if (!found.error.isEmpty()) {
        showStatus(Wording::fixed(found.error));
    } else if (!said.isNull()) {
        showStatus(Wording([said, count] { return tr("统计中的 %1：%2 条记录").arg(said.text()).arg(count); }));
    } else {
        showStatus(Wording([count] { return tr("%1 条记录").arg(count); }));
    }
    // Must follow showStatus(), which clears the flag.
    statusOfQuery_ = true;
    // Done after an error too: the old rows give way to what was found, which is nothing when the
    // store did not open, so the list never shows another search's records under an error.
    model_->setRecords(std::move(found.records));
    table_->resizeColumnsToContents();
    const int widestFile = table_->fontMetrics().averageCharWidth() * kFileColumnCharacters;
    if (table_->columnWidth(File) > widestFile) table_->setColumnWidth(File, widestFile);
    // Needed although selectionChanged is connected to it: a model reset clears the selection
    // without that signal, and the restore button would stay enabled with no row selected.
    showButtons();
    // Comes last, since a listener may replace the status line, as onRestoreFinished() does.
    emit refreshed();
}

QString RecordsWindow::statusText() const { return status_->text(); }

// Writes the rows now in the table, in their order, without asking the store again; filters edited
// since the last search have no effect on the file.
bool RecordsWindow::exportCsv(const QString& path) {
    QString csv = records::csvHeader();
    for (const Record& r : model_->records()) csv += records::recordToCsv(r);
    // With the byte-order mark, so that a spreadsheet reads the Chinese words as UTF-8.
    if (const auto error = writeFileAtomically(path, (records::csvByteOrderMark() + csv).toUtf8())) {
        prompts_->say(tr("无法导出：%1").arg(error->text()));
        return false;
    }
    showStatus(Wording([count = model_->records().size(), path = QDir::toNativeSeparators(path)] {
        return tr("已导出 %1 条记录到 %2").arg(count).arg(path);
    }));
    return true;
}

void RecordsWindow::exportWithDialog() {
    const QString path = QFileDialog::getSaveFileName(this, tr("导出生产记录"), QStringLiteral("records.csv"),
                                                      tr("CSV 文件 (*.csv)"));
    // The path is empty when the dialog was cancelled.
    if (!path.isEmpty()) exportCsv(path);
}

void RecordsWindow::selectRow(int row) { table_->selectRow(row); }

bool RecordsWindow::restoreSelected() {
    const QModelIndexList rows = table_->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        prompts_->say(tr("请先选择一条记录。"));
        return false;
    }
    // A copy, not a reference: the port dialog runs an event loop, in which a search may finish
    // and replace the model's records. The view sits directly on the model, so its row number is
    // the index into records().
    const Record record = model_->records()[static_cast<std::size_t>(rows.first().row())];
    const std::optional<QString> port = portQuestion_(record.port);
    if (!port) return false;
    return restore(record, *port);
}

// True means that the transfer has started; its end arrives in onRestoreFinished(). The content
// and the port are checked before the operator is asked and the port opened, so a record that
// cannot be restored disturbs neither the user nor another window.
bool RecordsWindow::restore(const Record& record, const QString& port) {
    if (record.content.isEmpty()) {
        prompts_->say(tr("这条记录没有控制器的内容，无法恢复。"));
        return false;
    }
    auto read = projectsFromJson(record.content);
    if (const auto* error = std::get_if<FileError>(&read)) {
        prompts_->say(tr("这条记录的内容无法读取：%1").arg(error->text()));
        return false;
    }
    const std::vector<Project> projects = std::get<FileProjects>(std::move(read)).projects;
    const auto location = portLocation(port);
    if (!location) {
        prompts_->say(tr("“%1”不是串口号").arg(port.trimmed()));
        return false;
    }
    if (!knowOperator()) return false;
    // A port another window of the program holds is taken over or waited for.
    if (!openOrTakeOver(desk_, *location, *prompts_)) return false;
    // The keeper is told the file and the serial number before the transfer starts, so that its
    // record of this restore can name them.
    keeper_.setFile(QStringLiteral("record %1").arg(record.id), record.content);
    keeper_.setSerial(record.serial);
    if (!desk_.restore(projects, true)) {
        // The port was opened just above and is otherwise closed in onRestoreFinished(), so a
        // transfer that does not start must release it here.
        desk_.close();
        return false;
    }
    // The name used in the status and closing messages: the serial number, or the record's id when
    // it has none.
    restoring_ = record.serial.isEmpty() ? record.id : record.serial;
    showStatus(Wording([record = restoring_] { return tr("正在恢复记录 %1…").arg(record); }));
    showButtons();
    return true;
}

bool RecordsWindow::knowOperator() {
    SessionOperator& person = SessionOperator::instance();
    if (person.name().isEmpty()) {
        const std::optional<QString> name = operatorQuestion_(loginName());
        // A cancelled or blank answer leaves the operator unset, so the restore does not start and
        // the next attempt asks again.
        if (!name || name->trimmed().isEmpty()) return false;
        person.setName(*name);
    }
    // Read back from SessionOperator, so the keeper gets the name as it is held there and not the
    // raw input.
    keeper_.setOperatorName(person.name());
    return true;
}

QString RecordsWindow::operatorText() const { return operator_->text(); }

void RecordsWindow::showOperator() {
    const QString name = SessionOperator::instance().name();
    operator_->setText(name.isEmpty() ? QString() : tr("操作员：%1").arg(name));
    // The keeper follows each change of the operator, also one made in another window.
    keeper_.setOperatorName(name);
}

void RecordsWindow::onRestoreFinished(const TransferResult& result) {
    // Read before the desk is closed, for the message below. The wording also captures restoring_
    // by value, as the member is cleared right after.
    const QString port = desk_.location();
    desk_.close();
    const Wording said([record = restoring_, port, result] {
        return hasPassed(result) ? tr("已将记录 %1 恢复到 %2，读回一致。").arg(record, port)
                                 : tr("记录 %1 没有恢复到 %2：%3").arg(record, port, resultSummary(result));
    });
    restoring_.clear();
    showButtons();
    prompts_->say(said.text());
    // The restore is a record too: the list is read again to show it, and
    // then says how the restore ended.
    connect(this, &RecordsWindow::refreshed, this, [this, said] { showStatus(said); }, Qt::SingleShotConnection);
    // The one-time connection has to be in place before this search begins. Its showStatus() also
    // leaves statusOfQuery_ false, so a later switch of language repeats how the restore ended
    // instead of searching again.
    refresh();
}

// Called whenever something it depends on may have changed: the selection, the records listed, or
// a transfer starting or ending.
void RecordsWindow::showButtons() {
    const bool busy = desk_.transferRunning();
    restore_->setEnabled(!busy && table_->selectionModel()->hasSelection());
    export_->setEnabled(!model_->records().empty());
    // Stays enabled during a search as well, since a newer search simply replaces the one under
    // way.
    find_->setEnabled(true);
}

}  // namespace stepper::ui
