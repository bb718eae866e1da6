/*
 * Keeps the project in two layers: project_ has a wire value for each place, and typed_ lays
 * refused texts over some of them. A typed text passes through type() and entryOf(); if it changes
 * the entry, it becomes a SetValueCommand whose redo() returns through put() to store() and
 * changed(). store() itself is silent, so its callers send the signals. held_ is a third layer,
 * used for the marks and left out of project().
 */
#include "sheet_model.h"

#include <QBrush>
#include <QColor>
#include <QCoreApplication>
#include <QUndoStack>
#include <algorithm>

#include "model/limits.h"
#include "protocol/number_text.h"
#include "ui/sheet_commands.h"

namespace stepper::ui {

namespace {

const QColor kBad(255, 200, 200);
const QColor kDiffers(255, 220, 140);

// The wire value of a text, or the message that refuses it.
Checked checkTyped(Param param, const QString& text) {
    // The words are tried before the numbers; of the numbers, 0 and 1 alone are accepted.
    if (param == Param::Direction) {
        if (const auto v = directionFromWord(text)) return {*v, {}};
        if (const auto n = readWholeNumber(text.toStdString()); n && (*n == 0 || *n == 1))
            return {static_cast<std::int64_t>(*n), {}};
        return {std::nullopt, QCoreApplication::translate("ProjectSheet", "运行方向应为“%1”或“%2”（或 0、1）")
                                  .arg(directionWord(0), directionWord(1))};
    }
    const auto number = readWholeNumber(text.toStdString());
    // A number that does not come out whole on the wire is turned away here, with a message of its
    // own, before checkText() sees it. shownText(param, 1) is the text of one wire unit, so the
    // message names the finest step.
    if (number && !wholeOnTheWire(param, *number))
        return {std::nullopt, shownInFractions(param)
                                  ? QCoreApplication::translate("ProjectSheet", "%1只能精确到 %2：%3")
                                        .arg(fieldName(param), shownText(param, 1), text)
                                  : QCoreApplication::translate("ProjectSheet", "%1只能填整数：%2").arg(fieldName(param), text)};
    return checkText(param, text);
}

// The project number lives in a field of its own, not among the header values; segments count from
// 1 and the vector from 0. setValueIn() must follow the same mapping.
std::int64_t valueIn(const Project& project, Place place) {
    if (place.segment == 0)
        return place.param == Param::ProjectNumber ? project.number : project.headerValue(place.param);
    return project.segments[std::size_t(place.segment - 1)].value(place.param);
}

void setValueIn(Project& project, Place place, std::int64_t wire) {
    if (place.segment == 0) {
        if (place.param == Param::ProjectNumber) project.number = static_cast<int>(wire);
        else project.setHeaderValue(place.param, wire);
    } else {
        project.segments[std::size_t(place.segment - 1)].setValue(place.param, wire);
    }
}

}  // namespace

// Exactly one side carries the value: a wire value with no text, or no wire value with the text
// unaltered, so that the user sees what was typed.
Entry entryOf(Param param, const QString& text) {
    const Checked c = checkTyped(param, text);
    if (c.ok()) return {c.wire, {}};
    return {std::nullopt, text};
}

QString cellText(Param param, std::int64_t wire) {
    if (param == Param::Direction) return directionWord(wire);
    return shownText(param, wire);
}

SheetModel::SheetModel(QUndoStack* steps, QObject* parent) : QAbstractTableModel(parent), steps_(steps) {
    project_ = startingProject();
}

// Built once, on first use, and returned by reference; badPlaces() takes iterators from it, so it
// must stay put.
const std::vector<Param>& SheetModel::headerOrder() {
    static const std::vector<Param> order = [] {
        std::vector<Param> ps{Param::ProjectNumber};
        for (Param p : headerParams()) ps.push_back(p);
        return ps;
    }();
    return order;
}

int SheetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : segmentCount(); }

int SheetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(segmentParams().size());
}

int SheetModel::segmentCount() const { return static_cast<int>(project_.segments.size()); }

