// Compares the pictures a generator run drew with the committed ones:
//   compare_skin_pictures DRAWN_FOLDER COMMITTED_FOLDER
// prints each difference and ends with 1 when there is one.
#include "picturecomparison.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DRAWN_FOLDER COMMITTED_FOLDER\n", argv[0]);
        return 2;
    }
    const QStringList problems = picture_comparison::compareFolders(QString::fromLocal8Bit(argv[1]),
                                                                    QString::fromLocal8Bit(argv[2]));
    for (const QString& problem : problems) {
        std::printf("%s\n", qPrintable(problem));
    }
    return problems.isEmpty() ? 0 : 1;
}
