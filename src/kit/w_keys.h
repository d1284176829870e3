#pragma once

#include "kit/w_logger.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <stdexcept>
#include <vector>

// A key through which code without a view of its own reaches one mounted widget.
class WGlobalKey {
public:
    explicit WGlobalKey(QString debugLabel)
        : m_debugLabel(std::move(debugLabel))
    { }

    const QString& debugLabel() const { return m_debugLabel; }
    // The widget mounted under the key; nullptr before it is mounted and after it is gone.
    QWidget* currentWidget() const { return m_widget.data(); }

    void mount(QWidget* widget) { m_widget = widget; }
    // Only the widget that is mounted can unmount itself.
    void unmount(QWidget* widget)
    {
        if (m_widget == widget)
            m_widget.clear();
    }

private:
    QString m_debugLabel;
    QPointer<QWidget> m_widget;
};

// The application-wide keys and the registry of state holders placed above the navigator.
// State holders are QObjects with a `changed()` signal; the root view mounts them while it lives.
class WKeys {
public:
    static WKeys& instance();

    // The root navigator (the main window's page host).
    WGlobalKey navigatorKey { QStringLiteral("gNavigatorKey") };

    // The navigator's widget. Throws std::logic_error while no navigator is mounted; code that may
    // run before the interface exists uses navigatorKey.currentWidget() and accepts nullptr.
    QWidget* currentContext() const;

    // A holder stays registered until unmounted or destroyed. The newest one of a type wins.
    void mount(QObject* holder);
    void unmount(QObject* holder);

    // The newest mounted holder of type T, whether or not a navigator is mounted.
    template <class T> T* holder() const
    {
        for (auto it = m_holders.rbegin(); it != m_holders.rend(); ++it) {
            if (T* found = qobject_cast<T*>(it->data()))
                return found;
        }
        return nullptr;
    }

    // The holder of type T above the navigator: nullptr while no navigator is mounted; nullptr
    // and the printed line "failed to find <T>" when none is mounted above it.
    template <class T> static T* find()
    {
        const WKeys& keys = instance();
        if (!keys.navigatorKey.currentWidget())
            return nullptr;
        if (T* found = keys.holder<T>())
            return found;
        WLogger::printed(QStringLiteral("failed to find ") + QString::fromLatin1(T::staticMetaObject.className()));
        return nullptr;
    }

    // The holder of type T seen from `context` (the navigator when null), without subscribing.
    // Throws std::logic_error when there is no context or no such holder.
    template <class T> static T& read(const QObject* context = nullptr)
    {
        const WKeys& keys = instance();
        if (!context && !keys.navigatorKey.currentWidget())
            throw std::logic_error("no view context to read a state holder from");
        if (T* found = keys.holder<T>())
            return *found;
        throw std::logic_error(std::string("no ") + T::staticMetaObject.className() + " above this context");
    }

    // As read, and `view` is repainted after each change of the holder. Connecting twice has no
    // further effect; the connection ends with the view.
    template <class T> static T& watch(QWidget* view)
    {
        T& found = read<T>(view);
        QObject::connect(&found, &T::changed, view, qOverload<>(&QWidget::update), Qt::UniqueConnection);
        return found;
    }

    // As read, and `onChanged` runs after each change of the holder while `context` lives.
    template <class T, class F> static T& watch(QObject* context, F&& onChanged)
    {
        T& found = read<T>(context);
        QObject::connect(&found, &T::changed, context, std::forward<F>(onChanged));
        return found;
    }

    // Tests: no navigator and no holders.
    void resetForTests();

private:
    WKeys() = default;

    std::vector<QPointer<QObject>> m_holders;
};
