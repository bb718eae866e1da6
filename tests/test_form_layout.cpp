// The main window's layout and start-up looks, checked control by control
// against the designed layout (twips, 0xBBGGRR colours), plus the keyboard
// focus order and the colour helpers.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <set>

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

#include "ui/form_layout.h"
#include "ui/language.h"

using stepper::ui::Form;

namespace {

// Both markers are negative, so they cannot collide with a colour, and controls() tells real
// colours apart with a plain back >= 0 test.
constexpr std::int64_t kToolkit = -1;  // the toolkit's default back colour
constexpr std::int64_t kNoColour = -2;  // no back colour of its own (lines)
// Point size for the rows that carry no size of their own from the design. The value is still
// checked, because controls() compares the real font size with it.
constexpr double kWindowFontPt = 9.0;   // "default font" rows

// Bits that combine in Expected::flags, as in Bold | Red for the note labels. A clear bit is
// checked too: without Disabled the control must be enabled, and without Red its text must not be
// pure red.
enum : unsigned { Disabled = 1, Hidden = 2, Red = 4, Bold = 8 };

// One row of the table and everything controls() compares for one control. The position is
// relative to the container, because it is checked against QWidget::geometry(), so a row inside
// Frame3 counts from that frame's corner and not from the window's.
struct Expected {
    // Must be unique. It labels the data row in the test output, is looked up through
    // byFormName(), and noOtherControls() fails when two rows share it.
    const char* name;
    // Fetches the control from the Form built for the current test. A function is stored instead
    // of a widget because the table is constant while the widgets are rebuilt for each data row.
    QWidget* (*member)(const Form&);
    const char* className;
    const char* container;  // object name of the parent
    // UTF-8, decoded with fromUtf8() before the comparison. For a group box this is the title and
    // for the combo box the current text, as textOf() reads them.
    const char* text;
    // A height of 0 marks a line, which is expected to be one pixel high.
    int x, y, w, h;  // twips
    // A 0xBBGGRR value, or one of the two negative markers above.
    std::int64_t back;
    // Not compared for the lines, which is why their rows can hold 0.
    double points;
    unsigned flags;
};

// Expands to the first two initialisers of an Expected row: the form name and a lambda that
// captures nothing, so it converts to the plain function pointer. The lambda's QWidget* return
// type lets members of different widget classes share one column.
#define CTL(member, formName) formName, [](const Form& f) -> QWidget* { return f.member; }

// Transcribed from the window's design tables. Sizes are written out even
// where the common looks give them.
const Expected kControls[] = {
    // Top strip.
    {CTL(topRule, "Line5"), "QFrame", "Monitorfrm", "", 0, 0, 13560, 0, kNoColour, 0, 0},
    {CTL(portOpenLabel, "Label23"), "QLabel", "Monitorfrm", "串口开启！", 240, 120, 2895, 255, kToolkit, kWindowFontPt, Hidden},
    {CTL(portLabel, "Label10"), "QLabel", "Monitorfrm", "串口号：", 240, 600, 855, 255, 0xFFC0C0, 10.5, 0},
    {CTL(portField, "Text2"), "QLineEdit", "Monitorfrm", "4", 1080, 480, 735, 495, 0xFFFF00, 14.25, Bold},
    {CTL(openPortButton, "Command1"), "QPushButton", "Monitorfrm", "确 定", 1920, 480, 1215, 495, 0x00FF00, 10.5, 0},
    {CTL(projectFrame, "Frame4"), "QGroupBox", "Monitorfrm", "工程读取与设定（最大15个工程，每个工程15段）", 4320, 120, 9375, 1095, 0xFFC0C0, 10.5, 0},
    // Inside Frame4.
    {CTL(projectLabel, "Label16"), "QLabel", "Frame4", "工程号：", 480, 480, 855, 255, 0xFFC0C0, 10.5, 0},
    {CTL(projectField, "Text9"), "QLineEdit", "Frame4", "1", 1200, 360, 735, 495, kToolkit, 21.75, 0},
    {CTL(readProjectButton, "Command25"), "QPushButton", "Frame4", "读 取 工 程 参 数", 2040, 360, 1935, 615, 0xFFFFC0, 10.5, Disabled},
    {CTL(segmentCountLabel, "Label17"), "QLabel", "Frame4", "工程段数（步数）：", 4080, 480, 1935, 255, 0xFFC0C0, 10.5, 0},
    {CTL(segmentCountField, "Text10"), "QLineEdit", "Frame4", "0", 5880, 360, 735, 495, kToolkit, 21.75, 0},
    {CTL(setProjectButton, "Command24"), "QPushButton", "Frame4", "设定工程号与步数", 6840, 360, 2295, 615, 0xFFFFC0, 10.5, Disabled},
    // The parameter frame and its rules.
    {CTL(parameterFrame, "Frame3"), "QGroupBox", "Monitorfrm", "步进电机工程参数设定", 120, 1320, 13575, 6255, 0xFFC0C0, 10.5, 0},
    {CTL(segmentRowRule, "Line1"), "QFrame", "Frame3", "", 0, 1080, 13560, 0, kNoColour, 0, 0},
    {CTL(motorRowRule, "Line2"), "QFrame", "Frame3", "", 0, 1920, 13560, 0, kNoColour, 0, 0},
    {CTL(distanceRowRule, "Line3"), "QFrame", "Frame3", "", 0, 2760, 13560, 0, kNoColour, 0, 0},
    {CTL(speedRowRule, "Line4"), "QFrame", "Frame3", "", 0, 3600, 13560, 0, kNoColour, 0, 0},
    {CTL(outputRowRule, "Line6"), "QFrame", "Frame3", "", 0, 4440, 13560, 0, kNoColour, 0, 0},
    {CTL(loopsRowRule, "Line7"), "QFrame", "Frame3", "", 0, 5280, 13560, 0, kNoColour, 0, 0},
    // Segment row.
    {CTL(segmentLabel, "Label2"), "QLabel", "Frame3", "当前设定段号：", 480, 600, 1575, 255, 0xFFC0C0, 10.5, 0},
    {CTL(segmentField, "Text4"), "QLineEdit", "Frame3", "0", 1920, 480, 1215, 375, 0xFFFF00, 10.5, Bold | Red},
    {CTL(previousSegmentButton, "Command2"), "QPushButton", "Frame3", "上一段", 3360, 360, 855, 615, 0xFFFFC0, 10.5, 0},
    {CTL(nextSegmentButton, "Command3"), "QPushButton", "Frame3", "下一段", 4320, 360, 855, 615, 0xFFFFC0, 10.5, 0},
    {CTL(headerNoteLabel, "Label26"), "QLabel", "Frame3", "工程基本参数，只需设定一次", 0, 1080, 3135, 255, kToolkit, 9, Bold | Red},
    // Motor row.
    {CTL(stepAngleLabel, "Label1"), "QLabel", "Frame3", "电机步进角：", 600, 1440, 1335, 375, 0xFFC0C0, 10.5, 0},
    {CTL(stepAngleField, "Text1"), "QLineEdit", "Frame3", "0", 1920, 1320, 1215, 375, 0xFFFF00, 10.5, Bold},
    {CTL(degreeLabel, "Label24"), "QLabel", "Frame3", "度", 3240, 1440, 255, 375, 0xFFC0C0, 10.5, 0},
    {CTL(microstepsLabel, "Label7"), "QLabel", "Frame3", "驱动对应细分数：", 4080, 1440, 1815, 375, 0xFFC0C0, 10.5, 0},
    {CTL(microstepsField, "Text3"), "QLineEdit", "Frame3", "0", 5880, 1320, 1335, 375, 0xFFFF00, 10.5, Bold},
    {CTL(setStepAngleButton, "Command4"), "QPushButton", "Frame3", "设 定", 7560, 1200, 855, 615, 0xFFFFC0, 10.5, 0},
    {CTL(distancePerRevLabel, "Label3"), "QLabel", "Frame3", "单圈距离设定：", 9120, 1440, 1575, 375, 0xFFC0C0, 10.5, 0},
    {CTL(distancePerRevField, "Text5"), "QLineEdit", "Frame3", "0", 10560, 1320, 1335, 375, 0xFFFF00, 10.5, Bold},
    {CTL(setDistancePerRevButton, "Command5"), "QPushButton", "Frame3", "设 定", 12120, 1200, 855, 615, 0xFFFFC0, 10.5, 0},
    // Distance row.
    {CTL(runDistanceLabel, "Label5"), "QLabel", "Frame3", "运行距离设定：", 360, 2280, 1575, 375, 0xFFC0C0, 10.5, 0},
    {CTL(runDistanceField, "Text7"), "QLineEdit", "Frame3", "0", 1800, 2160, 1335, 375, 0xFFFF00, 10.5, Bold},
    {CTL(setRunDistanceButton, "Command6"), "QPushButton", "Frame3", "设 定", 3360, 2040, 855, 615, 0xFFFFC0, 10.5, 0},
    {CTL(directionLabel, "Label4"), "QLabel", "Frame3", "运行方向选择：", 5520, 2280, 1575, 375, 0xFFC0C0, 10.5, 0},
    {CTL(directionList, "Combo3"), "QComboBox", "Frame3", "正向", 6960, 2160, 855, 330, 0xFFFF00, 10.5, Bold},
    {CTL(startFrequencyLabel, "Label6"), "QLabel", "Frame3", "电机启动速度（频率）：", 8280, 2280, 2415, 255, 0xFFC0C0, 10.5, 0},
    {CTL(startFrequencyField, "Text6"), "QLineEdit", "Frame3", "0", 10560, 2160, 1335, 375, 0xFFFF00, 10.5, Bold},
    {CTL(setStartFrequencyButton, "Command7"), "QPushButton", "Frame3", "设 定", 12120, 2040, 855, 615, 0xFFFFC0, 10.5, 0},
    // Speed row.
    {CTL(accelLabel, "Label8"), "QLabel", "Frame3", "加减速（频率）：", 240, 3120, 1695, 375, 0xFFC0C0, 10.5, 0},
    {CTL(accelField, "Text11"), "QLineEdit", "Frame3", "0", 1800, 3000, 1335, 375, 0xFFFF00, 10.5, Bold},
    {CTL(speedLabel, "Label9"), "QLabel", "Frame3", "电机运行速度（RPM）：", 3600, 3120, 2295, 255, 0xFFC0C0, 10.5, 0},
    {CTL(speedField, "Text8"), "QLineEdit", "Frame3", "0", 5880, 3000, 1335, 375, 0xFFFF00, 10.5, Bold},
    {CTL(setAccelAndSpeedButton, "Command8"), "QPushButton", "Frame3", "设 定", 7560, 2880, 855, 615, 0xFFFFC0, 10.5, 0},
    {CTL(stopPortLabel, "Label15"), "QLabel", "Frame3", "停止口设定：", 9360, 3120, 1335, 255, 0xFFC0C0, 10.5, 0},
    {CTL(stopPortField, "Text15"), "QLineEdit", "Frame3", "0", 10560, 3000, 1335, 375, 0xFFFF00, 10.5, Bold},
    {CTL(setStopPortButton, "Command12"), "QPushButton", "Frame3", "设 定", 12120, 2880, 855, 615, 0xFFFFC0, 10.5, 0},
    {CTL(outputNoteLabel, "Label28"), "QLabel", "Frame3", "输出设定值：1-12", 0, 3600, 1815, 255, kToolkit, 9, Bold | Red},
    // Output row.
    {CTL(outputLabel, "Label11"), "QLabel", "Frame3", "输出设定：", 600, 3960, 1095, 255, 0xFFC0C0, 10.5, 0},
    {CTL(outputField, "Text12"), "QLineEdit", "Frame3", "0", 1800, 3840, 1335, 375, 0xFFFF00, 10.5, Bold},
    {CTL(setOutputButton, "Command9"), "QPushButton", "Frame3", "设 定", 3360, 3720, 855, 615, 0xFFFFC0, 10.5, 0},
    {CTL(delayLabel, "Label12"), "QLabel", "Frame3", "本步延时设定：", 4320, 3960, 1575, 255, 0xFFC0C0, 10.5, 0},
    {CTL(delayField, "Text13"), "QLineEdit", "Frame3", "0", 5880, 3840, 1335, 375, 0xFFFF00, 10.5, Bold},
    {CTL(delayUnitLabel, "Label13"), "QLabel", "Frame3", "ms", 7230, 3960, 330, 255, 0xFFC0C0, 10.5, 0},
    {CTL(setDelayButton, "Command10"), "QPushButton", "Frame3", "设 定", 7560, 3720, 855, 615, 0xFFFFC0, 10.5, 0},
    {CTL(startPortLabel, "Label14"), "QLabel", "Frame3", "启动口设定：", 9360, 3960, 1335, 255, 0xFFC0C0, 10.5, 0},
    {CTL(startPortField, "Text14"), "QLineEdit", "Frame3", "0", 10560, 3840, 1335, 375, 0xFFFF00, 10.5, Bold},
    {CTL(setStartPortButton, "Command11"), "QPushButton", "Frame3", "设 定", 12120, 3720, 855, 615, 0xFFFFC0, 10.5, 0},
    {CTL(loopNoteLabel, "Label27"), "QLabel", "Frame3", "工程基本参数，只需设定一次", 0, 4440, 3015, 255, kToolkit, 9, Bold | Red},
    // Loops row.
    {CTL(segmentLoopsLabel, "Label18"), "QLabel", "Frame3", "段循环次数：", 480, 4800, 1335, 255, 0xFFC0C0, 10.5, 0},
    {CTL(segmentLoopsField, "Text16"), "QLineEdit", "Frame3", "0", 1800, 4680, 1335, 375, 0xFFFF00, 10.5, Bold},
    {CTL(firstSegmentLabel, "Label20"), "QLabel", "Frame3", "起始段：", 3240, 4800, 855, 255, 0xFFC0C0, 10.5, 0},
    {CTL(firstSegmentField, "Text18"), "QLineEdit", "Frame3", "0", 3960, 4680, 1335, 375, 0xFFFF00, 10.5, Bold},
    {CTL(lastSegmentLabel, "Label21"), "QLabel", "Frame3", "结束段：", 5400, 4800, 855, 255, 0xFFC0C0, 10.5, 0},
    {CTL(lastSegmentField, "Text19"), "QLineEdit", "Frame3", "0", 6120, 4680, 1335, 375, 0xFFFF00, 10.5, Bold},
    {CTL(setSegmentLoopButton, "Command13"), "QPushButton", "Frame3", "设 定", 7560, 4560, 855, 615, 0xFFFFC0, 10.5, 0},
    {CTL(projectLoopsLabel, "Label19"), "QLabel", "Frame3", "工程循环次数：", 9120, 4800, 1575, 255, 0xFFC0C0, 10.5, 0},
    {CTL(projectLoopsField, "Text17"), "QLineEdit", "Frame3", "0", 10560, 4680, 1335, 375, 0xFFFF00, 10.5, Bold},
    {CTL(setProjectLoopsButton, "Command14"), "QPushButton", "Frame3", "设 定", 12120, 4560, 855, 615, 0xFFFFC0, 10.5, 0},
    // Save row.
    {CTL(noteLabel, "Label22"), "QLabel", "Frame3", "说明：本上位机代码开源。编写上位机软件需要仔细参考我方提供的串口通信协议进行。", 120, 5520, 11175, 495, kToolkit, 14.25, 0},
    {CTL(saveProjectButton, "Command15"), "QPushButton", "Frame3", "工程参数保存命令", 11520, 5400, 1935, 735, 0xC0FFC0, 10.5, 0},
    // Bottom strip.
    {CTL(clearAllButton, "Command19"), "QPushButton", "Monitorfrm", "所有参数清零", 3960, 7800, 2055, 615, 0xFF80FF, kWindowFontPt, 0},
    {CTL(clearProjectButton, "Command18"), "QPushButton", "Monitorfrm", "本工程参数清零", 6480, 7800, 2055, 615, 0xFF80FF, kWindowFontPt, 0},
    {CTL(stopProjectButton, "Command17"), "QPushButton", "Monitorfrm", "停止本工程运行", 9120, 7800, 1935, 615, 0x0000FF, 10.5, Disabled},
    {CTL(runProjectButton, "Command16"), "QPushButton", "Monitorfrm", "启动本工程运行", 11640, 7800, 1935, 615, 0x00FF00, 10.5, 0},
};

#undef CTL

// The kinds of control that take the keyboard focus.
bool takesFocus(const char* className) {
    // Compares the contents of the strings, since equal class names from different places need not
    // share an address. controls() holds the real focus policy against this answer, so group
    // boxes, labels and lines must refuse Tab focus.
    return qstrcmp(className, "QLineEdit") == 0 || qstrcmp(className, "QComboBox") == 0 ||
           qstrcmp(className, "QPushButton") == 0;
}

// Twips to pixels at 96 dots per inch: 1440 twips make an inch, so 15 make a pixel. 13560 becomes
// 904. Integer division drops any remainder, so a table value that is not a multiple of 15 is
// rounded towards zero.
int px(int twips) { return twips / 15; }

// Reads the visible words through whichever accessor the widget class has. A line is a plain
// QFrame and matches none of the casts, so it yields a null string, which compares equal to the
// empty text in its table row.
QString textOf(const QWidget* w) {
    if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
    if (auto* c = qobject_cast<const QComboBox*>(w)) return c->currentText();
    if (auto* b = qobject_cast<const QPushButton*>(w)) return b->text();
    if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
    return QString();
}

// A line edit draws its text with the Text role, the partner of Base, so reading WindowText there
// would miss a red entry field.
QColor textColour(const QWidget* w) {
    if (qobject_cast<const QLineEdit*>(w)) return w->palette().color(QPalette::Text);
    return w->palette().color(QPalette::WindowText);
}

// The control a focus widget stands for (the combo box's editor counts as
// the combo box).
QWidget* controlOf(QWidget* w) {
    // A null widget, or one without a parent, comes back unchanged, because qobject_cast on a null
    // pointer gives null.
    if (w && qobject_cast<QComboBox*>(w->parentWidget())) return w->parentWidget();
    return w;
}

// Each control's name on the old form, which this test compares against.
QString formNameOf(const QWidget* w) { return w->property(stepper::ui::kFormNameProperty).toString(); }

// Tells the form's controls from other widgets in the tree, such as the inner parts of the combo
// box. A widget without the property gives an empty name and does not match, and neither does the
// window's own name, Monitorfrm. The expression is anchored at both ends and built once.
bool isControlName(const QString& name) {
    static const QRegularExpression re(QStringLiteral("^(Text|Command|Label|Combo|Frame|Line)\\d+$"));
    return re.match(name).hasMatch();
}

// Whether a control painted in `bgr` shows that colour at a pixel that reads
// `seen`. The style lightens and softens the colour of its buttons but keeps
// the hue, so a chromatic colour is recognised by its hue (and by not having
// turned grey), a grey one by its value.
bool shows(const QColor& seen, std::uint32_t bgr) {
    const QColor want = stepper::ui::fromBgr(bgr);
    // A grey has no hue (Qt reports -1), so here the three channels are compared directly, each
    // within 8 steps.
    if (want.hsvSaturation() == 0)
        return std::abs(seen.red() - want.red()) <= 8 && std::abs(seen.green() - want.green()) <= 8 &&
               std::abs(seen.blue() - want.blue()) <= 8;
    // Needed before the hue test: a grey pixel has hue -1, which lies one step from red's hue 0
    // and would otherwise pass as red.
    if (seen.hsvSaturation() < 16) return false;
    // Hue is a circle, so the shorter way round counts. For a wanted red at 0 and a seen hue of
    // 355, turn is 355 and the smaller of 355 and 5 is 5, which is within 12.
    const int turn = std::abs(seen.hsvHue() - want.hsvHue()) % 360;
    return std::min(turn, 360 - turn) <= 12;
}

}  // namespace

