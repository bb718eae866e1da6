#include "project_sheet.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QUndoStack>
#include <QToolBar>
#include <QVBoxLayout>

#include "model/limits.h"
#include "model/parameter_block.h"
#include "protocol/number_text.h"

#include <algorithm>
#include <cmath>

namespace stepper::ui {

namespace {

const QColor kBad(255, 200, 200);
const QColor kDiffers(255, 220, 140);

// True when a number in the units shown is a whole number of wire units: a
// whole number where the field takes whole numbers, hundredths of a degree
// for the step angle. Within the error of the decimal reading ("1.8" is
// 180.00000000000003 hundredths).
bool wholeOnTheWire(Param param, double asRead) {
    const double wire = asRead * limitOf(param).scale;
    if (!std::isfinite(wire)) return true;  // left to the range check
    return std::abs(wire - std::nearbyint(wire)) <= 1e-9 * std::max(1.0, std::abs(wire));
}

// The wire value of a cell's text, or the message that refuses it. Unlike
// the form, which rounds, the sheet sends only what it shows: a fraction
// where the controller stores whole units is refused.
Checked checkCellText(Param param, const QString& text) {
    if (param == Param::Direction) {
        if (const auto v = directionFromWord(text)) return {*v, {}};
        if (const auto n = readWholeNumber(text.toStdString()); n && (*n == 0 || *n == 1))
            return {static_cast<std::int64_t>(*n), {}};
        return {std::nullopt, QCoreApplication::translate("ProjectSheet", "运行方向应为“%1”或“%2”（或 0、1）")
                                  .arg(directionWord(0), directionWord(1))};
    }
    const auto number = readWholeNumber(text.toStdString());
    if (number && !wholeOnTheWire(param, *number))
        return {std::nullopt, limitOf(param).scale == 1
                                  ? QCoreApplication::translate("ProjectSheet", "%1只能填整数：%2").arg(fieldName(param), text)
                                  : QCoreApplication::translate("ProjectSheet", "%1只能精确到 %2：%3")
                                        .arg(fieldName(param), shownText(param, 1), text)};
    return checkText(param, text);
}

// A block of values as text: a line a row, the values split at tabs, or
// at commas when there is no tab (a spreadsheet copies with tabs, a CSV
// file has commas). The line break after the last row is not a row.
std::vector<QStringList> valuesOf(const QString& text) {
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = t.split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty()) lines.removeLast();
    static const QRegularExpression tab(QStringLiteral("\t"));
    static const QRegularExpression comma(QStringLiteral("[,，]"));  // and the full-width comma
    const QRegularExpression& between = t.contains(QLatin1Char('\t')) ? tab : comma;
    std::vector<QStringList> rows;
    for (const QString& line : lines) rows.push_back(line.split(between));
    return rows;
}

// A cell's editor takes one value: of a block pasted into it, the first.
class OneValueEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    void pasteOne() {
        const auto rows = valuesOf(QGuiApplication::clipboard()->text());
        if (!rows.empty()) insert(rows.front().front());
    }
    // The cell's width is the column's, however long the text.
    QSize sizeHint() const override { return {minimumSizeHint().width(), QLineEdit::sizeHint().height()}; }

protected:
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
        for (QAction* action : menu->actions())
            if (disconnect(action, &QAction::triggered, this, &QLineEdit::paste) ||
                disconnect(action, SIGNAL(triggered()), this, SLOT(paste())))
                connect(action, &QAction::triggered, this, &OneValueEdit::pasteOne);
        menu->exec(event->globalPos());
        delete menu;
    }
};

// The cells: edited in a line of one value, and a column no wider for a
// long bad value than for the widest value its parameter accepts.
class SheetDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
        auto* edit = new OneValueEdit(parent);
        edit->setFrame(false);
        return edit;
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        const auto& params = segmentParams();
        if (index.column() < 0 || index.column() >= static_cast<int>(params.size())) return size;
        const Param p = params[std::size_t(index.column())];
        const QFontMetrics metrics(option.font);
        int widest = 0;
        const QStringList normal = p == Param::Direction
                                       ? QStringList{directionWord(0), directionWord(1)}
                                       : QStringList{cellText(p, limitOf(p).lo), cellText(p, limitOf(p).hi)};
        for (const QString& text : normal) widest = std::max(widest, metrics.horizontalAdvance(text));
        const int over = metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()) - widest;
        if (over > 0) size.rwidth() -= over;
        return size;
    }
};

