#pragma once
// Opening the main window and running it until it is closed. No Qt here:
// the program's start calls it with the QApplication already made.

#include <string>

#include "ui/WindowInputs.h"

namespace kn {

class QtShell;

// Shows the main window ("Kestrel NWN", 650 x 500), makes it the owner of
// ownerShell's boxes and choosers (when given), opens openProject (when not
// empty) and runs the event loop until the window closes. Returns the exit
// code: 0 after a close.
int RunMainWindow(WindowInputs inputs, QtShell* ownerShell, const std::string& openProject = {});

}  // namespace kn
