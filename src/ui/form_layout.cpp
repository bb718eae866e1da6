#include "ui/form_layout.h"
#include "ui/own_font.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPoint>
#include <QPushButton>
#include <QString>
#include <QVariant>
#include <QWidget>

namespace stepper::ui {

namespace {

constexpr const char* kBackColourProperty = "backColour";
// The translation context of the form's words.
constexpr const char* kTextContext = "Form";

// Window-wide looks.
constexpr int kWindowWidth = 13935;
constexpr int kWindowHeight = 8625;
constexpr std::uint32_t kWindowBack = 0xFFC0C0;
constexpr double kDefaultPoints = 9.0;  // the window's own font

// Common looks of the parameter frame and the buttons.
constexpr int kParamTextWidth = 1335;
constexpr int kParamTextHeight = 375;
constexpr std::uint32_t kParamTextBack = 0xFFFF00;
constexpr double kCommonPoints = 10.5;
constexpr const char* kSetCaption = QT_TRANSLATE_NOOP("Form", "设 定");
constexpr int kSetWidth = 855;
constexpr int kSetHeight = 615;
constexpr std::uint32_t kSetBack = 0xFFFFC0;
constexpr std::uint32_t kRed = 0x0000FF;

// Back colour markers in the layout table; real colours fit in 24 bits.
constexpr std::uint32_t kCommonBack = 0xFFFFFFFFu;   // the common look of the kind
constexpr std::uint32_t kToolkitBack = 0xFFFFFFFEu;  // the toolkit's own default

// Font size markers in the layout table.
constexpr double kCommonFont = 0.0;    // the common look of the kind
constexpr double kWindowFont = -1.0;   // the window's default font

enum Flag : unsigned {
    Bold = 1u << 0,
    Centred = 1u << 1,
    Disabled = 1u << 2,
    Hidden = 1u << 3,
    RedText = 1u << 4,
};

enum class Kind { Label, TextBox, Combo, Button, Frame, Line };
enum class In { Window, Frame3, Frame4 };

template <auto Member>
using ControlType =
    std::remove_pointer_t<std::remove_reference_t<decltype(std::declval<Form&>().*Member)>>;

template <auto Member>
constexpr Kind kindOf() {
    using Type = ControlType<Member>;
    if constexpr (std::is_same_v<Type, QLabel>) return Kind::Label;
    else if constexpr (std::is_same_v<Type, QLineEdit>) return Kind::TextBox;
    else if constexpr (std::is_same_v<Type, QComboBox>) return Kind::Combo;
    else if constexpr (std::is_same_v<Type, QPushButton>) return Kind::Button;
    else if constexpr (std::is_same_v<Type, QGroupBox>) return Kind::Frame;
    else {
        static_assert(std::is_same_v<Type, QFrame>, "unknown control type");
        return Kind::Line;
    }
}

using Maker = QWidget* (*)(Form&, QWidget* parent);

// Creates the control of the member's type and stores it in the form.
template <auto Member>
QWidget* make(Form& form, QWidget* parent) {
    auto* w = new ControlType<Member>(parent);
    form.*Member = w;
    return w;
}

struct Row {
    const char* name;      // its object name, the member's
    const char* formName;  // its name on the form the tool has always had
    Maker create;
    Kind kind;
    In in;
    const char* text;    // caption or initial text; words are marked for translation (context "Form")
    int x, y;            // twips, inside the container
    int w, h;            // twips; 0 x 0 takes the common size
    std::uint32_t back;  // 0xBBGGRR, kCommonBack or kToolkitBack
    double points;       // font size, kCommonFont or kWindowFont
    unsigned flags;
};

// The control's object name, its name on the old form, how to make it, and
// its kind (from the member).
#define CONTROL(member, formName) #member, formName, &make<&Form::member>, kindOf<&Form::member>()

// Short names for the markers, to keep the table readable:
// C common back colour, T toolkit back colour, F common font, W window font.
constexpr std::uint32_t C = kCommonBack;
constexpr std::uint32_t T = kToolkitBack;
constexpr double F = kCommonFont;
constexpr double W = kWindowFont;

// Containers come before what they hold. Within a container the order is
// also the stacking order (later rows lie on top).
const Row kLayout[] = {
    // Top strip.
    {CONTROL(topRule, "Line5"), In::Window, "", 0, 0, 13560, 0, C, F, 0},
    {CONTROL(portOpenLabel, "Label23"), In::Window, QT_TRANSLATE_NOOP("Form", "串口开启！"),
     240, 120, 2895, 255, T, W, Hidden},
    {CONTROL(portLabel, "Label10"), In::Window, QT_TRANSLATE_NOOP("Form", "串口号："), 240, 600, 855, 255, C, F, 0},
    {CONTROL(portField, "Text2"), In::Window, "4", 1080, 480, 735, 495, 0xFFFF00, 14.25, Bold | Centred},
    {CONTROL(openPortButton, "Command1"), In::Window, QT_TRANSLATE_NOOP("Form", "确 定"),
     1920, 480, 1215, 495, 0x00FF00, F, 0},
    {CONTROL(projectFrame, "Frame4"), In::Window, QT_TRANSLATE_NOOP("Form", "工程读取与设定（最大15个工程，每个工程15段）"),
     4320, 120, 9375, 1095, 0xFFC0C0, 10.5, 0},

    // Project strip.
    {CONTROL(projectLabel, "Label16"), In::Frame4, QT_TRANSLATE_NOOP("Form", "工程号："), 480, 480, 855, 255, C, F, 0},
    {CONTROL(projectField, "Text9"), In::Frame4, "1", 1200, 360, 735, 495, T, 21.75, Centred},
    {CONTROL(readProjectButton, "Command25"), In::Frame4, QT_TRANSLATE_NOOP("Form", "读 取 工 程 参 数"),
     2040, 360, 1935, 615, 0xFFFFC0, F, Disabled},
    {CONTROL(segmentCountLabel, "Label17"), In::Frame4, QT_TRANSLATE_NOOP("Form", "工程段数（步数）："),
     4080, 480, 1935, 255, C, F, 0},
    {CONTROL(segmentCountField, "Text10"), In::Frame4, "0", 5880, 360, 735, 495, T, 21.75, Centred},
    {CONTROL(setProjectButton, "Command24"), In::Frame4, QT_TRANSLATE_NOOP("Form", "设定工程号与步数"),
     6840, 360, 2295, 615, 0xFFFFC0, F, Disabled},

    // Parameter frame and the rules between its rows.
    {CONTROL(parameterFrame, "Frame3"), In::Window, QT_TRANSLATE_NOOP("Form", "步进电机工程参数设定"),
     120, 1320, 13575, 6255, 0xFFC0C0, 10.5, 0},
    {CONTROL(segmentRowRule, "Line1"), In::Frame3, "", 0, 1080, 13560, 0, C, F, 0},
    {CONTROL(motorRowRule, "Line2"), In::Frame3, "", 0, 1920, 13560, 0, C, F, 0},
    {CONTROL(distanceRowRule, "Line3"), In::Frame3, "", 0, 2760, 13560, 0, C, F, 0},
    {CONTROL(speedRowRule, "Line4"), In::Frame3, "", 0, 3600, 13560, 0, C, F, 0},
    {CONTROL(outputRowRule, "Line6"), In::Frame3, "", 0, 4440, 13560, 0, C, F, 0},
    {CONTROL(loopsRowRule, "Line7"), In::Frame3, "", 0, 5280, 13560, 0, C, F, 0},

    // Segment row.
    {CONTROL(segmentLabel, "Label2"), In::Frame3, QT_TRANSLATE_NOOP("Form", "当前设定段号："),
     480, 600, 1575, 255, C, F, 0},
    {CONTROL(segmentField, "Text4"), In::Frame3, "0", 1920, 480, 1215, 375, C, F, RedText},
    {CONTROL(previousSegmentButton, "Command2"), In::Frame3, QT_TRANSLATE_NOOP("Form", "上一段"),
     3360, 360, 855, 615, 0xFFFFC0, F, 0},
    {CONTROL(nextSegmentButton, "Command3"), In::Frame3, QT_TRANSLATE_NOOP("Form", "下一段"),
     4320, 360, 855, 615, 0xFFFFC0, F, 0},
    {CONTROL(headerNoteLabel, "Label26"), In::Frame3, QT_TRANSLATE_NOOP("Form", "工程基本参数，只需设定一次"),
     0, 1080, 3135, 255, T, 9, Bold | RedText},

    // Motor row.
    {CONTROL(stepAngleLabel, "Label1"), In::Frame3, QT_TRANSLATE_NOOP("Form", "电机步进角："),
     600, 1440, 1335, 375, C, F, 0},
    {CONTROL(stepAngleField, "Text1"), In::Frame3, "0", 1920, 1320, 1215, 375, C, F, 0},
    {CONTROL(degreeLabel, "Label24"), In::Frame3, QT_TRANSLATE_NOOP("Form", "度"), 3240, 1440, 255, 375, C, F, 0},
    {CONTROL(microstepsLabel, "Label7"), In::Frame3, QT_TRANSLATE_NOOP("Form", "驱动对应细分数："),
     4080, 1440, 1815, 375, C, F, 0},
    {CONTROL(microstepsField, "Text3"), In::Frame3, "0", 5880, 1320, 0, 0, C, F, 0},
    {CONTROL(setStepAngleButton, "Command4"), In::Frame3, kSetCaption, 7560, 1200, 0, 0, C, F, 0},
    {CONTROL(distancePerRevLabel, "Label3"), In::Frame3, QT_TRANSLATE_NOOP("Form", "单圈距离设定："),
     9120, 1440, 1575, 375, C, F, 0},
    {CONTROL(distancePerRevField, "Text5"), In::Frame3, "0", 10560, 1320, 0, 0, C, F, 0},
    {CONTROL(setDistancePerRevButton, "Command5"), In::Frame3, kSetCaption, 12120, 1200, 0, 0, C, F, 0},

    // Distance row.
    {CONTROL(runDistanceLabel, "Label5"), In::Frame3, QT_TRANSLATE_NOOP("Form", "运行距离设定："),
     360, 2280, 1575, 375, C, F, 0},
    {CONTROL(runDistanceField, "Text7"), In::Frame3, "0", 1800, 2160, 0, 0, C, F, 0},
    {CONTROL(setRunDistanceButton, "Command6"), In::Frame3, kSetCaption, 3360, 2040, 0, 0, C, F, 0},
    {CONTROL(directionLabel, "Label4"), In::Frame3, QT_TRANSLATE_NOOP("Form", "运行方向选择："),
     5520, 2280, 1575, 375, C, F, 0},
    {CONTROL(directionList, "Combo3"), In::Frame3, QT_TRANSLATE_NOOP("Form", "正向"),
     6960, 2160, 855, 330, 0xFFFF00, 10.5, Bold},
    {CONTROL(startFrequencyLabel, "Label6"), In::Frame3, QT_TRANSLATE_NOOP("Form", "电机启动速度（频率）："),
     8280, 2280, 2415, 255, C, F, 0},
    {CONTROL(startFrequencyField, "Text6"), In::Frame3, "0", 10560, 2160, 0, 0, C, F, 0},
    {CONTROL(setStartFrequencyButton, "Command7"), In::Frame3, kSetCaption, 12120, 2040, 0, 0, C, F, 0},

    // Speed row.
    {CONTROL(accelLabel, "Label8"), In::Frame3, QT_TRANSLATE_NOOP("Form", "加减速（频率）："),
     240, 3120, 1695, 375, C, F, 0},
    {CONTROL(accelField, "Text11"), In::Frame3, "0", 1800, 3000, 0, 0, C, F, 0},
    {CONTROL(speedLabel, "Label9"), In::Frame3, QT_TRANSLATE_NOOP("Form", "电机运行速度（RPM）："),
     3600, 3120, 2295, 255, C, F, 0},
    {CONTROL(speedField, "Text8"), In::Frame3, "0", 5880, 3000, 0, 0, C, F, 0},
    {CONTROL(setAccelAndSpeedButton, "Command8"), In::Frame3, kSetCaption, 7560, 2880, 0, 0, C, F, 0},
    {CONTROL(stopPortLabel, "Label15"), In::Frame3, QT_TRANSLATE_NOOP("Form", "停止口设定："),
     9360, 3120, 1335, 255, C, F, 0},
    {CONTROL(stopPortField, "Text15"), In::Frame3, "0", 10560, 3000, 0, 0, C, F, 0},
    {CONTROL(setStopPortButton, "Command12"), In::Frame3, kSetCaption, 12120, 2880, 0, 0, C, F, 0},
    {CONTROL(outputNoteLabel, "Label28"), In::Frame3, QT_TRANSLATE_NOOP("Form", "输出设定值：1-12"),
     0, 3600, 1815, 255, T, 9, Bold | RedText},

    // Output row.
    {CONTROL(outputLabel, "Label11"), In::Frame3, QT_TRANSLATE_NOOP("Form", "输出设定："),
     600, 3960, 1095, 255, C, F, 0},
    {CONTROL(outputField, "Text12"), In::Frame3, "0", 1800, 3840, 0, 0, C, F, 0},
    {CONTROL(setOutputButton, "Command9"), In::Frame3, kSetCaption, 3360, 3720, 0, 0, C, F, 0},
    {CONTROL(delayLabel, "Label12"), In::Frame3, QT_TRANSLATE_NOOP("Form", "本步延时设定："),
     4320, 3960, 1575, 255, C, F, 0},
    {CONTROL(delayField, "Text13"), In::Frame3, "0", 5880, 3840, 0, 0, C, F, 0},
    {CONTROL(setDelayButton, "Command10"), In::Frame3, kSetCaption, 7560, 3720, 0, 0, C, F, 0},
    // The unit in the gap between its field and the button beside it, its
    // words clear of the button.
    {CONTROL(delayUnitLabel, "Label13"), In::Frame3, QT_TRANSLATE_NOOP("Form", "ms"),
     7230, 3960, 330, 255, C, F, 0},
    {CONTROL(startPortLabel, "Label14"), In::Frame3, QT_TRANSLATE_NOOP("Form", "启动口设定："),
     9360, 3960, 1335, 255, C, F, 0},
    {CONTROL(startPortField, "Text14"), In::Frame3, "0", 10560, 3840, 0, 0, C, F, 0},
    {CONTROL(setStartPortButton, "Command11"), In::Frame3, kSetCaption, 12120, 3720, 0, 0, C, F, 0},
    {CONTROL(loopNoteLabel, "Label27"), In::Frame3, QT_TRANSLATE_NOOP("Form", "工程基本参数，只需设定一次"),
     0, 4440, 3015, 255, T, 9,
     Bold | RedText},

    // Loops row.
    {CONTROL(segmentLoopsLabel, "Label18"), In::Frame3, QT_TRANSLATE_NOOP("Form", "段循环次数："),
     480, 4800, 1335, 255, C, F, 0},
    {CONTROL(segmentLoopsField, "Text16"), In::Frame3, "0", 1800, 4680, 0, 0, C, F, 0},
    {CONTROL(firstSegmentLabel, "Label20"), In::Frame3, QT_TRANSLATE_NOOP("Form", "起始段："),
     3240, 4800, 855, 255, C, F, 0},
    {CONTROL(firstSegmentField, "Text18"), In::Frame3, "0", 3960, 4680, 0, 0, C, F, 0},
    {CONTROL(lastSegmentLabel, "Label21"), In::Frame3, QT_TRANSLATE_NOOP("Form", "结束段："),
     5400, 4800, 855, 255, C, F, 0},
    {CONTROL(lastSegmentField, "Text19"), In::Frame3, "0", 6120, 4680, 0, 0, C, F, 0},
    {CONTROL(setSegmentLoopButton, "Command13"), In::Frame3, kSetCaption, 7560, 4560, 0, 0, C, F, 0},
    {CONTROL(projectLoopsLabel, "Label19"), In::Frame3, QT_TRANSLATE_NOOP("Form", "工程循环次数："),
     9120, 4800, 1575, 255, C, F, 0},
    {CONTROL(projectLoopsField, "Text17"), In::Frame3, "0", 10560, 4680, 0, 0, C, F, 0},
    {CONTROL(setProjectLoopsButton, "Command14"), In::Frame3, kSetCaption, 12120, 4560, 0, 0, C, F, 0},

    // Save row.
    {CONTROL(noteLabel, "Label22"), In::Frame3,
     QT_TRANSLATE_NOOP("Form", "说明：本上位机代码开源。编写上位机软件需要仔细参考我方提供的串口通信协议进行。"),
     120, 5520, 11175, 495, T, 14.25, 0},
    {CONTROL(saveProjectButton, "Command15"), In::Frame3, QT_TRANSLATE_NOOP("Form", "工程参数保存命令"),
     11520, 5400, 1935, 735, 0xC0FFC0, F, 0},

    // Bottom strip.
    {CONTROL(clearAllButton, "Command19"), In::Window, QT_TRANSLATE_NOOP("Form", "所有参数清零"),
     3960, 7800, 2055, 615, 0xFF80FF, W, 0},
    {CONTROL(clearProjectButton, "Command18"), In::Window, QT_TRANSLATE_NOOP("Form", "本工程参数清零"),
     6480, 7800, 2055, 615, 0xFF80FF, W, 0},
    {CONTROL(stopProjectButton, "Command17"), In::Window, QT_TRANSLATE_NOOP("Form", "停止本工程运行"),
     9120, 7800, 1935, 615, 0x0000FF, F,
     Disabled},
    {CONTROL(runProjectButton, "Command16"), In::Window, QT_TRANSLATE_NOOP("Form", "启动本工程运行"),
     11640, 7800, 1935, 615, 0x00FF00, F, 0},
};

#undef CONTROL

// A row with its common looks filled in.
struct Look {
    int w, h;
    std::uint32_t back;
    double points;
    bool bold;
    bool centred;
};

Look resolve(const Row& row) {
    Look look{row.w, row.h, row.back, row.points, (row.flags & Bold) != 0,
              (row.flags & Centred) != 0};
    const bool paramText = row.kind == Kind::TextBox && row.in == In::Frame3;
    const bool setButton = row.kind == Kind::Button && std::strcmp(row.text, kSetCaption) == 0;

    if (look.w == 0 && look.h == 0) {
        if (paramText) {
            look.w = kParamTextWidth;
            look.h = kParamTextHeight;
        } else if (setButton) {
            look.w = kSetWidth;
            look.h = kSetHeight;
        }
    }
    if (look.back == kCommonBack) {
        if (row.kind == Kind::Label) look.back = kWindowBack;
        else if (paramText) look.back = kParamTextBack;
        else if (setButton) look.back = kSetBack;
        // Other kinds (the lines) have no common back colour and keep the toolkit's.
    }
    if (look.points == kCommonFont) {
        look.points = kCommonPoints;
        if (paramText) look.bold = true;
    }
    if (paramText) look.centred = true;
    return look;
}

// The palette role a control paints its background with.
QPalette::ColorRole backRole(const QWidget* w) {
    if (qobject_cast<const QPushButton*>(w)) return QPalette::Button;
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w))
        return QPalette::Base;
    return QPalette::Window;
}

