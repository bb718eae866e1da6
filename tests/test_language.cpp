// The window's language: the rule that picks it, the English window and
// that its texts fit the form's fixed geometry, switching back to Chinese,
// and that the shipped English translation is complete and up to date.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include "model/commands.h"
#include "model/limits.h"
#include "model/project.h"
#include "frame_oracle.h"
#include "session/messages.h"
#include "session/traffic.h"
#include "session/traffic_log.h"
#include "session/transfer_text.h"
#include "ui/form_layout.h"
#include "ui/language.h"
#include "ui/main_window.h"
#include "ui/traffic_monitor.h"

using namespace stepper;
using namespace stepper::ui;

namespace {

// Room a button's frame and padding take from its text.
constexpr int kButtonMargin = 6;
// A group box's title starts a little in from its left edge.
constexpr int kTitleMargin = 12;

// Copies the bytes, so the result may outlive a frame that was only a temporary. It turns a frame
// into the form in which traffic is recorded.
QByteArray bytesOf(const CommandFrame& f) { return QByteArray(reinterpret_cast<const char*>(f.data()), int(f.size())); }

// Chinese characters and full-width punctuation.
bool hasChinese(const QString& text) {
    // Static, so the pattern is compiled on the first call only. One matching character is enough:
    // an English word that kept a full-width colon, U+FF1A, is still found by the last range.
    static const QRegularExpression chinese(QStringLiteral("[\\x{3000}-\\x{303F}\\x{4E00}-\\x{9FFF}\\x{FF00}-\\x{FFEF}]"));
    return text.contains(chinese);
}

// The form's container: the widget the top strip and both frames lie on.
QWidget* formOf(const MainWindow& window) { return window.form().parameterFrame->parentWidget(); }

// Every label, button and frame title of the form whose text does not fit:
// wider than the control, or, for a label, its glyphs higher than the label
// or running under a control that lies on top of it.
QStringList clippedTexts(QWidget* form) {
    // Works by font metrics and geometry, without drawing, so the window need not be shown. Each
    // problem gives one line of text, and an empty list means that everything fits.
    QStringList out;
    // The two numbers are widths, except with "high", where they are the height of the glyphs and
    // of the label. The word in brackets tells which check spoke.
    const auto describe = [](QWidget* w, const QString& text, int advance, int room, const QString& why) {
        return QStringLiteral("%1 \"%2\": %3 px of text in %4 px (%5)")
            .arg(w->objectName(), text)
            .arg(advance)
            .arg(room)
            .arg(why);
    };
    // findChildren goes down through all levels, so controls inside the frames are covered as
    // well. Hidden labels are measured too; being hidden matters only for a control that might
    // cover a text.
    for (QWidget* w : form->findChildren<QWidget*>()) {
        const QFontMetrics metrics(w->font());
        if (auto* label = qobject_cast<QLabel*>(w)) {
            const QString text = label->text();
            if (text.isEmpty()) continue;
            const int advance = metrics.horizontalAdvance(text);
            // The area inside the label's frame and margins, in the label's own coordinates, so a
            // label with a border has less room than its width.
            const QRect inside = label->contentsRect();
            if (advance > inside.width()) {
                out << describe(w, text, advance, inside.width(), QStringLiteral("wide"));
                // One report is enough for a label whose text is too wide, and the position worked
                // out below presumes that the text fits.
                continue;
            }
            // Where the text lies, in the container's coordinates.
            int left = inside.left();
            // With 60 px inside and a text of 40, centring moves the start by 10. Right alignment
            // starts at 59 + 1 - 40 = 20, the 1 being there because QRect::right() is the last
            // pixel inside and not the edge after it. Left-aligned text stays where it is.
            if (label->alignment() & Qt::AlignHCenter) left += (inside.width() - advance) / 2;
            else if (label->alignment() & Qt::AlignRight) left = inside.right() + 1 - advance;
            // Rows of pixels its glyphs take.
            int top = inside.top();
            // The same placing for the height, with the full line height of the font. The result
            // may be negative when the line is higher than the label, which is no problem as long
            // as the glyphs themselves fit.
            if (label->alignment() & Qt::AlignVCenter) top += (inside.height() - metrics.height()) / 2;
            else if (label->alignment() & Qt::AlignBottom) top = inside.bottom() + 1 - metrics.height();
            // tightBoundingRect measures from the baseline, with negative values above it, so it
            // has to be moved down to where the baseline lies. With top 2 and an ascent of 12 the
            // baseline is at 14, and glyphs reaching 9 px above it start at 5.
            const QRect ink = metrics.tightBoundingRect(text).translated(0, top + metrics.ascent());
            if (ink.top() < inside.top() || ink.bottom() > inside.bottom()) {
                out << describe(w, text, ink.height(), inside.height(), QStringLiteral("high"));
                continue;
            }
            // Brought into the parent's coordinates, because geometry() of the siblings is given
            // in those. It takes the width of the whole text but just the rows with ink, so a
            // control touching the blank part above or below the glyphs is not reported.
            const QRect textRect(label->mapToParent(QPoint(left, ink.top())), QSize(advance, ink.height()));
            // Controls after it among its siblings lie on top of it.
            const QObjectList siblings = label->parentWidget()->children();
            // Qt keeps children in stacking order, the last one topmost, so the search starts
            // after the label itself. Controls earlier in the list lie beneath the label and
            // cannot hide its text.
            for (qsizetype i = siblings.indexOf(label) + 1; i < siblings.size(); ++i) {
                // The list of children may hold objects that are no widgets, for which the cast
                // gives null.
                auto* above = qobject_cast<QWidget*>(siblings[i]);
                if (!above || above->isHidden()) continue;
                if (qobject_cast<QLabel*>(above) && !above->autoFillBackground()) continue;  // see-through
                if (above->geometry().intersects(textRect)) {
                    // The room runs from the start of the text to the left edge of the covering
                    // control; it is zero or negative when that control begins at or before the
                    // text. The loop goes on, so a text under two controls is reported twice.
                    const int room = above->x() - textRect.left();
                    out << describe(w, text, advance, room, QStringLiteral("before ") + above->objectName());
                }
            }
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            const QString text = button->text();
            const int advance = metrics.horizontalAdvance(text);
            // A button 60 px wide offers 54 px to its text, so a text of 54 passes and one of 55
            // is reported.
            if (!text.isEmpty() && advance > button->width() - kButtonMargin)
                out << describe(w, text, advance, button->width() - kButtonMargin, QStringLiteral("wide"));
        } else if (auto* frame = qobject_cast<QGroupBox*>(w)) {
            const QString text = frame->title();
            // Just the title is measured here; what lies inside the group box is reached by the
            // outer loop as widgets of its own.
            const int advance = metrics.horizontalAdvance(text);
            if (!text.isEmpty() && advance > frame->width() - kTitleMargin)
                out << describe(w, text, advance, frame->width() - kTitleMargin, QStringLiteral("wide"));
        }
    }
    return out;
}

// One message element of a translation file, as far as these tests need it. The context is
// repeated in every message, so that a problem can be named without looking anything up.
struct Message {
    QString context;
    QString source;
    QStringList translations;  // one, or the plural forms
    QString type;              // "unfinished", "vanished", "obsolete" or empty
};

// The messages of a .ts file.
QList<Message> readTs(const QString& path, QString* error) {
    // Reads the file as a stream in one pass. *error is written on failure only, so the caller
    // must pass an empty string and test it afterwards. After a syntax error the messages read up
    // to there are still returned.
    QList<Message> out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return out;
    }
    QXmlStreamReader xml(&file);
    QString context;
    Message m;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto name = xml.name();
            if (name == QLatin1String("name")) {
                // The name stands before the messages of its context, so it is kept and given to
                // each message until the next name replaces it.
                context = xml.readElementText();
            } else if (name == QLatin1String("message")) {
                // Starts from an empty message; otherwise a type or plural form of the one before
                // would remain in it.
                m = Message{context, {}, {}, {}};
            } else if (name == QLatin1String("source")) {
                m.source = xml.readElementText();
            } else if (name == QLatin1String("translation")) {
                // The attributes belong to the start tag the reader stands on, so they must be
                // fetched before the loop below moves on.
                m.type = xml.attributes().value(QLatin1String("type")).toString();
                // Either text or <numerusform> children.
                QString text;
                // Ends at the closing translation tag. The test of atEnd() stops it for a file
                // that breaks off in the middle, since an error also counts as the end.
                while (!(xml.isEndElement() && xml.name() == QLatin1String("translation")) && !xml.atEnd()) {
                    xml.readNext();
                    // In a plural message this also gathers the white space between the forms.
                    // That does no harm, as the text is used only when no form was found.
                    if (xml.isCharacters()) text += xml.text();
                    if (xml.isStartElement() && xml.name() == QLatin1String("numerusform"))
                        m.translations << xml.readElementText();
                }
                // An empty translation element yields one empty string here, which unfinished()
                // then reports.
                if (m.translations.isEmpty()) m.translations << text;
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("message")) {
            out << m;
        }
    }
    if (xml.hasError()) *error = xml.errorString();
    return out;
}

