#pragma once
// How the project sheet's cells are edited: a line that takes one value
// (of a block pasted into it, the first), the direction from a list of its
// two words; and a column no wider for a long bad value than for the widest
// value its parameter accepts.
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>
#include <vector>

namespace stepper::ui {

// A block of values as text: a line a row, the values split at tabs, or
// at commas when there is no tab (a spreadsheet copies with tabs, a CSV
// file has commas). The line break after the last row is not a row.
std::vector<QStringList> valuesOf(const QString& text);

class SheetDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The direction cells: a list of the two words. Its text may also be typed
// or pasted, as a word or as 0 or 1; the model reads what is committed.
class DirectionDelegate : public SheetDelegate {
public:
    using SheetDelegate::SheetDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};

}  // namespace stepper::ui