// Qt Test runs the private slots as tests in the order they are declared, and pairs a slot with
// the one of the same name plus _data. It calls init() and cleanup() around every data row, so no
// test sees changes another made to the window. The _data slots run before init(), so window_ is
// null there and they must not touch the form.
class FormLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // The window is created but not shown. Most checks work on it in that state, and
        // tabSkipsDisabledControls() shows it itself.
        window_ = new QWidget;
        form_ = stepper::ui::buildForm(window_);
    }
    void cleanup() {
        // Deletes the child widgets as well, including those a test created with window_ as
        // parent. The pointers in form_ dangle from here until the next init().
        delete window_;
        window_ = nullptr;
    }

    void bgrColours_data();
    void bgrColours();
    void backColourShowsForEveryKind_data();
    void backColourShowsForEveryKind();

    void window();
    void controls_data();
    void controls();
    void noOtherControls();
    void startUpContents();
    void focusChainReadsRowByRow();
    void tabSkipsDisabledControls();
    void wordsClearTheButtons();
    void coloursReachTheScreen_data();
    void coloursReachTheScreen();

private:
    // Owned by the test: set in init(), deleted and nulled in cleanup().
    QWidget* window_ = nullptr;

    // Finds a widget by its form name anywhere below the window, or returns null. findChildren()
    // does not include the window itself, hence the separate check at the end. With duplicate
    // names the first one found wins, which is why controls() also compares the result with the
    // Form member.
    QWidget* byFormName(const char* name) const {
        for (QWidget* w : window_->findChildren<QWidget*>())
            if (formNameOf(w) == QLatin1String(name)) return w;
        return formNameOf(window_) == QLatin1String(name) ? window_ : nullptr;
    }
    // Holds pointers into window_'s tree and owns none of them, so it is valid just between init()
    // and cleanup().
    Form form_;
};

