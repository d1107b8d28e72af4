// Draws every picture of the manager's skin into one folder:
//   skin_picture_generator FOLDER
// The output depends on nothing but this program: the letters are its own
// and every texture comes from a fixed random sequence.
#include "art.h"
#include "picturefiles.h"


#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    PictureFolder folder(QString::fromLocal8Bit(argv[1]));
    art::writeMainWindowPictures(folder);
    art::writePopupPictures(folder);
    art::writeIconPictures(folder);
    art::writeModeButtonPictures(folder);
    std::printf("%d pictures written\n", int(folder.written().size()));
    return folder.failed() ? 1 : 0;
}
