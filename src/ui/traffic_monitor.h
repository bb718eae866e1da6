#pragma once
// The traffic monitor: a window of its own listing every frame the session
// sends and every reception, one line each as trafficLine() writes it.
//
// It listens to the session only while it is shown: showing it connects to
// the session's frameSent and bytesReceived, hiding or closing it
// disconnects, so a closed monitor costs the session nothing. (Minimising
// is not hiding: a minimised monitor keeps listing.) It keeps the latest
// kMaxLines lines; older ones fall off the top. While paused, lines that
// come are dropped, and the count says how many.
#include <QByteArray>
#include <QMetaObject>
#include <QString>
#include <QWidget>

#include "protocol/frame.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace stepper {
class Session;
}

namespace stepper::ui {

class TrafficMonitor : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 10000;

    // A top-level window even with a parent; the parent owns it.
    explicit TrafficMonitor(Session& session, QWidget* parent = nullptr);

    // Shows the window and brings it to the front.
    void showMonitor();

    int lineCount() const;
    // The lines, one per line of text, without a final line break.
    QString text() const;
    // Lines dropped while paused since the last clear.
    int droppedCount() const { return dropped_; }

    bool paused() const { return paused_; }
    void setPaused(bool paused);
    void clear();

    // Writes the lines as UTF-8 text, each ending in a line break, replacing
    // `path` only once everything is written. On failure the file is left as
    // it was and `error` (when given) says why.
    bool saveTo(const QString& path, QString* error);

    // Adds one line at the bottom, or drops it while paused. The session's
    // traffic comes in this way.
    void appendLine(const QString& line);

    // True while connected to the session's traffic signals.
    bool listening() const { return static_cast<bool>(sentConnection_); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void listen();
    void stopListening();
    void onFrameSent(const CommandFrame& frame);
    void onBytesReceived(const QByteArray& bytes);
    void onSaveAsClicked();
    void retranslate();
    void showCount();

    Session& session_;
    QPlainTextEdit* view_ = nullptr;
    QLabel* countLabel_ = nullptr;
    QPushButton* pauseButton_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QMetaObject::Connection sentConnection_;
    QMetaObject::Connection receivedConnection_;
    QByteArray lastSent_;  // the frame a reception answers
    bool paused_ = false;
    int dropped_ = 0;
};

}  // namespace stepper::ui
