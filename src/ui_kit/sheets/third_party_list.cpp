/*
 * Fills one shared catalogue of option items in its constructor and answers requests for subsets
 * of it by id.
 */
#include "ui_kit/sheets/third_party_list.h"

#include "data/catalog/app_message_keys.h"
#include "kit/w_i18n.h"

const ThirdPartyList& ThirdPartyList::instance()
{
    static const ThirdPartyList list;
    return list;
}

ThirdPartyList::ThirdPartyList()
{
    const auto add = [this](const char* id, QLatin1StringView key, const char* icon) {
        WOptionItem item;
        item.id = QString::fromLatin1(id);
        item.name = wTr(key);
        item.icon = QString::fromLatin1(icon);
        m_list.append(item);
    };
    add("email", Msg::dataThirdPartyListEmail, "images/third_email.webp");
    add("reminders", Msg::dataThirdPartyListReminders, "images/third_reminders.webp");
    add("notes", Msg::dataThirdPartyListNotes, "images/third_notes.webp");
    add("pdf", Msg::dataThirdPartyListPdf, "images/third_pdf.webp");
    add("audio", Msg::dataThirdPartyListPodcast, "images/podcast_audio.webp");
    add("video", Msg::dataThirdPartyListVideo, "images/podcast_video.webp");
}

QList<WOptionItem> ThirdPartyList::pick(const QStringList& ids) const
{
    QList<WOptionItem> picked;
    // Walking the catalogue instead of `ids` fixes the order and drops duplicates: asking for
    // "pdf", "email", "pdf" gives "email", then "pdf", once each.
    for (const WOptionItem& item : m_list)
        if (ids.contains(item.id))
            picked.append(item);
    return picked;
}
