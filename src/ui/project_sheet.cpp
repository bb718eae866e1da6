/*
 * Edits one project in a window: header fields on top, a table of segments below, both views of
 * one SheetModel that holds the values. Typing in a field goes to the model, whose signals bring
 * the fields, the problem line and the title up to date. Adding, removing and pasting segments are
 * commands on one undo stack, and its clean state together with unsaved_ decides whether the sheet
 * counts as changed. Segments are numbered from 1 while table rows start at 0; segment 0 stands
 * for the header.
 */
#include "project_sheet.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QUndoStack>
#include <QVBoxLayout>
#include <algorithm>

#include "model/limits.h"
#include "ui/sheet_commands.h"
#include "ui/sheet_delegates.h"

namespace stepper::ui {

namespace {

// How many bad values a refusal to write names; the rest are counted.
constexpr int kRefusalNames = 10;

// Room for the table's columns and a screenful of segments, in the sheet's font.
constexpr int kPreferredWidthChars = 140;
constexpr int kPreferredLines = 32;

// The one upper limit on segments, shared by setSegmentCount(), addSegment() and paste().
int mostSegments() { return static_cast<int>(limitOf(Param::SegmentCount).hi); }

// The table of segments, whose Tab goes from cell to cell as in a
// spreadsheet but leaves the table at its ends: Tab at the last cell goes on
// to the buttons below, Shift+Tab at the first back to the fields above, an
// open cell's Tab alike. Ctrl+Tab and Ctrl+Shift+Tab leave it from any cell.
class SegmentTable : public QTableView {
public:
    using QTableView::QTableView;

protected:
    // The table view's own version turns Tab into a move between cells. Calling the scroll area's
    // version passes that by and moves the focus to the next widget instead.
    bool focusNextPrevChild(bool next) override {
        if (atEnd(next)) return QAbstractScrollArea::focusNextPrevChild(next);
        return QTableView::focusNextPrevChild(next);
    }

    // Qt hands a plain Tab to focusNextPrevChild() before it gets here, but not one with Ctrl
    // held, so leaving the table by Ctrl+Tab has to be caught among the keys.
    void keyPressEvent(QKeyEvent* event) override {
        const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
        if (tab && (event->modifiers() & Qt::ControlModifier)) {
            // Shift+Tab may arrive as Backtab or as Tab with Shift held; both count as going back.
            const bool next = event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier);
            QAbstractScrollArea::focusNextPrevChild(next);
            return;
        }
        QTableView::keyPressEvent(event);
    }

    // Tab in an open cell reaches the view as a hint to edit the next or previous cell. At the
    // table's ends the hint is replaced by NoHint, so the editor closes without another one
    // opening, and the focus then moves on.
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override {
        const bool next = hint == QAbstractItemDelegate::EditNextItem;
        if ((next || hint == QAbstractItemDelegate::EditPreviousItem) && atEnd(next)) {
            QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
            QAbstractScrollArea::focusNextPrevChild(next);
            return;
        }
        QTableView::closeEditor(editor, hint);
    }

private:
    // No cell after the current one going forward (none before it going
    // back), or no cell at all.
    bool atEnd(bool next) const {
        const QModelIndex current = currentIndex();
        // With no current cell there is nothing to step through, so Tab passes straight over the
        // table rather than being caught in it.
        if (!current.isValid() || !model()) return true;
        if (next) return current.row() == model()->rowCount() - 1 && current.column() == model()->columnCount() - 1;
        return current.row() == 0 && current.column() == 0;
    }
};

}  // namespace