// Project-wide places and segments the sheet does not have give an invalid index, which changed()
// takes to mean that there is no cell to redraw.
QModelIndex SheetModel::indexOf(Place place) const {
    const auto& ps = segmentParams();
    const auto it = std::find(ps.begin(), ps.end(), place.param);
    if (it == ps.end() || place.segment < 1 || place.segment > segmentCount()) return {};
    return index(place.segment - 1, static_cast<int>(it - ps.begin()));
}

// The index must be valid. Row 0 is segment 1, so a table index cannot lead to a project-wide
// place.
Place SheetModel::placeOf(const QModelIndex& index) const {
    return {index.row() + 1, segmentParams()[std::size_t(index.column())]};
}

QVariant SheetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    return valueAt(placeOf(index), role);
}

QVariant SheetModel::valueAt(Place place, int role) const {
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return text(place);
    case Qt::TextAlignmentRole: return int(Qt::AlignCenter);
    case ProblemRole: return problem(place);
    case HeldRole:
        // held() is known to have a value here, since differs() is false without one.
        if (differs(place)) return QVariant::fromValue<qint64>(*held(place));
        return {};
    case Qt::ToolTipRole:
        if (const QString message = problem(place); !message.isEmpty()) return message;
        if (differs(place))
            return QCoreApplication::translate("ProjectSheet", "控制器中为 %1").arg(cellText(place.param, *held(place)));
        return {};
    case Qt::BackgroundRole:
        // A refused value that also differs from the controller shows as refused; the tool tip
        // keeps the same order.
        if (!problem(place).isEmpty()) return QBrush(kBad);
        if (differs(place)) return QBrush(kDiffers);
        return {};
    default: return {};
    }
}

QVariant SheetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= columnCount()) return {};
        return fieldName(segmentParams()[std::size_t(section)]);
    }
    return QCoreApplication::translate("ProjectSheet", "第 %1 段").arg(section + 1);
}

Qt::ItemFlags SheetModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

bool SheetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole) return false;
    type(placeOf(index), value.toString());
    return true;
}

// Entries are compared, not texts: another spelling of the wire value already held makes no step.
void SheetModel::type(Place place, const QString& text, int typing) {
    const Entry typed = entryOf(place.param, text);
    if (typed == entry(place)) return;
    steps_->push(new SetValueCommand(this, place, typed, typing));
}

void SheetModel::setProject(const Project& project) {
    beginResetModel();
    project_ = project;
    project_.heldCount.reset();
    typed_.clear();
    held_.clear();
    // Each value goes out to text and back, so one that the limits refuse ends up in typed_ and is
    // marked like a typed one. The only signal is the model reset; headerChanged() is not sent, so
    // whoever shows the project-wide values must listen for the reset.
    for (Param p : headerOrder()) store({0, p}, entryOf(p, cellText(p, valueIn(project, {0, p}))));
    for (int n = 1; n <= segmentCount(); ++n)
        for (Param p : segmentParams()) store({n, p}, entryOf(p, cellText(p, valueIn(project, {n, p}))));
    endResetModel();
}

std::optional<Project> SheetModel::project() const {
    // Under a refused text project_ still has the value from before, so handing it out would pass
    // off an old value as the current one.
    if (!good()) return std::nullopt;
    return project_;
}

Entry SheetModel::entry(Place place) const {
    // The typed text hides the good value that project_ keeps beneath it.
    if (const auto it = typed_.find(place); it != typed_.end()) return {std::nullopt, it->second};
    return {valueIn(project_, place), {}};
}

QString SheetModel::text(Place place) const {
    const Entry e = entry(place);
    return e.wire ? cellText(place.param, *e.wire) : e.typed;
}

QString SheetModel::problem(Place place) const {
    const auto it = typed_.find(place);
    if (it == typed_.end()) return {};
    // Checked again at each call instead of kept, so the message comes in the language now
    // installed.
    return checkTyped(place.param, it->second).message;
}

