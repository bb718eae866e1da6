#pragma once
// The traffic monitor: a window of its own listing the desk's traffic
// history (session/traffic_log.h): every frame sent and every reply, one
// line each, with the time-outs, retries and stray bytes around them.
//
// The history is kept below the window, whether it is shown or not. Shown,
// the window lists what the history gained since it last looked, then
// follows it; hiding or closing it stops following, and what it had stays.
// (Minimising is not hiding: a minimised monitor keeps listing.) It keeps
// the latest kMaxLines lines; older ones fall off the top. While paused,
// lines that come are dropped, and the count says how many. A line whose
// bytes are too many for its hex column (a read-back) lists the first of
// them; its tooltip and the saved text have them all.
//
// It keeps what each listed line is, not only its text, so that when the
// language changes it lists the same lines again in the new words.
#include <QMetaObject>
#include <QString>
#include <QWidget>
#include <deque>

#include "session/traffic.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace stepper {
class TrafficLog;
}

namespace stepper::ui {

class TrafficMonitor : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 10000;

    // A top-level window even with a parent; the parent owns it.
    explicit TrafficMonitor(TrafficLog& log, QWidget* parent = nullptr);

    // Shows the window and brings it to the front.
    void showMonitor();

    int lineCount() const;
    // The lines, one per line of text, without a final line break, each
    // with all its bytes: what saveTo() writes.
    QString text() const;
    // The lines as listed.
    QString listedText() const;
    // The tooltip of line `index` (from 0): all its bytes when the list
    // shows only the first of them, else empty.
    QString lineToolTip(int index) const;
    // Lines dropped while paused since the last clear.
    int droppedCount() const { return dropped_; }

    bool paused() const { return paused_; }
    void setPaused(bool paused);
    void clear();

    // Writes the lines as UTF-8 text, each ending in a line break, replacing
    // `path` only once everything is written. On failure the file is left as
    // it was and `error` (when given) says why.
    bool saveTo(const QString& path, QString* error);

    // Adds one line at the bottom, or drops it while paused. A line given
    // as text is the same in every language.
    void appendLine(const QString& line);
    void appendLine(const TrafficLine& line);

    // True while following the history.
    bool listening() const { return static_cast<bool>(following_); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void listen();
    void stopListening();
    // A listed line: one of traffic, or a text of its own.
    struct Listed {
        TrafficLine line;
        bool plain = false;  // `text` is the line, in every language
        QString text;
        QString listedText() const;
        QString fullText() const;
    };
    void append(Listed listed);
    void onSaveAsClicked();
    void retranslate();
    // Lists every line again, in the language of the moment.
    void relist();
    void showCount();

    TrafficLog& log_;
    QPlainTextEdit* view_ = nullptr;
    QLabel* countLabel_ = nullptr;
    QPushButton* pauseButton_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QMetaObject::Connection following_;
    std::deque<Listed> listed_;  // one for each line of view_, in turn
    quint64 nextSerial_ = 0;  // the first line of the history not yet seen
    bool paused_ = false;
    bool placed_ = false;  // placed on its screen when first shown
    int dropped_ = 0;
};

}  // namespace stepper::ui