// Problems with the messages: not finished, or translated to nothing.
QStringList unfinished(const QList<Message>& messages) {
    // A message passes when it has no type and every form has text. Entries marked vanished or
    // obsolete are thus reported as well as unfinished ones.
    QStringList out;
    for (const Message& m : messages) {
        bool empty = m.translations.isEmpty();
        // One blank form spoils the whole message: with the singular translated and the plural
        // left empty, it counts as empty.
        for (const QString& t : m.translations) empty = empty || t.isEmpty();
        if (!m.type.isEmpty() || empty)
            out << QStringLiteral("%1: \"%2\" (%3)").arg(m.context, m.source, m.type.isEmpty() ? QStringLiteral("empty") : m.type);
    }
    return out;
}

}  // namespace

// The installed language and the stored choice belong to the whole process, not to a window. The
// tests therefore set the language they need, and cleanup() puts both back, so that no test
// depends on the one before it.
class TestLanguage : public QObject {
    Q_OBJECT
private:
    // A member, so that the folder exists as long as any test may read or write settings, and is
    // removed together with the test object.
    QTemporaryDir settingsDir_;

    // A failed check leaves this helper only, not the test that called it; the test is marked as
    // failed all the same. The second check shows that the language was really recorded and not
    // just accepted.
    void useLanguage(const QString& language) {
        QVERIFY(installLanguage(*QCoreApplication::instance(), language));
        QCOMPARE(installedLanguage(), language);
    }

private slots:
    void initTestCase() {
        QVERIFY(settingsDir_.isValid());
        // Has to come before the first QSettings object, as a changed path does not reach objects
        // that already exist. From here on the tests work in the temporary folder and leave the
        // user's own settings alone.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir_.path());
        setChosenLanguage(QString());
    }
    void cleanup() {
        // Qt Test calls this after every test function and every data row, also after a failed
        // one, so an aborted test does not pass its language on.
        setChosenLanguage(QString());
        installLanguage(*QCoreApplication::instance(), QString::fromLatin1(kChinese));
    }