std::vector<Place> SheetModel::badPlaces() const {
    std::vector<Place> places;
    for (const auto& [place, text] : typed_) places.push_back(place);
    // In the order the sheet shows them: by segment, then as the fields or columns go.
    const auto shownAt = [](const Place& p) {
        const auto& order = p.segment == 0 ? headerOrder() : segmentParams();
        // The map orders by the enum value of the parameter, which need not be the order on
        // screen, so the position in the list is the key: segment 2, column 0 is (2, 0) and
        // follows (1, 5).
        return std::pair(p.segment, std::find(order.begin(), order.end(), p.param) - order.begin());
    };
    std::sort(places.begin(), places.end(), [&](const Place& a, const Place& b) { return shownAt(a) < shownAt(b); });
    return places;
}

void SheetModel::put(Place place, const Entry& entry) {
    store(place, entry);
    changed(place);
}

// A place is in typed_ exactly while its value is refused; good() rests on that. A refused text
// leaves the last good value in project_ untouched.
void SheetModel::store(Place place, const Entry& entry) {
    if (entry.wire) {
        setValueIn(project_, place, *entry.wire);
        typed_.erase(place);
    } else {
        typed_[place] = entry.typed;
    }
}

SegmentRow SheetModel::segmentRow(int segment) const {
    SegmentRow row;
    for (Param p : segmentParams()) row.push_back(entry({segment, p}));
    return row;
}

// row must have an entry for each of segmentParams(), in that order. With 3 segments n is 4 and
// the new table row is 3.
void SheetModel::appendSegment(const SegmentRow& row) {
    const int n = segmentCount() + 1;
    beginInsertRows({}, n - 1, n - 1);
    // The segment must exist before store() writes into it, and its starting values lie beneath
    // any refused texts in the row.
    project_.segments.push_back(startingSegment());
    const auto& ps = segmentParams();
    for (std::size_t i = 0; i < ps.size(); ++i) store({n, ps[i]}, row[i]);
    endInsertRows();
}

void SheetModel::removeLastSegment() {
    const int n = segmentCount();
    if (n == 0) return;
    beginRemoveRows({}, n - 1, n - 1);
    project_.segments.pop_back();
    // Texts left behind would keep good() false for a segment that is gone, and show up in the
    // next one added. held_ stays as it is: what the controller has does not change with the
    // sheet.
    for (Param p : segmentParams()) typed_.erase({n, p});
    endRemoveRows();
}

void SheetModel::setHeld(Place place, std::optional<std::int64_t> wire) {
    const auto was = held(place);
    if (was == wire) return;
    if (wire) held_[place] = *wire;
    else held_.erase(place);
    changed(place);
}

// From {A: 1, B: 2} to {B: 3, C: 4} all three places are redrawn: A is no longer known, B has
// changed, C is new. The signals wait until held_ is replaced, so that listeners read the new
// values.
void SheetModel::setHeld(const std::map<Place, std::int64_t>& held) {
    std::vector<Place> moved;
    for (const auto& [place, wire] : held_)
        if (const auto it = held.find(place); it == held.end() || it->second != wire) moved.push_back(place);
    for (const auto& [place, wire] : held)
        if (!held_.count(place)) moved.push_back(place);
    held_ = held;
    for (Place place : moved) changed(place);
}

std::optional<std::int64_t> SheetModel::held(Place place) const {
    if (const auto it = held_.find(place); it != held_.end()) return it->second;
    return std::nullopt;
}

bool SheetModel::differs(Place place) const {
    const auto wire = held(place);
    if (!wire) return false;
    // The controller may have more segments than the sheet; entry() would reach past the end of
    // the vector for those.
    if (place.segment > segmentCount()) return false;
    // A refused text has no wire value, so it differs from whatever the controller is known to
    // hold.
    return entry(place).wire != wire;
}

void SheetModel::retranslate() {
    for (Param p : headerOrder()) emit headerChanged(p);
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    // With no segments the ranges would end at -1.
    if (segmentCount() > 0) {
        emit headerDataChanged(Qt::Vertical, 0, segmentCount() - 1);
        emit dataChanged(index(0, 0), index(segmentCount() - 1, columnCount() - 1));
    }
}

void SheetModel::changed(Place place) {
    if (place.segment == 0) {
        emit headerChanged(place.param);
        return;
    }
    if (const QModelIndex i = indexOf(place); i.isValid()) emit dataChanged(i, i);
}

}  // namespace stepper::ui
