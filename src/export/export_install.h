#pragma once

namespace exporting {

// Registers what the rendering and export subsystem offers the others: the Markdown-to-HTML
// service of the lower subsystems and the publishing pages, and the publishing profile holder.
// The Markdown view and MdToHtmlUtils are plain types.
void install();

} // namespace exporting