QPalette::ColorRole textRole(const QWidget* w) {
    if (qobject_cast<const QPushButton*>(w)) return QPalette::ButtonText;
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w))
        return QPalette::Text;
    return QPalette::WindowText;
}

// Gives a control the toolkit's own back colour for its class instead of the
// one it would inherit from its container.
void useToolkitBack(QWidget* w) {
    const QPalette::ColorRole role = backRole(w);
    QPalette pal = w->palette();
    pal.setColor(role, QApplication::palette(w).color(role));
    w->setPalette(pal);
    if (role == QPalette::Window) w->setAutoFillBackground(true);
}

void setTextColour(QWidget* w, std::uint32_t bgr) {
    QPalette pal = w->palette();
    pal.setColor(textRole(w), fromBgr(bgr));
    w->setPalette(pal);
}

void applyText(QWidget* w, Kind kind, const QString& text) {
    switch (kind) {
    case Kind::Label: static_cast<QLabel*>(w)->setText(text); break;
    case Kind::TextBox: static_cast<QLineEdit*>(w)->setText(text); break;
    case Kind::Combo: static_cast<QComboBox*>(w)->setEditText(text); break;
    case Kind::Button: static_cast<QPushButton*>(w)->setText(text); break;
    case Kind::Frame: static_cast<QGroupBox*>(w)->setTitle(text); break;
    case Kind::Line: break;
    }
}

