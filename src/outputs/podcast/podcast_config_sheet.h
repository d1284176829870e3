#pragma once

#include "outputs/podcast/podcast_data.h"
#include "shell/services/output_services.h"

#include <nlohmann/json.hpp>

#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

#include <optional>

class CollapsedTextField;
class ConfigSheetLayout;
class ConfigSheetStyle;
class QTextDocument;
class TAudioOption;
class WOptionSelect;
class WScrollController;

// How a podcast is to be made: style, length, language, the two voices and an instruction. It
// closes with the choices as texts when they are valid, with nothing when dismissed; it sends
// nothing itself.
class PodcastConfigSheet : public QWidget {
    Q_OBJECT
public:
    // After the field takes the focus (and the keyboard settles) the sheet scrolls to its end.
    static constexpr int kFocusScrollDelayMs = 620;
    static constexpr int kFocusScrollMs = 300;

    explicit PodcastConfigSheet(
        std::optional<QString> title = std::nullopt, PodcastConfigMode mode = PodcastConfigMode::normal, QWidget* parent = nullptr);

    static QCoro::Task<std::optional<OutputServices::Options>> show(
        QWidget* context, std::optional<QString> title = std::nullopt, PodcastConfigMode mode = PodcastConfigMode::normal);

    // The settings as they start: the defaults and the interface language's podcast language.
    static nlohmann::ordered_json initialData();
    // The styles in order: id, title key, description key, picture.
    struct Style {
        const char* id;
        QLatin1StringView title;
        QLatin1StringView description;
        const char* picture;
    };
    static const QList<Style>& styles();

    const nlohmann::ordered_json& data() const { return m_data; }
    QString text(const char* key) const;
    QString lengthLabel() const;
    QString languageLabel() const;
    const QString& title() const { return m_title; }
    PodcastConfigMode mode() const { return m_mode; }

    ConfigSheetLayout* layout() const { return m_layout; }
    ConfigSheetStyle* styleCards() const { return m_styles; }
    WOptionSelect* lengthSelect() const { return m_lengthSelect; }
    WOptionSelect* languageSelect() const { return m_languageSelect; }
    // The voice tiles of speaker 1 or 2, in visible-role order.
    QList<TAudioOption*> voiceTiles(int speaker) const;
    CollapsedTextField* instruction() const { return m_instruction; }
    QTextDocument* document() const { return m_document; }

    // The controls' actions.
    void setValue(const char* key, const QString& value);
    QCoro::Task<void> handleTapLength();
    QCoro::Task<void> handleTapLanguage();
    // Generate: two equal voices are refused with an alert; otherwise the sheet closes with the map.
    void handleSubmit();

private:
    void rebuild();
    QWidget* buildVoices(int speaker);
    void onFocusChanged();

    QString m_title;
    PodcastConfigMode m_mode;
    nlohmann::ordered_json m_data;
    QTextDocument* m_document = nullptr;
    WScrollController* m_scroll = nullptr;
    ConfigSheetLayout* m_layout = nullptr;
    ConfigSheetStyle* m_styles = nullptr;
    QWidget* m_lengthHost = nullptr;
    QWidget* m_languageHost = nullptr;
    QWidget* m_voiceHosts[2] = { nullptr, nullptr };
    WOptionSelect* m_lengthSelect = nullptr;
    WOptionSelect* m_languageSelect = nullptr;
    QList<TAudioOption*> m_voiceTiles[2];
    CollapsedTextField* m_instruction = nullptr;
};