// The direction cells: a list of the two words. Its text may also be typed
// or pasted, as a word or as 0 or 1; the sheet reads what is committed.
class DirectionDelegate : public SheetDelegate {
public:
    using SheetDelegate::SheetDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
        auto* list = new QComboBox(parent);
        list->setObjectName(QStringLiteral("directionEditor"));
        list->setLineEdit(new OneValueEdit(list));
        list->setInsertPolicy(QComboBox::NoInsert);
        list->addItems({directionWord(0), directionWord(1)});
        return list;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* list = static_cast<QComboBox*>(editor);
        const QString text = index.data(Qt::EditRole).toString();
        const int i = list->findText(text);
        if (i >= 0) list->setCurrentIndex(i);
        else list->setEditText(text);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
    }
};

}  // namespace

QString cellText(Param param, std::int64_t wire) {
    if (param == Param::Direction) return directionWord(wire);
    return shownText(param, wire);
}

ProjectSheet::ProjectSheet(QWidget* parent) : QWidget(parent, Qt::Window) {
    resize(1100, 560);
    auto* grid = new QGridLayout;
    const std::vector<Param> headerParams_ = [] {
        std::vector<Param> ps{Param::ProjectNumber};
        for (Param p : headerParams()) ps.push_back(p);
        return ps;
    }();
    int column = 0;
    for (Param p : headerParams_) {
        auto* label = new QLabel(this);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(limitOf(p).key));
        edit->setAlignment(Qt::AlignCenter);
        grid->addWidget(label, (column / 4) * 2, column % 4);
        grid->addWidget(edit, (column / 4) * 2 + 1, column % 4);
        header_.push_back({p, edit, label});
        connect(edit, &QLineEdit::textEdited, this, [this, p] {
            checkHeader(p);
            edited();
        });
        // Once typed, the field shows the value as it will be sent.
        connect(edit, &QLineEdit::editingFinished, this, [edit, p] {
            const Checked c = checkCellText(p, edit->text());
            if (c.ok() && edit->text() != cellText(p, *c.wire)) edit->setText(cellText(p, *c.wire));
        });
        ++column;
    }

    table_ = new QTableWidget(0, static_cast<int>(segmentParams().size()), this);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    const auto direction = std::find(segmentParams().begin(), segmentParams().end(), Param::Direction);
    table_->setItemDelegateForColumn(static_cast<int>(direction - segmentParams().begin()), new DirectionDelegate(table_));
    connect(table_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (filling_) return;
        showAsSent(item);
        checkCell(item);
        edited();
    });

    auto* addRow = new QPushButton(this);
    auto* removeRow = new QPushButton(this);
    auto* show = new QPushButton(this);
    addRow->setObjectName(QStringLiteral("addSegmentButton"));
    removeRow->setObjectName(QStringLiteral("removeSegmentButton"));
    show->setObjectName(QStringLiteral("showInFormButton"));
    connect(addRow, &QPushButton::clicked, this, [this] {
        if (addSegment()) edited();
    });
    connect(removeRow, &QPushButton::clicked, this, [this] {
        setSegmentCount(segmentCount() - 1);
        edited();
    });
    connect(show, &QPushButton::clicked, this, [this] {
        if (currentSegment() > 0) emit showInForm(currentSegment());
    });
    problem_ = new QLabel(this);
    problem_->setStyleSheet(QStringLiteral("color: #c00000;"));
    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName(QStringLiteral("sheetToolBar"));
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    result_ = new QLabel(this);
    result_->setObjectName(QStringLiteral("resultLine"));
    result_->setWordWrap(true);
    result_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // While a transfer runs: how far it is, and its cancel, beside the line.
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("sheetProgress"));
    progress_->setTextVisible(false);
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

    setUpEditing();
    retranslate();
    setProject(startingProject());
}

