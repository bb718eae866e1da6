#include "project_sheet.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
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

// The direction cells: a list of the two words. Its text may also be typed
// or pasted, as a word or as 0 or 1; the sheet reads what is committed.
class DirectionDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
        auto* list = new QComboBox(parent);
        list->setObjectName(QStringLiteral("directionEditor"));
        list->setEditable(true);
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

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(addRow);
    buttons->addWidget(removeRow);
    buttons->addStretch();
    buttons->addWidget(show);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(table_, 1);
    layout->addWidget(problem_);
    layout->addLayout(buttons);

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
    problem_->setText(firstProblem());
    setDirty(true);
}

void ProjectSheet::setDirty(bool dirty) {
    dirty_ = dirty;
    problem_->setText(firstProblem());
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
    setDirty(true);
}

}  // namespace stepper::ui
