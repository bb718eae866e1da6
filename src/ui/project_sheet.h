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
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

#include "model/project.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

namespace stepper::ui {

class ProjectSheet : public QWidget {
    Q_OBJECT
public:
    explicit ProjectSheet(QWidget* parent = nullptr);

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

    // The sheet's words in the language now installed: labels, headings,
    // buttons, title. A direction shown in the old words is shown in the new
    // ones; the values, the unsaved-changes mark and the rest stay.
    void retranslate();

signals:
    // "在主窗口显示": the user wants segment n shown in the form.
    void showInForm(int segment);

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateTitle();
    void checkHeader(Param param);
    void checkCell(QTableWidgetItem* item);
    // After an edit: the cell shows its value as it will be sent ("１２３" is 123).
    void showAsSent(QTableWidgetItem* item);
    void edited();
    static void markBad(QWidget* field, const QString& message);

    struct HeaderField {
        Param param;
        QLineEdit* edit;
        QLabel* label = nullptr;
    };
    std::vector<HeaderField> header_;
    QTableWidget* table_ = nullptr;
    QLabel* problem_ = nullptr;
    QString filePath_;
    QString comment_, savedBy_, savedAt_;
    bool dirty_ = false;
    bool filling_ = false;  // while values are put in, not typed
    QString directionWords_[2];  // the words the directions are shown in
};

// The text a value shows in the sheet and the form: "1.8", "40000", "正向".
QString cellText(Param param, std::int64_t wire);

}  // namespace stepper::ui
