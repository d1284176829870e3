#pragma once

namespace chat {

// Registers the chat subsystem: `ChatServices` (the store's removals, the notebook chat sheet and
// the citation dialog) and the `ChatProvider` holder, built on its first lookup. Installing
// again replaces the earlier registration.
void install();

} // namespace chat
