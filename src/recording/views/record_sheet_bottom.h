#pragma once

#include "kit/theme/w_color.h"
#include "recording/session/w_recorder_state.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class RecordProvider;
class WAnimationSwitcher;
class Wave;
class WText;

// Heights (vertical design units) and colours of the live level bars.
struct WLevelBars {
    QList<double> heights;
    QList<WColor> colors;
};

// A pill of the record bar: 135 x 55 units, a 3-unit ring in the record red.
class RecordPillButton : public QWidget {
    Q_OBJECT
public:
    RecordPillButton(QString label, WColor fill, WColor labelColor, std::function<void()> onTap,
        QWidget* parent = nullptr);
    const QString& label() const { return m_label; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    WColor m_fill;
    WColor m_labelColor;
};

// The stateless record bar: time, level bars (or the pause hint) and the buttons of the state.
class TBottomRecord : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool isSheet = false;
        bool isSetup = false;
        std::function<void()> onStart {};
        std::function<void()> onPause {};
        std::function<void()> onResume {};
        std::function<void()> onDone {};
        std::function<void()> onTap {};
        std::optional<WColor> backgroundColor {};
    };
    struct Data {
        QString state = QStringLiteral("stop");
        qint64 durationMs = 0;
        WLevelBars bars;
        bool isSetup = false;
    };

    // The hint and the bars replace each other over this; each button changes over the other
    // when the recording flips between "record" and another state.
    static constexpr int kLevelSwitchMs = 200;
    static constexpr int kButtonSwitchMs = 300;

    explicit TBottomRecord(Options options, QWidget* parent = nullptr);
    void setData(Data data);
    const Data& data() const { return m_data; }

    // What the bar shows now.
    QString durationText() const;
    bool showsHint() const;
    QList<RecordPillButton*> buttons() const;
    // The bars while they are shown, else null.
    Wave* wave() const;
    WAnimationSwitcher* levelSwitcher() const { return m_level; }
    // The switchers of the two buttons while recording or paused (empty for Start alone).
    QList<WAnimationSwitcher*> buttonSwitchers() const { return m_buttonSwitchers; }
    WColor background() const;
    // Rounds the top corners (the bar shown by RecordSheetBottom).
    void setTopRadius(double radius);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildButtons();
    void updateLevel();

    Options m_options;
    Data m_data;
    WText* m_duration = nullptr;
    WAnimationSwitcher* m_level = nullptr;
    QPointer<Wave> m_wave;
    QWidget* m_buttonRow = nullptr;
    QList<WAnimationSwitcher*> m_buttonSwitchers;
    QString m_buttonsFor;
    double m_topRadius = 0;
};

// The record bar over the one recording: follows the provider, and once the recorder's events
// are known (at once, or from the first "record"), each event.
class RecordSheetBottom : public QWidget {
    Q_OBJECT
public:
    using Options = TBottomRecord::Options;
    // `provider`: the recording; the mounted one when null.
    explicit RecordSheetBottom(Options options, RecordProvider* provider = nullptr, QWidget* parent = nullptr);

    // The level bars of `samples`: placeholders first, then one bar per sample.
    static WLevelBars getAmplitude(const QList<WRecorderAmplitude>& samples);
    // The placeholders' colour: the bar colour at 10 %.
    static WColor dummyColor();
    static QList<double> dummyHeights();

    bool holdsStream() const { return m_holdsStream; }
    TBottomRecord* bar() const { return m_bar; }

private:
    void onState(const QString& state);
    void onInfo(const WRecorderState& info);
    void showPlaceholder();

    QPointer<RecordProvider> m_provider;
    TBottomRecord* m_bar = nullptr;
    bool m_holdsStream = false;
    bool m_hasEvent = false;
    bool m_isSetup = false;
};
