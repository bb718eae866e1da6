#pragma once
// The project sheet: one whole project on one page, the project-wide values
// above a table of its segments (a row a segment, a column a parameter, the
// form's own labels as headings), editable in place. The sheet is the
// user's document, held by its model (sheet_model.h): every value is
// checked through the limits table as it is typed; a bad one is marked,
// with its message as its tooltip, and every bad one is named under the
// table. The sheet sends what it shows: a fraction where the controller
// stores whole units is bad, and an edited value is shown as it will be
// sent ("１２３" as 123). The direction is picked from a list.
//
// What the controller holds, as far as the sheet is told (a verify, a value
// the form set), marks each value it holds otherwise, with the controller's
// value as the tooltip; the sheet's own values change only by the user's
// edits, opening, reading and undo.
//
// Like a spreadsheet, the cells copy out as tab-separated text and a block of
// tab- or comma-separated values pastes in from the current cell on, each
// value checked as if typed. The user's edits can be undone: cell edits,
// pastes, added and removed segments and the project-wide fields, a step
// each. A project put in whole (opened, read, new) starts a fresh history.
#include <QBrush>
#include <QModelIndex>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <vector>

#include "session/wording.h"
#include "model/project.h"
#include "ui/sheet_model.h"

class QAction;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QUndoStack;
class QToolBar;

namespace stepper::ui {

// One value of the table as the user meets it: what it shows, its tooltip
// and colour, and a text typed into it and committed. The tests' way in.
class SheetCell {
public:
    SheetCell(SheetModel* model, QModelIndex index) : model_(model), index_(index) {}
    bool isValid() const { return index_.isValid(); }
    QString text() const { return index_.data(Qt::DisplayRole).toString(); }
    void setText(const QString& text) { model_->setData(index_, text, Qt::EditRole); }
    QString toolTip() const { return index_.data(Qt::ToolTipRole).toString(); }
    QBrush background() const { return index_.data(Qt::BackgroundRole).value<QBrush>(); }
    QModelIndex index() const { return index_; }
    int row() const { return index_.row(); }
    int column() const { return index_.column(); }

private:
    SheetModel* model_;
    QModelIndex index_;
};

class ProjectSheet : public QWidget {
    Q_OBJECT
public:
    explicit ProjectSheet(QWidget* parent = nullptr);
    ~ProjectSheet() override;

    // The size the sheet opens at, from its font: wide enough for its
    // columns, tall enough for a screenful of segments.
    QSize preferredSize() const;

    void setProject(const Project& project);
    // The project as the sheet shows it; nothing while a value is bad.
    std::optional<Project> project() const;
    // The first bad value's message, empty when there is none.
    QString firstProblem() const;
    // Every bad value named: "第 2 段：…", a project-wide one by its message.
    QStringList problems() const;
    // Why the sheet cannot be written, naming up to ten of its bad values;
    // empty when it can.
    QString writeRefusal() const;

    bool dirty() const { return dirty_; }
    void setDirty(bool dirty);
    QString filePath() const { return filePath_; }
    void setFilePath(const QString& path);

    // What the controller holds at a place of the project shown (segment 0
    // for the project-wide values), unknown when nothing: a value it is
    // known to hold otherwise is marked, the sheet's own value unchanged.
    void setHeldValue(int segment, Param param, std::optional<std::int64_t> wire);
    // Every value the controller is known to hold, at once.
    void setHeldValues(const std::map<Place, std::int64_t>& held);

    // The cells, for the tests: the header field of a parameter, and the
    // cell of segment n (1 to 15).
    QLineEdit* headerField(Param param) const;
    SheetCell cell(int segment, Param param) const;
    QTableView* table() const { return table_; }
    SheetModel* model() const { return model_; }
    int segmentCount() const;
    // As many segments as `count`, adding or removing them a step each.
    void setSegmentCount(int count);
    // "添加一段": a segment more, a copy of the last; false when there are
    // as many as a project holds.
    bool addSegment();
    int currentSegment() const;

    // The edits the user can undo; clean while the sheet is as saved.
    QUndoStack* undoStack() const { return undoStack_; }
    // "撤销" (Ctrl+Z) and "重做" (Ctrl+Shift+Z, Ctrl+Y), for a menu of the main
    // window as well; "复制" (Ctrl+C) and "粘贴" (Ctrl+V) of the table.
    QAction* undoAction() const { return undo_; }
    QAction* redoAction() const { return redo_; }
    QAction* copyAction() const { return copy_; }
    QAction* pasteAction() const { return paste_; }
    // Names the editing actions in the language now installed.
    void nameEditingActions();
    // The selected cells as text: a line a segment, a tab between values.
    QString selectedText() const;
    // Pastes a block of values, rows down the segments and columns across
    // the parameters, from the top left selected cell on; segments are added
    // as needed. A block that does not fit is refused whole and the reason
    // shown under the table: false.
    bool paste(const QString& text);
    // What the line under the table says: every bad value, or why a paste was refused.
    QString notice() const;
    // The bar the controller's actions go on, above the values.
    QToolBar* toolBar() const { return toolBar_; }
    // How the last transfer ended, in its colour (green done, red failed,
    // orange differences), shown until the next begins and said again in
    // the words of a language chosen meanwhile.
    enum class Result { Done, Failed, Differences };
    void showResult(const Wording& text, Result result = Result::Done);
    void clearResult();
    QString resultText() const;
    // A transfer under way: how far it is and what it does now, on the
    // result line, with 取消 beside it until the result is shown.
    void showProgress(int done, int total, const QString& text);
    // The sheet's words in the language now installed: labels, headings,
    // buttons, title. The values, the unsaved-changes mark and the rest stay.
    void retranslate();

signals:
    // "在主窗口显示": the user wants segment n shown in the form.
    void showInForm(int segment);
    // 取消 pressed while a transfer shows its progress.
    void cancelRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateTitle();
    void updateNotice();
    // A project-wide field shows the model's value, its mark and its message.
    void showHeader(Param param);
    void setUpEditing();
    void updateDirty();
    void copySelection();
    void pasteClipboard();
    void refuse(const QString& message);
    QString problemText(Place place) const;

    struct HeaderField {
        Param param;
        QLineEdit* edit;
        QLabel* label = nullptr;
    };
    std::vector<HeaderField> header_;
    SheetModel* model_ = nullptr;
    QTableView* table_ = nullptr;
    QLabel* problem_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    QLabel* result_ = nullptr;
    Wording shownResult_;  // the result on the line, to word again on a switch
    QProgressBar* progress_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QString filePath_;
    bool dirty_ = false;
    bool unsaved_ = false;  // unsaved whatever the history says
    QUndoStack* undoStack_ = nullptr;
    QAction* undo_ = nullptr;
    QAction* redo_ = nullptr;
    QAction* copy_ = nullptr;
    QAction* paste_ = nullptr;
    int typing_ = 1;  // a project-wide field's keystrokes merge until it is left
};

}  // namespace stepper::ui
