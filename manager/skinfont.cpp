#include "skinfont.h"

#include <QFontDatabase>

QStringList skinFontFamilies()
{
    QStringList families = {QStringLiteral("Verdana"), QStringLiteral("Tahoma"),
                            QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()};
    families.removeDuplicates();
    return families;
}

QString skinFontFaceList()
{
    return skinFontFamilies().join(QLatin1String(", "));
}

QFont skinFont(int pointSize, QFont::Weight weight)
{
    QFont font(skinFontFamilies(), pointSize, weight);
    font.setStyleHint(QFont::SansSerif);
    return font;
}
