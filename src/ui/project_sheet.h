#pragma once
// The project sheet: one whole project on one page, the project-wide values
// above a table of its segments (a row a segment, a column a parameter, the
// form's own labels as headings), editable in place. Every value is checked
// through the limits table as it is typed; a bad one is marked, with its
// message as its tooltip. The sheet sends what it shows: a fraction where the
// controller stores whole units is bad, and an edited value is shown as it
// will be sent ("１２３" as 123). The direction is picked from a list. A verify
// marks the values the controller holds otherwise, with the controller's value
// as the tooltip, until that value is edited or the project read or written.
//
// Like a spreadsheet, the cells copy out as tab-separated text and a block of
// tab- or comma-separated values pastes in from the current cell on, each
// value checked as if typed. The user's edits can be undone: cell edits,
// pastes, added and removed segments and the project-wide fields, a step
// each. A project put in whole (opened, read, new) starts a fresh history;
// a value the controller acknowledged is put in without a step of its own.
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <vector>

#include "model/project.h"

class QAction;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class QUndoStack;
class QToolBar;

namespace stepper::ui {

class ProjectSheet : public QWidget {
    Q_OBJECT
public:
    explicit ProjectSheet(QWidget* parent = nullptr);
    ~ProjectSheet() override;

    void setProject(const Project& project);
    // The project as the sheet shows it; nothing while a value is bad.
    std::optional<Project> project() const;
    // The first bad value's message, empty when there is none.
    QString firstProblem() const;

    bool dirty() const { return dirty_; }
    void setDirty(bool dirty);
    QString filePath() const { return filePath_; }
    void setFilePath(const QString& path);

    // Marks each difference found by a verify; clears the marks without any.
    void markDifferences(const std::vector<Difference>& differences);
    // A value the controller acknowledged, for the project shown.
    void setValue(int segment, Param param, std::int64_t wire);
    // A segment count the controller acknowledged, for the project shown:
    // like setValue(), no step of the user's.
    void setAcknowledgedSegmentCount(int count);

    // The cells, for the tests: the header field of a parameter, and the
    // cell of segment n (1 to 15).
    QLineEdit* headerField(Param param) const;
    QTableWidgetItem* cell(int segment, Param param) const;
    QTableWidget* table() const { return table_; }
    int segmentCount() const;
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
    // What the line under the table says: the first bad value, or why a paste was refused.
    QString notice() const;
    // The bar the controller's actions go on, above the values.
    QToolBar* toolBar() const { return toolBar_; }
    // How the last transfer ended, in its colour (green done, red failed,
    // orange differences), shown until the next begins.
    enum class Result { Done, Failed, Differences };
    // While a transfer runs, in place of the result: where it is, a bar of
    // `done` of `total` (none yet: 0 of 0), and 取消, which asks
    // cancelRequested(). A result, or clearing it, takes them away.
    void showProgress(int done, int total, const QString& text);
    void showResult(const QString& text, Result result);
    void clearResult();
    QString resultText() const;
    // The sheet's words in the language now installed: labels, headings,
    // buttons, title. A direction shown in the old words is shown in the new
    // ones; the values, the unsaved-changes mark and the rest stay.
    void retranslate();

signals:
    // "在主窗口显示": the user wants segment n shown in the form.
    void showInForm(int segment);
    // 取消 beside the progress: the user wants the transfer stopped.
    void cancelRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateTitle();
    void hideProgress();
    void checkHeader(Param param);
    void checkCell(QTableWidgetItem* item);
    // After an edit: the cell shows its value as it will be sent ("１２３" is 123).
    void showAsSent(QTableWidgetItem* item);
    void edited();
    static void markBad(QWidget* field, const QString& message);

    // Undo: what the sheet shows, and the difference between two such.
    struct Texts {
        QStringList header;
        std::vector<QStringList> rows;
        bool operator==(const Texts& o) const { return header == o.header && rows == o.rows; }
    };
    struct TextChange {
        int row;     // a segment's row, or -1 for a project-wide field
        int column;  // the table's column, or the field's place in header_
        QString before, after;
    };
    struct Change {
        int rowsBefore = 0, rowsAfter = 0;
        std::vector<TextChange> texts;
        bool empty() const { return rowsBefore == rowsAfter && texts.empty(); }
    };
    class Step;
    void setUpEditing();
    Texts texts() const;
    static Change changeBetween(const Texts& from, const Texts& to);
    QString stepName(const Change& change) const;
    // Makes what the user changed since the last step a step of its own.
    void record(const QString& name = QString());
    // Shows one side of a step.
    void apply(const Change& change, bool after);
    // The values shown are the start of a new history.
    void forgetEdits();
    void updateDirty();
    void copySelection();
    void pasteClipboard();
    void refuse(const QString& message);

    struct HeaderField {
        Param param;
        QLineEdit* edit;
        QLabel* label = nullptr;
    };
    std::vector<HeaderField> header_;
    QTableWidget* table_ = nullptr;
    QLabel* problem_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    QLabel* result_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QString filePath_;
    QString comment_, savedBy_, savedAt_;
    bool dirty_ = false;
    bool putIn_ = false;  // values put in by the controller since the last save
    QUndoStack* undoStack_ = nullptr;
    QAction* undo_ = nullptr;
    QAction* redo_ = nullptr;
    QAction* copy_ = nullptr;
    QAction* paste_ = nullptr;
    Texts shown_;              // as of the last step
    int typing_ = 0;           // a project-wide field's keystrokes merge until it is left
    bool filling_ = false;  // while values are put in, not typed
    QString directionWords_[2];  // the words the directions are shown in
};

// The text a value shows in the sheet and the form: "1.8", "40000", "正向".
QString cellText(Param param, std::int64_t wire);

}  // namespace stepper::ui