void FormLayoutTest::bgrColours_data() {
    QTest::addColumn<uint>("bgr");
    QTest::addColumn<QColor>("rgb");
    // The low byte is red, so 0x0000FF is pure red and not blue.
    QTest::newRow("red") << 0x0000FFu << QColor(255, 0, 0);
    // Reads the same with its bytes reversed, so this row cannot notice red and blue being
    // swapped. The red, cyan and three-byte rows can.
    QTest::newRow("green") << 0x00FF00u << QColor(0, 255, 0);
    QTest::newRow("cyan text box") << 0xFFFF00u << QColor(0, 255, 255);
    QTest::newRow("window lilac") << 0xFFC0C0u << QColor(0xC0, 0xC0, 0xFF);
    QTest::newRow("pale green") << 0xC0FFC0u << QColor(0xC0, 0xFF, 0xC0);
    // With all three bytes different, any mix-up of channels shows: 0x12 is blue, 0x34 green and
    // 0x56 red.
    QTest::newRow("three distinct bytes") << 0x123456u << QColor(0x56, 0x34, 0x12);
}

// Checks both directions from one row, so the two helpers must be exact inverses for these values.
void FormLayoutTest::bgrColours() {
    QFETCH(uint, bgr);
    QFETCH(QColor, rgb);
    QCOMPARE(stepper::ui::fromBgr(bgr), rgb);
    QCOMPARE(stepper::ui::toBgr(rgb), std::uint32_t(bgr));
}

