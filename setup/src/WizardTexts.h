#pragma once
// The string ids that every language library carries, named by the place
// the wizard shows them.
#include <windows.h>

enum WizardTextId : UINT {
    kTextInstallButton = 1,
    kTextCancelButton = 2,
    kTextFinishButton = 3,
    kTextReadyToInstallBody = 4,
    kTextReadyToInstallHeading = 5,
    kTextInstallingBody = 6,
    kTextInstalledHeading = 7,
    kTextFinishBody = 8,
    kTextInstallFailedHeading = 9,
    kTextRemoveButton = 10,
    kTextReadyToRemoveHeading = 11,
    kTextReadyToRemoveBody = 12,
    kTextRemovingBody = 13,
    kTextRemoveFailedHeading = 14,
    kTextRemovedHeading = 15,
    kTextInstallingHeading = 16,
    kTextRemovingHeading = 17,
    kTextLaunchCheckBox = 20,
};

// Button texts are read into buffers of 128 characters, all others into 1024.
constexpr int kButtonTextChars = 128;
constexpr int kTextChars = 1024;
