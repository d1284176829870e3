#pragma once

#include "chat/preference/preference.h"

#include <QList>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>

class QVBoxLayout;

// A pill of the preference sheet: outlined and tinted in the accent colour when selected.
class PreferenceTag : public QWidget {
    Q_OBJECT
public:
    PreferenceTag(const QString& text, bool selected, std::function<void()> onTap,
        std::optional<QString> icon = std::nullopt, QWidget* parent = nullptr);
    bool isSelected() const { return m_selected; }
    const QString& text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_iconView = nullptr; // a symbol icon; an emoji is drawn as text
    QString m_text;
    bool m_selected;
    std::optional<QString> m_icon;
};

// The answer-preference sheet: citation (when offered), answer language, length and writing
// instruction. Works on its own copy of the preference; every change reports the whole copy.
class PreferenceSheet : public QWidget {
    Q_OBJECT
public:
    struct Params {
        PreferenceModel preference;
        bool showCitation = false;
        std::function<void(const PreferenceModel&)> onChanged {};
    };
    explicit PreferenceSheet(Params params, QWidget* parent = nullptr);

    const PreferenceModel& preference() const { return m_preference; }
    // Tall enough for every section, so the sheet opens without scrolling.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // One change: "language", "length" or "instruction" set to a choice's value, or cleared.
    void handleChanged(const QString& key, const std::optional<QString>& value);
    void handleCitationChanged(bool value);

    // What the rows' taps do.
    void tapCitation();
    void tapLength(const OptionModel& option);
    void tapInstruction(const OptionModel& option);
    QCoro::Task<void> openLanguages();
    QCoro::Task<void> openCustomLength();

    // The views as built now.
    QWidget* citationRow() const { return m_citationRow; }
    QWidget* languageRow() const { return m_languageRow; }
    QList<PreferenceTag*> lengthTags() const { return m_lengthTags; }
    PreferenceTag* customLengthTag() const { return m_customTag; }
    QList<PreferenceTag*> instructionTags() const { return m_instructionTags; }
    QString languageText() const { return m_languageText; }

private:
    void rebuild();

    Params m_params;
    PreferenceModel m_preference;
    QVBoxLayout* m_column = nullptr;
    class TitleSheet* m_sheet = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_citationRow = nullptr;
    QWidget* m_languageRow = nullptr;
    QList<PreferenceTag*> m_lengthTags;
    PreferenceTag* m_customTag = nullptr;
    QList<PreferenceTag*> m_instructionTags;
    QString m_languageText;
};
