#pragma once
// The 统计 view of the production records: a period (this shift, the shift
// before, today, the last 7 days, or dates), a station, an operator and a
// file, and the period's figures as the three charts the HTML report has,
// drawn from the same SVG, with a line of numbers under each. The figures
// are computed in a thread of their own with its own store, so that a
// shared store's server, however slow, never holds the window, nor the
// tiles of a station running in it; they follow that station's records as
// they are added. A click on an hour, a failure kind or a channel asks for
// those records in the list.
#include <QDateTime>
#include <QPointer>
#include <QSvgRenderer>
#include <QTimer>
#include <QWidget>

#include "records/figures.h"
#include "report/charts.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QThread;

namespace stepper::ui {

// One chart: its SVG drawn at the widget's width, its shape kept; a click
// on one of its parts tells which.
class ChartView : public QWidget {
    Q_OBJECT
public:
    explicit ChartView(QWidget* parent = nullptr);
    void setChart(report::Chart chart);
    const report::Chart& chart() const { return chart_; }
    // Whether its SVG was read and is drawn.
    bool drawn() const { return renderer_.isValid(); }
    // Where a point of the chart's viewBox is drawn in the widget.
    QPoint widgetPoint(const QPointF& chartPoint) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    void clicked(const stepper::report::Hit& hit);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QRectF drawnRect() const;
    report::Chart chart_;
    QSvgRenderer renderer_;
};

class StatsView : public QWidget {
    Q_OBJECT
public:
    enum class Period { Shift, ShiftBefore, Today, LastWeek, Dates };

    explicit StatsView(QWidget* parent = nullptr);
    // Waits for figures under way: their thread reads the records with
    // connections of this program's, which must not go before it ends (on
    // a server, within its deadline).
    ~StatsView() override;
    void setPlace(const QString& place);
    QString place() const { return place_; }

    // The period and the filters chosen, as the figures count them; the
    // period invalid when the shift pattern is no pattern.
    records::FigureFilter filter() const;
    // The figures computed again, in a thread of their own; a refresh
    // asked while one runs follows it, once that one's figures are shown.
    // refreshed() tells when they are shown.
    void refresh();
    bool computing() const { return computing_; }
    const records::Figures& figures() const { return figures_; }
    // The figures shown as the HTML report stepper-cli report writes, whole
    // or not at all; false, and said under the filters, when it cannot be
    // written.
    bool exportReport(const QString& path);
    void exportWithDialog();

    QComboBox* periodBox() const { return period_; }
    QDateEdit* sinceEdit() const { return since_; }
    QDateEdit* untilEdit() const { return until_; }
    QLineEdit* stationField() const { return station_; }
    QLineEdit* operatorField() const { return operator_; }
    ChartView* hoursView() const { return hours_; }
    ChartView* failuresView() const { return failures_; }
    ChartView* channelsView() const { return channels_; }
    QString statusText() const;

signals:
    void refreshed();
    // The records behind a part of a chart: the period's, narrowed to its hour,
    // failure kind or channel.
    void recordsAsked(const stepper::records::FigureFilter& period, const stepper::report::Hit& hit);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void retranslate();
    void onComputed(records::Figures figures, const records::FigureFilter& filter);
    void show(const records::Figures& figures);
    // The period of the figures shown, under the filters.
    void showPeriod();
    void takeShiftPattern();

    QString place_;
    QComboBox* period_ = nullptr;
    QLabel* periodLabel_ = nullptr;
    QDateEdit* since_ = nullptr;
    QDateEdit* until_ = nullptr;
    QLabel* stationLabel_ = nullptr;
    QLineEdit* station_ = nullptr;
    QLabel* operatorLabel_ = nullptr;
    QLineEdit* operator_ = nullptr;
    QLabel* fileLabel_ = nullptr;
    QLineEdit* file_ = nullptr;
    QLabel* shiftsLabel_ = nullptr;
    QLineEdit* shifts_ = nullptr;
    QPushButton* update_ = nullptr;
    QPushButton* export_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* hoursTitle_ = nullptr;
    QLabel* failuresTitle_ = nullptr;
    QLabel* channelsTitle_ = nullptr;
    ChartView* hours_ = nullptr;
    ChartView* failures_ = nullptr;
    ChartView* channels_ = nullptr;
    QLabel* hoursNumbers_ = nullptr;
    QLabel* failuresNumbers_ = nullptr;
    QLabel* channelsNumbers_ = nullptr;

    records::Figures figures_;
    records::FigureFilter shown_;  // what the figures shown count
    bool computing_ = false;
    QPointer<QThread> worker_;  // the figures under way
    bool again_ = false;  // a refresh was asked while one ran
    // A station's records come in bursts: the figures follow them at most
    // this often.
    QTimer live_;
};

}  // namespace stepper::ui
