#include "skinpictures.h"

#include <QtCore/qglobal.h>

// Q_INIT_RESOURCE must be used outside of any namespace.
void registerSkinPictures()
{
    Q_INIT_RESOURCE(skin_pictures);
}
