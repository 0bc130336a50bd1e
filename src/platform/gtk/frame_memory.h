#pragma once
// How the browser's process keeps the memory its frames are drawn in.

namespace velmorin {

// Keeps freed window-sized buffers in the process for the next frame instead
// of handing them back to the kernel. Drawn without a GPU, every frame of a
// window fills and copies several buffers of the window's size; handed back
// after each frame, each one comes back as thousands of page faults, which
// cost tens of milliseconds a frame in a virtual machine. The engine sends a
// page its next key (and, separately, its next mouse event) only once the
// page took the last one, and reads that answer between frames: slow frames
// let a click overtake keys typed before it. Call before the toolkit starts.
void keep_frame_buffers_resident();

}  // namespace velmorin
