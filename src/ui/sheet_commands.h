#pragma once
// The user's edits of the project sheet, one kind a class, each acting on
// the sheet's model: a value typed, a block pasted, a segment added, the
// last segment removed. Each does its edit as it is pushed and undoes it
// exactly, whatever was typed since in other places.
#include <QString>
#include <QStringList>
#include <QUndoCommand>
#include <tuple>
#include <vector>

#include "ui/sheet_model.h"

namespace stepper::ui {

// One value typed. The keystrokes of one spell of typing in a project-wide
// field (`typing` the same, nonzero) are one step.
class SetValueCommand : public QUndoCommand {
public:
    SetValueCommand(SheetModel* model, Place place, Entry after, int typing = 0);
    void undo() override;
    void redo() override;
    int id() const override;
    bool mergeWith(const QUndoCommand* other) override;

private:
    SheetModel* model_;
    Place place_;
    Entry before_, after_;
    int typing_;
};

// A block of texts pasted from a segment and column on, rows down the
// segments and columns across the parameters; the segments it runs into
// are added first, each a copy of the one before. The block must fit.
class PasteCommand : public QUndoCommand {
public:
    PasteCommand(SheetModel* model, int segment, int column, const std::vector<QStringList>& rows);
    // The block holds what the sheet holds already: no step.
    bool changesNothing() const { return added_.empty() && changes_.empty(); }
    void undo() override;
    void redo() override;

private:
    SheetModel* model_;
    std::vector<SegmentRow> added_;
    std::vector<std::tuple<Place, Entry, Entry>> changes_;  // where, before, after
};

// "添加一段": a segment more, a copy of the last as typed (the starting
// segment when there is none). The sheet must have room for it.
class AddSegmentCommand : public QUndoCommand {
public:
    explicit AddSegmentCommand(SheetModel* model);
    void undo() override;
    void redo() override;

private:
    SheetModel* model_;
    SegmentRow row_;
};

// "删除最后一段", its values kept for the undo.
class RemoveSegmentCommand : public QUndoCommand {
public:
    explicit RemoveSegmentCommand(SheetModel* model);
    void undo() override;
    void redo() override;

private:
    SheetModel* model_;
    SegmentRow row_;
};

}  // namespace stepper::ui
