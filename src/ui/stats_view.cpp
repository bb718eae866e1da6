/*
 * Draws clickable SVG charts and runs the page that computes and shows a period's record figures.
 * A refresh turns the fields into a filter, gives it with a copy of the place to a worker thread,
 * and onComputed() takes the result back in the window's thread, where show() draws it. User
 * input, the view being shown, and records added at the current place (through a timer) lead to a
 * refresh. computing_ and again_ are touched in the window's thread alone and keep the work to one
 * thread at a time. An export writes the figures already held and computes nothing.
 */
#include "ui/stats_view.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QThread>
#include <QVBoxLayout>
#include <memory>

#include "model/project_file.h"
#include "records/record_store.h"
#include "report/html_report.h"
#include "report/shift_setting.h"
#include "ui/records_setting.h"

namespace stepper::ui {

namespace {

// How often the figures follow a running station at most.
constexpr int kLiveRefreshMs = 1000;
// Today counts as one of the seven, so the last week starts six days back (1 - 7 = -6).
constexpr int kDaysInWeek = 7;

QLabel* numbersLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QLabel* titleLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

}  // namespace

// ---- One chart ----------------------------------------------------------------

ChartView::ChartView(QWidget* parent) : QWidget(parent) {
    // Layouts ask heightForWidth() only when the size policy says so; overriding the method alone
    // would not be enough.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// chart_ must be replaced first, since the minimum height set below is worked out from its size.
void ChartView::setChart(report::Chart chart) {
    chart_ = std::move(chart);
    renderer_.load(chart_.svg.toUtf8());
    setMinimumHeight(heightForWidth(width()));
    updateGeometry();
    update();
}

// An empty chart has no shape to keep and would divide by zero, so it takes no height. Otherwise
// the height follows the chart's ratio: a chart of 800 by 300 in a widget 400 wide gets 400 * 300
// / 800 = 150.
int ChartView::heightForWidth(int width) const {
    if (chart_.size.isEmpty()) return 0;
    return int(width * chart_.size.height() / chart_.size.width());
}

QSize ChartView::sizeHint() const {
    const int width = int(chart_.size.width());
    return {width, heightForWidth(width)};
}

// The largest rectangle of the chart's shape that fits the widget, centred in it. A chart of 800
// by 300 in a widget of 400 by 200 is drawn 400 by 150, with its top left at (0, 25). Painting,
// clicks and widgetPoint() all go through this rectangle, so they agree on where the chart is.
QRectF ChartView::drawnRect() const {
    if (chart_.size.isEmpty()) return {};
    QSizeF drawn = chart_.size;
    drawn.scale(size(), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2), drawn);
}

// The reverse of the mapping in mousePressEvent(). One scale serves both directions because
// drawnRect() keeps the chart's shape.
QPoint ChartView::widgetPoint(const QPointF& chartPoint) const {
    const QRectF drawn = drawnRect();
    const double scale = drawn.width() / chart_.size.width();
    return (drawn.topLeft() + chartPoint * scale).toPoint();
}

void ChartView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // As tall as its width wants, so that it is drawn at the width it has.
    setMinimumHeight(heightForWidth(width()));
}

void ChartView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    renderer_.render(&painter, drawnRect());
}

// Takes the click from widget to chart coordinates before looking for a part there. With a chart
// of 800 by 300 drawn 400 wide from (0, 25), a click at (100, 75) becomes (100, 50) * 2 = (200,
// 100). The check for an empty rectangle also keeps the division by its width from being one by
// zero.
void ChartView::mousePressEvent(QMouseEvent* event) {
    const QRectF drawn = drawnRect();
    if (drawn.isEmpty() || event->button() != Qt::LeftButton) return;
    const QPointF at = (event->position() - drawn.topLeft()) * (chart_.size.width() / drawn.width());
    if (const report::Hit* hit = report::hitAt(chart_, at)) emit clicked(*hit);
}

// ---- The view -----------------------------------------------------------------

