#pragma once
// How the window tells what a HAK build did: sizes a person reads at a
// glance, and the line that ends a build.

#include <chrono>
#include <cstdint>
#include <string>

namespace kn {

struct BuildOutcome;

// "512 bytes", "12.0 KiB", "228.4 MiB", "1.5 GiB" (binary units, one decimal).
std::string ByteSizeText(std::uintmax_t bytes);
// "9 784": thousands set apart by a space.
std::string CountText(std::uintmax_t count);
// "Wrote SampleWorld.hak — 228.4 MiB, 9 784 resources, 1.2 s"; the file's
// name only. Empty when the build wrote nothing.
std::string HakWrittenLine(const BuildOutcome& outcome, std::chrono::milliseconds took);
// The box after a written HAK: "Wrote /home/u/SampleWorld.hak (228.4 MiB,
// 9 784 resources)." and, on lines of their own, what had to be left out
// and what may not work well in the game.
// Empty when the build wrote nothing.
std::string HakWrittenText(const BuildOutcome& outcome);

}  // namespace kn
