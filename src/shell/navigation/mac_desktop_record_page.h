#pragma once

#include <QObject>

// Borne by the recording page, so the sub-page stack knows it on top (its darker backdrop, the
// recording's own close) without knowing the recording subsystem. A page bears it by deriving
// from it and naming it in Q_INTERFACES.
class MacDesktopRecordPage {
public:
    virtual ~MacDesktopRecordPage() = default;
};
#define MacDesktopRecordPage_iid "ostrel.shell.MacDesktopRecordPage"
Q_DECLARE_INTERFACE(MacDesktopRecordPage, MacDesktopRecordPage_iid)
