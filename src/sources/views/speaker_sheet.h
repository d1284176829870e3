#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class ActionSheet;
class QLabel;
class QLineEdit;

// The speaker sheet: a name field prefilled with the current name, the source's speakers as tags
// that fill the field, and Save. A trimmed non-empty name goes to `onSubmit` and the sheet stays
// open for the caller to close; an empty one is refused with a toast. (The recording screens'
// full sheet builds on this.)
class SpeakerSheet : public QWidget {
    Q_OBJECT
public:
    SpeakerSheet(QString name, QStringList speakers, std::function<void(const QString&)> onSubmit,
        QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    QList<QLabel*> tags() const { return m_tags; }
    ActionSheet* sheet() const { return m_sheet; }
    void submit();

private:
    std::function<void(const QString&)> m_onSubmit;
    QLineEdit* m_field = nullptr;
    ActionSheet* m_sheet = nullptr;
    QList<QLabel*> m_tags;
};
