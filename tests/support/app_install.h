#pragma once

// Header-only: only the suites that start the whole app include it, and they link every
// subsystem it names.

#include "chat/chat_install.h"
#include "export/export_install.h"
#include "notebooks/notebooks_install.h"
#include "notes/notes_install.h"
#include "outputs/outputs_install.h"
#include "recording/recording_install.h"
#include "shell/shell_install.h"
#include "sources/sources_install.h"
#include "support/fake_host.h"

#include <QVBoxLayout>
#include <QWidget>

namespace testsupport {

// The window the app starts in, off screen at the desktop size, and every subsystem installed in
// the app entry's order, the recorder speaking to `host`.
inline void installApp(QWidget& window, FakeHost& host)
{
    window.setLayout(new QVBoxLayout);
    window.resize(1280, 800);
    window.setAttribute(Qt::WA_DontShowOnScreen, true);
    window.show();
    shell::install();
    recording::install(&host.appSide());
    sources::install();
    notes::install();
    notebooks::install();
    chat::install();
    outputs::install();
    exporting::install();
}

} // namespace testsupport
