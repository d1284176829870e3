#pragma once

namespace exporting {

// Registers what the rendering and export subsystem offers the others. The Markdown view and
// MdToHtmlUtils are plain types and singletons; nothing needs registering for them yet.
void install();

} // namespace exporting