void prepareKind(QWidget* w, Kind kind, const Look& look) {
    const Qt::Alignment horizontal = look.centred ? Qt::AlignHCenter : Qt::AlignLeft;
    switch (kind) {
    case Kind::Label: {
        auto* label = static_cast<QLabel*>(w);
        // Text sits at the top as designed, but a label shorter than one line
        // of its font is centred instead so the glyphs are not cut off.
        const bool fits = QFontMetrics(label->font()).height() <= label->height();
        label->setAlignment(horizontal | (fits ? Qt::AlignTop : Qt::AlignVCenter));
        label->setFocusPolicy(Qt::NoFocus);
        break;
    }
    case Kind::TextBox:
        static_cast<QLineEdit*>(w)->setAlignment(horizontal | Qt::AlignVCenter);
        break;
    case Kind::Combo: {
        auto* combo = static_cast<QComboBox*>(w);
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        break;
    }
    case Kind::Button:
        break;
    case Kind::Frame:
        w->setFocusPolicy(Qt::NoFocus);
        break;
    case Kind::Line: {
        auto* line = static_cast<QFrame*>(w);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        line->setLineWidth(1);
        line->setFocusPolicy(Qt::NoFocus);
        break;
    }
    }
}

// A label shorter than a line of its font shows its text centred, and the
// descenders of Latin letters (g, p, y) in a translated text would be cut
// off at its foot. Such a label grows, evenly up and down so its text stays
// where it was, just enough to hold its glyphs. Only translated texts are
// given room: the form in its own language keeps its designed geometry.
void makeRoomForGlyphs(QLabel* label) {
    const QFontMetrics metrics(label->font());
    const int h = label->height();
    if (label->text().isEmpty() || metrics.height() <= h) return;
    const QRect ink = metrics.tightBoundingRect(label->text());
    const int baseline = (h - metrics.height()) / 2 + metrics.ascent();
    const int over = -(baseline + ink.top());
    const int under = baseline + ink.bottom() - (h - 1);
    const int grow = std::max({0, over, under});
    if (grow > 0) label->setGeometry(label->x(), label->y() - grow, label->width(), h + 2 * grow);
}