// The order matters: the model is given the undo stack, so the stack comes first, and the first
// project is put in last, when the widgets, actions and connections it touches exist.
ProjectSheet::ProjectSheet(QWidget* parent) : QWidget(parent, Qt::Window) {
    undoStack_ = new QUndoStack(this);
    model_ = new SheetModel(undoStack_, this);

    auto* grid = new QGridLayout;
    int column = 0;
    for (Param p : SheetModel::headerOrder()) {
        auto* label = new QLabel(this);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(limitOf(p).key));
        edit->setAlignment(Qt::AlignCenter);
        // Four fields to a row, each taking two grid rows, the label above its edit. The sixth
        // field has column 5: 5 / 4 * 2 = 2 and 5 % 4 = 1, so its label is at row 2, column 1 and
        // its edit at row 3.
        grid->addWidget(label, (column / 4) * 2, column % 4);
        grid->addWidget(edit, (column / 4) * 2 + 1, column % 4);
        header_.push_back({p, edit, label});
        // textEdited comes from the user's typing and not from setText(), so the text showHeader()
        // puts in does not come back to the model as an edit. typing_ tells the model which run of
        // typing the text belongs to.
        connect(edit, &QLineEdit::textEdited, this, [this, p](const QString& text) { model_->type({0, p}, text, typing_); });
        // Once left, the field shows the value as it will be sent, and
        // typing there again is a step of its own.
        connect(edit, &QLineEdit::editingFinished, this, [this, edit, p] {
            if (edit->text() != model_->text({0, p})) edit->setText(model_->text({0, p}));
            ++typing_;
        });
        ++column;
    }
    connect(model_, &SheetModel::headerChanged, this, &ProjectSheet::showHeader);

    table_ = new SegmentTable(this);
    table_->setModel(model_);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // A view does not own its delegates; with the table as parent they go when it goes.
    table_->setItemDelegate(new SheetDelegate(table_));
    const auto direction = std::find(segmentParams().begin(), segmentParams().end(), Param::Direction);
    // segmentParams() is in the order of the table's columns, so the position found is the column
    // number. The delegate set for one column takes the place of the general one there.
    table_->setItemDelegateForColumn(static_cast<int>(direction - segmentParams().begin()), new DirectionDelegate(table_));

    auto* addRow = new QPushButton(this);
    auto* removeRow = new QPushButton(this);
    auto* show = new QPushButton(this);
    addRow->setObjectName(QStringLiteral("addSegmentButton"));
    removeRow->setObjectName(QStringLiteral("removeSegmentButton"));
    show->setObjectName(QStringLiteral("showInFormButton"));
    connect(addRow, &QPushButton::clicked, this, &ProjectSheet::addSegment);
    connect(removeRow, &QPushButton::clicked, this, [this] {
        // Tested before the push, so that a click on an empty table leaves no step in the history.
        if (segmentCount() > 0) undoStack_->push(new RemoveSegmentCommand(model_));
    });
    connect(show, &QPushButton::clicked, this, [this] {
        // currentSegment() is 0 without a current cell, and then there is no segment to show.
        if (currentSegment() > 0) emit showInForm(currentSegment());
    });
    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("problemLabel"));
    problem_->setWordWrap(true);
    problem_->setStyleSheet(QStringLiteral("color: #c00000;"));
    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName(QStringLiteral("sheetToolBar"));
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    result_ = new QLabel(this);
    result_->setObjectName(QStringLiteral("resultLine"));
    result_->setWordWrap(true);
    result_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("sheetProgress"));
    progress_->hide();
    cancel_ = new QPushButton(this);
    cancel_->setObjectName(QStringLiteral("sheetCancelButton"));
    cancel_->hide();
    connect(cancel_, &QPushButton::clicked, this, &ProjectSheet::cancelRequested);

    auto* resultRow = new QHBoxLayout;
    resultRow->addWidget(result_, 1);
    resultRow->addWidget(progress_);
    resultRow->addWidget(cancel_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(addRow);
    buttons->addWidget(removeRow);
    buttons->addStretch();
    buttons->addWidget(show);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(toolBar_);
    layout->addLayout(grid);
    layout->addWidget(table_, 1);
    layout->addWidget(problem_);
    layout->addLayout(resultRow);
    layout->addLayout(buttons);

    // The line under the table follows every change of the values.
    connect(model_, &QAbstractItemModel::modelReset, this, &ProjectSheet::updateNotice);
    connect(model_, &QAbstractItemModel::dataChanged, this, &ProjectSheet::updateNotice);
    connect(model_, &QAbstractItemModel::rowsInserted, this, &ProjectSheet::updateNotice);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, &ProjectSheet::updateNotice);
    connect(model_, &SheetModel::headerChanged, this, &ProjectSheet::updateNotice);

    // Tab goes as the sheet reads: the fields row by row, the table, the
    // result line's 取消, the buttons.
    QList<QWidget*> order;
    for (const HeaderField& h : header_) order << h.edit;
    order << table_ << cancel_ << addRow << removeRow << show;
    for (int i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);

    // Before retranslate(), which names the undo, redo, copy and paste actions made here.
    setUpEditing();
    retranslate();
    setProject(startingProject());
}