// The role is the palette entry that the given kind of widget paints its background from. It is
// stored as an int so that it fits a plain data column.
void FormLayoutTest::backColourShowsForEveryKind_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("fills");
    QTest::newRow("button") << "QPushButton" << int(QPalette::Button) << false;
    QTest::newRow("text box") << "QLineEdit" << int(QPalette::Base) << false;
    QTest::newRow("combo box") << "QComboBox" << int(QPalette::Base) << false;
    // Labels and group boxes do not paint a background of their own, so the palette colour appears
    // only with autoFillBackground switched on. Buttons and entry fields paint theirs in any case.
    QTest::newRow("label") << "QLabel" << int(QPalette::Window) << true;
    QTest::newRow("frame") << "QGroupBox" << int(QPalette::Window) << true;
}

void FormLayoutTest::backColourShowsForEveryKind() {
    QFETCH(QString, kind);
    QFETCH(int, role);
    QFETCH(bool, fills);
    QWidget* w = nullptr;
    if (kind == "QPushButton") w = new QPushButton(window_);
    else if (kind == "QLineEdit") w = new QLineEdit(window_);
    else if (kind == "QComboBox") w = new QComboBox(window_);
    else if (kind == "QLabel") w = new QLabel(window_);
    else w = new QGroupBox(window_);

    // Sets one colour first so that the second call below has something to replace, which shows
    // that no trace of the earlier colour stays behind.
    stepper::ui::setBackColour(w, 0x0000FF);
    QCOMPARE(stepper::ui::backColour(w), std::uint32_t(0x0000FF));
    // The colour must also be readable as a property of the widget, in the same 0xBBGGRR order.
    QCOMPARE(w->property("backColour").value<uint>(), 0x0000FFu);
    // A later change replaces the colour, also while disabled.
    w->setEnabled(false);
    stepper::ui::setBackColour(w, 0xC0C0FF);
    QCOMPARE(stepper::ui::backColour(w), std::uint32_t(0xC0C0FF));
    // Qt picks the palette group from the widget's state, so a colour set for Active alone would
    // vanish on a disabled control such as the stop button. 0xC0C0FF has red in its low byte,
    // hence the expected (0xFF, 0xC0, 0xC0).
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        QCOMPARE(w->palette().color(group, QPalette::ColorRole(role)), QColor(0xFF, 0xC0, 0xC0));
    if (fills) QVERIFY(w->autoFillBackground());
}

