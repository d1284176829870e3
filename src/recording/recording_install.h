#pragma once

namespace engine {
class BinaryMessenger;
}

namespace recording {

// Registers the recording services and the recording holder (built with the root), and binds the
// recorder client to the library's end of the host channels.
void install(engine::BinaryMessenger* messenger);

} // namespace recording
