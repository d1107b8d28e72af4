// Draws every picture of the manager's skin into one folder:
//   skin_picture_generator FOLDER
// or the pictures of the setup program's wizard:
//   skin_picture_generator --setup FOLDER
// The output depends on nothing but this program: the letters are its own
// and every texture comes from a fixed random sequence.
#include "art.h"
#include "picturefiles.h"


#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    const bool setup = argc == 3 && std::strcmp(argv[1], "--setup") == 0;
    if (argc != 2 && !setup) {
        std::fprintf(stderr, "usage: %s [--setup] FOLDER\n", argv[0]);
        return 2;
    }
    PictureFolder folder(QString::fromLocal8Bit(argv[argc - 1]));
    if (setup) {
        art::writeSetupPictures(folder);
    } else {
        art::writeMainWindowPictures(folder);
        art::writePopupPictures(folder);
        art::writeIconPictures(folder);
        art::writeModeButtonPictures(folder);
    }
    std::printf("%d pictures written\n", int(folder.written().size()));
    return folder.failed() ? 1 : 0;
}