void FormLayoutTest::window() {
    QCOMPARE(window_->windowTitle(), QStringLiteral("数码管控制器-RS232设定软件"));
    QCOMPARE(window_->size(), QSize(929, 575));
    // Minimum and maximum equal to the size make the window impossible to resize, which the fixed
    // pixel positions of the controls rely on.
    QCOMPARE(window_->minimumSize(), QSize(929, 575));
    QCOMPARE(window_->maximumSize(), QSize(929, 575));
    QCOMPARE(stepper::ui::backColour(window_), std::uint32_t(0xFFC0C0));
    QVERIFY(window_->autoFillBackground());

    // A title bar with a close button and neither minimise nor maximise.
    const Qt::WindowFlags flags = window_->windowFlags();
    QVERIFY(flags & Qt::WindowTitleHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
}

// Passes the row's index and not the row itself, because a data column needs a type known to Qt's
// meta-type system and int already is one. The form name becomes the row's label, so a failure
// names the control.
void FormLayoutTest::controls_data() {
    QTest::addColumn<int>("row");
    for (int i = 0; i < int(std::size(kControls)); ++i) QTest::newRow(kControls[i].name) << i;
}

void FormLayoutTest::controls() {
    QFETCH(int, row);
    const Expected& e = kControls[row];

    QWidget* w = e.member(form_);
    QVERIFY(w);
    QCOMPARE(formNameOf(w), QString::fromLatin1(e.name));
    // Proves that the name leads back to this very widget and not to another one carrying the same
    // name.
    QCOMPARE(byFormName(e.name), w);
    // Compares the exact class name and not an inheritance relation, so a derived class with its
    // own meta-object would fail here.
    QCOMPARE(w->metaObject()->className(), e.className);
    QVERIFY(w->parentWidget());
    // The direct parent must be the named container. For Monitorfrm that is the window, so the
    // window has to carry a form name too.
    QCOMPARE(formNameOf(w->parentWidget()), QString::fromLatin1(e.container));
    QCOMPARE(textOf(w), QString::fromUtf8(e.text));

    // A line runs along its row, one pixel thick.
    const QRect geometry(px(e.x), px(e.y), px(e.w), e.h ? px(e.h) : 1);
    // Worked example, Text2: twips 1080, 480, 735, 495 become the pixel rectangle at 72, 32 with
    // size 49 by 33.
    QCOMPARE(w->geometry(), geometry);

    // Three cases: a given colour must match exactly, kToolkit must leave the class default in
    // place, and kNoColour falls through both branches unchecked.
    if (e.back >= 0) {
        QCOMPARE(stepper::ui::backColour(w), std::uint32_t(e.back));
    } else if (e.back == kToolkit) {
        // Its own class's default, not the colour of the window around it.
        const QPalette::ColorRole role =
            qobject_cast<QLineEdit*>(w) ? QPalette::Base : QPalette::Window;
        // QApplication::palette(w) is the default for the widget's class. A child can inherit
        // palette changes from its parent, so a coloured window or frame could leak into these
        // controls.
        QCOMPARE(w->palette().color(role), QApplication::palette(w).color(role));
        QVERIFY(stepper::ui::backColour(w) != 0xFFC0C0u);
    }

    // QLabel derives from QFrame, so it has to be excluded for this branch to mean the lines.
    // Everything else takes the font checks below.
    if (qobject_cast<QFrame*>(w) && !qobject_cast<QLabel*>(w)) {
        auto* line = static_cast<QFrame*>(w);
        QCOMPARE(line->frameShape(), QFrame::HLine);
    } else {
        // pointSizeF() returns -1 for a font sized in pixels, so the size must have been set in
        // points.
        QCOMPARE(w->font().pointSizeF(), e.points);
        QCOMPARE(w->font().bold(), bool(e.flags & Bold));
        QVERIFY(w->font().families().contains(QStringLiteral("Noto Serif CJK SC")));
        // Qt tries the families in order, so the first two positions are pinned, while Noto Serif
        // CJK SC may stand anywhere in the list.
        QCOMPARE(w->font().families().value(0), QStringLiteral("Stepper Song"));
        QCOMPARE(w->font().families().value(1), QStringLiteral("SimSun"));
    }

    const QColor red(255, 0, 0);
    if (e.flags & Red) QCOMPARE(textColour(w), red);
    else QVERIFY(textColour(w) != red);

    if (auto* edit = qobject_cast<QLineEdit*>(w)) QVERIFY(edit->alignment() & Qt::AlignHCenter);

    QCOMPARE(w->isEnabled(), !(e.flags & Disabled));
    // The window is not shown here, so isVisible() would be false for every control. isVisibleTo()
    // answers whether the control would appear once the window does.
    QCOMPARE(w->isVisibleTo(window_), !(e.flags & Hidden));

    // Tests the Tab bit alone, so a wider policy such as StrongFocus counts as taking focus.
    QCOMPARE(bool(w->focusPolicy() & Qt::TabFocus), takesFocus(e.className));
}

void FormLayoutTest::noOtherControls() {
    // Comparing the sets catches both a control missing from the window and one the table does not
    // know. A set swallows duplicates, so the count at the end is needed to notice a repeated
    // table row.
    std::set<QString> expected;
    for (const Expected& e : kControls) expected.insert(QString::fromLatin1(e.name));
    std::set<QString> built;
    for (QWidget* w : window_->findChildren<QWidget*>())
        if (isControlName(formNameOf(w))) built.insert(formNameOf(w));
    QCOMPARE(built, expected);
    QCOMPARE(int(expected.size()), int(std::size(kControls)));  // no duplicate rows
}

void FormLayoutTest::startUpContents() {
    // The direction list is filled by the load handler; until then it shows
    // its design text and can be typed into.
    QVERIFY(form_.directionList->isEditable());
    // With no items, an editable combo box can still show text held in its edit field, which is
    // where the design text must be.
    QCOMPARE(form_.directionList->count(), 0);
    QCOMPARE(form_.directionList->currentText(), QStringLiteral("正向"));
    // Once filled, item 0 is what it shows.
    form_.directionList->addItem(QStringLiteral("正向"));
    form_.directionList->addItem(QStringLiteral("反向"));
    QCOMPARE(form_.directionList->currentText(), QStringLiteral("正向"));

    // For a window that is not shown, focusWidget() names the child that will get the focus when
    // the window becomes active.
    QCOMPARE(window_->focusWidget(), form_.portField);
}

// Tab goes through the form as it is read: along a row from the left, then
// on to the row below. Two controls are in one row when they overlap from top
// to bottom on the window.
void FormLayoutTest::focusChainReadsRowByRow() {
    // Walks Qt's focus chain once round. The chain is circular and also holds labels, frames and
    // the combo box's inner widgets, so the walk filters by name and Tab policy and stops on
    // returning to the start. Disabled controls are kept, so their place in the order is checked
    // as well.
    QList<QWidget*> chain;
    QWidget* w = form_.portField;
    do {
        if (isControlName(formNameOf(w)) && (w->focusPolicy() & Qt::TabFocus)) chain << w;
        w = w->nextInFocusChain();
    } while (w && w != form_.portField);

    // Every control that takes the focus, once.
    QStringList names;
    for (QWidget* c : chain) names << formNameOf(c);
    QStringList focusable;
    for (const Expected& e : kControls)
        if (takesFocus(e.className)) focusable << QString::fromLatin1(e.name);
    QCOMPARE(QSet<QString>(names.begin(), names.end()), QSet<QString>(focusable.begin(), focusable.end()));
    // Equal sets could still hide a control listed twice, and equal sizes rule that out.
    QCOMPARE(names.size(), focusable.size());

    // Neighbours in the chain can sit in different frames, so their positions are compared in
    // window coordinates. Text9 is at 80, 24 inside Frame4, which is itself at 288, 8, giving 368,
    // 32 on the window.
    const auto onWindow = [this](QWidget* c) { return QRect(c->mapTo(window_, QPoint(0, 0)), c->size()); };
    // Starts at 1 to compare each control with the one before it. The step from the last control
    // back to the first goes upwards by nature and is left out.
    for (int i = 1; i < chain.size(); ++i) {
        const QRect a = onWindow(chain[i - 1]);
        const QRect b = onWindow(chain[i]);
        // Text2 and Text9 both cover y 32 to 64 and so share a row, where the next control must
        // lie further right. Command24 ends at y 72 and Text4 starts at y 120, so that step must
        // go down.
        const bool sameRow = a.top() <= b.bottom() && b.top() <= a.bottom();
        const QString step = names[i - 1] + QStringLiteral(" -> ") + names[i];
        if (sameRow) QVERIFY2(b.left() > a.left(), qPrintable(step + QStringLiteral(": back along the row")));
        else QVERIFY2(b.top() > a.bottom(), qPrintable(step + QStringLiteral(": up a row")));
    }
    // The project strip as it reads: 工程号, 读取工程参数, 段数, 设定工程号与步数.
    const int at = names.indexOf(QStringLiteral("Text9"));
    // Both buttons in this run start disabled, so Tab passes over them at first. Their place
    // matters once they are enabled.
    QCOMPARE(names.mid(at, 4), (QStringList{"Text9", "Command25", "Text10", "Command24"}));
}

void FormLayoutTest::tabSkipsDisabledControls() {
    window_->show();
    window_->activateWindow();
    // Key events move the focus as a user would see it only in an active window, and activation is
    // asynchronous, so both it and the first focus are waited for.
    QVERIFY(QTest::qWaitForWindowActive(window_));
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form_.portField));

    // The same walk as in focusChainReadsRowByRow(), but leaving out disabled controls, as Tab
    // does.
    QStringList expected;
    QWidget* w = form_.portField;
    do {
        if (isControlName(formNameOf(w)) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled())
            expected << formNameOf(w);
        w = w->nextInFocusChain();
    } while (w && w != form_.portField);
    // The expected list is derived from the form itself, so a button wrongly enabled would appear
    // on both sides and go unnoticed. Naming the three disabled buttons prevents that.
    QVERIFY(!expected.contains("Command17"));
    QVERIFY(!expected.contains("Command24"));
    QVERIFY(!expected.contains("Command25"));

    // Text2 is the form name of portField, which already has the focus and so counts as visited
    // without a key press.
    QStringList visited{QStringLiteral("Text2")};
    for (int i = 1; i < expected.size(); ++i) {
        // The receiver is looked up again for each press, because the previous Tab moved the
        // focus.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << formNameOf(controlOf(QApplication::focusWidget()));
    }
    QCOMPARE(visited, expected);
    // ... and round again to the first; Shift+Tab goes back the same way.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form_.portField));
    QStringList back;
    for (int i = 1; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        // Shift+Tab from the first control wraps to the last, so prepending restores forward
        // order. With A, B, C the presses reach C and then B, giving B, C, which is the expected
        // list without its first entry.
        back.prepend(formNameOf(controlOf(QApplication::focusWidget())));
    }
    QCOMPARE(back, expected.mid(1));
}