void ProjectSheet::retranslate() {
    for (const HeaderField& h : header_) h.label->setText(fieldName(h.param));
    QStringList headings;
    for (Param p : segmentParams()) headings << fieldName(p);
    table_->setHorizontalHeaderLabels(headings);
    QStringList rows;
    for (int r = 1; r <= table_->rowCount(); ++r) rows << QCoreApplication::translate("ProjectSheet", "第 %1 段").arg(r);
    table_->setVerticalHeaderLabels(rows);
    findChild<QPushButton*>(QStringLiteral("addSegmentButton"))->setText(QCoreApplication::translate("ProjectSheet", "添加一段"));
    findChild<QPushButton*>(QStringLiteral("removeSegmentButton"))->setText(QCoreApplication::translate("ProjectSheet", "删除最后一段"));
    findChild<QPushButton*>(QStringLiteral("showInFormButton"))->setText(QCoreApplication::translate("ProjectSheet", "在主窗口显示本段"));
    cancel_->setText(QCoreApplication::translate("ProjectSheet", "取消"));

    // The directions in the new words, as values put in, not typed.
    const bool wasFilling = filling_;
    filling_ = true;
    for (int n = 1; n <= segmentCount(); ++n) {
        QTableWidgetItem* item = cell(n, Param::Direction);
        for (int v : {0, 1})
            if (item->text() == directionWords_[v] && directionWords_[v] != directionWord(v)) {
                item->setText(directionWord(v));
                break;
            }
    }
    filling_ = wasFilling;
    for (int v : {0, 1}) directionWords_[v] = directionWord(v);
    // A bad value's message in the new words; a verify's marks stay as they are.
    for (const HeaderField& h : header_)
        if (h.edit->styleSheet().contains(kBad.name())) checkHeader(h.param);
    for (int r = 0; r < table_->rowCount(); ++r)
        for (int c = 0; c < table_->columnCount(); ++c)
            if (table_->item(r, c)->background().color() == kBad) checkCell(table_->item(r, c));
    problem_->setText(firstProblem());
    updateTitle();
    nameEditingActions();
}

void ProjectSheet::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

void ProjectSheet::setProject(const Project& project) {
    filling_ = true;
    for (const HeaderField& h : header_)
        h.edit->setText(cellText(h.param, h.param == Param::ProjectNumber ? project.number : project.headerValue(h.param)));
    table_->setRowCount(0);
    setSegmentCount(static_cast<int>(project.segments.size()));
    for (int n = 1; n <= segmentCount(); ++n)
        for (Param p : segmentParams()) cell(n, p)->setText(cellText(p, project.segments[std::size_t(n - 1)].value(p)));
    comment_ = project.comment;
    savedBy_ = project.savedBy;
    savedAt_ = project.savedAt;
    filling_ = false;
    for (const HeaderField& h : header_) checkHeader(h.param);
    for (int r = 0; r < table_->rowCount(); ++r)
        for (int c = 0; c < table_->columnCount(); ++c) checkCell(table_->item(r, c));
    forgetEdits();
    setDirty(false);
}

int ProjectSheet::segmentCount() const { return table_->rowCount(); }

void ProjectSheet::setSegmentCount(int count) {
    count = std::clamp(count, 0, static_cast<int>(limitOf(Param::SegmentCount).hi));
    const bool wasFilling = filling_;
    filling_ = true;
    const int before = table_->rowCount();
    table_->setRowCount(count);
    const Segment starting = startingSegment();
    for (int r = before; r < count; ++r)
        for (int c = 0; c < table_->columnCount(); ++c) {
            const Param p = segmentParams()[std::size_t(c)];
            auto* item = new QTableWidgetItem(cellText(p, starting.value(p)));
            item->setTextAlignment(Qt::AlignCenter);
            table_->setItem(r, c, item);
        }
    QStringList rows;
    for (int r = 1; r <= count; ++r) rows << QCoreApplication::translate("ProjectSheet", "第 %1 段").arg(r);
    table_->setVerticalHeaderLabels(rows);
    filling_ = wasFilling;
}

bool ProjectSheet::addSegment() {
    const int before = segmentCount();
    setSegmentCount(before + 1);
    if (segmentCount() == before) return false;
    if (before == 0) return true;
    // The new segment starts as a copy of the one before it, as typed.
    filling_ = true;
    for (int c = 0; c < table_->columnCount(); ++c) table_->item(before, c)->setText(table_->item(before - 1, c)->text());
    filling_ = false;
    for (int c = 0; c < table_->columnCount(); ++c) checkCell(table_->item(before, c));
    return true;
}

void ProjectSheet::showAsSent(QTableWidgetItem* item) {
    if (!item) return;
    const Param p = segmentParams()[std::size_t(item->column())];
    const Checked c = checkCellText(p, item->text());
    if (!c.ok() || item->text() == cellText(p, *c.wire)) return;
    const bool wasFilling = filling_;
    filling_ = true;
    item->setText(cellText(p, *c.wire));
    filling_ = wasFilling;
}

