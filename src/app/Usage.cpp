#include "app/Usage.h"

#ifndef KN_VERSION
#define KN_VERSION "unknown"
#endif

namespace kn {

std::string UsageText() {
  return "Usage: kestrel-nwn [PROJECT.knw]\n"
         "       kestrel-nwn --help | --version\n"
         "\n"
         "Turns Dungeon Siege terrain nodes and objects into a Neverwinter Nights\n"
         "tileset HAK.\n"
         "\n"
         "  (no arguments)  open the window (not in this build yet)\n"
         "  PROJECT.knw     build the HAK of the project without a window. All\n"
         "                  arguments, joined by single spaces, are the project's path\n"
         "                  (a project named --help is reached as ./--help).\n"
         "                  Questions are asked on the terminal: a line starting with\n"
         "                  y answers Yes, end of input answers No, so\n"
         "                  `yes | kestrel-nwn PROJECT.knw` builds without asking.\n"
         "  -h, --help      show this text\n"
         "  --version       show the version\n"
         "\n"
         "The archives Terrain.dsres and Objects.dsres (or Demo.ds) are looked for in\n"
         "the folder ds_path of the settings; when they are not there, the program\n"
         "asks for a file in their folder (once when the answers are piped). Settings\n"
         "are kept in ${XDG_CONFIG_HOME:-$HOME/.config}/kestrel-nwn/settings.ini. The\n"
         "HAK is written into hak_path, or the home folder while that is empty. The\n"
         "base placeables.2da is read from the program's folder.\n"
         "\n"
         "Exit codes:\n"
         "  0  the HAK was written (its path and size are the last line)\n"
         "  1  choosing the archives' folder was cancelled (or a piped answer did not\n"
         "     lead to the archives)\n"
         "  2  no project named, and the window is not in this build\n"
         "  3  the project file cannot be opened or is not a valid project\n"
         "  4  the build ended without writing the HAK (a question answered No,\n"
         "     the save cancelled, a refused name, a HAK that cannot be created)\n"
         "  5  the HAK was written but something had to be left out (the build's\n"
         "     summary on stderr says what)\n"
         "\n"
         "While a build runs, a progress line is shown when stderr is a terminal.\n";
}

std::string VersionText() { return std::string("kestrel-nwn ") + KN_VERSION + "\n"; }

}  // namespace kn
