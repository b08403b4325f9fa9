// Sizes of the programmer window's image buffers. Every loader bounds what it
// copies by these, and the command-line tool refuses what they refuse.
#pragma once

namespace Capacity {

constexpr int Image = 308224;    // firmware, programmer firmware or IAP application
constexpr int Boot = 2408;       // boot image for merging
constexpr int App = 77056;       // application image for merging
constexpr int BlxSource = 65536; // binary image a BLX file is made from

} // namespace Capacity
