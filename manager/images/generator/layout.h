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

// Corner radii of the window shapes.
inline constexpr int kMainCornerRadius = 14;
inline constexpr int kPopupCornerRadius = 12;
inline constexpr int kTabCornerRadius = 8;
inline constexpr int kModeCornerRadius = 9;

}  // namespace layout
