#pragma once

#include "shell/services/export_services.h"

// The export services the lower subsystems reach: Markdown to styled HTML.
class MdExportServices : public ExportServices {
    Q_OBJECT
public:
    QCoro::Task<QString> markdownToHtmlString(QString markdown, bool inlineStyles = true) override;
    // MyMarkdown in the body style, selectable.
    QWidget* buildMarkdownView(const QString& text, QWidget* parent) override;
    void setMarkdownText(QWidget* view, const QString& text) override;
};
