// The main window's controls: their layout, looks and start-up state.
//
// Each control is a member of Form named for its job (portField,
// readProjectButton, ...), and that member's name is its Qt object name. Its
// name on the form the tool has always had (Text2, Command25, ...) is kept
// in the layout table and set as the control's kFormNameProperty, for
// whoever compares the window with the old one; only the tests read it.
//
// Geometry is designed in twips; 15 twips are one pixel. Colours are given
// as 0xBBGGRR values (0x0000FF is red), the way the controller tool has
// always written them.
#pragma once

#include <cstdint>

#include <QColor>
#include <QFont>

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace stepper::ui {

// The dynamic property holding a control's name on the old form.
inline constexpr const char* kFormNameProperty = "formName";

// Twips to pixels, rounded to the nearest pixel.
int twipsToPixels(int twips);

// 0xBBGGRR to QColor (fully opaque).
QColor fromBgr(std::uint32_t bgr);
// QColor to 0xBBGGRR (alpha dropped).
std::uint32_t toBgr(const QColor& colour);

// Gives a control its back colour and remembers it in the dynamic property
// "backColour" (the 0xBBGGRR value as uint). Buttons paint it through the
// Button role (shows with the Fusion style), text boxes and combo boxes
// through Base, everything else (labels, frames, the window) through Window
// with autoFillBackground. All colour groups are set, so a disabled button
// keeps its colour.
void setBackColour(QWidget* w, std::uint32_t bgr);

// The back colour last given by setBackColour; for a control that never got
// one, the colour its palette paints its background with, as 0xBBGGRR.
std::uint32_t backColour(const QWidget* w);

// The window's Song-style Chinese face: the tool's own (ui/own_font.h), then
// SimSun where it exists, otherwise the Noto Serif CJK SC face.
QFont songFont(double pointSize, bool bold = false);

// One member per control, named for its job.
struct Form {
    QGroupBox* parameterFrame = nullptr;  // 步进电机工程参数设定
    QGroupBox* projectFrame = nullptr;  // 工程读取与设定

    QLineEdit* stepAngleField = nullptr;
    QLineEdit* portField = nullptr;
    QLineEdit* microstepsField = nullptr;
    QLineEdit* segmentField = nullptr;
    QLineEdit* distancePerRevField = nullptr;
    QLineEdit* startFrequencyField = nullptr;
    QLineEdit* runDistanceField = nullptr;
    QLineEdit* speedField = nullptr;
    QLineEdit* projectField = nullptr;
    QLineEdit* segmentCountField = nullptr;
    QLineEdit* accelField = nullptr;
    QLineEdit* outputField = nullptr;
    QLineEdit* delayField = nullptr;
    QLineEdit* startPortField = nullptr;
    QLineEdit* stopPortField = nullptr;
    QLineEdit* segmentLoopsField = nullptr;
    QLineEdit* projectLoopsField = nullptr;
    QLineEdit* firstSegmentField = nullptr;
    QLineEdit* lastSegmentField = nullptr;

    // Editable direction list; empty of items until the load handler fills
    // it, but showing the text "正向" from the start.
    QComboBox* directionList = nullptr;

    QPushButton* openPortButton = nullptr;
    QPushButton* previousSegmentButton = nullptr;
    QPushButton* nextSegmentButton = nullptr;
    QPushButton* setStepAngleButton = nullptr;
    QPushButton* setDistancePerRevButton = nullptr;
    QPushButton* setRunDistanceButton = nullptr;
    QPushButton* setStartFrequencyButton = nullptr;
    QPushButton* setAccelAndSpeedButton = nullptr;
    QPushButton* setOutputButton = nullptr;
    QPushButton* setDelayButton = nullptr;
    QPushButton* setStartPortButton = nullptr;
    QPushButton* setStopPortButton = nullptr;
    QPushButton* setSegmentLoopButton = nullptr;
    QPushButton* setProjectLoopsButton = nullptr;
    QPushButton* saveProjectButton = nullptr;
    QPushButton* runProjectButton = nullptr;
    QPushButton* stopProjectButton = nullptr;
    QPushButton* clearProjectButton = nullptr;
    QPushButton* clearAllButton = nullptr;
    QPushButton* setProjectButton = nullptr;
    QPushButton* readProjectButton = nullptr;

    QLabel* stepAngleLabel = nullptr;
    QLabel* segmentLabel = nullptr;
    QLabel* distancePerRevLabel = nullptr;
    QLabel* directionLabel = nullptr;
    QLabel* runDistanceLabel = nullptr;
    QLabel* startFrequencyLabel = nullptr;
    QLabel* microstepsLabel = nullptr;
    QLabel* accelLabel = nullptr;
    QLabel* speedLabel = nullptr;
    QLabel* portLabel = nullptr;
    QLabel* outputLabel = nullptr;
    QLabel* delayLabel = nullptr;
    QLabel* delayUnitLabel = nullptr;
    QLabel* startPortLabel = nullptr;
    QLabel* stopPortLabel = nullptr;
    QLabel* projectLabel = nullptr;
    QLabel* segmentCountLabel = nullptr;
    QLabel* segmentLoopsLabel = nullptr;
    QLabel* projectLoopsLabel = nullptr;
    QLabel* firstSegmentLabel = nullptr;
    QLabel* lastSegmentLabel = nullptr;
    QLabel* noteLabel = nullptr;
    QLabel* portOpenLabel = nullptr;
    QLabel* degreeLabel = nullptr;
    QLabel* headerNoteLabel = nullptr;
    QLabel* loopNoteLabel = nullptr;
    QLabel* outputNoteLabel = nullptr;

    // Horizontal rules: Line5 along the top of the window, the others
    // splitting Frame3 into rows.
    QFrame* segmentRowRule = nullptr;
    QFrame* motorRowRule = nullptr;
    QFrame* distanceRowRule = nullptr;
    QFrame* speedRowRule = nullptr;
    QFrame* topRule = nullptr;
    QFrame* outputRowRule = nullptr;
    QFrame* loopsRowRule = nullptr;
};

// Creates every control as a child of its container (window, Frame3 or
// Frame4) with its design-time text (Chinese, or its translation in context
// "Form" when one is installed), geometry, colours, font and enabled /
// visible state, sets the keyboard focus order (row by row from the top,
// along each row from the left), and makes `window` the
// fixed-size main window: caption, size 929 x 575, back colour, no minimise
// or maximise button. `window` should be a top-level widget; its window
// flags are left alone if it has a parent. portField is made the focus widget,
// so it has the focus once the window is shown.
Form buildForm(QWidget* window);

// Gives the form built on `window` its words again in the language now
// installed: the caption and every label, button and frame title. What the
// fields hold (the values, the direction typed or chosen) is left alone.
void retranslateForm(QWidget* window);

// The colour a disabled button's text is drawn in on the back colour `bgr`:
// the grey that reads best on it, of those lighter than an enabled caption's
// black by enough to tell the button is off.
QColor disabledTextColour(std::uint32_t bgr);

}  // namespace stepper::ui