int ProjectSheet::currentSegment() const { return table_->currentRow() + 1; }

QLineEdit* ProjectSheet::headerField(Param param) const {
    for (const HeaderField& h : header_)
        if (h.param == param) return h.edit;
    return nullptr;
}

QTableWidgetItem* ProjectSheet::cell(int segment, Param param) const {
    const auto& ps = segmentParams();
    const auto it = std::find(ps.begin(), ps.end(), param);
    if (it == ps.end() || segment < 1 || segment > table_->rowCount()) return nullptr;
    return table_->item(segment - 1, static_cast<int>(it - ps.begin()));
}

void ProjectSheet::markBad(QWidget* field, const QString& message) {
    field->setStyleSheet(message.isEmpty() ? QString() : QStringLiteral("background: %1;").arg(kBad.name()));
    field->setToolTip(message);
}

void ProjectSheet::checkHeader(Param param) {
    QLineEdit* edit = headerField(param);
    markBad(edit, checkCellText(param, edit->text()).message);
}

void ProjectSheet::checkCell(QTableWidgetItem* item) {
    if (!item) return;
    const Param p = segmentParams()[std::size_t(item->column())];
    const QString message = checkCellText(p, item->text()).message;
    const bool wasFilling = filling_;
    filling_ = true;
    item->setBackground(message.isEmpty() ? QBrush() : QBrush(kBad));
    item->setToolTip(message);
    filling_ = wasFilling;
}

QString ProjectSheet::firstProblem() const {
    for (const HeaderField& h : header_) {
        const Checked c = checkCellText(h.param, h.edit->text());
        if (!c.ok()) return c.message;
    }
    for (int n = 1; n <= segmentCount(); ++n)
        for (Param p : segmentParams()) {
            const Checked c = checkCellText(p, cell(n, p)->text());
            if (!c.ok()) return QCoreApplication::translate("ProjectSheet", "第 %1 段：%2").arg(n).arg(c.message);
        }
    return {};
}

std::optional<Project> ProjectSheet::project() const {
    if (!firstProblem().isEmpty()) return std::nullopt;
    Project p;
    for (const HeaderField& h : header_) {
        const std::int64_t v = *checkCellText(h.param, h.edit->text()).wire;
        if (h.param == Param::ProjectNumber)
            p.number = static_cast<int>(v);
        else
            p.setHeaderValue(h.param, v);
    }
    for (int n = 1; n <= segmentCount(); ++n) {
        Segment s;
        for (Param q : segmentParams()) s.setValue(q, *checkCellText(q, cell(n, q)->text()).wire);
        p.segments.push_back(s);
    }
    p.comment = comment_;
    p.savedBy = savedBy_;
    p.savedAt = savedAt_;
    return p;
}

void ProjectSheet::edited() {
    record();
    problem_->setText(firstProblem());
}

// Saved, the sheet is clean: undone past that, or redone to it, it is
// changed again, or as saved again. Values the controller put in since make
// it changed whatever is undone.
void ProjectSheet::setDirty(bool dirty) {
    putIn_ = dirty;
    if (!dirty) undoStack_->setClean();
    updateDirty();
    problem_->setText(firstProblem());
}

void ProjectSheet::updateDirty() {
    dirty_ = putIn_ || !undoStack_->isClean();
    updateTitle();
}

void ProjectSheet::setFilePath(const QString& path) {
    filePath_ = path;
    updateTitle();
}

void ProjectSheet::updateTitle() {
    const QString name = filePath_.isEmpty() ? QCoreApplication::translate("ProjectSheet", "未命名")
                                             : QFileInfo(filePath_).fileName();
    setWindowTitle(QCoreApplication::translate("ProjectSheet", "工程表 - %1%2").arg(name, dirty_ ? QStringLiteral("*") : QString()));
}

void ProjectSheet::markDifferences(const std::vector<Difference>& differences) {
    for (const HeaderField& h : header_) checkHeader(h.param);
    for (int r = 0; r < table_->rowCount(); ++r)
        for (int c = 0; c < table_->columnCount(); ++c) checkCell(table_->item(r, c));
    filling_ = true;
    for (const Difference& d : differences) {
        const QString tip =
            QCoreApplication::translate("ProjectSheet", "控制器中为 %1").arg(cellText(d.param, d.found));
        if (d.segment == 0) {
            if (QLineEdit* edit = headerField(d.param)) {
                edit->setStyleSheet(QStringLiteral("background: %1;").arg(kDiffers.name()));
                edit->setToolTip(tip);
            }
        } else if (QTableWidgetItem* item = cell(d.segment, d.param)) {
            item->setBackground(kDiffers);
            item->setToolTip(tip);
        }
    }
    filling_ = false;
}