// The words of a label, button or frame, through the installed
// translation. A label takes its designed box first, then grows to hold a
// translated text's glyphs.
void showWords(QWidget* w, const Row& row) {
    if (row.kind != Kind::Label && row.kind != Kind::Button && row.kind != Kind::Frame) return;
    const QString text = QCoreApplication::translate(kTextContext, row.text);
    applyText(w, row.kind, text);
    if (row.kind != Kind::Label) return;
    const Look look = resolve(row);
    w->setGeometry(twipsToPixels(row.x), twipsToPixels(row.y), twipsToPixels(look.w), twipsToPixels(look.h));
    if (text != QString::fromUtf8(row.text)) makeRoomForGlyphs(static_cast<QLabel*>(w));
}

// WCAG's relative luminance and contrast ratio.
double luminance(const QColor& c) {
    const auto linear = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QWidget* containerOf(const Form& form, In in, QWidget* window) {
    switch (in) {
    case In::Frame3: return form.parameterFrame;
    case In::Frame4: return form.projectFrame;
    case In::Window: break;
    }
    return window;
}

// Where a row's control lies in the window, in twips: its container's
// place added to its own.
QPoint placeInWindow(const Row& row) {
    QPoint at(row.x, row.y);
    if (row.in == In::Window) return at;
    const char* container = row.in == In::Frame3 ? "Frame3" : "Frame4";
    for (const Row& r : kLayout)
        if (r.kind == Kind::Frame && std::strcmp(r.formName, container) == 0) return at + QPoint(r.x, r.y);
    return at;
}

bool takesFocus(Kind kind) { return kind == Kind::TextBox || kind == Kind::Combo || kind == Kind::Button; }

// Tab goes through the form as it is read: row by row from the top, and
// along each row from the left. The rows are what the layout draws between
// them: the rules and the edges of the frames.
void setFocusOrder(QWidget* window) {
    std::vector<int> edges;
    for (const Row& r : kLayout) {
        const QPoint at = placeInWindow(r);
        if (r.kind == Kind::Line) edges.push_back(at.y());
        if (r.kind == Kind::Frame) edges.insert(edges.end(), {at.y(), at.y() + r.h});
    }
    struct Stop {
        int row;
        int x;
        QWidget* control;
    };
    std::vector<Stop> stops;
    for (const Row& r : kLayout) {
        if (!takesFocus(r.kind)) continue;
        const QPoint at = placeInWindow(r);
        const int row = static_cast<int>(std::count_if(edges.begin(), edges.end(), [&at](int y) { return y <= at.y(); }));
        stops.push_back({row, at.x(), window->findChild<QWidget*>(QString::fromLatin1(r.name))});
    }
    std::stable_sort(stops.begin(), stops.end(),
                     [](const Stop& a, const Stop& b) { return std::pair(a.row, a.x) < std::pair(b.row, b.x); });
    for (std::size_t i = 1; i < stops.size(); ++i) QWidget::setTabOrder(stops[i - 1].control, stops[i].control);
}

}  // namespace

