#pragma once

#include "shell/services/export_services.h"

// The export services the lower subsystems reach: Markdown to styled HTML and the Markdown view.
class MdExportServices : public ExportServices {
    Q_OBJECT
public:
    QCoro::Task<QString> markdownToHtmlString(QString markdown, bool inlineStyles = true) override;
    QWidget* buildMarkdownView(const MarkdownViewParams& params, QWidget* parent) override;
    void setMarkdownText(QWidget* view, const QString& text) override;
};
