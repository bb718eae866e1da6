/*
 * Builds the undo steps of the sheet. A constructor only reads the model and keeps what both
 * directions need; the edit happens in redo(), which QUndoStack calls as the step is pushed. Steps
 * run strictly in stack order, so undo() finds the sheet as its redo() left it, and "the last
 * segment" is the same one in both.
 */
#include "sheet_commands.h"

#include <QCoreApplication>

#include "model/limits.h"

namespace stepper::ui {

namespace {

// The one id of a spell of typing, so that its keystrokes merge.
constexpr int kTyping = 1;

QString setValueName(Place place) {
    if (place.segment == 0) return QCoreApplication::translate("ProjectSheet", "修改%1").arg(fieldName(place.param));
    return QCoreApplication::translate("ProjectSheet", "修改第 %1 段的%2").arg(place.segment).arg(fieldName(place.param));
}

// What a new segment starts as: a copy of the one before, as typed.
SegmentRow newSegment(const SheetModel& model) {
    // Refused texts are copied along with good values, so a bad entry in the last segment is bad
    // in the new one too.
    if (model.segmentCount() > 0) return model.segmentRow(model.segmentCount());
    const Segment starting = startingSegment();
    SegmentRow row;
    for (Param p : segmentParams()) row.push_back({starting.value(p), {}});
    return row;
}

}  // namespace

SetValueCommand::SetValueCommand(SheetModel* model, Place place, Entry after, int typing)
    : QUndoCommand(setValueName(place)),
      model_(model),
      place_(place),
      before_(model->entry(place)),
      after_(std::move(after)),
      typing_(typing) {}

void SetValueCommand::undo() { model_->put(place_, before_); }
void SetValueCommand::redo() { model_->put(place_, after_); }

// QUndoStack does not try to merge commands whose id is -1, so a value committed with typing 0
// stays a step of its own.
int SetValueCommand::id() const { return typing_ != 0 ? kTyping : -1; }

// The stack calls this after next has had its redo(), so only the record changes here. before_
// stays that of the first keystroke: typing 4, 40, 400 leaves one step from the old value to 400.
bool SetValueCommand::mergeWith(const QUndoCommand* other) {
    const auto* next = static_cast<const SetValueCommand*>(other);
    if (next->typing_ != typing_ || !(next->place_ == place_)) return false;
    after_ = next->after_;
    // Typing back to the value the spell began with leaves nothing to undo, and the stack drops an
    // obsolete step.
    setObsolete(before_ == after_);
    return true;
}

PasteCommand::PasteCommand(SheetModel* model, int segment, int column, const std::vector<QStringList>& rows)
    : QUndoCommand(QCoreApplication::translate("ProjectSheet", "粘贴")), model_(model) {
    const int last = segment + static_cast<int>(rows.size()) - 1;
    SegmentRow copied = newSegment(*model);
    // With 3 segments, three rows pasted at segment 3 give last = 5, so copies for segments 4 and
    // 5 are added.
    for (int n = model->segmentCount() + 1; n <= last; ++n) added_.push_back(copied);
    const int have = model->segmentCount();
    const auto& ps = segmentParams();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const int n = segment + static_cast<int>(r);
        for (int c = 0; c < rows[r].size(); ++c) {
            const Place place{n, ps[std::size_t(column + c)]};
            // The model has no such segment yet; what it will hold before the paste is the copied
            // row.
            const Entry before = n <= have ? model->entry(place) : copied[std::size_t(column + c)];
            const Entry after = entryOf(place.param, rows[r][c]);
            if (before != after) changes_.emplace_back(place, before, after);
        }
    }
}

void PasteCommand::undo() {
    // Values go back while the added segments still exist, since put() writes into the segment
    // itself; redo() appends first for the same reason.
    for (const auto& [place, before, after] : changes_) model_->put(place, before);
    for (std::size_t i = 0; i < added_.size(); ++i) model_->removeLastSegment();
}

void PasteCommand::redo() {
    for (const SegmentRow& row : added_) model_->appendSegment(row);
    for (const auto& [place, before, after] : changes_) model_->put(place, after);
}

AddSegmentCommand::AddSegmentCommand(SheetModel* model)
    : QUndoCommand(QCoreApplication::translate("ProjectSheet", "添加一段")), model_(model), row_(newSegment(*model)) {}

void AddSegmentCommand::undo() { model_->removeLastSegment(); }
void AddSegmentCommand::redo() { model_->appendSegment(row_); }

// The sheet must have a segment when this is built: segment 0 stands for the project-wide values.
RemoveSegmentCommand::RemoveSegmentCommand(SheetModel* model)
    : QUndoCommand(QCoreApplication::translate("ProjectSheet", "删除最后一段")),
      model_(model),
      row_(model->segmentRow(model->segmentCount())) {}

void RemoveSegmentCommand::undo() { model_->appendSegment(row_); }
void RemoveSegmentCommand::redo() { model_->removeLastSegment(); }

}  // namespace stepper::ui