// A field or an open cell losing the focus as the sheet is destroyed ends no
// step, and the history going tells the sheet nothing.
ProjectSheet::~ProjectSheet() {
    // The child widgets are deleted by the base classes, after this class's own members are gone.
    // A signal still connected by then would reach slots that use those members.
    for (const HeaderField& h : header_) disconnect(h.edit, nullptr, this, nullptr);
    disconnect(undoStack_, nullptr, this, nullptr);
    disconnect(model_, nullptr, this, nullptr);
}

QSize ProjectSheet::preferredSize() const {
    const QFontMetrics metrics = fontMetrics();
    return QSize(metrics.averageCharWidth() * kPreferredWidthChars, metrics.height() * kPreferredLines).expandedTo(sizeHint());
}

// Sets the texts again in the current language; it runs once from the constructor and then at each
// language change. The three buttons are found by object name, so the names here and in the
// constructor must agree.
void ProjectSheet::retranslate() {
    for (const HeaderField& h : header_) h.label->setText(fieldName(h.param));
    model_->retranslate();
    findChild<QPushButton*>(QStringLiteral("addSegmentButton"))->setText(QCoreApplication::translate("ProjectSheet", "添加一段"));
    findChild<QPushButton*>(QStringLiteral("removeSegmentButton"))->setText(QCoreApplication::translate("ProjectSheet", "删除最后一段"));
    findChild<QPushButton*>(QStringLiteral("showInFormButton"))->setText(QCoreApplication::translate("ProjectSheet", "在主窗口显示本段"));
    cancel_->setText(QCoreApplication::translate("ProjectSheet", "取消"));
    // A result is kept as a Wording and can be worded anew. Progress is plain text with
    // shownResult_ empty, so it stays as it is until the next showProgress().
    if (!shownResult_.isNull()) result_->setText(shownResult_.text());
    updateNotice();
    updateTitle();
    nameEditingActions();
}

void ProjectSheet::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

// Replaces the values and cuts the ties to the former project: a new typing number keeps the next
// keystroke out of an earlier step, and the emptied history leaves nothing to undo back to.
// setDirty(false) comes last, dropping unsaved_ and marking the empty history as the saved state.
void ProjectSheet::setProject(const Project& project) {
    model_->setProject(project);
    for (const HeaderField& h : header_) showHeader(h.param);
    ++typing_;
    undoStack_->clear();
    setDirty(false);
}

std::optional<Project> ProjectSheet::project() const { return model_->project(); }

int ProjectSheet::segmentCount() const { return model_->segmentCount(); }

// Goes one command at a time; push() carries the command out at once, so segmentCount() changes
// and the loops come to an end. From 3 segments, 5 pushes two additions, while -1 is clamped to 0
// and pushes three removals.
void ProjectSheet::setSegmentCount(int count) {
    count = std::clamp(count, 0, mostSegments());
    while (segmentCount() < count) undoStack_->push(new AddSegmentCommand(model_));
    while (segmentCount() > count) undoStack_->push(new RemoveSegmentCommand(model_));
}

// False when the project is full, with nothing added to the history.
bool ProjectSheet::addSegment() {
    if (segmentCount() >= mostSegments()) return false;
    undoStack_->push(new AddSegmentCommand(model_));
    return true;
}

// Row 0 is segment 1. An invalid index has row -1, which gives 0 for no current segment.
int ProjectSheet::currentSegment() const { return table_->currentIndex().row() + 1; }

// Null for a parameter that has no header field, such as one of a segment's.
QLineEdit* ProjectSheet::headerField(Param param) const {
    for (const HeaderField& h : header_)
        if (h.param == param) return h.edit;
    return nullptr;
}

SheetCell ProjectSheet::cell(int segment, Param param) const { return {model_, model_->indexOf({segment, param})}; }

// Brings one field in line with the model: its text, its background and its tooltip. The model
// answers for colours and tooltips here with the same item roles a table cell uses.
void ProjectSheet::showHeader(Param param) {
    QLineEdit* edit = headerField(param);
    if (!edit) return;
    const Place place{0, param};
    // A field being typed in keeps its text while it holds the same value.
    if (entryOf(param, edit->text()) != model_->entry(place)) edit->setText(model_->text(place));
    const QVariant background = model_->valueAt(place, Qt::BackgroundRole);
    // Without a background the style sheet is emptied, which takes away the colour left by an
    // earlier bad value.
    edit->setStyleSheet(background.isValid()
                            ? QStringLiteral("background: %1;").arg(background.value<QBrush>().color().name())
                            : QString());
    edit->setToolTip(model_->valueAt(place, Qt::ToolTipRole).toString());
}

