#pragma once

namespace velmora {

// Assembles the application inside the window shell and runs it; ends the
// process with the application's exit status (101 after a fatal start-up failure).
[[noreturn]] void run();

}  // namespace velmora
