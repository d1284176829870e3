#pragma once

#include "shell/services/services.h"

#include <QObject>
#include <QString>

#include <qcorotask.h>

// What the lower subsystems use of rendering and export. The default has no converter: every
// conversion fails with a WException, so callers fall back to plain text.
class ExportServices : public QObject {
    Q_OBJECT
public:
    // An HTML page of the Markdown: with `inlineStyles` the body carries the class
    // "markdown-body" and inline styles, else the body is wrapped in a "markdown-body" block and
    // styled by a sheet in the head. May raise.
    virtual QCoro::Task<QString> markdownToHtmlString(QString markdown, bool inlineStyles = true);
};

template <> struct ServiceDefault<ExportServices> {
    static std::shared_ptr<ExportServices> makeDefault() { return std::make_shared<ExportServices>(); }
};
