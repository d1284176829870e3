#pragma once

namespace chat {

// Registers the chat subsystem: `ChatServices` and the `ChatProvider` holder (6), built on its
// first lookup. Installing again replaces the earlier registration.
void install();

} // namespace chat
