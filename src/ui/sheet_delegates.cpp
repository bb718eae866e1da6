/*
 * Supplies the editors for the sheet's cells and the parser for pasted blocks. Both delegates open
 * a OneValueEdit, alone or inside a combo box, which replaces QLineEdit's paste with one that
 * takes the first value valuesOf() finds. What the user commits goes to the model as plain text;
 * no checking happens here, so a refused text can come back into the editor for correction.
 */
#include "sheet_delegates.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <algorithm>

#include "model/limits.h"
#include "model/project.h"
#include "ui/sheet_model.h"

namespace stepper::ui {

// Empty parts are kept, so "1,,3" is three values with an empty one between, and later columns do
// not shift. Blank lines at the end are dropped, including a last row of nothing but tabs. Values
// are not trimmed.
std::vector<QStringList> valuesOf(const QString& text) {
    QString t = text;
    // Must come before the lone "\r" is replaced, or each "\r\n" would turn into two line breaks
    // and leave an empty row.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = t.split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty()) lines.removeLast();
    static const QRegularExpression tab(QStringLiteral("\t"));
    static const QRegularExpression comma(QStringLiteral("[,，]"));  // and the full-width comma
    // One tab anywhere decides for the whole block: "1,5\t2" is "1,5" and "2".
    const QRegularExpression& between = t.contains(QLatin1Char('\t')) ? tab : comma;
    std::vector<QStringList> rows;
    for (const QString& line : lines) rows.push_back(line.split(between));
    return rows;
}

namespace {

// A cell's editor takes one value: of a block pasted into it, the first.
class OneValueEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    void pasteOne() {
        const auto rows = valuesOf(QGuiApplication::clipboard()->text());
        // A row has at least one part, since splitting an empty line gives one empty text; only
        // the list of rows can be empty.
        if (!rows.empty()) insert(rows.front().front());
    }
    // The cell's width is the column's, however long the text.
    QSize sizeHint() const override { return {minimumSizeHint().width(), QLineEdit::sizeHint().height()}; }

protected:
    // QLineEdit::paste() is not virtual, so the shortcut is caught here before the base class acts
    // on it.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Paste) && !isReadOnly()) {
            pasteOne();
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
    void contextMenuEvent(QContextMenuEvent* event) override {
        // The menu's "Paste" is the action that pastes.
        QMenu* menu = createStandardContextMenu();
        // disconnect() returns true only when it broke a connection, which finds the paste action
        // without relying on its text.
        for (QAction* action : menu->actions())
            if (disconnect(action, &QAction::triggered, this, &QLineEdit::paste) ||
                disconnect(action, SIGNAL(triggered()), this, SLOT(paste())))
                connect(action, &QAction::triggered, this, &OneValueEdit::pasteOne);
        menu->exec(event->globalPos());
        delete menu;
    }
};

}  // namespace

QWidget* SheetDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
    auto* edit = new OneValueEdit(parent);
    edit->setFrame(false);
    return edit;
}

// Takes off only what the text exceeds the widest normal text by, so the cell's padding stays:
// with a hint of 110, a text of 100 and a widest of 40, the result is 50.
QSize SheetDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const auto& params = segmentParams();
    if (index.column() < 0 || index.column() >= static_cast<int>(params.size())) return size;
    const Param p = params[std::size_t(index.column())];
    const QFontMetrics metrics(option.font);
    int widest = 0;
    const QStringList normal = p == Param::Direction ? QStringList{directionWord(0), directionWord(1)}
                                                     : QStringList{cellText(p, limitOf(p).lo), cellText(p, limitOf(p).hi)};
    for (const QString& text : normal) widest = std::max(widest, metrics.horizontalAdvance(text));
    const int over = metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()) - widest;
    if (over > 0) size.rwidth() -= over;
    return size;
}

QWidget* DirectionDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
    auto* list = new QComboBox(parent);
    list->setObjectName(QStringLiteral("directionEditor"));
    list->setLineEdit(new OneValueEdit(list));
    // Without this, Enter would add the typed text to the list as a new choice.
    list->setInsertPolicy(QComboBox::NoInsert);
    list->addItems({directionWord(0), directionWord(1)});
    return list;
}

void DirectionDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* list = static_cast<QComboBox*>(editor);
    const QString text = index.data(Qt::EditRole).toString();
    const int i = list->findText(text);
    // A text that is neither word is a refused one; it goes into the edit line as typed.
    if (i >= 0) list->setCurrentIndex(i);
    else list->setEditText(text);
}

void DirectionDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    // Takes the text rather than the list index, which does not follow what is typed into the
    // line.
    model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
}

}  // namespace stepper::ui
