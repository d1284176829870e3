#include "sources/files/w_pdf_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

#include <dlfcn.h>

namespace {

// Beside the library that holds this code (the application library), else beside the program.
QStringList pdfTextModulePaths()
{
    QStringList folders;
    Dl_info info {};
    if (dladdr(reinterpret_cast<const void*>(&wOpenPdfText), &info) && info.dli_fname)
        folders.append(QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath());
    folders.append(QCoreApplication::applicationDirPath());
    folders.removeDuplicates();
    QStringList paths;
    for (const QString& folder : std::as_const(folders))
        paths.append(QDir(folder).filePath(QStringLiteral("libostrel_pdf_text.so")));
    return paths;
}

WPdfTextOpen loadPdfTextModule()
{
    for (const QString& path : pdfTextModulePaths()) {
        if (!QFileInfo::exists(path))
            continue;
        // Never unloaded: documents it made may outlive any one reader.
        QLibrary module(path);
        if (auto open = reinterpret_cast<WPdfTextOpen>(module.resolve(kWPdfTextOpenSymbol)))
            return open;
    }
    return nullptr;
}

} // namespace

std::unique_ptr<WPdfTextDocument> wOpenPdfText(const QString& path)
{
    static const WPdfTextOpen open = loadPdfTextModule();
    return std::unique_ptr<WPdfTextDocument>(open ? open(path) : nullptr);
}
