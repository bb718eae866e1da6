// The window's own Song face: the files the build made register under their
// family, and the form's controls are drawn in it, in both weights, without
// any CJK font package; where the files are not, the form falls back to the
// system's Song faces.
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include "ui/form_layout.h"
#include "ui/own_font.h"

using stepper::ui::kOwnFontFamily;

class OwnFontTest : public QObject {
    Q_OBJECT
private slots:
    void emptyFoldersRegisterNothing();
    void formIsDrawnInTheOwnFace();
};

// Folders without the files are passed over, and with none there is nothing
// to register: the form keeps its other families.
void OwnFontTest::emptyFoldersRegisterNothing() {
    QTemporaryDir empty;
    QVERIFY(!stepper::ui::registerOwnFont({empty.path(), empty.filePath(QStringLiteral("missing"))}));
    QVERIFY(!QFontDatabase::families().contains(QString::fromLatin1(kOwnFontFamily)));
}

void OwnFontTest::formIsDrawnInTheOwnFace() {
    QTemporaryDir empty;
    // The first folder that has the files is the one used.
    QVERIFY(stepper::ui::registerOwnFont({empty.path(), QStringLiteral(STEPPER_FONT_DIR)}));
    QVERIFY(QFontDatabase::families().contains(QString::fromLatin1(kOwnFontFamily)));

    QWidget window;
    const stepper::ui::Form form = stepper::ui::buildForm(&window);
    // A regular label and a bold field, each in the face and weight it asks for.
    const QFontInfo regular(form.projectLabel->font());
    QCOMPARE(regular.family(), QString::fromLatin1(kOwnFontFamily));
    QVERIFY(!regular.bold());
    QVERIFY(form.portField->font().bold());
    const QFontInfo bold(form.portField->font());
    QCOMPARE(bold.family(), QString::fromLatin1(kOwnFontFamily));
    QVERIFY(bold.bold());
}

QTEST_MAIN(OwnFontTest)
#include "test_own_font.moc"
