#pragma once
// The project sheet's document: one project as the user edits it. Each
// value holds its wire value or, when what was typed reads to no value the
// limits accept, that text, with the message that refuses it. Beside it,
// what the controller holds as far as the sheet has been told, value by
// value: a value the controller is known to hold otherwise is marked.
//
// As a table its rows are the segments and its columns their parameters;
// the project-wide values are reached by their place (segment 0). An edit
// through the table is a step of the undo stack; the steps change the
// document through put(), appendSegment() and removeLastSegment(), and
// nothing else changes it but a project put in whole.
#include <QAbstractTableModel>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "model/param.h"
#include "model/project.h"

class QUndoStack;

namespace stepper::ui {

// Where a value is: segment 0 for the project-wide values, else 1 to 15.
struct Place {
    int segment;
    Param param;
    bool operator<(const Place& o) const { return segment != o.segment ? segment < o.segment : param < o.param; }
    bool operator==(const Place& o) const { return segment == o.segment && param == o.param; }
};

// One value as the sheet holds it: its wire value, or the text typed from
// which none is read.
struct Entry {
    std::optional<std::int64_t> wire;
    QString typed;
    bool operator==(const Entry& o) const { return wire == o.wire && (wire || typed == o.typed); }
    bool operator!=(const Entry& o) const { return !(*this == o); }
};

// What a text typed for a parameter holds. Unlike the form, which rounds,
// the sheet holds only what it shows: a fraction where the controller
// stores whole units reads to no value.
Entry entryOf(Param param, const QString& text);
// The text a value shows in the sheet and the form: "1.8", "40000", "正向".
QString cellText(Param param, std::int64_t wire);

// A segment whole, its values in the order of segmentParams(): what adding
// one copies and removing one keeps for its undo.
using SegmentRow = std::vector<Entry>;

class SheetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role {
        ProblemRole = Qt::UserRole + 1,  // the message refusing the value, empty when good
        HeldRole,                        // the controller's value (wire units), when known to differ
    };

    // Edits through the table go onto `steps`.
    explicit SheetModel(QUndoStack* steps, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A value typed into the table: a step of the user's when it changes
    // what the sheet holds.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // The project-wide values in the order the sheet shows them, the
    // project number first.
    static const std::vector<Param>& headerOrder();
    QModelIndex indexOf(Place place) const;
    Place placeOf(const QModelIndex& index) const;

    // A project put in whole (opened, read, new): nothing bad, nothing
    // known of the controller. Each value as its text would be read.
    void setProject(const Project& project);
    // The project as the sheet holds it; nothing while a value is bad.
    std::optional<Project> project() const;
    int segmentCount() const;

    // What data() gives for a place, the project-wide ones too.
    QVariant valueAt(Place place, int role) const;
    Entry entry(Place place) const;
    QString text(Place place) const;
    QString problem(Place place) const;
    // Every bad value, the project-wide ones first, then segment by segment.
    std::vector<Place> badPlaces() const;
    bool good() const { return typed_.empty(); }

    // A text typed at a place: a step of the user's when it changes what
    // the sheet holds. `typing` nonzero: keystrokes of one spell of typing
    // in one field merge into one step.
    void type(Place place, const QString& text, int typing = 0);

    // For the steps: what they change.
    void put(Place place, const Entry& entry);
    SegmentRow segmentRow(int segment) const;
    void appendSegment(const SegmentRow& row);
    void removeLastSegment();

    // What the controller holds at a place, unknown when nothing.
    void setHeld(Place place, std::optional<std::int64_t> wire);
    // Everything the controller is known to hold at once; only the places
    // whose value changed are redrawn.
    void setHeld(const std::map<Place, std::int64_t>& held);
    std::optional<std::int64_t> held(Place place) const;
    // True when the controller is known to hold something other than the value.
    bool differs(Place place) const;

    // Every value, heading and message in the language now installed.
    void retranslate();

    QUndoStack* steps() const { return steps_; }

signals:
    // A project-wide value changed, or its mark.
    void headerChanged(Param param);

private:
    void store(Place place, const Entry& entry);
    void changed(Place place);

    QUndoStack* steps_;
    Project project_;                  // every good value
    std::map<Place, QString> typed_;   // the bad ones, as typed
    std::map<Place, std::int64_t> held_;
};

}  // namespace stepper::ui
