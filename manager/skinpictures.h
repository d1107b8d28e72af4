#pragma once

// Registers the compiled-in pictures (":/Images/...") with Qt's resource
// system. Static initialisation registers them too; calling this again
// has no further effect, so main() may call it before anything else.
void registerSkinPictures();