void ProjectSheet::setValue(int segment, Param param, std::int64_t wire) {
    filling_ = true;
    if (segment == 0) {
        if (QLineEdit* edit = headerField(param)) {
            edit->setText(cellText(param, wire));
            checkHeader(param);
        }
    } else if (QTableWidgetItem* item = cell(segment, param)) {
        item->setText(cellText(param, wire));
        checkCell(item);
    }
    filling_ = false;
    // Not a step of the user's: an undo leaves it.
    shown_ = texts();
    setDirty(true);
}

void ProjectSheet::setAcknowledgedSegmentCount(int count) {
    if (count == segmentCount()) return;
    setSegmentCount(count);
    shown_ = texts();
    setDirty(true);
}

// ---- Copy, paste, undo ---------------------------------------------------------

// A step of the user's: what changed, shown again by undo and redo. Pushed
// once done, so its first redo has nothing to do.
class ProjectSheet::Step : public QUndoCommand {
public:
    // `typing` is the field's spell of typing for a step in one project-wide
    // field, 0 for any other.
    Step(ProjectSheet* sheet, Change change, const QString& name, int typing)
        : QUndoCommand(name), sheet_(sheet), change_(std::move(change)), typing_(typing) {}
    void undo() override { sheet_->apply(change_, false); }
    void redo() override {
        if (done_) sheet_->apply(change_, true);
        done_ = true;
    }
    // The keystrokes of one spell of typing in a project-wide field are one step.
    int id() const override { return typing_ != 0 ? 1 : -1; }
    bool mergeWith(const QUndoCommand* other) override {
        const auto* next = static_cast<const Step*>(other);
        TextChange& mine = change_.texts.front();
        const TextChange& theirs = next->change_.texts.front();
        if (next->typing_ != typing_ || theirs.column != mine.column) return false;
        mine.after = theirs.after;
        setObsolete(mine.before == mine.after);
        return true;
    }

private:
    ProjectSheet* sheet_;
    Change change_;
    int typing_;
    bool done_ = false;
};

void ProjectSheet::setUpEditing() {
    problem_->setObjectName(QStringLiteral("problemLabel"));
    table_->setItemDelegate(new SheetDelegate(table_));
    undoStack_ = new QUndoStack(this);
    connect(undoStack_, &QUndoStack::cleanChanged, this, &ProjectSheet::updateDirty);

    // Keys typed in one of the sheet's lines are that line's own (a line
    // takes Ctrl+Z itself; Ctrl+Y may reach the sheet).
    const auto inALine = [this] {
        auto* line = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        return line && isAncestorOf(line) ? line : nullptr;
    };
    undo_ = new QAction(this);
    undo_->setObjectName(QStringLiteral("sheetUndoAction"));
    undo_->setShortcuts(QKeySequence::Undo);
    undo_->setEnabled(false);
    connect(undoStack_, &QUndoStack::canUndoChanged, undo_, &QAction::setEnabled);
    connect(undo_, &QAction::triggered, this, [this, inALine] {
        if (QLineEdit* line = inALine()) line->undo();
        else undoStack_->undo();
    });
    redo_ = new QAction(this);
    redo_->setObjectName(QStringLiteral("sheetRedoAction"));
    QList<QKeySequence> redoKeys{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)};
    for (const QKeySequence& key : QKeySequence::keyBindings(QKeySequence::Redo))
        if (!redoKeys.contains(key)) redoKeys << key;
    redo_->setShortcuts(redoKeys);
    redo_->setEnabled(false);
    connect(undoStack_, &QUndoStack::canRedoChanged, redo_, &QAction::setEnabled);
    connect(redo_, &QAction::triggered, this, [this, inALine] {
        if (QLineEdit* line = inALine()) line->redo();
        else undoStack_->redo();
    });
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

    // A project-wide field left: what it now shows (its value as sent) ends
    // the step its typing made, and typing there again is a step of its own.
    for (const HeaderField& h : header_)
        connect(h.edit, &QLineEdit::editingFinished, this, [this] {
            edited();
            ++typing_;
        });
}