void FormLayoutTest::coloursReachTheScreen_data() {
    QTest::addColumn<QString>("name");
    // Relative to the control's own top left corner. Label7 is 121 by 25 pixels, so 119, 23 lies
    // in its bottom right corner.
    QTest::addColumn<QPoint>("at");  // pixel inside the control, clear of text
    QTest::addColumn<uint>("bgr");
    // The disabled rows matter because a disabled control is painted from a separate palette
    // group.
    QTest::newRow("disabled red stop button") << "Command17" << QPoint(8, 20) << 0x0000FFu;
    QTest::newRow("green open button") << "Command1" << QPoint(8, 16) << 0x00FF00u;
    QTest::newRow("pink clear button") << "Command19" << QPoint(8, 20) << 0xFF80FFu;
    QTest::newRow("disabled read button") << "Command25" << QPoint(8, 20) << 0xFFFFC0u;
    QTest::newRow("cyan text box") << "Text5" << QPoint(6, 12) << 0xFFFF00u;
    QTest::newRow("combo box edit") << "Combo3" << QPoint(4, 11) << 0xFFFF00u;
    QTest::newRow("label") << "Label7" << QPoint(119, 23) << 0xFFC0C0u;
    QTest::newRow("parameter frame") << "Frame3" << QPoint(880, 100) << 0xFFC0C0u;
    // The expected colour is read from the application palette at run time, since the default grey
    // belongs to the style and is not a fixed value.
    QTest::newRow("note label keeps toolkit grey") << "Label26" << QPoint(205, 8)
                                                   << stepper::ui::toBgr(QApplication::palette().color(QPalette::Window));
}

