// The setup program's one application object; the class layer's entry
// runs it.
#include "SetupApp.h"

CSetupApp theApp;
