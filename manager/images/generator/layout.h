#pragma once

#include <QRect>

// Where the manager's windows place each picture; the overlays are cut
// from the background at these places so that they sit on it seamlessly.
namespace layout {

// Main window (788 x 527).
inline constexpr QRect kMainWindow{0, 0, 788, 527};
inline constexpr QRect kTitleStrip{200, 0, 370, 45};
inline constexpr QRect kCompanyStrip{0, 468, 200, 32};
inline constexpr QRect kMinimizeButton{651, 0, 28, 37};
inline constexpr QRect kCloseButton{682, 0, 29, 37};
inline constexpr QRect kAboutButton{716, 0, 29, 37};
inline constexpr QRect kTabs[3] = {{33, 90, 101, 66}, {33, 156, 101, 66}, {33, 222, 101, 66}};
inline constexpr QRect kPageStack{136, 60, 609, 391};

// The page (609 x 391) and the splitter bar on the information page.
inline constexpr QRect kSplitter{171, 34, 9, 334};

// Pop-up window (448 x 299).
inline constexpr QRect kPopup{0, 0, 448, 299};
inline constexpr QRect kPopupTitle{130, 0, 195, 27};
inline constexpr QRect kPopupText{65, 85, 318, 139};
inline constexpr QRect kPopupButton{195, 236, 59, 20};

// The setup program's wizard (584 x 411); its controls sit at fixed pixel
// places that the pictures leave room for.
inline constexpr QRect kWizard{0, 0, 584, 411};
inline constexpr QRect kWizardTitlePlate{6, 4, 572, 27};
inline constexpr QRect kWizardClose{552, 11, 20, 17};
inline constexpr QRect kWizardHeadingBand{8, 38, 568, 62};
inline constexpr QRect kWizardComputerPanel{10, 108, 176, 254};
inline constexpr QRect kWizardTextPanel{192, 108, 382, 254};
inline constexpr QRect kWizardButtonBar{8, 368, 568, 36};
inline constexpr QRect kWizardStartButton{312, 380, 111, 22};
inline constexpr QSize kWizardCheckBox{21, 24};

// Corner radii of the window shapes.
inline constexpr int kMainCornerRadius = 14;
inline constexpr int kPopupCornerRadius = 12;
inline constexpr int kTabCornerRadius = 8;
inline constexpr int kModeCornerRadius = 9;
inline constexpr int kWizardCornerRadius = 12;

}  // namespace layout
