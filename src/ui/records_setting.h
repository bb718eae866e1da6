#pragma once
// Where this program's windows keep their production records: the place
// chosen in a window and remembered in the settings, else STEPPER_RECORDS,
// else this machine's records file. A place is a records file's path or a
// shared store's URI; a URI that carries a password is refused, so none is
// ever written to the settings. A password for a shared store's server may
// be typed in the dialog: it is kept in this process's memory only.
#include <QObject>
#include <QString>

class QWidget;

namespace stepper::ui {

class RecordsSetting : public QObject {
    Q_OBJECT
public:
    static RecordsSetting& instance();

    // Where records go now.
    QString place() const;
    // The place chosen in a window; empty when none was, and the
    // environment or the default decide, when the records are opened.
    QString chosen() const;
    // Chooses where records go: a file's path or a shared store's URI; an
    // empty one goes back to the default. Why it cannot be used (in the
    // user's language), empty when it is chosen and remembered.
    QString choose(const QString& place);
    // Asks in a dialog over `parent`: the place and, for a shared store, a
    // password. True when a place was chosen.
    bool ask(QWidget* parent);

    // A record was added to a place by this program (a station's unit), for
    // the views that follow the records as they come.
    void tellRecordAdded(const QString& place) { emit recordAdded(place); }

signals:
    void changed(const QString& place);
    void recordAdded(const QString& place);
};

// How a window shows a place: a file's native path, or a shared store's
// URI as it may be shown.
QString shownRecordsPlace(const QString& place);
// "生产记录：" or "共享生产记录：", as the place is a file or a shared store:
// the label of a form's row, the place beside it.
QString recordsPlaceLabel(const QString& place);
// The place in one line: "生产记录：/srv/line/records.sqlite".
QString recordsPlaceLine(const QString& place);

}  // namespace stepper::ui
