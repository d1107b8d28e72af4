#include "skinfont.h"

#include <QApplication>
#include <QFontDatabase>

QStringList sansFallbackFamilies()
{
    return {QStringLiteral("Tahoma"),
            QStringLiteral("Segoe UI"),
            QStringLiteral("Arial"),
            QStringLiteral("Liberation Sans"),
            QStringLiteral("DejaVu Sans"),
            QStringLiteral("Noto Sans"),
            QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()};
}

QFont withSansFallback(QFont font)
{
    QStringList families = font.families();
    for (const QString& family : sansFallbackFamilies()) {
        // Skips faces already named: a font of Arial becomes Arial, Tahoma, Segoe UI, Liberation
        // Sans and so on, and a system face already listed is not added twice.
        if (!families.contains(family)) {
            families.append(family);
        }
    }
    font.setFamilies(families);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QStringList skinFontFamilies()
{
    return withSansFallback(QFont(QStringLiteral("Verdana"))).families();
}

QString skinFontFaceList()
{
    return skinFontFamilies().join(QLatin1String(", "));
}

QFont skinFont(int pointSize, QFont::Weight weight)
{
    return withSansFallback(QFont(QStringLiteral("Verdana"), pointSize, weight));
}

void useSansFallbackByDefault()
{
    QApplication::setFont(withSansFallback(QApplication::font()));
}