QString ProjectSheet::problemText(Place place) const {
    const QString message = model_->problem(place);
    // Segment 0 is the header, whose message needs no segment number in front.
    if (place.segment == 0) return message;
    return QCoreApplication::translate("ProjectSheet", "第 %1 段：%2").arg(place.segment).arg(message);
}

QStringList ProjectSheet::problems() const {
    QStringList named;
    for (const Place& place : model_->badPlaces()) named << problemText(place);
    return named;
}

QString ProjectSheet::firstProblem() const {
    const std::vector<Place> bad = model_->badPlaces();
    return bad.empty() ? QString() : problemText(bad.front());
}

// An empty text means that no bad value stands in the way of a write.
QString ProjectSheet::writeRefusal() const {
    const QStringList named = problems();
    if (named.isEmpty()) return {};
    const QString between = QCoreApplication::translate("ProjectSheet", "；");
    QString text = QCoreApplication::translate("ProjectSheet", "工程表中有不合理的参数，不能写入：%1")
                       .arg(named.mid(0, kRefusalNames).join(between));
    // With 13 bad values ten are named and 13 - 10 = 3 counted; with exactly ten they are all
    // named and no count follows.
    if (named.size() > kRefusalNames)
        text += between + QCoreApplication::translate("ProjectSheet", "另有 %1 个不合理的参数").arg(named.size() - kRefusalNames);
    return text;
}

// Nothing to say, the line takes no room: the table reaches the result line.
void ProjectSheet::updateNotice() {
    const QStringList named = problems();
    // value(0) of an empty list is an empty string, so no problem and one problem share this
    // branch, and the count appears from two on.
    if (named.size() <= 1)
        problem_->setText(named.value(0));
    else
        problem_->setText(QCoreApplication::translate("ProjectSheet", "%1 个参数不合理：%2")
                              .arg(named.size())
                              .arg(named.join(QCoreApplication::translate("ProjectSheet", "；"))));
    problem_->setVisible(!problem_->text().isEmpty());
}

// Saved, the sheet is clean: undone past that, or redone to it, it is
// changed again, or as saved again.
void ProjectSheet::setDirty(bool dirty) {
    // unsaved_ marks a change the history knows nothing of: once set to true, no undo clears it,
    // only setDirty(false). Marked clean after three steps, the sheet is dirty after one undo and
    // clean again after the redo.
    unsaved_ = dirty;
    if (!dirty) undoStack_->setClean();
    // Called directly as well, because setClean() signals nothing when the stack was clean
    // already, though unsaved_ may have changed.
    updateDirty();
}

void ProjectSheet::updateDirty() {
    dirty_ = unsaved_ || !undoStack_->isClean();
    updateTitle();
}

void ProjectSheet::setFilePath(const QString& path) {
    filePath_ = path;
    updateTitle();
}

void ProjectSheet::updateTitle() {
    const QString name = filePath_.isEmpty() ? QCoreApplication::translate("ProjectSheet", "未命名")
                                             : QFileInfo(filePath_).fileName();
    // Both parts go into one arg() call, which fills the places in a single pass, so a file name
    // that contains %2 is left as it is.
    setWindowTitle(QCoreApplication::translate("ProjectSheet", "工程表 - %1%2").arg(name, dirty_ ? QStringLiteral("*") : QString()));
}

void ProjectSheet::setHeldValue(int segment, Param param, std::optional<std::int64_t> wire) {
    model_->setHeld({segment, param}, wire);
}

void ProjectSheet::setHeldValues(const std::map<Place, std::int64_t>& held) { model_->setHeld(held); }

// ---- Copy, paste, undo ---------------------------------------------------------

