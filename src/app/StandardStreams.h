#pragma once
// The three standard file descriptors, made safe to use before anything else
// is opened.

namespace kn {

// Opens /dev/null on each of standard input, output and error that is
// closed. Otherwise the next file the program opens would take its number:
// an archive opened as descriptor 0 would be read as the user's answers.
void OpenClosedStandardStreams();

}  // namespace kn