int twipsToPixels(int twips) {
    return static_cast<int>(std::lround(twips / 15.0));
}

QColor fromBgr(std::uint32_t bgr) {
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

std::uint32_t toBgr(const QColor& colour) {
    return std::uint32_t(colour.red()) | (std::uint32_t(colour.green()) << 8) |
           (std::uint32_t(colour.blue()) << 16);
}

void setBackColour(QWidget* w, std::uint32_t bgr) {
    const QPalette::ColorRole role = backRole(w);
    QPalette pal = w->palette();
    pal.setColor(role, fromBgr(bgr));  // every colour group, disabled included
    w->setPalette(pal);
    if (role == QPalette::Window) w->setAutoFillBackground(true);
    // The style's gradient washes a button's palette colour out; a flat fill
    // shows the colour as given, as a graphical-style button does.
    if (qobject_cast<QPushButton*>(w)) {
        w->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; border: 1px solid #707070;"
                                        " border-radius: 3px; }"
                                        " QPushButton:pressed { border: 2px solid #404040; }"
                                        " QPushButton:focus { border: 1px dashed #000000; }"
                                        " QPushButton:disabled { color: %2; }")
                             .arg(fromBgr(bgr).name(), disabledTextColour(bgr).name()));
    }
    w->setProperty(kBackColourProperty, QVariant::fromValue<uint>(bgr));
}