// A field or an open cell losing the focus as the sheet is destroyed ends no
// step, and the history going tells the sheet nothing.
ProjectSheet::~ProjectSheet() {
    for (const HeaderField& h : header_) disconnect(h.edit, nullptr, this, nullptr);
    disconnect(table_, nullptr, this, nullptr);
    disconnect(undoStack_, nullptr, this, nullptr);  // a stack that goes no longer clean says so
}

void ProjectSheet::nameEditingActions() {
    undo_->setText(QCoreApplication::translate("ProjectSheet", "撤销"));
    redo_->setText(QCoreApplication::translate("ProjectSheet", "重做"));
    copy_->setText(QCoreApplication::translate("ProjectSheet", "复制"));
    paste_->setText(QCoreApplication::translate("ProjectSheet", "粘贴"));
}

ProjectSheet::Texts ProjectSheet::texts() const {
    Texts t;
    for (const HeaderField& h : header_) t.header << h.edit->text();
    for (int r = 0; r < table_->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < table_->columnCount(); ++c) {
            const QTableWidgetItem* item = table_->item(r, c);
            row << (item ? item->text() : QString());
        }
        t.rows.push_back(row);
    }
    return t;
}

// Every value that differs, and every value of a segment added or removed.
ProjectSheet::Change ProjectSheet::changeBetween(const Texts& from, const Texts& to) {
    Change change;
    change.rowsBefore = static_cast<int>(from.rows.size());
    change.rowsAfter = static_cast<int>(to.rows.size());
    for (int i = 0; i < std::min(from.header.size(), to.header.size()); ++i)
        if (from.header[i] != to.header[i]) change.texts.push_back({-1, i, from.header[i], to.header[i]});
    const std::size_t rows = std::max(from.rows.size(), to.rows.size());
    for (std::size_t r = 0; r < rows; ++r) {
        const QStringList* before = r < from.rows.size() ? &from.rows[r] : nullptr;
        const QStringList* after = r < to.rows.size() ? &to.rows[r] : nullptr;
        const int columns = static_cast<int>(std::max(before ? before->size() : 0, after ? after->size() : 0));
        for (int c = 0; c < columns; ++c) {
            const QString was = before ? before->value(c) : QString();
            const QString is = after ? after->value(c) : QString();
            if (!before || !after || was != is) change.texts.push_back({static_cast<int>(r), c, was, is});
        }
    }
    return change;
}

QString ProjectSheet::stepName(const Change& change) const {
    if (change.rowsAfter > change.rowsBefore) return QCoreApplication::translate("ProjectSheet", "添加一段");
    if (change.rowsAfter < change.rowsBefore) return QCoreApplication::translate("ProjectSheet", "删除最后一段");
    if (change.texts.size() == 1) {
        const TextChange& t = change.texts.front();
        if (t.row < 0) return QCoreApplication::translate("ProjectSheet", "修改%1").arg(fieldName(header_[std::size_t(t.column)].param));
        return QCoreApplication::translate("ProjectSheet", "修改第 %1 段的%2")
            .arg(t.row + 1)
            .arg(fieldName(segmentParams()[std::size_t(t.column)]));
    }
    return QCoreApplication::translate("ProjectSheet", "修改 %1 个参数").arg(change.texts.size());
}

void ProjectSheet::record(const QString& name) {
    const Texts now = texts();
    Change change = changeBetween(shown_, now);
    shown_ = now;
    if (change.empty()) return;
    const bool oneField = change.rowsBefore == change.rowsAfter && change.texts.size() == 1 && change.texts.front().row < 0;
    if (!oneField) ++typing_;
    const QString stepText = name.isEmpty() ? stepName(change) : name;
    undoStack_->push(new Step(this, std::move(change), stepText, oneField ? typing_ : 0));
}

void ProjectSheet::apply(const Change& change, bool after) {
    const int rows = after ? change.rowsAfter : change.rowsBefore;
    setSegmentCount(rows);
    QTableWidgetItem* first = nullptr;
    const bool wasFilling = filling_;
    filling_ = true;
    for (const TextChange& t : change.texts) {
        const QString& text = after ? t.after : t.before;
        if (t.row < 0) {
            const HeaderField& h = header_[std::size_t(t.column)];
            h.edit->setText(text);
            checkHeader(h.param);
        } else if (QTableWidgetItem* item = t.row < rows ? table_->item(t.row, t.column) : nullptr) {
            item->setText(text);
            checkCell(item);
            if (!first) first = item;
        }
    }
    filling_ = wasFilling;
    if (first) table_->setCurrentItem(first);
    shown_ = texts();
    ++typing_;
    problem_->setText(firstProblem());
}

