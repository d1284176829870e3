#pragma once

#include <QString>
#include <QStringList>

#include <any>
#include <functional>
#include <utility>
#include <vector>

// The platform's light or dark appearance.
enum class WBrightness { light, dark };

// The application's lifecycle state as the platform reports it.
enum class WAppLifecycleState { resumed, inactive, hidden, paused, detached };

// An in-process name-to-handler table: one handler per name, names kept in the order they were
// first registered. Emitting runs handlers synchronously on the caller's stack; nothing is
// caught, so a handler's exception reaches the emitter.
template <typename V> class WBasicEventEmitter {
public:
    using Handler = std::function<void(const V&)>;

    // Replacing the handler of a registered name keeps the name's place.
    void on(const QString& name, Handler handler)
    {
        for (auto& entry : m_events) {
            if (entry.first == name) {
                entry.second = std::move(handler);
                return;
            }
        }
        m_events.emplace_back(name, std::move(handler));
    }

    void off(const QString& name)
    {
        std::erase_if(m_events, [&](const auto& entry) { return entry.first == name; });
    }

    // Calls the handler registered under exactly this name, if any. (Named emitEvent because
    // Qt defines `emit` as a macro.)
    void emitEvent(const QString& name, const V& value)
    {
        for (const auto& entry : m_events) {
            if (entry.first == name) {
                // A copy: the handler may remove itself while it runs.
                const Handler handler = entry.second;
                handler(value);
                return;
            }
        }
    }

    // Calls every handler whose name starts with the prefix, over the registrations present
    // when the emit starts: one removed meanwhile is still called, one added is not.
    void emitPrefix(const QString& prefix, const V& value)
    {
        const auto snapshot = m_events;
        for (const auto& entry : snapshot) {
            if (entry.first.startsWith(prefix))
                entry.second(value);
        }
    }

    QStringList names() const
    {
        QStringList result;
        for (const auto& entry : m_events)
            result.append(entry.first);
        return result;
    }

    QString toString() const
    {
        return QStringLiteral("EventEmitter: (") + names().join(QStringLiteral(", ")) + QLatin1Char(')');
    }

private:
    std::vector<std::pair<QString, Handler>> m_events;
};

// The process-wide bus. Values travel as std::any; typed registrations check the type.
class WEventEmitter : public WBasicEventEmitter<std::any> {
public:
    static WEventEmitter& global();

    static void emitBrightnessChanged(WBrightness brightness);
    static void onBrightnessChanged(const QString& id, std::function<void(WBrightness)> handler);
    static void offBrightnessChanged(const QString& id);

    static void emitAppLifecycleStateChanged(WAppLifecycleState state);
    static void onAppLifecycleStateChanged(const QString& id, std::function<void(WAppLifecycleState)> handler);
    static void offAppLifecycleStateChanged(const QString& id);

private:
    template <typename T> static std::function<void(T)> createEmitPrefix(QString prefix)
    {
        return [prefix = std::move(prefix)](T value) { global().emitPrefix(prefix, std::any(std::move(value))); };
    }

    // The wrapper throws std::bad_any_cast when an emitted value is not a T.
    template <typename T> static std::function<void(const QString&, std::function<void(T)>)> createOn(QString prefix)
    {
        return [prefix = std::move(prefix)](const QString& id, std::function<void(T)> handler) {
            global().on(prefix + id,
                [handler = std::move(handler)](const std::any& value) { handler(std::any_cast<const T&>(value)); });
        };
    }

    static std::function<void(const QString&)> createOff(QString prefix)
    {
        return [prefix = std::move(prefix)](const QString& id) { global().off(prefix + id); };
    }
};
