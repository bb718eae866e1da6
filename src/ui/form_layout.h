// The main window's controls: their layout, looks and start-up state.
//
// Every control keeps its form name (Command1, Text4, Label23, ...) both as
// the member of Form and as its Qt object name, so handlers and tests can
// address them the same way.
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

// The window's Song-style Chinese face: SimSun where it exists, otherwise
// the Noto Serif CJK SC face.
QFont songFont(double pointSize, bool bold = false);

// One member per control, named as the control.
struct Form {
    QGroupBox* Frame3 = nullptr;  // 步进电机工程参数设定
    QGroupBox* Frame4 = nullptr;  // 工程读取与设定

    QLineEdit* Text1 = nullptr;
    QLineEdit* Text2 = nullptr;
    QLineEdit* Text3 = nullptr;
    QLineEdit* Text4 = nullptr;
    QLineEdit* Text5 = nullptr;
    QLineEdit* Text6 = nullptr;
    QLineEdit* Text7 = nullptr;
    QLineEdit* Text8 = nullptr;
    QLineEdit* Text9 = nullptr;
    QLineEdit* Text10 = nullptr;
    QLineEdit* Text11 = nullptr;
    QLineEdit* Text12 = nullptr;
    QLineEdit* Text13 = nullptr;
    QLineEdit* Text14 = nullptr;
    QLineEdit* Text15 = nullptr;
    QLineEdit* Text16 = nullptr;
    QLineEdit* Text17 = nullptr;
    QLineEdit* Text18 = nullptr;
    QLineEdit* Text19 = nullptr;

    // Editable direction list; empty of items until the load handler fills
    // it, but showing the text "正向" from the start.
    QComboBox* Combo3 = nullptr;

    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;
    QPushButton* Command3 = nullptr;
    QPushButton* Command4 = nullptr;
    QPushButton* Command5 = nullptr;
    QPushButton* Command6 = nullptr;
    QPushButton* Command7 = nullptr;
    QPushButton* Command8 = nullptr;
    QPushButton* Command9 = nullptr;
    QPushButton* Command10 = nullptr;
    QPushButton* Command11 = nullptr;
    QPushButton* Command12 = nullptr;
    QPushButton* Command13 = nullptr;
    QPushButton* Command14 = nullptr;
    QPushButton* Command15 = nullptr;
    QPushButton* Command16 = nullptr;
    QPushButton* Command17 = nullptr;
    QPushButton* Command18 = nullptr;
    QPushButton* Command19 = nullptr;
    QPushButton* Command24 = nullptr;
    QPushButton* Command25 = nullptr;

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label9 = nullptr;
    QLabel* Label10 = nullptr;
    QLabel* Label11 = nullptr;
    QLabel* Label12 = nullptr;
    QLabel* Label13 = nullptr;
    QLabel* Label14 = nullptr;
    QLabel* Label15 = nullptr;
    QLabel* Label16 = nullptr;
    QLabel* Label17 = nullptr;
    QLabel* Label18 = nullptr;
    QLabel* Label19 = nullptr;
    QLabel* Label20 = nullptr;
    QLabel* Label21 = nullptr;
    QLabel* Label22 = nullptr;
    QLabel* Label23 = nullptr;
    QLabel* Label24 = nullptr;
    QLabel* Label26 = nullptr;
    QLabel* Label27 = nullptr;
    QLabel* Label28 = nullptr;

    // Horizontal rules: Line5 along the top of the window, the others
    // splitting Frame3 into rows.
    QFrame* Line1 = nullptr;
    QFrame* Line2 = nullptr;
    QFrame* Line3 = nullptr;
    QFrame* Line4 = nullptr;
    QFrame* Line5 = nullptr;
    QFrame* Line6 = nullptr;
    QFrame* Line7 = nullptr;
};

// Creates every control as a child of its container (window, Frame3 or
// Frame4) with its design-time text, geometry, colours, font and enabled /
// visible state, sets the keyboard focus order, and makes `window` the
// fixed-size main window: caption, size 929 x 575, back colour, no minimise
// or maximise button. `window` should be a top-level widget; its window
// flags are left alone if it has a parent. Text2 is made the focus widget,
// so it has the focus once the window is shown (see initialFocus).
Form buildForm(QWidget* window);

// The control that has the keyboard focus when the window opens (Text2).
QWidget* initialFocus(const Form& form);

}  // namespace stepper::ui