    // ---- Which language ----------------------------------------------------------

    void localeRule_data() {
        // The rows pin the rule down to this: English for an English locale of whatever country,
        // Chinese for everything else. German gets Chinese too, and so do "C" and an empty name.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("language");
        const QString en = QString::fromLatin1(kEnglish);
        const QString zh = QString::fromLatin1(kChinese);
        QTest::newRow("en_US") << "en_US" << en;
        QTest::newRow("en_GB") << "en_GB" << en;
        QTest::newRow("en") << "en" << en;
        QTest::newRow("zh_CN") << "zh_CN" << zh;
        QTest::newRow("zh_TW") << "zh_TW" << zh;
        QTest::newRow("de_DE") << "de_DE" << zh;
        QTest::newRow("C") << "C" << zh;
        QTest::newRow("POSIX") << "POSIX" << zh;
        QTest::newRow("none") << "" << zh;
    }
    void localeRule() {
        QFETCH(QString, locale);
        QFETCH(QString, language);
        QCOMPARE(languageForLocale(locale), language);
    }

    void storedChoiceWins() {
        // Worked out and not written as a fixed language, because it depends on the locale of the
        // machine that runs the test.
        const QString fromLocale = languageForLocale(QLocale::system().name());
        QCOMPARE(chosenLanguage(), fromLocale);
        setChosenLanguage(QString::fromLatin1(kEnglish));
        QCOMPARE(chosenLanguage(), QString::fromLatin1(kEnglish));
        setChosenLanguage(QString::fromLatin1(kChinese));
        QCOMPARE(chosenLanguage(), QString::fromLatin1(kChinese));
        {
            // Reads the setting through an object of its own, which shows that the choice really
            // lies in the store under this key. The block ends the object before chosenLanguage()
            // is asked again.
            QSettings s(QString::fromLatin1(kSettingsOrganisation), QString::fromLatin1(kSettingsApplication));
            QCOMPARE(s.value(QString::fromLatin1(kLanguageKey)).toString(), QString::fromLatin1(kChinese));
            s.setValue(QString::fromLatin1(kLanguageKey), QStringLiteral("fr"));  // not one of ours: ignored
        }
        QCOMPARE(chosenLanguage(), fromLocale);
        setChosenLanguage(QString());  // removed: the locale decides again
        QCOMPARE(chosenLanguage(), fromLocale);
    }

