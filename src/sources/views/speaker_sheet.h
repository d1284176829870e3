#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class ActionSheet;
class QLineEdit;
class Tag;
class WText;

// The speaker sheet: a name field prefilled with the current name, the source's speakers as tags
// that fill the field, and Save. A trimmed non-empty name goes to `onSubmit` and the sheet stays
// open for the caller to close; an empty one is refused with a toast.
class SpeakerSheet : public QWidget {
    Q_OBJECT
public:
    // Longest name the field takes, in UTF-16 units.
    static constexpr int kMaxLength = 50;

    SpeakerSheet(QString name, QStringList speakers, std::function<void(const QString&)> onSubmit,
        QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    WText* label() const { return m_label; }
    // What the sheet renames: the speaker of the tapped line only.
    WText* scope() const { return m_scope; }
    QList<Tag*> tags() const { return m_tags; }
    ActionSheet* sheet() const { return m_sheet; }
    void submit();

    // `text` cut to `max` UTF-16 units without splitting a surrogate pair.
    static QString capText(const QString& text, int max);
    // The field's text after an edit that made it too long: what was there stays, and of what
    // came in (typed, pasted, dropped, before `cursor`) only as much as fits.
    struct Capped {
        QString text;
        int cursor = 0;
        bool operator==(const Capped&) const = default;
    };
    static Capped capInsertion(const QString& before, const QString& after, int cursor, int max);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void handleTextChanged(const QString& text);

    std::function<void(const QString&)> m_onSubmit;
    WText* m_label = nullptr;
    WText* m_scope = nullptr;
    QLineEdit* m_field = nullptr;
    ActionSheet* m_sheet = nullptr;
    QList<Tag*> m_tags;
    QString m_lastText;
    bool m_capping = false;
};