QColor disabledTextColour(std::uint32_t bgr) {
    // The grey that reads best on the face, of those far enough from the
    // black of an enabled caption to tell the button is off: white on the
    // stop button's red, a dark grey on the light faces. The grey nearest
    // the usual disabled one that merely reaches a threshold is hard to
    // read on red (dark grey at 3:1).
    constexpr int kApartFromCaption = 0x50;
    const QColor back = fromBgr(bgr);
    QColor best(kApartFromCaption, kApartFromCaption, kApartFromCaption);
    for (int grey = kApartFromCaption; grey <= 0xff; ++grey)
        if (contrast(QColor(grey, grey, grey), back) > contrast(best, back)) best = QColor(grey, grey, grey);
    return best;
}

std::uint32_t backColour(const QWidget* w) {
    const QVariant v = w->property(kBackColourProperty);
    if (v.isValid()) return v.value<uint>();
    return toBgr(w->palette().color(backRole(w)));
}

QFont songFont(double pointSize, bool bold) {
    QFont font;
    // The tool's own Song face first (ui/own_font.h); the system's Song
    // faces for what it lacks, or when it is not installed.
    font.setFamilies({QString::fromLatin1(kOwnFontFamily), QStringLiteral("SimSun"), QStringLiteral("宋体"),
                      QStringLiteral("Noto Serif CJK SC")});
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

Form buildForm(QWidget* window) {
    Form form;

    window->setObjectName(QStringLiteral("form"));
    window->setProperty(kFormNameProperty, QStringLiteral("Monitorfrm"));
    window->setWindowTitle(QCoreApplication::translate("Form", "数码管控制器-RS232设定软件"));
    if (!window->parentWidget()) {
        window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    }
    window->setFixedSize(twipsToPixels(kWindowWidth), twipsToPixels(kWindowHeight));
    window->setFont(songFont(kDefaultPoints));
    setBackColour(window, kWindowBack);

    for (const Row& row : kLayout) {
        const Look look = resolve(row);
        QWidget* w = row.create(form, containerOf(form, row.in, window));
        w->setObjectName(QString::fromLatin1(row.name));
        w->setProperty(kFormNameProperty, QString::fromLatin1(row.formName));

        const int height = row.kind == Kind::Line ? 1 : twipsToPixels(look.h);
        w->setGeometry(twipsToPixels(row.x), twipsToPixels(row.y), twipsToPixels(look.w), height);

        if (row.kind != Kind::Line) {
            const bool ownFont = look.points != kWindowFont;
            w->setFont(songFont(ownFont ? look.points : kDefaultPoints, look.bold));
        }
        if (look.back == kToolkitBack) useToolkitBack(w);
        else if (look.back != kCommonBack) setBackColour(w, look.back);
        if (row.flags & RedText) setTextColour(w, kRed);

        prepareKind(w, row.kind, look);
        // The fields' digits have no entry in a translation and stay as they are.
        if (row.kind == Kind::TextBox || row.kind == Kind::Combo)
            applyText(w, row.kind, QCoreApplication::translate(kTextContext, row.text));
        else
            showWords(w, row);
        // Rules lie under the controls that cross them.
        if (row.kind == Kind::Line) w->lower();

        if (row.flags & Disabled) w->setEnabled(false);
        if (row.flags & Hidden) w->hide();
    }

    setFocusOrder(window);
    form.portField->setFocus();
    return form;
}

void retranslateForm(QWidget* window) {
    window->setWindowTitle(QCoreApplication::translate("Form", "数码管控制器-RS232设定软件"));
    for (const Row& row : kLayout)
        if (auto* w = window->findChild<QWidget*>(QString::fromLatin1(row.name))) showWords(w, row);
}

}  // namespace stepper::ui
