#pragma once

#include <QMarginsF>
#include <QString>
#include <QWidget>

#include <optional>

// The empty-state view: the home illustration, faded into the page towards its edges, with a
// centred message (or `child` in its place) below it.
class Empty : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kIllustration = "svgs/pages/home_empty.svg";
    // Between the illustration and the message, in design units.
    static constexpr double kMessageGap = 12;

    explicit Empty(QString text, QWidget* child = nullptr, std::optional<QMarginsF> containerPadding = std::nullopt,
        std::optional<QMarginsF> contentPadding = std::nullopt, QWidget* parent = nullptr);

    QWidget* illustration() const { return m_illustration; }
    // The message view; nullptr when `child` replaced it.
    QWidget* message() const { return m_message; }
    QWidget* content() const { return m_content; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    QMarginsF m_containerPadding;
    QWidget* m_background = nullptr;
    QWidget* m_illustration = nullptr;
    QWidget* m_message = nullptr;
    QWidget* m_content = nullptr;
};