void ProjectSheet::setUpEditing() {
    // Undoing or redoing across the saved state changes the clean mark without going through
    // setDirty(), so the title follows this signal.
    connect(undoStack_, &QUndoStack::cleanChanged, this, &ProjectSheet::updateDirty);

    // Keys typed in one of the sheet's lines are that line's own (a line
    // takes Ctrl+Z itself; Ctrl+Y may reach the sheet).
    const auto inALine = [this] {
        // An open cell's editor is found too when it is a QLineEdit, as it lies inside the sheet.
        // Null means that the keys are for the sheet's own history.
        auto* line = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        return line && isAncestorOf(line) ? line : nullptr;
    };
    undo_ = new QAction(this);
    undo_->setObjectName(QStringLiteral("sheetUndoAction"));
    undo_->setShortcuts(QKeySequence::Undo);
    // canUndoChanged comes on a change only, so the action starts off as the empty history
    // requires.
    undo_->setEnabled(false);
    connect(undoStack_, &QUndoStack::canUndoChanged, undo_, &QAction::setEnabled);
    connect(undo_, &QAction::triggered, this, [this, inALine] {
        if (QLineEdit* line = inALine()) return line->undo();
        // A new typing number, so that what is typed next is not joined to the typing from before
        // the undo.
        ++typing_;
        undoStack_->undo();
    });
    redo_ = new QAction(this);
    redo_->setObjectName(QStringLiteral("sheetRedoAction"));
    // These two keys work on every platform and come first; the platform's own redo keys are added
    // unless already among them, so that no key is listed twice.
    QList<QKeySequence> redoKeys{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)};
    for (const QKeySequence& key : QKeySequence::keyBindings(QKeySequence::Redo))
        if (!redoKeys.contains(key)) redoKeys << key;
    redo_->setShortcuts(redoKeys);
    redo_->setEnabled(false);
    connect(undoStack_, &QUndoStack::canRedoChanged, redo_, &QAction::setEnabled);
    connect(redo_, &QAction::triggered, this, [this, inALine] {
        if (QLineEdit* line = inALine()) return line->redo();
        ++typing_;
        undoStack_->redo();
    });
    // Added to the sheet for their shortcuts, and again to the table below for its context menu,
    // which lists the table's actions.
    addActions({undo_, redo_});

    // Copy and paste are the table's while it has the focus itself: in an
    // open cell the keys are the cell's.
    copy_ = new QAction(this);
    copy_->setObjectName(QStringLiteral("sheetCopyAction"));
    copy_->setShortcuts(QKeySequence::Copy);
    copy_->setShortcutContext(Qt::WidgetShortcut);
    connect(copy_, &QAction::triggered, this, &ProjectSheet::copySelection);
    paste_ = new QAction(this);
    paste_->setObjectName(QStringLiteral("sheetPasteAction"));
    paste_->setShortcuts(QKeySequence::Paste);
    paste_->setShortcutContext(Qt::WidgetShortcut);
    connect(paste_, &QAction::triggered, this, &ProjectSheet::pasteClipboard);
    auto* between = new QAction(this);
    between->setSeparator(true);
    table_->addActions({copy_, paste_, between, undo_, redo_});
    table_->setContextMenuPolicy(Qt::ActionsContextMenu);
    nameEditingActions();
}

void ProjectSheet::nameEditingActions() {
    undo_->setText(QCoreApplication::translate("ProjectSheet", "撤销"));
    redo_->setText(QCoreApplication::translate("ProjectSheet", "重做"));
    copy_->setText(QCoreApplication::translate("ProjectSheet", "复制"));
    paste_->setText(QCoreApplication::translate("ProjectSheet", "粘贴"));
}

// Gives the selection as lines of tab-separated cells, or the current cell when nothing is
// selected. The text covers the smallest rectangle around the selection: with a at row 1, column 0
// and b at row 2, column 2 it has two lines of three cells, a in the first place and b in the
// last.
QString ProjectSheet::selectedText() const {
    QModelIndexList cells = table_->selectionModel()->selectedIndexes();
    if (cells.isEmpty() && table_->currentIndex().isValid()) cells << table_->currentIndex();
    if (cells.isEmpty()) return {};
    int top = cells.front().row(), bottom = top, left = cells.front().column(), right = left;
    for (const QModelIndex& i : cells) {
        top = std::min(top, i.row());
        bottom = std::max(bottom, i.row());
        left = std::min(left, i.column());
        right = std::max(right, i.column());
    }
    // Cells between the selected ones but not selected are empty.
    std::vector<QStringList> rows(std::size_t(bottom - top + 1), QStringList(right - left + 1, QString()));
    for (const QModelIndex& i : cells) rows[std::size_t(i.row() - top)][i.column() - left] = i.data().toString();
    QStringList lines;
    for (const QStringList& row : rows) lines << row.join(QLatin1Char('\t'));
    return lines.join(QLatin1Char('\n'));
}

void ProjectSheet::copySelection() {
    const QString text = selectedText();
    // No selection, or a single empty cell, gives an empty text, and the clipboard keeps what it
    // had.
    if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text);
}