StatsView::StatsView(QWidget* parent) : QWidget(parent) {
    period_ = new QComboBox(this);
    // The items are added without text; retranslate() names them by position, so this order and
    // its indexes must change together. The Period itself travels as item data, which is what
    // filter() reads.
    for (Period p : {Period::Shift, Period::ShiftBefore, Period::Today, Period::LastWeek, Period::Dates})
        period_->addItem(QString(), int(p));
    since_ = new QDateEdit(QDate::currentDate(), this);
    until_ = new QDateEdit(QDate::currentDate(), this);
    for (QDateEdit* d : {since_, until_}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        // The dates can be edited only while the period is Dates; the handler of period_ below
        // switches them.
        d->setEnabled(false);
    }
    station_ = new QLineEdit(this);
    operator_ = new QLineEdit(this);
    file_ = new QLineEdit(this);
    // Starts from the stored pattern, but filter() reads this field, not the setting.
    shifts_ = new QLineEdit(report::shiftPatternSetting(), this);
    periodLabel_ = new QLabel(this);
    stationLabel_ = new QLabel(this);
    operatorLabel_ = new QLabel(this);
    fileLabel_ = new QLabel(this);
    shiftsLabel_ = new QLabel(this);
    update_ = new QPushButton(this);
    export_ = new QPushButton(this);
    status_ = new QLabel(this);
    status_->setWordWrap(true);

    auto* filters = new QGridLayout;
    filters->addWidget(periodLabel_, 0, 0);
    filters->addWidget(period_, 0, 1);
    filters->addWidget(since_, 0, 2);
    filters->addWidget(until_, 0, 3);
    filters->addWidget(shiftsLabel_, 0, 4);
    filters->addWidget(shifts_, 0, 5);
    filters->addWidget(stationLabel_, 1, 0);
    filters->addWidget(station_, 1, 1);
    filters->addWidget(operatorLabel_, 1, 2);
    filters->addWidget(operator_, 1, 3);
    filters->addWidget(fileLabel_, 1, 4);
    filters->addWidget(file_, 1, 5);
    filters->addWidget(update_, 1, 6);
    filters->addWidget(export_, 0, 6);
    filters->setColumnStretch(5, 1);

    auto* charts = new QWidget;
    auto* column = new QVBoxLayout(charts);
    hoursTitle_ = titleLabel(charts);
    failuresTitle_ = titleLabel(charts);
    channelsTitle_ = titleLabel(charts);
    hours_ = new ChartView(charts);
    failures_ = new ChartView(charts);
    channels_ = new ChartView(charts);
    hoursNumbers_ = numbersLabel(charts);
    failuresNumbers_ = numbersLabel(charts);
    channelsNumbers_ = numbersLabel(charts);
    for (auto [title, chart, numbers] : {std::tuple{hoursTitle_, hours_, hoursNumbers_},
                                         std::tuple{failuresTitle_, failures_, failuresNumbers_},
                                         std::tuple{channelsTitle_, channels_, channelsNumbers_}}) {
        column->addWidget(title);
        column->addWidget(chart);
        column->addWidget(numbers);
        // Sends shown_, the filter of the last computation that ended, not the fields as they
        // stand: the user may have edited them since without refreshing.
        connect(chart, &ChartView::clicked, this, [this](const report::Hit& hit) { emit recordsAsked(shown_, hit); });
    }
    column->addStretch(1);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setWidget(charts);

    auto* page = new QVBoxLayout(this);
    page->addLayout(filters);
    page->addWidget(status_);
    page->addWidget(scroll, 1);

    // Connected after the items were added, because the first item added to an empty box changes
    // its current index and would start a refresh in the middle of construction.
    connect(period_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
        const bool dates = Period(period_->currentData().toInt()) == Period::Dates;
        since_->setEnabled(dates);
        until_->setEnabled(dates);
        refresh();
    });
    connect(update_, &QPushButton::clicked, this, &StatsView::refresh);
    connect(export_, &QPushButton::clicked, this, &StatsView::exportWithDialog);
    for (QLineEdit* field : {station_, operator_, file_})
        connect(field, &QLineEdit::returnPressed, this, &StatsView::refresh);
    // Fires on Return and also when the field loses the focus, so takeShiftPattern() must cope
    // with a text that has not changed.
    connect(shifts_, &QLineEdit::editingFinished, this, &StatsView::takeShiftPattern);
    live_.setSingleShot(true);
    live_.setInterval(kLiveRefreshMs);
    // A station's records keep the figures computing no more than this
    // often: while they are under way, the next waits its turn again.
    connect(&live_, &QTimer::timeout, this, [this] {
        if (computing_)
            live_.start();
        else if (isVisible())
            refresh();
    });
    // A timer already running is not started again, as that would push its end back with each
    // record and a steady stream could hold the refresh off for good. Records at 0, 300 and 900 ms
    // give one refresh, at about 1000 ms. Records that come while the view is hidden need no
    // timer, since showEvent() refreshes.
    connect(&RecordsSetting::instance(), &RecordsSetting::recordAdded, this, [this](const QString& place) {
        if (place == place_ && isVisible() && !live_.isActive()) live_.start();
    });
    retranslate();
    show(figures_);
}