    // ---- The English window ----------------------------------------------------------

    void englishWindow() {
        // The language is set before the window is built, so this covers the texts a new window
        // starts with. A change under an open window is tested by monitorFollowsTheLanguage.
        useLanguage(QString::fromLatin1(kEnglish));
        MainWindow window;
        const Form& f = window.form();
        QCOMPARE(f.openPortButton->text(), QStringLiteral("Open"));
        QCOMPARE(f.setStepAngleButton->text(), QStringLiteral("Set"));
        QCOMPARE(f.portLabel->text(), QStringLiteral("Port:"));
        QCOMPARE(f.runProjectButton->text(), QStringLiteral("Run project"));
        QCOMPARE(f.parameterFrame->title(), QStringLiteral("Stepper motor project parameters"));
        QCOMPARE(window.windowTitle(), QStringLiteral("LED-Digit Controller - RS-232 Setup"));
        QCOMPARE(window.portStatusText(), QStringLiteral("Port not open"));

        // No Chinese left on the form's labels, buttons and frames.
        for (QWidget* w : formOf(window)->findChildren<QWidget*>()) {
            // Stays empty for widgets of other kinds, and an empty text passes the check.
            QString text;
            if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
            else if (auto* b = qobject_cast<QPushButton*>(w)) text = b->text();
            else if (auto* g = qobject_cast<QGroupBox*>(w)) text = g->title();
            // The object name tells which control is meant, as the leftover text alone may occur
            // on several.
            QVERIFY2(!hasChinese(text), qPrintable(w->objectName() + QStringLiteral(": ") + text));
        }
    }