void ProjectSheet::pasteClipboard() { paste(QGuiApplication::clipboard()->text()); }

// Pastes the whole block or nothing: both limits are checked before a command is made, and false
// means that the sheet's values are untouched. The block starts at the top left of the selection,
// else at the current cell, else at the first cell, where max() turns the -1 of an invalid index
// into 0.
bool ProjectSheet::paste(const QString& text) {
    const std::vector<QStringList> rows = valuesOf(text);
    if (rows.empty()) return false;
    int top = std::max(table_->currentIndex().row(), 0);
    int left = std::max(table_->currentIndex().column(), 0);
    if (const QModelIndexList selected = table_->selectionModel()->selectedIndexes(); !selected.isEmpty()) {
        top = selected.front().row();
        left = selected.front().column();
        for (const QModelIndex& i : selected) {
            top = std::min(top, i.row());
            left = std::min(left, i.column());
        }
    }
    int width = 0;
    // Rows may differ in length; the widest one decides whether the block fits.
    for (const QStringList& row : rows) width = std::max(width, static_cast<int>(row.size()));
    const int height = static_cast<int>(rows.size());
    const int columns = model_->columnCount();
    // top + height is the number of the last segment needed. If the limit were 10, three rows from
    // row 8 would need segments 9 to 11 and be refused.
    if (top + height > mostSegments()) {
        refuse(QCoreApplication::translate("ProjectSheet", "粘贴的内容有 %1 行，从第 %2 段起要用到第 %3 段，而一个工程最多 %4 段：没有粘贴。")
                   .arg(height)
                   .arg(top + 1)
                   .arg(top + height)
                   .arg(mostSegments()));
        return false;
    }
    if (left + width > columns) {
        refuse(QCoreApplication::translate("ProjectSheet", "粘贴的内容有 %1 列，从“%2”起只放得下 %3 列：没有粘贴。")
                   .arg(width)
                   .arg(fieldName(segmentParams()[std::size_t(left)]))
                   .arg(columns - left));
        return false;
    }
    // The command counts segments from 1 but columns from 0, hence top + 1 beside a plain left.
    auto* step = new PasteCommand(model_, top + 1, left, rows);
    // A paste that changes nothing would leave an empty step in the history. The command belongs
    // to this method until push() hands it to the stack.
    if (step->changesNothing()) delete step;
    else undoStack_->push(step);
    // After the push, as index() gives a valid cell only for a row that exists. Setting the
    // current cell alters the selection too, so the pasted block is selected after it.
    table_->setCurrentIndex(model_->index(top, left));
    table_->selectionModel()->select(QItemSelection(model_->index(top, left), model_->index(top + height - 1, left + width - 1)),
                                     QItemSelectionModel::ClearAndSelect);
    return true;
}

// Borrows the problem line: the message stays until the next change of a value makes
// updateNotice() write the current problems there.
void ProjectSheet::refuse(const QString& message) {
    problem_->setText(message);
    problem_->setVisible(!message.isEmpty());
}

QString ProjectSheet::notice() const { return problem_->text(); }

// Ends the progress display, and keeps the Wording so that retranslate() can show the result in
// another language.
void ProjectSheet::showResult(const Wording& text, Result result) {
    progress_->hide();
    cancel_->hide();
    const char* colour = result == Result::Done ? "#007a00" : result == Result::Failed ? "#c00000" : "#c86400";
    result_->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(colour)));
    shownResult_ = text;
    result_->setText(text.text());
}

void ProjectSheet::showProgress(int done, int total, const QString& text) {
    // Otherwise a language change in mid-run would put the last result over the progress text.
    shownResult_ = {};
    result_->setStyleSheet(QString());
    result_->setText(text);
    // At least 1, as a range of 0 to 0 turns a QProgressBar into a busy indicator. The value is
    // held within the range, since the bar ignores one outside it: 7 of 5 shows as 5.
    progress_->setRange(0, std::max(total, 1));
    progress_->setValue(std::clamp(done, 0, std::max(total, 1)));
    progress_->show();
    cancel_->show();
}

// Takes the progress bar and the cancel button away too, and drops the kept Wording so that a
// language change does not bring the old result back.
void ProjectSheet::clearResult() {
    progress_->hide();
    cancel_->hide();
    shownResult_ = {};
    result_->clear();
}

QString ProjectSheet::resultText() const { return result_->text(); }

}  // namespace stepper::ui