// worker_ is a QPointer and turns null once the finished thread object is deleted, so this waits
// only for a thread that still exists. A finished() still queued for this view is dropped with it.
StatsView::~StatsView() {
    if (worker_) worker_->wait();
}

// Runs from the constructor, where it gives the widgets their first texts, and again at each
// change of language.
void StatsView::retranslate() {
    periodLabel_->setText(tr("时段："));
    period_->setItemText(0, tr("本班"));
    period_->setItemText(1, tr("上一班"));
    period_->setItemText(2, tr("今天"));
    period_->setItemText(3, tr("最近 7 天"));
    period_->setItemText(4, tr("日期"));
    stationLabel_->setText(tr("工位："));
    operatorLabel_->setText(tr("操作员："));
    fileLabel_->setText(tr("文件："));
    shiftsLabel_->setText(tr("班次："));
    shifts_->setToolTip(tr("本产线的班次，本地时间，例如 08:00-16:00,16:00-24:00,00:00-08:00；一个班可以跨过午夜（22:00-06:00）"));
    update_->setText(tr("刷新"));
    export_->setText(tr("导出报告…"));
    // While figures are being computed the status line is left alone; onComputed() writes it anew
    // when they end.
    if (!computing_ && figures_.error.isEmpty()) showPeriod();
    show(figures_);
}

void StatsView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

void StatsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

// Only notes the place: the next refresh() reads it, and a computation under way goes on with the
// copy it was given.
void StatsView::setPlace(const QString& place) { place_ = place; }

// A text that does not parse is explained in the status line, and the stored setting keeps its
// last valid pattern. Comparing the parsed pattern's own text with the setting means that leaving
// the field unchanged starts no computation.
void StatsView::takeShiftPattern() {
    QString why;
    const auto pattern = records::ShiftPattern::parse(shifts_->text(), &why);
    if (!pattern) {
        status_->setText(why);
        return;
    }
    if (pattern->text() == report::shiftPatternSetting()) return;
    report::setShiftPatternSetting(pattern->text());
    refresh();
}

// Day periods run from one local midnight to another, given in UTC. Days are added to the date,
// not as 24 hours to a time, so a day of 23 or 25 hours at a clock change is still covered whole.
records::FigureFilter StatsView::filter() const {
    records::FigureFilter f;
    f.station = station_->text().trimmed();
    f.operatorName = operator_->text().trimmed();
    f.fileName = file_->text().trimmed();
    const QDate today = QDate::currentDate();
    switch (Period(period_->currentData().toInt())) {
    case Period::Shift:
    case Period::ShiftBefore: {
        // When the pattern does not parse, since and until stay unset. refresh() relies on that to
        // tell that there is no period; the reason is dropped here and fetched there.
        QString why;
        if (const auto pattern = records::ShiftPattern::parse(shifts_->text(), &why)) {
            const int back = Period(period_->currentData().toInt()) == Period::ShiftBefore ? 1 : 0;
            std::tie(f.since, f.until) = pattern->period(QDateTime::currentDateTime(), back);
        }
        break;
    }
    case Period::Today:
        f.since = today.startOfDay().toUTC();
        f.until = today.addDays(1).startOfDay().toUTC();
        break;
    case Period::LastWeek:
        // On the 10th this gives the 4th at 00:00 to the 11th at 00:00: six earlier days and the
        // whole of today.
        f.since = today.addDays(1 - kDaysInWeek).startOfDay().toUTC();
        f.until = today.addDays(1).startOfDay().toUTC();
        break;
    case Period::Dates:
        // Whole days as the user's clock has them.
        f.since = since_->date().startOfDay().toUTC();
        f.until = until_->date().addDays(1).startOfDay().toUTC();
        break;
    }
    return f;
}

