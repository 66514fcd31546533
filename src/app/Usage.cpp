#include "app/Usage.h"

#ifndef KN_VERSION
#define KN_VERSION "unknown"
#endif

namespace kn {

std::string UsageText() {
  return "Usage: kestrel-nwn [PROJECT.knw]\n"
         "       kestrel-nwn --open [PROJECT.knw]\n"
         "       kestrel-nwn --help | --version\n"
         "\n"
         "Turns Dungeon Siege terrain nodes and objects into a Neverwinter Nights\n"
         "tileset HAK.\n"
         "\n"
         "  (no arguments)  open the window: the archives' resources, the project's\n"
         "                  tiles and placeables, and the 3D preview. It needs a\n"
         "                  display and an OpenGL context. Closing it writes the\n"
         "                  settings.\n"
         "  --open PROJECT.knw\n"
         "                  open the window with the project loaded, as File > Open\n"
         "                  loads it (a refused file: \"Invalid File\" and the empty\n"
         "                  project). Without a file: the window alone.\n"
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
         "(ds_path, hak_path, cur_path) are kept in\n"
         "${XDG_CONFIG_HOME:-$HOME/.config}/kestrel-nwn/settings.ini. The HAK is\n"
         "written into hak_path, or the home folder while that is empty. The base\n"
         "placeables.2da is looked for beside the program, then in\n"
         "<prefix>/share/kestrel-nwn/ (the folder ../share/kestrel-nwn from the\n"
         "program's); without one the HAK holds no placeables.2da.\n"
         "\n"
         "Exit codes:\n"
         "  0  the HAK was written (its path and size are the last line), or the\n"
         "     window was closed\n"
         "  1  choosing the archives' folder was cancelled (or a piped answer did not\n"
         "     lead to the archives)\n"
         "  2  no project named, and no window can be opened (no display, or no\n"
         "     window in this build)\n"
         "  3  the project file cannot be opened or is not a valid project\n"
         "  4  the build ended without writing the HAK (a question answered No,\n"
         "     the save cancelled, a refused name, a HAK that cannot be created, a\n"
         "     failed write such as a full disk)\n"
         "  5  the HAK was written but something had to be left out, or the check\n"
         "     of the written HAK found an error (the build's summary on stderr\n"
         "     says what; kn-hak-check HAK names every finding)\n"
         "  255  the window's preview got no OpenGL context (\"DirectX Initialization\")\n"
         "  128+N  a build ended by signal N (SIGTERM, SIGINT or SIGHUP); nothing of\n"
         "     it is left behind\n"
         "\n"
         "While a build runs, a progress line is shown when stderr is a terminal.\n";
}

std::string VersionText() { return std::string("kestrel-nwn ") + KN_VERSION + "\n"; }

}  // namespace kn