void ProjectSheet::forgetEdits() {
    shown_ = texts();
    ++typing_;
    undoStack_->clear();
}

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
    for (const QModelIndex& i : cells)
        if (const QTableWidgetItem* item = table_->item(i.row(), i.column()))
            rows[std::size_t(i.row() - top)][i.column() - left] = item->text();
    QStringList lines;
    for (const QStringList& row : rows) lines << row.join(QLatin1Char('\t'));
    return lines.join(QLatin1Char('\n'));
}

void ProjectSheet::copySelection() {
    const QString text = selectedText();
    if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text);
}

void ProjectSheet::pasteClipboard() { paste(QGuiApplication::clipboard()->text()); }

bool ProjectSheet::paste(const QString& text) {
    const std::vector<QStringList> rows = valuesOf(text);
    if (rows.empty()) return false;
    int top = std::max(table_->currentRow(), 0);
    int left = std::max(table_->currentColumn(), 0);
    if (const QModelIndexList selected = table_->selectionModel()->selectedIndexes(); !selected.isEmpty()) {
        top = selected.front().row();
        left = selected.front().column();
        for (const QModelIndex& i : selected) {
            top = std::min(top, i.row());
            left = std::min(left, i.column());
        }
    }
    int width = 0;
    for (const QStringList& row : rows) width = std::max(width, static_cast<int>(row.size()));
    const int height = static_cast<int>(rows.size());
    const int most = static_cast<int>(limitOf(Param::SegmentCount).hi);
    if (top + height > most) {
        refuse(QCoreApplication::translate("ProjectSheet", "粘贴的内容有 %1 行，从第 %2 段起要用到第 %3 段，而一个工程最多 %4 段：没有粘贴。")
                   .arg(height)
                   .arg(top + 1)
                   .arg(top + height)
                   .arg(most));
        return false;
    }
    if (left + width > table_->columnCount()) {
        refuse(QCoreApplication::translate("ProjectSheet", "粘贴的内容有 %1 列，从“%2”起只放得下 %3 列：没有粘贴。")
                   .arg(width)
                   .arg(fieldName(segmentParams()[std::size_t(left)]))
                   .arg(table_->columnCount() - left));
        return false;
    }
    while (segmentCount() < top + height && addSegment()) {
    }
    std::vector<QTableWidgetItem*> pasted;
    filling_ = true;
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < rows[std::size_t(r)].size(); ++c) {
            QTableWidgetItem* item = table_->item(top + r, left + c);
            item->setText(rows[std::size_t(r)][c]);
            pasted.push_back(item);
        }
    filling_ = false;
    // Each value as if typed: shown as it will be sent, or marked bad.
    for (QTableWidgetItem* item : pasted) {
        showAsSent(item);
        checkCell(item);
    }
    table_->setCurrentCell(top, left);
    table_->clearSelection();
    table_->setRangeSelected(QTableWidgetSelectionRange(top, left, top + height - 1, left + width - 1), true);
    record(QCoreApplication::translate("ProjectSheet", "粘贴"));
    problem_->setText(firstProblem());
    return true;
}

void ProjectSheet::refuse(const QString& message) { problem_->setText(message); }

QString ProjectSheet::notice() const { return problem_->text(); }
void ProjectSheet::showProgress(int done, int total, const QString& text) {
    result_->setStyleSheet(QString());
    result_->setText(text);
    progress_->setRange(0, std::max(0, total));
    progress_->setValue(std::clamp(done, 0, std::max(0, total)));
    progress_->show();
    cancel_->show();
}

void ProjectSheet::hideProgress() {
    progress_->hide();
    cancel_->hide();
}

void ProjectSheet::showResult(const QString& text, Result result) {
    hideProgress();
    const char* colour = result == Result::Done ? "#007a00" : result == Result::Failed ? "#c00000" : "#c86400";
    result_->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(colour)));
    result_->setText(text);
}

void ProjectSheet::clearResult() {
    hideProgress();
    result_->clear();
}

QString ProjectSheet::resultText() const { return result_->text(); }

}  // namespace stepper::ui