// However many calls come while one computation runs, they leave a single mark in again_ and so
// cause one more run. That run reads the fields when it starts, so it counts the latest choices.
void StatsView::refresh() {
    if (computing_) {
        again_ = true;
        return;
    }
    const records::FigureFilter f = filter();
    // Parsed again only for the reason, which filter() does not return. No thread is started, so
    // refreshed() is not emitted for this call.
    if (!f.since.isValid()) {
        QString why;
        records::ShiftPattern::parse(shifts_->text(), &why);
        status_->setText(why);
        return;
    }
    computing_ = true;
    status_->setText(tr("正在统计…"));
    // The thread has its own store and connections, as the list's query has.
    auto computed = std::make_shared<records::Figures>();
    // The thread works on copies and on the shared result, never on the view or its widgets, which
    // belong to the window's thread.
    QThread* worker = QThread::create([computed, place = place_, f] {
        records::RecordStore store;
        if (store.open(place, records::RecordStore::Mode::Read))
            *computed = store.figures(f);
        else
            computed->error = store.error();
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    // With this as context the call is queued to the window's thread. finished() comes after the
    // thread's function has returned, so nothing writes to the result any more and it can be moved
    // out.
    connect(worker, &QThread::finished, this, [this, computed, f] { onComputed(std::move(*computed), f); });
    worker_ = worker;
    worker->start();
}

// computing_ is cleared first; otherwise the refresh() at the end would only set again_ once more
// and start nothing.
void StatsView::onComputed(records::Figures figures, const records::FigureFilter& filter) {
    computing_ = false;
    // What was computed is shown even when another refresh was asked
    // meanwhile: one asked again and again would otherwise show nothing.
    shown_ = filter;
    // A failure changes the status line only: the charts keep the figures they had.
    if (!figures.error.isEmpty()) {
        status_->setText(figures.error);
    } else {
        figures_ = std::move(figures);
        showPeriod();
        show(figures_);
    }
    // Emitted after a failure too, so a listener has to look at the status or the figures to know
    // how it went.
    emit refreshed();
    if (again_) {
        again_ = false;
        refresh();
    }
}

// Before the first computation ends there is no period to name, and the status line is left as it
// is.
void StatsView::showPeriod() {
    if (!shown_.since.isValid()) return;
    status_->setText(tr("%1 至 %2")
                         .arg(shown_.since.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                              shown_.until.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
}

// Each round of the loop has its own copy of the tuple, so the chart can be moved into its view;
// title and numbers are read before that. In this class the name hides QWidget::show().
void StatsView::show(const records::Figures& figures) {
    for (auto [title, view, numbers, chart] :
         {std::tuple{hoursTitle_, hours_, hoursNumbers_, report::hoursChart(figures)},
          std::tuple{failuresTitle_, failures_, failuresNumbers_, report::failuresChart(figures)},
          std::tuple{channelsTitle_, channels_, channelsNumbers_, report::channelsChart(figures)}}) {
        title->setText(chart.title);
        numbers->setText(chart.numbers);
        view->setChart(std::move(chart));
    }
}

// Takes figures_ as they are, without a refresh. The outcome goes to the status line either way,
// which lets exportWithDialog() ignore the result.
bool StatsView::exportReport(const QString& path) {
    report::ReportHeading heading;
    heading.filter = shown_;
    heading.period = period_->currentText();
    heading.place = shownRecordsPlace(place_);
    heading.made = QDateTime::currentDateTime();
    if (const auto error = writeFileAtomically(path, report::htmlReport(figures_, heading).toUtf8())) {
        status_->setText(tr("无法导出报告：%1").arg(error->text()));
        return false;
    }
    status_->setText(tr("已导出报告到 %1").arg(QDir::toNativeSeparators(path)));
    return true;
}

void StatsView::exportWithDialog() {
    const QString path = QFileDialog::getSaveFileName(this, tr("导出报告"), QStringLiteral("report.html"),
                                                      tr("HTML 文件 (*.html)"));
    // An empty path means the dialog was cancelled.
    if (!path.isEmpty()) exportReport(path);
}

QString StatsView::statusText() const { return status_->text(); }

}  // namespace stepper::ui