void FormLayoutTest::coloursReachTheScreen() {
    QFETCH(QString, name);
    QFETCH(QPoint, at);
    QFETCH(uint, bgr);
    QWidget* w = byFormName(qPrintable(name));
    QVERIFY(w);
    // grab() renders the widget into a pixmap without the window being shown.
    const QImage image = w->grab().toImage();
    // pixelColor() returns an invalid colour outside the image, so a badly chosen point is
    // reported here and not as a wrong colour.
    QVERIFY(image.rect().contains(at));
    const QColor seen = image.pixelColor(at);
    QVERIFY2(shows(seen, bgr),
             qPrintable(QStringLiteral("%1 shows %2").arg(name, seen.name())));
}

// A label's words, where its alignment puts them, never run under a
// button beside it, in either language.
void FormLayoutTest::wordsClearTheButtons() {
    for (const char* language : {stepper::ui::kChinese, stepper::ui::kEnglish}) {
        QVERIFY(stepper::ui::installLanguage(*QCoreApplication::instance(), QString::fromLatin1(language)));
        // The window was already built by init(), so its texts have to be set again after the
        // language changes.
        stepper::ui::retranslateForm(window_);
        for (const QLabel* label : window_->findChildren<QLabel*>()) {
            // isHidden() is true for a label hidden explicitly, such as Label23, but not for one
            // whose window is merely not shown yet.
            if (label->text().isEmpty() || label->isHidden()) continue;
            // Measures the words and not the label's box, in the label's own coordinates. The
            // result can reach past the box when the text is wider than it.
            const QRect words =
                label->fontMetrics().boundingRect(label->contentsRect(), int(label->alignment()), label->text());
            const QRect placed(label->mapTo(window_, words.topLeft()), words.size());
            for (const QPushButton* button : window_->findChildren<QPushButton*>()) {
                // Labels and buttons may have different parents, so both rectangles are brought to
                // window coordinates before they are compared.
                const QRect at(button->mapTo(window_, QPoint()), button->size());
                QVERIFY2(!placed.intersects(at), qPrintable(QStringLiteral("%1: %2 runs under %3")
                                                                .arg(QLatin1String(language), label->objectName(),
                                                                     button->objectName())));
            }
        }
    }
    // The language is installed on the application, which outlives the window, so Chinese, the
    // language of the table's texts, is set again for the tests that follow.
    QVERIFY(stepper::ui::installLanguage(*QCoreApplication::instance(), QString::fromLatin1(stepper::ui::kChinese)));
}

int main(int argc, char** argv) {
    // Must exist before any widget is created or palette read, and it is also the instance that
    // installLanguage() receives.
    QApplication app(argc, argv);
    // Set before init() builds the first window, so the pixel colours and default palettes come
    // from the same style on each platform.
    QApplication::setStyle(QStringLiteral("Fusion"));
    FormLayoutTest test;
    // qExec() returns the number of failed tests, so the process exits with 0 when all pass.
    return QTest::qExec(&test, argc, argv);
}

#include "test_form_layout.moc"