    // The English texts fit the form's fixed geometry. (The Chinese form tucks
    // the blank half of a full-width colon under the field beside it, as it
    // always has; the English texts keep clear of their neighbours.)
    void englishFits() {
        useLanguage(QString::fromLatin1(kEnglish));
        MainWindow window;
        // The hidden "port open" label shows once the port is open.
        window.form().portOpenLabel->show();
        // clippedTexts leaves hidden controls out when it looks for something covering a text, so
        // the label shown above now counts as a possible cover for its neighbours. Its own text
        // would have been measured either way.
        const QStringList clipped = clippedTexts(formOf(window));
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QLatin1Char('\n'))));
    }

    // The texts the session and the model make, as the window shows them.
    void englishMessages() {
        useLanguage(QString::fromLatin1(kEnglish));
        // The same frame serves for most of the checks below, so the various texts can be
        // compared: as a command, as an acknowledgement, as a reply and as a time-out.
        const CommandFrame distance = frameSetRunDistance(40000, 3);
        QCOMPARE(describeFrame(distance), QStringLiteral("Run distance = 40000 (segment 3)"));
        QCOMPARE(describeAcknowledged(distance), QStringLiteral("Set: Run distance = 40000 (segment 3)"));
        // One frame carries two values, so the text names both: the direction given as 1 reads as
        // reverse, and 300 is the start speed.
        QCOMPARE(describeFrame(frameSetStartFrequency(1, 300, 2)),
                 QStringLiteral("Direction = reverse, Start speed (frequency) = 300 (segment 2)"));
        // A command that starts something is acknowledged with "Done", one that stores a value
        // with "Set", as two lines further up.
        QCOMPARE(describeAcknowledged(frameRunProject()), QStringLiteral("Done: Run this project"));
        QCOMPARE(rangeMessage(Param::RunSpeedRpm), QStringLiteral("Run speed (RPM) is out of range; enter 1-32767!"));
        QCOMPARE(notANumberMessage(Param::DelayMs, QStringLiteral("x")), QStringLiteral("Step delay is not a valid number: x"));

        // Bytes received are judged against the command they answer, the last argument. An exact
        // echo of that command is its reply; the two bytes of the next check are not, and stay
        // unrecognised.
        QCOMPARE(trafficMeaning(Direction::Received, bytesOf(distance), bytesOf(distance)),
                 QStringLiteral("Reply: Run distance = 40000 (segment 3)"));
        QCOMPARE(trafficMeaning(Direction::Received, QByteArray::fromHex("1357"), bytesOf(distance)),
                 QStringLiteral("Unrecognised"));
        // The monitor's lines: a time-out, and a read-back with its count of segments.
        {
            CommandEnd silent;
            silent.frame = distance;
            silent.command = Command::SetRunDistance;
            silent.outcome = Outcome::NoReply;
            // The same moment serves for all the times endLines wants, as only the text of the
            // first line is compared.
            const QTime at(12, 0, 1, 234);
            QCOMPARE(endLines(silent, {at, at, at}).front().meaning.text(),
                     QStringLiteral("Timed out, no reply to: Run distance = 40000 (segment 3)"));
            CommandEnd read;
            read.frame = frameReadProject(3);
            read.command = Command::ReadProject;
            read.outcome = Outcome::ReadBack;
            Project one;
            one.number = 3;
            one.segments.resize(1);
            const ParameterBlock block = blockFromProject(one);
            // Puts four leading bytes in front of a block made by the model itself, so that the
            // segment count in the text has to come from the received data: the command in
            // read.frame only asks for project 3.
            read.received = QByteArray::fromHex("FFAAAE03") + QByteArray(reinterpret_cast<const char*>(block.data()), int(block.size()));
            QCOMPARE(endLines(read, {at, at, at}).front().meaning.text(), QStringLiteral("Read back: project 3, 1 segment (256 bytes)"));
            // Repeated with two segments because English needs two forms, "1 segment" and "2
            // segments". This shows that the plural forms of the translation are chosen by number.
            one.segments.resize(2);
            const ParameterBlock two = blockFromProject(one);
            read.received = QByteArray::fromHex("FFAAAE03") + QByteArray(reinterpret_cast<const char*>(two.data()), int(two.size()));
            QCOMPARE(endLines(read, {at, at, at}).front().meaning.text(), QStringLiteral("Read back: project 3, 2 segments (256 bytes)"));
        }

        CommandEnd end;
        end.frame = distance;
        end.command = Command::SetRunDistance;
        end.outcome = Outcome::NoReply;
        // The same outcome as in the monitor's line above, but in the words meant for the user,
        // who is told what to do and not which command it was.
        QCOMPARE(failureMessage(end),
                 QStringLiteral("No reply from the controller; the command was cancelled. Check the cable and try again!"));
        QCOMPARE(openFailedMessage(QStringLiteral("/dev/ttyUSB9"), LinkError::NotFound, QString()),
                 QStringLiteral("Port /dev/ttyUSB9 not found; check the device name and the cable"));

        TransferResult done;
        done.status = TransferResult::Status::Done;
        done.commandsSent = 3;
        // Compares the beginning only, as the summary goes on after the last comma. The retries
        // were not set, so the 0 also shows what a new result starts with.
        QVERIFY2(resultSummary(done).startsWith(QStringLiteral("Done (3 commands, 0 retries, ")),
                 qPrintable(resultSummary(done)));

        // Built in this order because the log takes the session and the monitor takes the log;
        // they are destroyed in reverse, so neither loses what it refers to.
        Session session;
        TrafficLog log(session);
        TrafficMonitor monitor(log);
        QCOMPARE(monitor.windowTitle(), QStringLiteral("Traffic Monitor"));
        monitor.appendLine(QStringLiteral("x"));
        // The search for the label comes first in the condition, so a monitor without one fails
        // the check and does not crash the test.
        QVERIFY(monitor.findChild<QLabel*>() && !hasChinese(monitor.findChild<QLabel*>()->text()));
    }

    // ---- Switching ---------------------------------------------------------------------

    void switchesBackToChinese() {
        // English goes in first, so that the Chinese texts below prove a real switch back and not
        // merely the state at the start.
        useLanguage(QString::fromLatin1(kEnglish));
        useLanguage(QString::fromLatin1(kChinese));
        MainWindow window;
        QCOMPARE(window.form().openPortButton->text(), QStringLiteral("确 定"));
        QCOMPARE(window.form().setStepAngleButton->text(), QStringLiteral("设 定"));
        QCOMPARE(describeFrame(frameRunProject()), QStringLiteral("启动本工程运行"));

        // Installed twice over: still one translator of ours.
        useLanguage(QString::fromLatin1(kEnglish));
        // Were a second translator added here, the switch below would take away one and leave the
        // other, and the last comparison would still find "Open".
        useLanguage(QString::fromLatin1(kEnglish));
        QCOMPARE(QCoreApplication::translate("Form", "确 定"), QStringLiteral("Open"));
        useLanguage(QString::fromLatin1(kChinese));
        // The Chinese texts are themselves the source texts in the code, so without the English
        // translator translate() hands back what it was given.
        QCOMPARE(QCoreApplication::translate("Form", "确 定"), QStringLiteral("确 定"));
    }

    // A monitor open while the language changes follows it.
    void monitorFollowsTheLanguage() {
        Session session;
        TrafficLog log(session);
        TrafficMonitor monitor(log);
        // Makes sure that the monitor starts in Chinese; otherwise the wait for the English title
        // could succeed without any change.
        QCOMPARE(monitor.windowTitle(), QStringLiteral("通信监视"));
        // The change reaches the windows as a posted event.
        useLanguage(QString::fromLatin1(kEnglish));
        // Runs the event loop until the title matches or the time is up. A plain comparison would
        // look before the posted event has been delivered.
        QTRY_COMPARE(monitor.windowTitle(), QStringLiteral("Traffic Monitor"));
        QCOMPARE(monitor.findChild<QPushButton*>(QStringLiteral("pauseButton"))->text(), QStringLiteral("Pause"));
        useLanguage(QString::fromLatin1(kChinese));
        QTRY_COMPARE(monitor.windowTitle(), QStringLiteral("通信监视"));
    }

    // Qt's own buttons speak the window's language when Qt's translations
    // are installed.
    void standardButtons() {
        const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        // Qt's own translations are a separate package, so a machine without them skips this test
        // and does not fail it.
        if (!QFile::exists(QDir(folder).filePath(QStringLiteral("qtbase_zh_CN.qm"))))
            QSKIP("Qt's Chinese translation (qt6-translations-l10n) is not installed");
        useLanguage(QString::fromLatin1(kChinese));
        // Asks just for some Chinese and not for a certain word, as the wording belongs to Qt. The
        // check after the switch expects the source text back, so Qt's Chinese translator must
        // have gone as well.
        QVERIFY(hasChinese(QCoreApplication::translate("QPlatformTheme", "&Yes")));
        useLanguage(QString::fromLatin1(kEnglish));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Yes"));
    }

    // ---- The translation file --------------------------------------------------------

    void everyMessageFinished() {
        QString error;
        const QList<Message> messages = readTs(QStringLiteral(STEPPER_TS_FILE), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // A list with next to nothing in it would have no problems either, so the number shows
        // that the file was really read.
        QVERIFY(messages.size() > 200);
        const QStringList problems = unfinished(messages);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        // Every context the program translates in has English.
        QSet<QString> contexts;
        for (const Message& m : messages) contexts.insert(m.context);
        // A context missing altogether leaves no unfinished message behind and would go unnoticed
        // above, so the main ones are asked for by name.
        for (const char* c : {"Form", "Limits", "Commands", "stepper::ui::MainWindow", "stepper::ui::TrafficMonitor"})
            QVERIFY2(contexts.contains(QString::fromLatin1(c)), c);
    }

    // lupdate run over the sources now finds nothing the shipped file lacks:
    // every text added or changed since has been translated.
    void translationUpToDate() {
        // The path comes from the environment, so the test can also run where lupdate is not
        // installed; it is then skipped.
        const QString lupdate = qEnvironmentVariable("STEPPER_LUPDATE");
        if (lupdate.isEmpty() || !QFile::exists(lupdate)) QSKIP("STEPPER_LUPDATE does not name lupdate");
        // The sources and include folders the build gives lupdate.
        const QString list = QStringLiteral(STEPPER_LUPDATE_LIST);
        QVERIFY2(QFile::exists(list), qPrintable(list));

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // lupdate writes its result into the file it is given, so it works on a copy and the
        // shipped translation stays as it is.
        const QString copy = dir.filePath(QStringLiteral("stepper_en.ts"));
        QVERIFY(QFile::copy(QStringLiteral(STEPPER_TS_FILE), copy));
        // QFile::copy takes the permissions over too, so the copy of a read-only source could not
        // be written without this.
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
        QProcess run;
        // Puts errors and normal output into one stream, so that readAll() below shows whatever
        // lupdate had to say.
        run.setProcessChannelMode(QProcess::MergedChannels);
        // A text new in the sources enters the copy marked as unfinished. With -no-obsolete a text
        // the sources have dropped disappears from it. The two checks at the end rely on these two
        // effects.
        run.start(lupdate, QStringList{QStringLiteral("-silent"), QStringLiteral("-source-language"), QStringLiteral("zh_CN"),
                                       QStringLiteral("-locations"), QStringLiteral("none"), QStringLiteral("-no-obsolete"),
                                       QLatin1Char('@') + list, QStringLiteral("-ts"), copy});
        // Gives lupdate two minutes, so a run that hangs fails the test in the end and does not
        // block it.
        QVERIFY(run.waitForFinished(120000));
        QVERIFY2(run.exitCode() == 0, run.readAll().constData());

        QString error;
        const QList<Message> updated = readTs(copy, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // A reworded text shows up here as well, since for lupdate the new wording is a new
        // message without a finished translation.
        const QStringList problems = unfinished(updated);
        QVERIFY2(problems.isEmpty(),
                 qPrintable(QStringLiteral("texts without English (build the update_translations target and "
                                           "translate them in translations/stepper_en.ts):\n") +
                            problems.join(QLatin1Char('\n'))));
        const QList<Message> shipped = readTs(QStringLiteral(STEPPER_TS_FILE), &error);
        // If the shipped file had 300 messages and the sources had lost one, the updated copy
        // would have 299 and the test would fail. Additions are caught before, so a difference
        // here points to leftovers.
        QCOMPARE(updated.size(), shipped.size());  // nothing left that the sources no longer have
    }
};

// Widgets and font metrics need a full QApplication, which this main provides.
QTEST_MAIN(TestLanguage)
#include "test_language.moc"
