/*
 * Gathers what an output job is made from: the notebook's first source with its trimmed copy text,
 * the text of a PDF, and the user's storage folder.
 */
#include "outputs/output_source_text.h"

#include "kit/net/w_cancel_token.h"
#include "kit/user/w_user_provider.h"
#include "shell/services/source_services.h"
#include "sources/files/source_files.h"
#include "sources/model/note_source_model_extension.h"
#include "sources/model/source_export_texts.h"

OutputSourceText OutputSourceText::of(const NotebookModel& notebook)
{
    OutputSourceText found;
    found.first = Services::get<SourceServices>().getSourceByNotebook(notebook);
    // Without a source the defaults stay: no PDF notebook and an empty text.
    if (found.first) {
        found.pdfNotebook = SourceTraits::isPdfFile(*found.first);
        found.text = SourceTraits::getContentToCopy(*found.first, false).value_or(QString()).trimmed();
    }
    return found;
}

QCoro::Task<QString> OutputSourceText::readPdf(SourceModel source)
{
    // The cancel token is made here and not handed out, so the caller has no handle to stop the
    // read.
    QCoro::Task<std::optional<QString>> reading
        = SourceTraits::getPdfFileContent(std::move(source), WCancelToken::create());
    co_return (co_await std::move(reading)).value_or(QString());
}

QString OutputSourceText::storageId()
{
    const WUserProvider* user = WUserProvider::find();
    return user ? user->storageId() : QString();
}
