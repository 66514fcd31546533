#pragma once
// The preview's controls, explained: the list the Help menu shows, and the
// hint for the current mode (for a status bar).

#include <span>
#include <string>
#include <string_view>

#include "preview/ViewMode.h"

namespace kn {

struct ControlHelp {
  std::string_view input;   // "Middle drag", "Home"
  std::string_view action;  // what it does
};

// Every mouse and key control of the preview, in the order they are listed.
std::span<const ControlHelp> PreviewControls();

// What the mouse does now, in one line.
std::string PreviewHint(ViewMode mode, bool transformMode, bool nodePicked, bool nodePending);

}  // namespace kn
